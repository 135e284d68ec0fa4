/*
 * Runs the back end's update of every personality, or only a preview of it, as an undoable
 * design-file command, and turns the answer into one migration result per personality. applyChange
 * stores the list that applyUpdate builds in m_results, which results() hands out. applyUpdate
 * also sets the command's result. A missing server connection and a Thrift exception are both
 * turned into an ERROR response, so every failure comes out the same way: one "ALL" entry with
 * status FAILED and the error info set from the message.
 */
#include "toolkit/design/kvpersonalityupdateundocommand.h"

#include "rpc/gen/ConfiguratorServerThrift.h"
#include "toolkit/design/kvdesignfilemanager.h"
#include "toolkit/notices/kvlocation.h"

#include <QCoreApplication>

#include <thrift/Thrift.h>

namespace velden::config_toolkit {

namespace rpc = velden::config_hw::rpcapi;

KvPersonalityUpdateUndoCommand::KvPersonalityUpdateUndoCommand(KvDesignFileManager *manager,
                                                               std::unique_ptr<KvLocation> location, bool preview)
    : KvDesignFileUndoCommand(manager, std::move(location))
    , m_preview(preview)
{
    setText(QCoreApplication::translate("KvPersonalityUpdateUndoCommand", "Update Personalities"));
}

KvPersonalityUpdateUndoCommand::~KvPersonalityUpdateUndoCommand() = default;

void KvPersonalityUpdateUndoCommand::applyChange()
{
    m_results = applyUpdate();
}

QList<KvMigrationResult> KvPersonalityUpdateUndoCommand::applyUpdate()
{
    // Held until the method returns, so it covers the back-end call and the building of the list.
    BusyScope busy(manager());
    rpc::UpdatePersonalitiesResponse response;
    const KvDesignFileManager::ServerConnection connection = manager()->serverConnection();
    // With no connection, the response is filled locally as an error, so the code below needs no
    // separate branch.
    if (!connection) {
        response.response.__set_type(rpc::ResponseType::ERROR);
        response.response.__set_message(fileNotOpen("applyUpdate").message().toStdString());
    } else {
        try {
            connection->updateAllPersonalities(response, m_preview);
        } catch (const apache::thrift::TException &exception) {
            response.response.__set_type(rpc::ResponseType::ERROR);
            response.response.__set_message(exception.what());
        }
    }

    QList<KvMigrationResult> results;
    if (response.response.type != rpc::ResponseType::OK) {
        const QString message = QString::fromStdString(response.response.message);
        results.append(KvMigrationResult(QCoreApplication::translate("KvPersonalityUpdateUndoCommand", "ALL"),
                                         message, KvMigrationResult::FAILED));
        setResult(makeErrorInfo(message));
        return results;
    }
    for (const rpc::MigrationItem &item : response.migrationResults) {
        // Any status outside PREVIEW..COMPLETE is shown as FAILED instead of being passed through
        // as an unknown value.
        const int status = int(item.status);
        results.append(KvMigrationResult(QString::fromStdString(item.displayName),
                                         QString::fromStdString(item.message),
                                         status >= KvMigrationResult::PREVIEW && status <= KvMigrationResult::COMPLETE
                                             ? status
                                             : int(KvMigrationResult::FAILED)));
    }
    // Success means the back end answered OK as a whole; single items in the list can still carry
    // FAILED.
    setResult(KvErrorInfo::success());
    return results;
}

} // namespace velden::config_toolkit
