/*
 * Routes the free asset operations and AssetRequest::fromZelFile to one process-wide AssetServices
 * object held in a function-local static pointer. setAssetServices swaps it, and every call checks
 * it first. Before installation, or after removal, the operations therefore return null or an
 * empty list and leave errors untouched.
 */
#include "query/api/assetrequest.h"

#include "query/api/assetinstance.h"
#include "query/api/manifestitems.h"
#include "query/api/queryapierrorlist.h"

namespace tessaly::zel::zelqueryapi {

namespace {

std::shared_ptr<AssetServices> &installed()
{
    // Function-local static: it is built on first use, so installation does not depend on the
    // order in which static objects of different files are initialised.
    static std::shared_ptr<AssetServices> services;
    return services;
}

} // namespace

void setAssetServices(std::shared_ptr<AssetServices> services)
{
    installed() = std::move(services);
}

bool hasAssetServices()
{
    return installed() != nullptr;
}

std::shared_ptr<AssetRequest> AssetRequest::fromZelFile(const QString &path, bool flag, QueryAPIErrorList &errors)
{
    return installed() ? installed()->fromZelFile(path, flag, errors) : nullptr;
}

std::shared_ptr<AssetInstance> createAssetInstance(QueryAPIErrorList &errors, const QDir &folder)
{
    return installed() ? installed()->createAssetInstance(errors, folder) : nullptr;
}

std::shared_ptr<AssetRequest> makeAssetRequest(const std::shared_ptr<ManifestItem> &item, int locationKind, int flag)
{
    // A null item or request is answered here, so the services never receive one.
    return installed() && item ? installed()->makeAssetRequest(item, locationKind, flag) : nullptr;
}

QList<std::shared_ptr<AssetRequest>> resolveAssetDependencies(const std::shared_ptr<AssetRequest> &request,
                                                              const std::shared_ptr<ManifestDb> &db,
                                                              QueryAPIErrorList &errors)
{
    if (!installed() || !request)
        return {};
    return installed()->resolveAssetDependencies(request, db, errors);
}

} // namespace tessaly::zel::zelqueryapi
