/*
 * Replaces all aliases of one location with the stored list, converted to UTF-8 strings and sent
 * in one setAliases call each time the change is applied.
 */
#include "toolkit/design/kvupdatealiasesundocommand.h"

#include "rpc/gen/ConfiguratorServerThrift.h"
#include "toolkit/notices/kvlocation.h"

#include <QCoreApplication>

namespace velden::config_toolkit {

namespace rpc = velden::config_hw::rpcapi;

KvUpdateAliasesUndoCommand::KvUpdateAliasesUndoCommand(KvDesignFileManager *manager, const QString &deviceId,
                                                       std::unique_ptr<KvLocation> location,
                                                       const QString &locationId, const QString &displayText,
                                                       QStringList aliases)
    : KvDesignFileUndoCommand(manager, std::move(location))
    , m_deviceId(deviceId)
    , m_locationId(locationId)
    , m_displayText(displayText)
    , m_aliases(std::move(aliases))
{
    // The undo text uses only the display text, so "Port 3" gives "'Port 3' Alias Changed" however
    // many aliases change.
    setText(QCoreApplication::translate("KvUpdateAliasesUndoCommand", "'%1' Alias Changed").arg(displayText));
}

KvUpdateAliasesUndoCommand::~KvUpdateAliasesUndoCommand() = default;

void KvUpdateAliasesUndoCommand::applyChange()
{
    applyAliases();
}

void KvUpdateAliasesUndoCommand::applyAliases()
{
    const rpc::LocationInfo location = requestLocation(m_deviceId, m_locationId, m_displayText);
    // The list keeps its order and any duplicates, and an empty list still makes the call with an
    // empty vector.
    std::vector<std::string> aliases;
    aliases.reserve(std::size_t(m_aliases.size()));
    for (const QString &alias : m_aliases)
        aliases.push_back(alias.toStdString());
    callBackEnd("applyAliases", [&](rpc::ConfiguratorServerThriftIf &server, rpc::Response &response) {
        server.setAliases(response, location, aliases);
    });
}

} // namespace velden::config_toolkit
