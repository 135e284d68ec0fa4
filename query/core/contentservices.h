#pragma once

#include <QDir>

#include <memory>

namespace tessaly::zel::zelqueryapi {

class DownloadManager;
class GitJobCmdMgr;
class GlobalContentMgr;
class IApplicationCreator;
class ILocalContentStorage;
class IManifestWriter;
class IOrvaneEnv;
class ISettings;
class Logger;
class ManifestDb;
class ManifestDbLocMgr;
class QueryAPIErrorList;
class Version;
class ZelCancelToken;

/// Makes the content objects the environment hands out. The content, manifest and
/// application subsystems install theirs; until one is installed the environment reports
/// these services as not available.
class ContentServices
{
public:
    virtual ~ContentServices() = default;

    virtual std::shared_ptr<GlobalContentMgr> makeGlobalContentMgr(Logger &logger,
                                                                   const std::shared_ptr<ManifestDb> &manifestDb,
                                                                   const std::shared_ptr<GitJobCmdMgr> &gitJobs,
                                                                   const std::shared_ptr<ISettings> &settings) = 0;
    virtual std::shared_ptr<ILocalContentStorage>
    makeLocalContentStorage(Logger &logger, QueryAPIErrorList &errors, const Version &toolsVersion,
                            const QDir &directory, DownloadManager &downloads,
                            const std::shared_ptr<GitJobCmdMgr> &gitJobs, int level,
                            const std::shared_ptr<ISettings> &settings) = 0;
    virtual std::unique_ptr<ManifestDbLocMgr> makeManifestDbLocMgr(int operatingMode, const QDir &baseDirectory,
                                                                   const std::shared_ptr<ISettings> &settings) = 0;
    virtual std::unique_ptr<IManifestWriter> makeManifestWriter() = 0;
    /// An empty token makes the creator use a new one.
    virtual std::shared_ptr<IApplicationCreator>
    makeApplicationCreator(Logger &logger, QueryAPIErrorList &errors, IOrvaneEnv *environment,
                           const std::shared_ptr<GitJobCmdMgr> &gitJobs, bool flag,
                           std::shared_ptr<ZelCancelToken> token, int level) = 0;
};

/// Installs the makers for every environment of the process; empty removes them.
void setContentServices(std::shared_ptr<ContentServices> services);
/// The installed makers; empty when none.
std::shared_ptr<ContentServices> contentServices();

} // namespace tessaly::zel::zelqueryapi
