#pragma once

#include "query/core/assetpathlist.h"
#include "query/core/devicepathsoverrider.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace tessaly::zel::zelqueryapi {

class AssetRequest;
class BspInstance;
class IOrvaneEnv;
class ManifestDb;
class ManifestItem;

/// Which device database and device-support libraries a folder uses: the library overrides,
/// else the asset files of its board package, the dependencies the manifests record and the
/// newest device database the manifests offer. Findings go to the environment's error list
/// and log; nothing throws on ordinary input.
class LibrarySelector
{
public:
    LibrarySelector(IOrvaneEnv &env, DevicePathsOverrider overrides);

    AssetPathList libraryPaths(const QString &directory);
    /// The newest device database item of the manifests, early access content first; empty when none.
    std::shared_ptr<ManifestItem> selectDeviceDb();
    std::shared_ptr<AssetRequest> findDeviceDbInAssetFiles(const QStringList &files);
    QList<std::shared_ptr<AssetRequest>> findDeviceSupportLibrary(const QStringList &files);
    /// The requests of the files whose asset is a library of the type.
    QList<std::shared_ptr<AssetRequest>> findLibraryRequests(const QStringList &files, int libraryType,
                                                             const QString &roleKey);
    void reportFoundLibrary(const QString &file, const AssetRequest &request, int libraryType);
    /// For a board package of kind 1.
    AssetPathList bspLibraryPaths(const std::shared_ptr<BspInstance> &bsp);
    /// For a board package of the older layout (kind 0).
    AssetPathList legacyBspLibraryPaths(const std::shared_ptr<BspInstance> &bsp);

private:
    std::shared_ptr<ManifestDb> manifestDb() const;
    /// The request's folder with an empty first folder and the global content folder for the rest.
    QString globalTargetPath(const AssetRequest &request, bool globalSecondAndThird) const;
    void add(int severity, const QString &text);
    void log(int type, const QString &text);

    IOrvaneEnv &env;
    DevicePathsOverrider overrides;
};

/// True when every request matches the first (true for an empty list).
bool allRequestsMatchFirst(const QList<std::shared_ptr<AssetRequest>> &requests);

/// The repository name of a URL: its last path part without ".git".
QString repositoryName(const QUrl &url);

} // namespace tessaly::zel::zelqueryapi
