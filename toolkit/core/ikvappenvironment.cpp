/*
 * Keeps one process-wide, unowned pointer to the application's environment, which
 * setAppEnvironment sets and appEnvironment reads. The free helpers forward to that environment
 * when one is registered. Without one, the tool lookups answer "Tool not found" and the asset
 * query answers an empty list.
 */
#include "toolkit/core/ikvappenvironment.h"

#include "toolkit/core/ikvassetinstance.h"

#include <QCoreApplication>

namespace velden::config_toolkit {

namespace {

// A function-local static, so the pointer is null until the first registration, whatever the order
// of static initialisation.
IKvAppEnvironment *&registered()
{
    static IKvAppEnvironment *environment = nullptr;
    return environment;
}

KvErrorInfo toolNotFound(const QString &name)
{
    return makeErrorInfo(QCoreApplication::translate("IKvAppEnvironment", "Tool not found: %1.").arg(name));
}

} // namespace

IKvAppEnvironment::~IKvAppEnvironment() = default;

// Default for environments that know no library assets: no answer for any folder.
std::optional<KvResultOrError<KvLibraryAssetInfo>> IKvAppEnvironment::knownLibraryAsset(const QDir &) const
{
    return std::nullopt;
}

void setAppEnvironment(IKvAppEnvironment *environment)
{
    registered() = environment;
}

IKvAppEnvironment *appEnvironment()
{
    return registered();
}

KvResultOrError<QDir> appToolFolder(const QString &toolName)
{
    if (const IKvAppEnvironment *environment = appEnvironment())
        return environment->toolFolder(toolName);
    return toolNotFound(toolName);
}

KvResultOrError<QString> appToolExecutable(const QString &programId)
{
    if (const IKvAppEnvironment *environment = appEnvironment())
        return environment->toolExecutable(programId);
    return toolNotFound(programId);
}

KvResultOrError<KvAssetInstanceList> appAssetInstances()
{
    if (const IKvAppEnvironment *environment = appEnvironment())
        return environment->assetInstances();
    // Without an environment the project simply has no assets, a success rather than the error the
    // tool lookups give.
    return KvAssetInstanceList();
}

} // namespace velden::config_toolkit
