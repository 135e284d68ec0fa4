/*
 * Builds and ends environment facades for the query API. Every createOrvaneEnv form leads to the
 * five-argument one. That form registers the query resources once per process and installs the
 * shared services under a lock. It then turns argv into a QStringList and gives the new OrvaneEnv
 * one QueryMakers object as both its loaders and its content makers. Any exception becomes a FATAL
 * error entry and log line and a null result. destroyOrvaneEnv calls shutdown before delete.
 */
#include "query/core/orvaneenvfactory.h"

#include "query/api/macroexpansion.h"
#include "query/api/queryapierrorlist.h"
#include "query/core/logger.h"
#include "query/core/macroevaluator.h"
#include "query/core/orvaneenv.h"
#include "query/core/projects/projectassetservices.h"
#include "query/core/querymakers.h"
#include "shared/logginglevels.h"

#include <QStringList>

#include <exception>
#include <mutex>

// Outside the namespace: the resource initialiser has C linkage names.
static void initQueryResourceTree()
{
    Q_INIT_RESOURCE(kvquery_manifests);
}

namespace tessaly::zel::zelqueryapi {

void registerQueryResources()
{
    // call_once registers the resource tree a single time, even for concurrent callers.
    static std::once_flag once;
    std::call_once(once, initQueryResourceTree);
}

namespace {

// Tools and programs of an environment expand their templates through the pseudo-variable
// evaluator, and asset files and folders are read through the project services; each is put
// in place unless another one is installed.
void setUp()
{
    // Serialises concurrent creation so the hasMacroExpanders check and the install cannot
    // interleave.
    static std::mutex mutex;
    const std::lock_guard<std::mutex> lock(mutex);
    if (!hasMacroExpanders())
        installMacroEvaluator();
    installProjectServices();
}

void reportFailure(QueryAPIErrorList &errors, const QString &reason)
{
    const QString text = QStringLiteral("Failed to create the IOrvaneEnv object. %1").arg(reason);
    errors.add(QueryAPIError(shared_toolkit::FATAL, text));
    Logger().logMessage(shared_toolkit::FATAL, 0, text);
}

} // namespace

IOrvaneEnv *createOrvaneEnv(int reserved, int argc, char **argv, QueryAPIErrorList &errors)
{
    return createOrvaneEnv(reserved, argc, argv, errors, SettingsWatch::Folder);
}

IOrvaneEnv *createOrvaneEnv(int reserved, int argc, char **argv, QueryAPIErrorList &errors, SettingsWatch watch)
{
    try {
        registerQueryResources();
        setUp();
        // Checked after the shared setup: a nonzero reserved still registers resources and
        // installs services, then returns null with no error entry.
        if (reserved != 0)
            return nullptr;
        QStringList arguments;
        // A null argv gives an empty list whatever argc is. A null entry becomes an empty string,
        // so positions are kept.
        for (int i = 0; argv && i < argc; ++i)
            arguments.append(argv[i] ? QString::fromLocal8Bit(argv[i]) : QString());
        auto *env = new OrvaneEnv(arguments, watch);
        // A single QueryMakers instance is shared by both setters below.
        const auto makers = std::make_shared<QueryMakers>();
        env->setLoaders(makers);
        env->setContentMakers(makers);
        return env;
    } catch (const std::exception &e) {
        reportFailure(errors, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        reportFailure(errors, QStringLiteral("unknown failure"));
    }
    return nullptr;
}

IOrvaneEnv *createOrvaneEnv(int reserved, int argc, char **argv)
{
    QueryAPIErrorList discarded;
    return createOrvaneEnv(reserved, argc, argv, discarded);
}

IOrvaneEnv *createOrvaneEnv(int reserved)
{
    return createOrvaneEnv(reserved, 0, nullptr);
}

void destroyOrvaneEnv(IOrvaneEnv *env)
{
    if (!env)
        return;
    env->shutdown();
    delete env;
}

} // namespace tessaly::zel::zelqueryapi
