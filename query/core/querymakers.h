/*
 * Declares QueryMakers, which implements both OrvaneEnvLoaders and ContentServices. A single
 * object is then the source of the load-step objects (the create methods) and of the content
 * objects (the make methods). Every method here overrides one of the two bases. The definitions
 * return concrete implementations behind the base types, with ownership as each return type
 * states.
 */
#pragma once

#include "query/core/contentservices.h"
#include "query/core/orvaneenvloaders.h"

namespace tessaly::zel::zelqueryapi {

/// The query layer's own makers, given to every environment that createOrvaneEnv makes: the
/// objects behind the load steps and the content objects. A maker whose object this build
/// does not have yet gives an empty result, which the environment reports as not available.
class QueryMakers : public OrvaneEnvLoaders, public ContentServices
{
public:
    // The load steps.
    AppLoader *createAppLoader(Logger &logger, QueryAPIErrorList &errors, const QMap<QString, QString> &makeVariables,
                               int timeout, IOrvaneEnv *environment, const QDir &toolsDirectory,
                               QObject *parent) override;
    // Returns a raw pointer to a newly allocated loader, so the receiver takes over freeing it;
    // the error list it reports into is the caller's.
    AssetRefLoader *createAssetRefLoader(const std::shared_ptr<GitJobCmdMgr> &gitJobs,
                                         const std::shared_ptr<ProjectInfo> &project, QueryAPIErrorList &errors,
                                         IOrvaneEnv *environment) override;
    /// A new, empty manifest database for the tools version.
    std::shared_ptr<ManifestDb> createManifestDb(const Version &toolsVersion) override;
    // The unique_ptr makes the caller sole owner of each loader, and each call gives a separate
    // one.
    std::unique_ptr<ManifestLoader> createManifestLoader(const ManifestLoaderSetup &setup) override;
    // The only maker that takes an operating mode: it sets that mode on the manager it builds
    // through makeGlobalContentMgr before returning it. The manager is shared, so the caller and
    // others may keep it alive together.
    std::shared_ptr<GlobalContentMgr> createGlobalContentMgr(Logger &logger, QueryAPIErrorList &errors,
                                                             const std::shared_ptr<ManifestDb> &manifestDb,
                                                             const std::shared_ptr<GitJobCmdMgr> &gitJobs,
                                                             const std::shared_ptr<ISettings> &settings,
                                                             int operatingMode) override;

    // The content objects.
    std::shared_ptr<GlobalContentMgr> makeGlobalContentMgr(Logger &logger,
                                                           const std::shared_ptr<ManifestDb> &manifestDb,
                                                           const std::shared_ptr<GitJobCmdMgr> &gitJobs,
                                                           const std::shared_ptr<ISettings> &settings) override;
    // The storage is given the address of downloads rather than a copy, along with the shared git
    // job manager, the settings and the caller's error list.
    std::shared_ptr<ILocalContentStorage> makeLocalContentStorage(Logger &logger, QueryAPIErrorList &errors,
                                                                  const Version &toolsVersion, const QDir &directory,
                                                                  DownloadManager &downloads,
                                                                  const std::shared_ptr<GitJobCmdMgr> &gitJobs,
                                                                  int level,
                                                                  const std::shared_ptr<ISettings> &settings) override;
    // The locator manager is owned by the caller alone; the operating mode and the settings are
    // passed on to it.
    std::unique_ptr<ManifestDbLocMgr> makeManifestDbLocMgr(int operatingMode, const QDir &baseDirectory,
                                                           const std::shared_ptr<ISettings> &settings) override;
    // Each call builds a separate writer, so writers are never shared between callers.
    std::unique_ptr<IManifestWriter> makeManifestWriter() override;
    // The cancel token is taken by value and moved into the creator, which is then shared with the
    // caller.
    std::shared_ptr<IApplicationCreator> makeApplicationCreator(Logger &logger, QueryAPIErrorList &errors,
                                                                IOrvaneEnv *environment,
                                                                const std::shared_ptr<GitJobCmdMgr> &gitJobs,
                                                                bool flag, std::shared_ptr<ZelCancelToken> token,
                                                                int level) override;
};

} // namespace tessaly::zel::zelqueryapi
