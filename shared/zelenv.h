#pragma once

#include "query/api/queryapierrorlist.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <optional>

namespace tessaly::zel::shared_toolkit {

using zelqueryapi::QueryAPIError;
using zelqueryapi::QueryAPIErrorList;

/// How a receiver of ZelEnv::errorsOccurred adjusts its console flags.
struct ConsoleOptions
{
    quint32 addFlags = 0;
    quint32 removeFlags = 0;
    bool active = false;
};

/// Errors filed in general and under an application or project name.
struct ErrorCollection
{
    QueryAPIErrorList general;
    QMap<QString, QueryAPIErrorList> named;

    /// ERROR and FATAL entries of the general and every named list.
    int errorCount() const;
    /// WARNING entries of the same lists.
    int warningCount() const;
    void clear();
};

/// The process-wide shared environment object: where the shared toolkit files the errors
/// it reports and keeps its console options.
class ZelEnv : public QObject
{
    Q_OBJECT
public:
    /// The singleton, created on the first call.
    static ZelEnv *instance();
    /// False until the first instance() call.
    static bool isInstantiated();

    /// The shared all-zero options.
    static const ConsoleOptions &defaultConsoleOptions();
    ConsoleOptions &consoleOptions() { return m_consoleOptions; }
    void setConsoleOptionsActive(bool active) { m_consoleOptions.active = active; }

    int loggingLevel() const { return m_loggingLevel; }

    /// Files the errors (DEBUG entries left out unless the level is the largest int) in the
    /// general list, or under the name; emits errorsOccurred when console options are active.
    void addErrors(const QueryAPIErrorList &errors, const std::optional<QString> &name = std::nullopt,
                   const ConsoleOptions &options = defaultConsoleOptions(), bool noDuplicateCheck = false);
    void addError(const QueryAPIError &error, const std::optional<QString> &name = std::nullopt,
                  const ConsoleOptions &options = defaultConsoleOptions(), bool noDuplicateCheck = false);

    /// Errors filed and not yet acknowledged.
    const ErrorCollection &newErrors() const { return m_newErrors; }
    void clearNewErrors() { m_newErrors.clear(); }

signals:
    void errorsOccurred(QueryAPIErrorList errors, std::optional<QString> appOrProjectName);

private:
    ZelEnv();
    QueryAPIErrorList filterErrors(const QueryAPIErrorList &errors) const;
    void emitErrors(const QueryAPIErrorList &errors, const std::optional<QString> &name,
                    const ConsoleOptions &options);

    int m_loggingLevel;
    ConsoleOptions m_consoleOptions;
    ErrorCollection m_newErrors;
};

} // namespace tessaly::zel::shared_toolkit
