/*
 * Connects the query/api asset interfaces to the concrete Zel request and instance types. Each
 * ProjectAssetServices method forwards to a static factory of ZelAssetRequest or ZelAssetInstance,
 * or to expandAssetDependencies. installProjectServices registers these services and a
 * ZelBspInstance factory, but only where none is registered yet.
 */
#include "query/core/projects/projectassetservices.h"

#include "query/api/bspinstancefactory.h"
#include "query/core/manifestdb/manifestitem.h"
#include "query/core/projects/zelassetrequest.h"
#include "query/core/projects/zelbspinstance.h"

namespace tessaly::zel::zelqueryapi {

std::shared_ptr<AssetRequest> ProjectAssetServices::fromZelFile(const QString &path, bool flag,
                                                                QueryAPIErrorList &errors)
{
    return ZelAssetRequest::fromZelFile(path, flag, errors);
}

std::shared_ptr<AssetInstance> ProjectAssetServices::createAssetInstance(QueryAPIErrorList &errors,
                                                                         const QDir &folder)
{
    return ZelAssetInstance::create(errors, folder);
}

std::shared_ptr<AssetRequest> ProjectAssetServices::makeAssetRequest(const std::shared_ptr<ManifestItem> &item,
                                                                     int locationKind, int flag)
{
    // Any nonzero flag becomes true.
    return ZelAssetRequest::fromManifestItem(item, locationKind, flag != 0);
}

QList<std::shared_ptr<AssetRequest>>
ProjectAssetServices::resolveAssetDependencies(const std::shared_ptr<AssetRequest> &request,
                                               const std::shared_ptr<ManifestDb> &db, QueryAPIErrorList &errors)
{
    // A null request yields an empty list rather than an error.
    return request ? expandAssetDependencies(*request, db, errors) : QList<std::shared_ptr<AssetRequest>>();
}

void installProjectServices()
{
    // Checked first so that services installed earlier are kept, and calling this again changes
    // nothing.
    if (!hasAssetServices())
        setAssetServices(std::make_shared<ProjectAssetServices>());
    if (!hasBspInstanceFactory()) {
        // The factory captures nothing, so it stays valid for as long as it is installed.
        setBspInstanceFactory([](QueryAPIErrorList &errors, const QDir &directory) -> std::shared_ptr<BspInstance> {
            return ZelBspInstance::create(errors, directory);
        });
    }
}

} // namespace tessaly::zel::zelqueryapi
