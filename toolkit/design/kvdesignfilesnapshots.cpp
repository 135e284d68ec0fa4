/*
 * Wraps the back end's snapshot calls for the manager's open design. Both functions hold their own
 * copy of the manager's connection for the call. An application exception is reported to the user
 * as foreign text, and any other Thrift exception goes to the manager's fatal-server handling.
 * Taking a snapshot answers an empty id on any failure, and restoring answers an error info built
 * from the response message.
 */
#include "toolkit/design/kvdesignfilesnapshots.h"

#include "rpc/gen/ConfiguratorServerThrift.h"
#include "toolkit/design/kvdesignfilemanager.h"
#include "toolkit/design/kvdesignfileuserprompts.h"

#include <QCoreApplication>

#include <thrift/TApplicationException.h>

namespace velden::config_toolkit {

namespace rpc = velden::config_hw::rpcapi;

QString takeDesignSnapshot(KvDesignFileManager *manager)
{
    const KvDesignFileManager::ServerConnection connection = manager->serverConnection();
    if (!connection)
        return QString();
    // takeSnapshot fills the id through its out parameter. TApplicationException derives from
    // TException, so it must be caught first or the general handler would take every case.
    try {
        std::string id;
        connection->takeSnapshot(id);
        return QString::fromStdString(id);
    } catch (const apache::thrift::TApplicationException &e) {
        manager->userPrompts()->showError(KvDesignFileUserPrompts::foreignText(QString::fromUtf8(e.what())));
    } catch (const apache::thrift::TException &e) {
        manager->handleFatalServerException(e);
    }
    return QString();
}

KvErrorInfo restoreDesignSnapshot(KvDesignFileManager *manager, const QString &snapshotId)
{
    rpc::Response response;
    const KvDesignFileManager::ServerConnection connection = manager->serverConnection();
    if (!connection) {
        response.__set_type(rpc::ResponseType::ERROR);
        response.__set_message(QCoreApplication::translate("KvDesignFileManager", "restoreState: design file is not open")
                                   .toStdString());
    } else {
        try {
            connection->restoreSnapshot(response, snapshotId.toStdString());
        } catch (const apache::thrift::TApplicationException &e) {
            response.__set_type(rpc::ResponseType::ERROR);
            response.__set_message(e.what());
        } catch (const apache::thrift::TException &e) {
            // Other Thrift exceptions leave the reporting to the manager's fatal handling and
            // return at once, without the dialog below.
            manager->handleFatalServerException(e);
            return makeErrorInfo(QString::fromUtf8(e.what()));
        }
    }
    if (response.type != rpc::ResponseType::OK) {
        const QString message = QString::fromStdString(response.message);
        manager->userPrompts()->showError(KvDesignFileUserPrompts::foreignText(message));
        return makeErrorInfo(message);
    }
    return KvErrorInfo::success();
}

} // namespace velden::config_toolkit
