/*
 * Implements the QueryMakers factory. Each method builds one concrete implementation from its
 * arguments and returns it as the base or interface type named in the signature. Ownership follows
 * that return type: a raw pointer from new, a shared_ptr, or a unique_ptr. createGlobalContentMgr
 * goes through makeGlobalContentMgr, so both entry points build the same manager class. It differs
 * only in applying the operating mode before the manager is returned.
 */
#include "query/core/querymakers.h"

#include "query/api/globalcontentmgr.h"
#include "query/api/iapplicationcreator.h"
#include "query/api/ilocalcontentstorage.h"
#include "query/api/imanifestwriter.h"
#include "query/core/apploader.h"
#include "query/core/assetrefloader.h"
#include "query/core/content/localcontentstorage.h"
#include "query/core/content/zelassetrefloader.h"
#include "query/core/manifestdb/manifestdbmaker.h"
#include "query/core/manifests/manifestdblocmgr.h"
#include "query/core/manifests/manifestloader.h"
#include "query/core/manifests/manifestwriter.h"
#include "query/core/projects/applicationcreator.h"
#include "query/core/projects/zelappinfo.h"
#include "query/core/projects/zelglobalcontentmgr.h"

namespace tessaly::zel::zelqueryapi {

// The loader comes from new as a raw pointer, so whoever receives it must free it or hand it to an
// owner.
AppLoader *QueryMakers::createAppLoader(Logger &logger, QueryAPIErrorList &errors,
                                        const QMap<QString, QString> &makeVariables, int, IOrvaneEnv *environment,
                                        const QDir &toolsDirectory, QObject *parent)
{
    // The loader gets the addresses of the caller's logger, error list and variable map, not
    // copies of them.
    return new ZelAppLoader(&logger, &errors, &makeVariables, environment, toolsDirectory, parent);
}

AssetRefLoader *QueryMakers::createAssetRefLoader(const std::shared_ptr<GitJobCmdMgr> &gitJobs,
                                                  const std::shared_ptr<ProjectInfo> &project, QueryAPIErrorList &errors,
                                                  IOrvaneEnv *)
{
    // The git job manager and project are shared with the caller; the error list is passed by
    // address.
    return new ZelAssetRefLoader(gitJobs, project, &errors);
}

std::shared_ptr<ManifestDb> QueryMakers::createManifestDb(const Version &toolsVersion)
{
    // The database is created as a ManifestDbMaker and handed out through its ManifestDb base,
    // shared.
    return std::make_shared<ManifestDbMaker>(toolsVersion);
}

std::unique_ptr<ManifestLoader> QueryMakers::createManifestLoader(const ManifestLoaderSetup &setup)
{
    // Each call gives the caller a new loader it alone owns, configured from setup.
    return std::make_unique<ManifestLoader>(setup);
}

std::shared_ptr<GlobalContentMgr> QueryMakers::createGlobalContentMgr(Logger &logger, QueryAPIErrorList &,
                                                                      const std::shared_ptr<ManifestDb> &manifestDb,
                                                                      const std::shared_ptr<GitJobCmdMgr> &gitJobs,
                                                                      const std::shared_ptr<ISettings> &settings,
                                                                      int operatingMode)
{
    // Built the same way as through makeGlobalContentMgr; the error list is not handed to the
    // manager.
    std::shared_ptr<GlobalContentMgr> manager = makeGlobalContentMgr(logger, manifestDb, gitJobs, settings);
    // The mode is applied before the manager is returned, so no caller of this path sees it
    // without a mode.
    manager->setOperatingMode(operatingMode);
    return manager;
}

std::shared_ptr<GlobalContentMgr> QueryMakers::makeGlobalContentMgr(Logger &logger,
                                                                    const std::shared_ptr<ManifestDb> &manifestDb,
                                                                    const std::shared_ptr<GitJobCmdMgr> &gitJobs,
                                                                    const std::shared_ptr<ISettings> &settings)
{
    // The concrete manager is ZelGlobalContentMgr; logger, database, git jobs and settings go to
    // its constructor.
    return std::make_shared<ZelGlobalContentMgr>(logger, manifestDb, gitJobs, settings);
}

std::shared_ptr<ILocalContentStorage>
QueryMakers::makeLocalContentStorage(Logger &logger, QueryAPIErrorList &errors, const Version &toolsVersion,
                                     const QDir &directory, DownloadManager &downloads,
                                     const std::shared_ptr<GitJobCmdMgr> &gitJobs, int level,
                                     const std::shared_ptr<ISettings> &settings)
{
    // The storage receives the address of downloads, not the object, and shares gitJobs and
    // settings with the caller.
    return std::make_shared<LocalContentStorage>(logger, errors, toolsVersion, directory, &downloads, gitJobs, level,
                                                 settings);
}

// Only the operating mode and the settings reach the locator manager; the second argument is an
// empty string.
std::unique_ptr<ManifestDbLocMgr> QueryMakers::makeManifestDbLocMgr(int operatingMode, const QDir &,
                                                                    const std::shared_ptr<ISettings> &settings)
{
    // The environment's own locators name no user guide.
    return std::make_unique<ManifestDbLocMgr>(operatingMode, QString(), settings);
}

std::unique_ptr<IManifestWriter> QueryMakers::makeManifestWriter()
{
    // A fresh writer on each call, owned by the caller alone.
    return std::make_unique<ManifestWriter>();
}

std::shared_ptr<IApplicationCreator> QueryMakers::makeApplicationCreator(Logger &logger, QueryAPIErrorList &errors,
                                                                         IOrvaneEnv *environment,
                                                                         const std::shared_ptr<GitJobCmdMgr> &gitJobs,
                                                                         bool flag, std::shared_ptr<ZelCancelToken> token,
                                                                         int level)
{
    // The token was taken by value, so it is moved on, not copied, into the creator.
    return std::make_shared<ApplicationCreator>(logger, errors, environment, gitJobs, flag, std::move(token), level);
}

} // namespace tessaly::zel::zelqueryapi
