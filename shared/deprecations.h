#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace tessaly::zel::zelqueryapi {
class QueryAPIErrorList;
}

namespace tessaly::zel::shared_toolkit {

using zelqueryapi::QueryAPIErrorList;

/// A deprecated command-line option: its name without dashes and the message that reports it.
using DeprecatedOption = QPair<QString, QString>;

/// A deprecated environment variable and the message that reports it. A variable that is
/// no longer supported is reported as an error, otherwise as a warning.
struct DeprecatedVariable
{
    QString name;
    QString message;
    bool noLongerSupported = false;
};

/// Reports every given deprecated option (plus the suite's own with addBuiltIn) as an ERROR;
/// true when one was given. Unknown options and parse errors do not stop the check.
bool checkDeprecatedOptions(int argc, const char *const *argv, QueryAPIErrorList &errors,
                            QList<DeprecatedOption> options, bool addBuiltIn = true);

/// Reports every deprecated variable that is set and not empty (plus the suite's own with
/// addBuiltIn); true when a no-longer-supported one is set.
bool checkDeprecatedEnvironmentVariables(QueryAPIErrorList &errors, QList<DeprecatedVariable> variables,
                                         bool addBuiltIn = true);

} // namespace tessaly::zel::shared_toolkit
