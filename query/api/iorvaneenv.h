#pragma once

#include "query/api/loadflags.h"
#include "query/api/queryapierrorlist.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QString>

#include <memory>

namespace tessaly::zel::zelqueryapi {

class AppInfo;
class AssetPathList;
class GlobalContentMgr;
class IApplicationCreator;
class ILocalContentStorage;
class IManifestWriter;
class IOrvanePackDb;
class ISettings;
class IToolDb;
class Logger;
class ManifestDb;
class ProjectChangeMgr;
class ProjectInfo;
class SdkItem;
class Tool;
class Version;
class ZelCancelToken;

/// 0 offline content (refused), 1 online, 2 local content storage, 3 local without the
/// early-access check.
using OperatingMode = int;

/// The query layer's environment facade: tools folder, settings, loaded databases and
/// application, content stores and pseudo-variable expansion. Made by createOrvaneEnv and
/// ended by destroyOrvaneEnv; used from the thread that made it.
class IOrvaneEnv : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~IOrvaneEnv() override = default;

    /// Restores ZEL_DEVICE_LIBRARY_PATHS as it was at construction and disconnects the
    /// settings; the result of that disconnect.
    virtual bool shutdown() = 0;
    virtual QString platformName() = 0;
    virtual QDir userDataDirectory() = 0;
    virtual QDir systemDataDirectory() = 0;
    /// Milliseconds handed to application loaders.
    virtual int appLoadTimeout() = 0;
    virtual void setAppLoadTimeout(int milliseconds) = 0;
    virtual bool alwaysFalse() = 0;
    /// Whether the local content storage holds its super-manifest as a local file.
    virtual bool hasLocalSuperManifest() = 0;
    virtual OperatingMode operatingMode() = 0;
    virtual void setOperatingMode(OperatingMode mode) = 0;
    virtual void setGitCancelMode(int mode) = 0;
    /// The message level every asset fetcher made for the environment gets.
    virtual int assetMgrLevel() const = 0;
    virtual void setAssetMgrLevel(int level) = 0;
    /// The root folder of the application that contains the path.
    virtual bool findApplicationRoot(const QString &path, QString &applicationDirectory) = 0;
    /// One message to the query layer's log.
    virtual void logMessage(int type, int verbosity, const QString &text) = 0;
    /// The logger behind logMessage, for helpers that take one; null when there is none.
    virtual Logger *queryLogger() { return nullptr; }
    /// The global content manager, made on first use; empty when it cannot be made.
    virtual std::shared_ptr<GlobalContentMgr> globalContentMgr() = 0;
    virtual bool loadEnvironmentData(const LoadFlags &flags, std::shared_ptr<ZelCancelToken> token) = 0;
    virtual bool loadEnvironmentData(const LoadFlags &flags) = 0;
    virtual bool loadEnvironmentData(const LoadFlags &flags, const QDir &applicationDirectory,
                                     std::shared_ptr<ZelCancelToken> token) = 0;
    virtual bool loadEnvironmentData(const LoadFlags &flags, const QDir &applicationDirectory) = 0;
    /// Whether every kind of the set has been loaded.
    virtual bool isLoaded(const LoadFlags &flags) const = 0;
    /// Whether every kind of the set was requested (or loaded).
    virtual bool isRequested(LoadFlags flags) const = 0;
    /// The facade's error list itself.
    virtual QueryAPIErrorList &errors() = 0;
    virtual void clearErrors() = 0;
    /// Drops the loaded application when every project change manager agrees.
    virtual bool releaseApplication() = 0;
    virtual bool runCodeGenerator(QueryAPIErrorList &errors, const QString &pass,
                                  std::shared_ptr<ProjectInfo> project) = 0;
    /// Expands the pseudo-variables of the text; failures are one entry in errors and an
    /// empty result. Never throws.
    virtual QString evaluateMacros(QueryAPIErrorList &errors, std::shared_ptr<Tool> tool, const QString &text,
                                   const QString &projectName) = 0;
    /// The loaded manifest database; throws std::runtime_error when there is none.
    virtual std::shared_ptr<ManifestDb> manifestDb() = 0;
    virtual void setSdkFilter(std::shared_ptr<const SdkItem> sdk) = 0;
    virtual void useSdkFilter(bool use) = 0;
    virtual std::shared_ptr<ILocalContentStorage> localContentStorage(int level) = 0;
    /// The loaded tools database; throws std::runtime_error when there is none.
    virtual std::shared_ptr<IToolDb> toolDb() = 0;
    /// The loaded packs database; throws std::runtime_error when the packs were not loaded.
    virtual std::shared_ptr<IOrvanePackDb> packDb() = 0;
    /// The settings store.
    virtual std::shared_ptr<ISettings> settings() = 0;
    /// The tools folder's version; every part -1 before the folder is resolved.
    virtual const Version &toolsVersion() const = 0;
    /// The tools folder as resolved so far; empty before it is resolved. Never throws.
    virtual const QString &resolvedToolsDir() const = 0;
    /// The tools folder text as it stands, read without the check of toolsDir: empty before
    /// the data were loaded. Never throws.
    const QString &toolsDirText() const { return resolvedToolsDir(); }
    /// The loaded application; throws std::runtime_error when there is none.
    virtual std::shared_ptr<AppInfo> appInfo() = 0;
    virtual QString docsDirectory() = 0;
    virtual QFileInfo docLandingPage() = 0;
    virtual std::unique_ptr<IManifestWriter> createManifestWriter() = 0;
    /// The device database and device-support library folders of an application folder.
    virtual AssetPathList libraryPaths(const QString &directory) = 0;
    /// Whether the start-up arguments or ZEL_DEVICE_LIBRARY_PATHS named libraries.
    virtual bool hasDevicePathOverrides() = 0;
    /// Starts the super-manifest availability check; answered by superManifestCheck.
    virtual void manifestDbLocMgr() = 0;
    virtual std::shared_ptr<ProjectChangeMgr> createProjectChangeMgr(std::shared_ptr<ProjectInfo> project,
                                                                     int value) = 0;
    virtual std::shared_ptr<IApplicationCreator> createApplicationCreator(bool flag,
                                                                          std::shared_ptr<ZelCancelToken> token,
                                                                          int level) = 0;
    virtual QString emptyText() = 0;
    /// The tools folder; throws std::runtime_error before it is resolved.
    virtual const QString &toolsDir() const = 0;

signals:
    void dataReady(tessaly::zel::zelqueryapi::LoadFlags f);
    void dataLoadError(tessaly::zel::zelqueryapi::QueryAPIErrorList errors);
    void superManifestCheck(bool isAvailable);
    void streamStdout(QString msg);
    void streamStderr(QString msg);
    void startStep(int level, QString step);
    void finishStep(int level, QString step, bool success);
    void verboseOutput(int level, QString step);
    void statusMessage(tessaly::zel::zelqueryapi::QueryAPIError message);
};

} // namespace tessaly::zel::zelqueryapi
