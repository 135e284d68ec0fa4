#pragma once

#include "toolkit/core/kverrorinfo.h"
#include "toolkit/core/kvlibraryassetinfo.h"

#include <QDir>
#include <QList>
#include <QString>

#include <boost/noncopyable.hpp>

#include <memory>
#include <optional>

namespace velden::config_toolkit {

class IKvAssetInstance;

using KvAssetInstanceList = QList<std::shared_ptr<IKvAssetInstance>>;

/// What the core library asks of the application's suite environment; the
/// environment adapter implements it and registers it with setAppEnvironment.
class IKvAppEnvironment : private boost::noncopyable
{
public:
    virtual ~IKvAppEnvironment();

    /// The folder of a tool of the tools database.
    virtual KvResultOrError<QDir> toolFolder(const QString &toolName) const = 0;
    /// The executable path of a program of the tools database.
    virtual KvResultOrError<QString> toolExecutable(const QString &programId) const = 0;
    /// The asset instances of the application's project, in project order.
    virtual KvResultOrError<KvAssetInstanceList> assetInstances() const = 0;
    /// The name and version of a library folder that the application already knows as an
    /// asset, or nothing when it knows none there.
    virtual std::optional<KvResultOrError<KvLibraryAssetInfo>> knownLibraryAsset(const QDir &folder) const;
};

/// Registers the application's environment (not owned; null removes it). GUI thread only.
void setAppEnvironment(IKvAppEnvironment *environment);
/// The registered environment, or null.
IKvAppEnvironment *appEnvironment();

/// The tool's folder; "Tool not found: %1." without an environment.
KvResultOrError<QDir> appToolFolder(const QString &toolName);
/// The program's executable path; "Tool not found: %1." without an environment.
KvResultOrError<QString> appToolExecutable(const QString &programId);
/// The project's asset instances; an empty list without an environment.
KvResultOrError<KvAssetInstanceList> appAssetInstances();

} // namespace velden::config_toolkit
