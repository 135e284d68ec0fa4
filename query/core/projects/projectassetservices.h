#pragma once

#include "query/api/assetrequest.h"

namespace tessaly::zel::zelqueryapi {

/// The asset operations of the query/api interfaces over the real requests and instances.
class ProjectAssetServices : public AssetServices
{
public:
    std::shared_ptr<AssetRequest> fromZelFile(const QString &path, bool flag, QueryAPIErrorList &errors) override;
    std::shared_ptr<AssetInstance> createAssetInstance(QueryAPIErrorList &errors, const QDir &folder) override;
    std::shared_ptr<AssetRequest> makeAssetRequest(const std::shared_ptr<ManifestItem> &item, int locationKind,
                                                   int flag) override;
    QList<std::shared_ptr<AssetRequest>> resolveAssetDependencies(const std::shared_ptr<AssetRequest> &request,
                                                                  const std::shared_ptr<ManifestDb> &db,
                                                                  QueryAPIErrorList &errors) override;
};

/// Puts the asset services and the BSP instance factory in place unless others are installed.
void installProjectServices();

} // namespace tessaly::zel::zelqueryapi
