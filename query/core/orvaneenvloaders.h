#pragma once

#include <QDir>
#include <QMap>
#include <QString>

#include <memory>

QT_BEGIN_NAMESPACE
class QObject;
QT_END_NAMESPACE

namespace tessaly::zel::zelqueryapi {

class AppLoader;
class AssetRefLoader;
class DownloadManager;
class GitJobCmdMgr;
class GlobalContentMgr;
class IOrvaneEnv;
class ISettings;
class Logger;
class ManifestDb;
class ManifestLoader;
class OrvanePackDb;
class ProjectInfo;
class QueryAPIErrorList;
class Version;

/// What a manifest loader is made with.
struct ManifestLoaderSetup
{
    Logger &logger;
    DownloadManager &downloads;
    QueryAPIErrorList &errors;
    std::shared_ptr<OrvanePackDb> packDb;
    std::shared_ptr<ManifestDb> manifestDb;
    int operatingMode = 1;
    std::shared_ptr<ISettings> settings;
    /// The help location of the local-content tool.
    QString helpLocation;
    bool sdkOnly = false;
};

/// Makes the objects behind the asynchronous load steps (application, asset references,
/// manifests, device database). A null result fails its step with a message.
class OrvaneEnvLoaders
{
public:
    virtual ~OrvaneEnvLoaders() = default;

    virtual AppLoader *createAppLoader(Logger &logger, QueryAPIErrorList &errors,
                                       const QMap<QString, QString> &makeVariables, int timeout,
                                       IOrvaneEnv *environment, const QDir &toolsDirectory, QObject *parent) = 0;
    virtual AssetRefLoader *createAssetRefLoader(const std::shared_ptr<GitJobCmdMgr> &gitJobs,
                                                 const std::shared_ptr<ProjectInfo> &project,
                                                 QueryAPIErrorList &errors, IOrvaneEnv *environment) = 0;
    /// An empty manifest database for the tools version.
    virtual std::shared_ptr<ManifestDb> createManifestDb(const Version &toolsVersion) = 0;
    virtual std::unique_ptr<ManifestLoader> createManifestLoader(const ManifestLoaderSetup &setup) = 0;
    virtual std::shared_ptr<GlobalContentMgr> createGlobalContentMgr(Logger &logger, QueryAPIErrorList &errors,
                                                                     const std::shared_ptr<ManifestDb> &manifestDb,
                                                                     const std::shared_ptr<GitJobCmdMgr> &gitJobs,
                                                                     const std::shared_ptr<ISettings> &settings,
                                                                     int operatingMode) = 0;
};

} // namespace tessaly::zel::zelqueryapi
