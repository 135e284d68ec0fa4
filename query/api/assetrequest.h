#pragma once

#include "query/api/version.h"

#include <QDir>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace tessaly::zel::zelqueryapi {

class AssetInstance;
class ISettings;
class LibItem;
class ManifestDb;
class ManifestItem;
class QueryAPIErrorList;

/// A request for one asset version, as an asset file (".zel", ".zelx") or the manifests name it.
class AssetRequest
{
public:
    virtual ~AssetRequest() = default;

    /// The repository name of the URL.
    virtual QString assetName() const = 0;
    virtual QUrl url() const = 0;
    /// A release name, a latest-vN.X name, or a branch or tag name.
    virtual QString commit() const = 0;
    /// True for a direct dependency of the project, false for an indirect one.
    virtual bool isDirect() const = 0;
    virtual int locationKind() const = 0;
    /// Same asset name, commit, flag and location kind.
    virtual bool matches(const AssetRequest &other) const = 0;
    /// The folder the request resolves to by its location kind (the global kind uses the fourth).
    virtual QString targetPath(const QDir &first, const QDir &second, const QDir &third, const QDir &fourth,
                               const std::shared_ptr<ISettings> &settings) const = 0;
    /// The manifest item the request names; empty when none.
    virtual std::shared_ptr<ManifestItem> findManifestItem(const std::shared_ptr<ManifestDb> &db) const = 0;
    /// A copy with the URL and commit (an empty text keeps the old value); the location path
    /// follows the new commit.
    virtual std::shared_ptr<AssetRequest> derive(const QString &urlText, const QString &commit) const = 0;

    /// The request of an asset file; empty (the reasons in errors) when it cannot be read.
    static std::shared_ptr<AssetRequest> fromZelFile(const QString &path, bool flag, QueryAPIErrorList &errors);
};

/// The asset instance of the folder; empty (the reasons in errors) on failure.
std::shared_ptr<AssetInstance> createAssetInstance(QueryAPIErrorList &errors, const QDir &folder);

/// The request of a manifest item for a location kind (2 the global content location).
std::shared_ptr<AssetRequest> makeAssetRequest(const std::shared_ptr<ManifestItem> &item, int locationKind, int flag);
/// The requests of the dependencies recorded for the request.
QList<std::shared_ptr<AssetRequest>> resolveAssetDependencies(const std::shared_ptr<AssetRequest> &request,
                                                              const std::shared_ptr<ManifestDb> &db,
                                                              QueryAPIErrorList &errors);

/// The services behind the asset operations above, installed by the layer that implements them.
class AssetServices
{
public:
    virtual ~AssetServices() = default;

    virtual std::shared_ptr<AssetRequest> fromZelFile(const QString &path, bool flag, QueryAPIErrorList &errors) = 0;
    virtual std::shared_ptr<AssetInstance> createAssetInstance(QueryAPIErrorList &errors, const QDir &folder) = 0;
    virtual std::shared_ptr<AssetRequest> makeAssetRequest(const std::shared_ptr<ManifestItem> &item, int locationKind,
                                                           int flag) = 0;
    virtual QList<std::shared_ptr<AssetRequest>> resolveAssetDependencies(const std::shared_ptr<AssetRequest> &request,
                                                                          const std::shared_ptr<ManifestDb> &db,
                                                                          QueryAPIErrorList &errors) = 0;
};

/// Installs the services; empty removes them. Without services the operations find nothing.
void setAssetServices(std::shared_ptr<AssetServices> services);
bool hasAssetServices();

} // namespace tessaly::zel::zelqueryapi
