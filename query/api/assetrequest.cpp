#include "query/api/assetrequest.h"

#include "query/api/assetinstance.h"
#include "query/api/manifestitems.h"
#include "query/api/queryapierrorlist.h"

namespace tessaly::zel::zelqueryapi {

namespace {

std::shared_ptr<AssetServices> &installed()
{
    static std::shared_ptr<AssetServices> services;
    return services;
}

} // namespace

void setAssetServices(std::shared_ptr<AssetServices> services)
{
    installed() = std::move(services);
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

std::shared_ptr<AssetRequest> LatestLockMgr::lockToLatest(const std::shared_ptr<AssetRequest> &request, bool flag)
{
    return installed() ? installed()->lockToLatest(m_db, m_errors, request, flag) : request;
}

std::shared_ptr<SdkItem> matchSdkIdentity(const QString &id, const Version &version,
                                          const QList<std::shared_ptr<SdkItem>> &definitions,
                                          QueryAPIErrorList &errors, const QString &message,
                                          const QStringList &arguments, int severity)
{
    for (const auto &definition : definitions) {
        if (definition && definition->id() == id && definition->version().compare(version) == 0)
            return definition;
    }
    QString text = message;
    for (const QString &argument : arguments)
        text = text.arg(argument);
    errors.add(QueryAPIError(severity, text));
    return {};
}

std::shared_ptr<SdkItem> sdkIdentityFromSettings(const std::shared_ptr<ISettings> &settings, int operatingMode,
                                                 const QList<std::shared_ptr<SdkItem>> &definitions,
                                                 QueryAPIErrorList &errors)
{
    if (!installed())
        return {};
    return installed()->sdkIdentityFromSettings(settings, operatingMode, definitions, errors);
}

} // namespace tessaly::zel::zelqueryapi
