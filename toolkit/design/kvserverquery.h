#pragma once

#include "rpc/gen/ConfiguratorServerThrift.h"
#include "toolkit/design/kvdesignfilemanager.h"
#include "toolkit/design/kvdesignfileuserprompts.h"

#include <QCoreApplication>
#include <QString>

#include <thrift/TApplicationException.h>
#include <thrift/Thrift.h>

namespace velden::config_toolkit {

/// How one back-end call of a query ended.
enum class KvServerQueryOutcome {
    Answered,         ///< the call returned; its result argument holds the answer
    NoConnection,     ///< no back end is connected; nothing was called
    ApplicationError, ///< the back end reported an error for the call (shown to the user)
    ConnectionFailed, ///< transport or protocol failure (handed to the manager's fatal handling)
};

/// "%1: Internal error: File not open" with the query's name.
inline QString fileNotOpenMessage(const QString &queryName)
{
    return QCoreApplication::translate("KvDesignFileDeviceModifier", "%1: Internal error: File not open")
        .arg(queryName);
}

/// Runs call(service) on the manager's connection with the catch clauses every query shares:
/// an error the back end reported is shown with its text, any other Thrift failure goes to the
/// manager's fatal handling. Without a connection the "File not open" message naming the query
/// is shown when showMissingConnection is set. The exception's text is left in errorText.
template <typename Call>
KvServerQueryOutcome runServerQuery(KvDesignFileManager *manager, const QString &queryName,
                                    bool showMissingConnection, Call &&call, QString *errorText = nullptr)
{
    // A copy: the connection must outlive the call even when a handler drops the manager's.
    const KvDesignFileManager::ServerConnection connection = manager->serverConnection();
    try {
        if (!connection) {
            if (showMissingConnection && manager->userPrompts())
                manager->userPrompts()->showError(fileNotOpenMessage(queryName));
            return KvServerQueryOutcome::NoConnection;
        }
        call(*connection);
        return KvServerQueryOutcome::Answered;
    } catch (const apache::thrift::TApplicationException &e) {
        const QString text = QString::fromUtf8(e.what());
        if (errorText)
            *errorText = text;
        // The back end's text shows as written, never as markup.
        if (manager->userPrompts())
            manager->userPrompts()->showError(KvDesignFileUserPrompts::foreignText(text));
        return KvServerQueryOutcome::ApplicationError;
    } catch (const apache::thrift::TException &e) {
        if (errorText)
            *errorText = QString::fromUtf8(e.what());
        manager->handleFatalServerException(e);
        return KvServerQueryOutcome::ConnectionFailed;
    }
}

} // namespace velden::config_toolkit
