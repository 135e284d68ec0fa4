#pragma once

#include "query/api/iorvaneenv.h"
#include "query/api/program.h"
#include "query/api/settingentry.h"
#include "query/api/version.h"
#include "query/core/devicepathsoverrider.h"
#include "query/core/manifests/downloadmanager.h"
#include "query/core/logger.h"
#include "query/core/libraryselector.h"
#include "query/core/manifestpostprocessor.h"
#include "query/core/settingswatch.h"

#include <QDir>
#include <QMap>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QStringList>

#include <memory>

namespace tessaly::zel::zelqueryapi {

class AppLoader;
class ContentServices;
class GitJobCmdMgr;
class MacroEvaluator;
class OrvaneEnvLoaders;
class OrvanePackDb;
class ManifestDbLocMgr;
class ManifestLoader;
class OrvaneEnvTestAccess;
class Settings;

/// The environment facade of the query layer. The constructor builds the settings table,
/// applies the proxy, derives the operating mode and reads the start-up arguments (response
/// files, @name=value variables, library overrides); loading data comes later by request.
class OrvaneEnv : public IOrvaneEnv, public std::enable_shared_from_this<OrvaneEnv>
{
    Q_OBJECT
public:
    /// An empty list takes the process's arguments. Throws std::runtime_error, with one line
    /// per problem, when the start-up arguments cannot be processed. watch is the settings
    /// store's (the program's facade watches).
    explicit OrvaneEnv(const QStringList &arguments, SettingsWatch watch = SettingsWatch::Folder);
    ~OrvaneEnv() override;

    bool shutdown() override;
    QString platformName() override;
    QDir userDataDirectory() override;
    QDir systemDataDirectory() override;
    int appLoadTimeout() override { return appLoaderTimeout; }
    void setAppLoadTimeout(int milliseconds) override { appLoaderTimeout = milliseconds; }
    bool alwaysFalse() override { return false; }
    bool hasLocalSuperManifest() override;
    OperatingMode operatingMode() override { return m_operatingMode; }
    void setOperatingMode(OperatingMode mode) override { m_operatingMode = mode; }
    void setGitCancelMode(int mode) override;
    bool findApplicationRoot(const QString &path, QString &applicationDirectory) override;
    void logMessage(int type, int verbosity, const QString &text) override;
    Logger *queryLogger() override { return &logger; }
    std::shared_ptr<GlobalContentMgr> globalContentMgr() override;
    std::shared_ptr<GlobalContentMgr> globalContentMgr(QueryAPIErrorList &errors);
    bool loadEnvironmentData(const LoadFlags &flags, std::shared_ptr<ZelCancelToken> token) override;
    bool loadEnvironmentData(const LoadFlags &flags) override;
    bool loadEnvironmentData(const LoadFlags &flags, const QDir &applicationDirectory,
                             std::shared_ptr<ZelCancelToken> token) override;
    bool loadEnvironmentData(const LoadFlags &flags, const QDir &applicationDirectory) override;
    bool isLoaded(const LoadFlags &flags) const override { return containsAll(loaded, flags); }
    bool isRequested(LoadFlags flags) const override { return containsAll(requested, flags); }
    QueryAPIErrorList &errors() override { return m_errors; }
    void clearErrors() override { m_errors.clear(); }
    bool releaseApplication() override;
    bool runCodeGenerator(QueryAPIErrorList &errors, const QString &pass,
                          std::shared_ptr<ProjectInfo> project) override;
    QString evaluateMacros(QueryAPIErrorList &errors, std::shared_ptr<Tool> tool, const QString &text,
                           const QString &projectName) override;
    std::shared_ptr<ManifestDb> manifestDb() override;
    void setSdkFilter(std::shared_ptr<const SdkItem> sdk) override;
    void useSdkFilter(bool use) override;
    std::shared_ptr<ILocalContentStorage> localContentStorage(int level) override;
    std::shared_ptr<IToolDb> toolDb() override;
    std::shared_ptr<IOrvanePackDb> packDb() override;
    std::shared_ptr<ISettings> settings() override;
    const Version &toolsVersion() const override { return m_toolsVersion; }
    const QString &resolvedToolsDir() const override { return toolsDirectory; }
    std::shared_ptr<AppInfo> appInfo() override;
    QString docsDirectory() override;
    QFileInfo docLandingPage() override;
    std::unique_ptr<IManifestWriter> createManifestWriter() override;
    AssetPathList libraryPaths(const QString &directory) override;
    bool hasDevicePathOverrides() override { return m_devicePathsOverrider.isOverridden(); }
    void manifestDbLocMgr() override;
    std::shared_ptr<ProjectChangeMgr> createProjectChangeMgr(std::shared_ptr<ProjectInfo> project,
                                                             int value) override;
    std::shared_ptr<IApplicationCreator> createApplicationCreator(bool flag, std::shared_ptr<ZelCancelToken> token,
                                                                  int level) override;
    QString emptyText() override { return QString(); }
    const QString &toolsDir() const override;

    /// A copy of the library overrides of the start-up arguments.
    DevicePathsOverrider devicePathsOverrider() const { return m_devicePathsOverrider; }
    /// The folder of the local content storage named by the settings.
    QDir localContentDirectory() const;

    // Device database and support library selection (LibrarySelector).
    std::shared_ptr<ManifestItem> selectDeviceDb();
    std::shared_ptr<AssetRequest> findDeviceDbInAssetFiles(QStringList files);
    QList<std::shared_ptr<AssetRequest>> findDeviceSupportLibrary(QStringList files);
    QList<std::shared_ptr<AssetRequest>> findLibraryRequests(const QStringList &files, int libraryType,
                                                             const QString &roleKey);
    void reportFoundLibrary(const QString &file, const AssetRequest &request, int libraryType);
    AssetPathList bspLibraryPaths(std::shared_ptr<BspInstance> bsp);
    AssetPathList legacyBspLibraryPaths(std::shared_ptr<BspInstance> bsp);
    // Manifest post-processing (ManifestPostProcessor).
    void resolvePackLocations(std::shared_ptr<ManifestGroup> group);
    void dropLocalFileItems(std::shared_ptr<ManifestGroup> group);

    // What the start-up arguments set.
    const QMap<QString, QString> &makeVariables() const { return *m_makeVariables; }
    const QString &testToolsDirectory() const { return m_testToolsDirectory; }
    const QString &toolsDirVariable() const { return m_toolsDirVariable; }
    const QString &testAppDirectory() const { return m_testAppDirectory; }
    bool bypassesToolsChecks() const { return bypassToolsChecks; }
    const std::shared_ptr<GitJobCmdMgr> &gitJobCmdMgr() const { return gitJobManager; }
    const DownloadManager &downloads() const { return downloadManager; }
    int gitCancelMode() const { return cancelMode; }

    /// The setting rows of the suite, in ascending id order.
    static QList<SettingEntry> suiteSettingRows();

    // Tools folder and data loading.
    /// The makers of the asynchronous load steps' objects; null leaves those steps failing.
    void setLoaders(std::shared_ptr<OrvaneEnvLoaders> loaders);
    const std::shared_ptr<OrvaneEnvLoaders> &loaders() const { return m_loaders; }
    /// The makers of the content objects when none are installed for the process.
    void setContentMakers(std::shared_ptr<ContentServices> makers) { m_contentMakers = std::move(makers); }
    /// Resolves, checks and stores the tools folder and its version once; false leaves both unset.
    bool resolveToolsDirectory();
    /// One pass over the sources, storing nothing; the name of the source that answered.
    bool findToolsDirectory(QString &directory, QString &sourceName);
    /// The nearest folder named like a tools release at or above the program's (or the test
    /// application's) folder; empty when none below the root.
    QString toolsDirectoryAboveExecutable() const;
    /// A code generator that runs longer is stopped with its process group and reported
    /// (kDefaultCodeGeneratorTimeLimitMs unless set; 0 or less keeps the default).
    static constexpr int kDefaultCodeGeneratorTimeLimitMs = 600000;
    int codeGeneratorTimeLimit() const { return m_codeGeneratorTimeLimitMs; }
    void setCodeGeneratorTimeLimit(int milliseconds)
    {
        m_codeGeneratorTimeLimitMs = milliseconds > 0 ? milliseconds : kDefaultCodeGeneratorTimeLimitMs;
    }

    /// A synchronous load still running after this long is canceled and ends with an error
    /// (kDefaultSynchronousLoadLimitMs unless set; 0 or less keeps the default). Far above the
    /// application loader's own limit, with room for a slow first fetch of the device database.
    static constexpr int kDefaultSynchronousLoadLimitMs = 30 * 60 * 1000;
    int synchronousLoadLimit() const { return m_synchronousLoadLimitMs; }
    void setSynchronousLoadLimit(int milliseconds)
    {
        m_synchronousLoadLimitMs = milliseconds > 0 ? milliseconds : kDefaultSynchronousLoadLimitMs;
    }

    /// Whether the folder exists and holds the suite's make, git and bash.
    bool validateToolsDirectory(const QString &directory);
    /// The version in a tools_X.Y or tools_X.Y.Z name.
    bool toolsVersionFromDirectoryName(const QString &directory, Version &version) const;

private:
    friend class OrvaneEnvTestAccess;

    // Code-generator runs.
    bool runOneCodeGenerator(QueryAPIErrorList &errors, const std::shared_ptr<ProjectInfo> &project,
                             const std::shared_ptr<const Program> &program,
                             const std::shared_ptr<Program::CodeGenerator> &entry);
    bool collectGeneratorSources(QueryAPIErrorList &errors, const std::shared_ptr<const Program> &program,
                                 const Program::CodeGenerator &entry, const MacroEvaluator &evaluator,
                                 QList<QFileInfo> &inputs);
    bool addSupportLibraryProps(const std::shared_ptr<ProjectInfo> &project, QList<QFileInfo> &inputs);
    bool checkGeneratorOutputs(QueryAPIErrorList &errors, const std::shared_ptr<const Program> &program,
                               const Program::CodeGenerator &entry, const MacroEvaluator &evaluator,
                               const QList<QFileInfo> &inputs, bool &mustRun);
    bool startCodeGenerator(QueryAPIErrorList &errors, const std::shared_ptr<const Program> &program,
                            const std::shared_ptr<Program::CodeGenerator> &entry,
                            const std::shared_ptr<ProjectInfo> &project);

    /// This environment as a shared pointer: the owning one when a shared pointer owns it,
    /// otherwise one that owns nothing.
    std::shared_ptr<OrvaneEnv> selfPointer();

    /// The tools directory and its version, or the ones the search would choose before it is
    /// resolved (empty and all -1 when nothing is found).
    void currentOrSearchedToolsDirectory(QString &directory, Version &version);

signals:
    void internalDataReady(tessaly::zel::zelqueryapi::LoadFlags f);
    void internalDataLoadError(tessaly::zel::zelqueryapi::QueryAPIErrorList errors);

private:
    void buildSettingsTable(SettingsWatch watch);
    void applyProxySettings();
    bool expandResponseArguments(const QStringList &arguments, QStringList &expanded, QueryAPIErrorList &errors);
    bool readResponseFile(const QString &path, QStringList &expanded, QueryAPIErrorList &errors);
    bool applyResponseLine(const QString &source, unsigned lineNumber, const QString &line,
                           QueryAPIErrorList &errors);
    void logArguments();
    /// A load request; directory may be null.
    bool request(const LoadFlags &flags, const QDir *directory, std::shared_ptr<ZelCancelToken> token);
    void setRequestedFlags(LoadFlags flags);
    void emitLoadError();
    void onInternalDataReady() { busy = false; }
    void onInternalDataLoadError() { busy = false; }

    // Load steps.
    bool loadNextSteps();
    bool loadSynchronously();
    bool allRequestedLoaded(bool skipDeviceDb) const;
    bool loadPacks();
    bool loadTools();
    void startStepTimer(const QString &text);
    qint64 stepMilliseconds() const;
    bool runAppInfoStep(bool &result);
    bool runAssetRefsStep(bool &result);
    bool runManifestStep();
    bool runDeviceDbStep(bool &result, bool &skipDeviceDb);
    void asyncStepComplete(LoadFlags flag, bool success);
    void onManifestsLoaded(LoadFlags flag, bool success);
    void onDeviceDbDownloaded(const QueryAPIErrorList &errors, const QString &asset, const QString &commit,
                              const QString &directory, bool success);
    void emitDataReady(LoadFlags flags);
    bool checkEarlyAccessPack();
    void filterManifestsByApplicationSdk();
    void filterManifestsBySettingsSdk();
    void debug(const QString &text);
    /// An error of a service that this build does not provide yet.
    void reportUnavailable(QueryAPIErrorList &errors, const QString &what);
    /// The content makers installed for the process, else the environment's own.
    std::shared_ptr<ContentServices> contentMakers() const;

    int appLoaderTimeout = 600000;
    int m_codeGeneratorTimeLimitMs = kDefaultCodeGeneratorTimeLimitMs;
    int m_synchronousLoadLimitMs = kDefaultSynchronousLoadLimitMs;
    bool bypassToolsChecks = false;
    QString toolsDirectory;
    Version m_toolsVersion;
    QString m_testToolsDirectory;
    QString m_toolsDirVariable;
    QString m_testAppDirectory;
    QDir applicationDirectory{QString()};
    std::unique_ptr<QMap<QString, QString>> m_makeVariables;
    DevicePathsOverrider m_devicePathsOverrider;
    AppLoader *appLoader = nullptr;
    std::unique_ptr<ManifestLoader> manifestLoader;
    std::shared_ptr<ManifestDb> m_manifestDb;
    std::shared_ptr<ILocalContentStorage> localContent;
    std::shared_ptr<IToolDb> m_toolDb;
    std::shared_ptr<AppInfo> m_appInfo;
    std::shared_ptr<IOrvanePackDb> m_packDb;
    std::shared_ptr<Settings> m_settings;
    QStringList externalToolDirectories;
    LoadFlags loaded = LoadFlags::NONE;
    LoadFlags requested = LoadFlags::NONE;
    bool busy = false;
    /// Counts the end signal pairs sent, so that a step can tell it ended its request itself.
    quint64 endedRequests = 0;
    int pendingAssetRefLoads = 0;
    std::shared_ptr<ZelCancelToken> cancelToken;
    QueryAPIErrorList m_errors;
    Logger logger;
    QRegularExpression twoPartPattern;
    QRegularExpression threePartPattern;
    DownloadManager downloadManager;
    std::shared_ptr<GitJobCmdMgr> gitJobManager;
    std::shared_ptr<GlobalContentMgr> globalContent;
    QString deviceDbDirectory;
    QString deviceDbAsset;
    QString deviceDbCommit;
    OperatingMode m_operatingMode = 1;
    qint64 stepStart = 0;
    int cancelMode = 0;
    bool savedDevicePathsSet = false;
    QString savedDevicePaths;
    std::unique_ptr<ManifestDbLocMgr> superManifestLocator;
    std::shared_ptr<OrvaneEnvLoaders> m_loaders;
    std::shared_ptr<ContentServices> m_contentMakers;
    std::shared_ptr<OrvanePackDb> m_orvanePackDb;
    qint64 appLoaderMakeMs = 0;
    std::shared_ptr<AppInfo> pendingAppInfo;
};

/// The proxy type of a proxy server's URL scheme; DefaultProxy marks an unusable scheme.
QNetworkProxy::ProxyType proxyTypeFromScheme(const QString &scheme);

} // namespace tessaly::zel::zelqueryapi
