/*
 * Assigns a personality template to one location through setPersonalityTemplate_v2. The
 * constructor takes the template id, instance id and parameter values out of clipboard data. Every
 * apply rebuilds the request from them, and redo also calls announceLocation afterwards.
 */
#include "toolkit/design/kvupdatelocationundocommand.h"

#include "rpc/gen/ConfiguratorServerThrift.h"
#include "toolkit/notices/kvlocation.h"

namespace velden::config_toolkit {

namespace rpc = velden::config_hw::rpcapi;

KvUpdateLocationUndoCommand::KvUpdateLocationUndoCommand(KvDesignFileManager *manager, const QString &deviceId,
                                                         const QString &undoText,
                                                         std::unique_ptr<KvLocation> location,
                                                         const QString &locationId, const QString &displayText,
                                                         KvPersonalityClipboardData data)
    : KvDesignFileUndoCommand(manager, std::move(location))
    , m_deviceId(deviceId)
    , m_locationId(locationId)
    , m_displayText(displayText)
    , m_templateId(std::move(data.templateId))
    , m_instanceId(std::move(data.instanceId))
    , m_values(std::move(data.parameters))
{
    setText(undoText);
}

KvUpdateLocationUndoCommand::~KvUpdateLocationUndoCommand() = default;

void KvUpdateLocationUndoCommand::applyChange()
{
    updateLocation();
}

void KvUpdateLocationUndoCommand::redoChange()
{
    updateLocation();
    announceLocation();
}

void KvUpdateLocationUndoCommand::updateLocation()
{
    rpc::PersonalityTemplateData request;
    request.__set_location(requestLocation(m_deviceId, m_locationId, m_displayText));
    rpc::PersonalityTemplate personalityTemplate;
    personalityTemplate.__set_id(m_templateId.toStdString());
    request.__set_personalityTemplate(personalityTemplate);
    // Optional fields are set only when present, so an empty instance id or an empty map leaves
    // its field unset. The template id is always set, even when it is empty.
    if (!m_instanceId.isEmpty())
        request.__set_instanceId(m_instanceId.toStdString());
    if (!m_values.empty())
        request.__set_parameters(m_values);
    callBackEnd("updateLocation", [&request](rpc::ConfiguratorServerThriftIf &server, rpc::Response &response) {
        server.setPersonalityTemplate_v2(response, request);
    });
}

} // namespace velden::config_toolkit
