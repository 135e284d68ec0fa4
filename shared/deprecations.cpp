/*
 * Turns deprecated command-line options and environment variables into entries of a
 * QueryAPIErrorList. Both checks work on their own copy of the caller's list and append the
 * built-in entries when asked. They return true only for findings reported as ERROR: every set
 * option, and set variables marked no longer supported. Other set variables add a WARNING and
 * leave the result unchanged.
 */
#include "shared/deprecations.h"

#include "query/api/queryapierrorlist.h"
#include "shared/logginglevels.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

namespace tessaly::zel::shared_toolkit {

using zelqueryapi::QueryAPIError;

bool checkDeprecatedOptions(int argc, const char *const *argv, QueryAPIErrorList &errors,
                            QList<DeprecatedOption> options, bool addBuiltIn)
{
    if (addBuiltIn) {
        // The list is a by-value copy, so these appends leave the caller's list unchanged.
        options.append({QStringLiteral("halvern-tools"),
                        QStringLiteral("The commandline option '--halvern-tools' is deprecated. You must specify "
                                       "environment variable KV_TOOLS_PATHS or ZEL_TOOLS_DIR instead.")});
        options.append({QStringLiteral("offline"),
                        QStringLiteral("The commandline option '--offline' has been deprecated. The Orvane Offline "
                                       "Content package is being replaced by a more flexible Local Content Storage. "
                                       "For more details, refer to the user guide located in the stashel-cli/docs "
                                       "directory.")});
    }

    QStringList arguments;
    // A null argv gives no arguments and null entries are skipped; QCommandLineParser treats the
    // first argument as the program name.
    for (int i = 0; argv && i < argc; ++i) {
        if (argv[i])
            arguments.append(QString::fromLocal8Bit(argv[i]));
    }

    QCommandLineParser parser;
    // The option objects are kept so that isSet can be asked of each one after parsing; their
    // description carries the report message.
    QList<QCommandLineOption> parserOptions;
    for (const DeprecatedOption &option : options) {
        parserOptions.append(QCommandLineOption(option.first, option.second));
        parser.addOption(parserOptions.last());
    }
    // parse(), not process(): unknown options and help requests neither stop nor exit anything.
    parser.parse(arguments);

    bool found = false;
    for (const QCommandLineOption &option : parserOptions) {
        if (parser.isSet(option)) {
            // One ERROR per deprecated option, in list order, however often the option was given.
            errors.add(QueryAPIError(ERROR, option.description()));
            found = true;
        }
    }
    return found;
}

bool checkDeprecatedEnvironmentVariables(QueryAPIErrorList &errors, QList<DeprecatedVariable> variables,
                                         bool addBuiltIn)
{
    if (addBuiltIn) {
        // Both built-in variables have noLongerSupported false, so they only add warnings and
        // never make the function return true.
        variables.append({QStringLiteral("KV_FETCHLIBS_OFFLINE_PATH"),
                          QCoreApplication::translate(
                              "shared_toolkit",
                              "The environment variable KV_FETCHLIBS_OFFLINE_PATH have been deprecated. The Orvane "
                              "Offline Content package has been replaced by a more flexible Local Content Storage "
                              "feature. For more details, refer to the user guide located in the stashel-cli/docs "
                              "directory."),
                          false});
        variables.append({QStringLiteral("KV_FETCHLIBS_OFFLINE"),
                          QCoreApplication::translate(
                              "shared_toolkit",
                              "The environment variable KV_FETCHLIBS_OFFLINE have been deprecated. The Orvane "
                              "Offline Content package has been replaced by a more flexible Local Content Storage "
                              "feature. For more details, refer to the user guide located in the stashel-cli/docs "
                              "directory."),
                          false});
    }

    bool found = false;
    for (const DeprecatedVariable &variable : variables) {
        // Unset variables and variables set to an empty value both count as absent.
        if (qgetenv(variable.name.toLatin1().constData()).isEmpty())
            continue;
        if (variable.noLongerSupported) {
            errors.add(QueryAPIError(ERROR, variable.message));
            found = true;
        } else {
            errors.add(QueryAPIError(WARNING, variable.message));
        }
    }
    return found;
}

} // namespace tessaly::zel::shared_toolkit
