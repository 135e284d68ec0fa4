/*
 * Fakes of the query API interfaces and a fixture for environment tests. EnvFixture builds a
 * KvZelEnv through FakeFactory, whose create callback takes a FakeOrvaneEnv from next, and holds
 * it as the application's environment. A test sets the fake's public answer fields, drives the
 * environment, and then reads the fake's call records and counters. The other fakes supply
 * projects, applications, assets, settings, tools and downloads for those answers. LocalLog
 * captures "LOCAL" category messages, debug ones included, while it is alive.
 */
#pragma once

#include "tests/common/qtprinters.h"

#include "query/api/appinfo.h"
#include "query/api/assetpathlist.h"
#include "query/api/globalcontentmgr.h"
#include "query/api/assetinstance.h"
#include "query/api/imanifestwriter.h"
#include "query/api/isettings.h"
#include "query/api/bspinstance.h"
#include "query/api/iorvaneenv.h"
#include "query/api/itooldb.h"
#include "query/api/program.h"
#include "query/api/tool.h"
#include "query/api/projectinfo.h"
#include "query/api/version.h"
#include "toolkit/environment/kvzelenv.h"
#include "toolkit/environment/kvzelenvholder.h"

#include <QGuiApplication>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMap>
#include <QStringList>

#include <functional>
#include <ostream>
#include <memory>
#include <stdexcept>

QT_BEGIN_NAMESPACE
QT_END_NAMESPACE

namespace envtest {

using namespace tessaly::zel::zelqueryapi;
using velden::config_toolkit::KvOrvaneEnvFactory;
using velden::config_toolkit::KvZelEnv;
using velden::config_toolkit::KvZelEnvHolder;

/// Settings that answer one value for every id.
class FakeSettings : public ISettings
{
public:
    // Returned by value() for every id.
    QVariant answer;
    QVariant value(int) override { return answer; }
    SettingEntry entry(int) override { return SettingEntry(); }
    // Claims every id is present, matching value() answering for all of them.
    bool contains(int) const override { return true; }
    // Refuses every write, so answer changes only when the test sets it.
    bool setValue(int, const QVariant &) override { return false; }
    void setChoices(int, const QStringList &) override {}
    QStringList choices(int) override { return {}; }
    SettingValueSource valueSource(int) override { return SettingValueSource(); }
    QList<SettingEntry> entries() const override { return {}; }
};

/// A tools database over a list of tools.
class FakeToolDb : public IToolDb
{
public:
    QList<std::shared_ptr<Tool>> list;
    int toolCount() const override { return int(list.size()); }
    // Always empty; only findToolByName searches the list.
    std::shared_ptr<Tool> findToolById(const QString &) const override { return {}; }
    // Returns the first tool in list whose name matches exactly, or an empty pointer when none
    // does.
    std::shared_ptr<Tool> findToolByName(const QString &name) const override
    {
        for (const auto &tool : list) {
            if (tool->name() == name)
                return tool;
        }
        return {};
    }
    QList<std::shared_ptr<const Program>> allPrograms() const override { return {}; }
    QList<std::shared_ptr<const Program>> programsWithIcon() const override { return {}; }
    std::shared_ptr<const Program> findProgram(const QString &) const override { return {}; }
    QList<std::shared_ptr<const Program>> programsForExtension(const QString &, bool &) const override { return {}; }
    const QList<std::shared_ptr<Tool>> &tools() const override { return list; }
    QList<DocumentationLink> documentation() const override { return {}; }
    // Walks each tool's programs in list order and returns the first whose id matches, or an empty
    // pointer.
    std::shared_ptr<const Program> programById(const QString &id) const override
    {
        for (const auto &tool : list) {
            for (const auto &program : tool->programs()) {
                if (program->id() == id)
                    return program;
            }
        }
        return {};
    }
};

/// A content manager that answers every download at once: a success when the folder exists.
class FakeContentMgr : public GlobalContentMgr
{
public:
    // One entry per request: the asset path for the first overload, "asset@commit>destination" for
    // the second.
    QStringList requests;
    QStringList localCopies; // "asset/commit"
    QString localRoot;

    bool initialize(const QDir &) override { return true; }
    void setOperatingMode(int) override {}
    // Answers synchronously before returning. The path's second-to-last part is the asset and its
    // last part is the commit: "root/lib/v1" reports asset "lib", commit "v1", and succeeds only
    // if that folder exists. A path with no '/' gives an empty asset.
    void requestAssetDownload(const QString &assetPath, QueryAPIErrorList &errors, bool) override
    {
        requests.append(assetPath);
        const QStringList parts = assetPath.split('/');
        emit downloadComplete(errors, parts.value(parts.size() - 2), parts.last(), assetPath,
                              QDir(assetPath).exists());
    }
    void requestAssetDownload(QueryAPIErrorList &errors, const QString &asset, const QString &commit,
                              const QString &destination, bool) override
    {
        requests.append(asset + '@' + commit + '>' + destination);
        // This overload always reports failure.
        emit downloadComplete(errors, asset, commit, destination, false);
    }
    bool hasLocalCopy(const QString &asset, const QString &commit) const override
    {
        // Matches entries of localCopies written as "asset/commit".
        return localCopies.contains(asset + '/' + commit);
    }
    QDir localCopyDirectory(const QString &asset, const QString &commit) const override
    {
        // Builds the path from localRoot whether or not the folder exists.
        return QDir(localRoot + '/' + asset + '/' + commit);
    }
};

/// A query environment whose answers the test sets and whose calls it counts.
class FakeOrvaneEnv : public IOrvaneEnv
{
public:
    // What the test sets.
    LoadFlags loaded = LoadFlags::NONE;
    // When false, each load appends errorsOnFailedLoad to errors() and returns false without
    // touching loaded.
    bool loadSucceeds = true;
    /// Kinds a successful load adds to loaded.
    QueryAPIErrorList errorsOnFailedLoad;
    // Returned by both resolvedToolsDir and toolsDir.
    QString resolvedTools;
    Version version = Version(5, 50, 0, 7);
    // toolDb throws while this is null.
    std::shared_ptr<IToolDb> tools;
    // appInfo throws unless this is set and APP_INFO is in loaded.
    std::shared_ptr<AppInfo> application;
    // Returned as is by settings(), so it may be null.
    std::shared_ptr<FakeSettings> settingsStore;
    /// Path prefix → application folder for findApplicationRoot.
    QMap<QString, QString> applicationRoots;
    bool overrides = false;
    // Answered by libraryPaths after libraryPathsHook has run.
    AssetPathList paths;
    OperatingMode mode = 1;
    std::shared_ptr<GlobalContentMgr> contentMgr;
    /// Called when the library paths are asked.
    std::function<void()> libraryPathsHook;
    /// Called on every load, before it is answered.
    std::function<void(LoadFlags)> onLoad;
    /// What queryLogger answers (not owned).
    Logger *logger = nullptr;

    // What the test reads.
    QList<LoadFlags> loads;
    /// Whether an override cursor was up during each load.
    QList<bool> cursorDuringLoad;
    // The directory of each load, or an empty string for the overloads without one.
    QStringList loadFolders;
    // Every path given to findApplicationRoot, matched or not.
    QStringList rootQueries;
    QStringList libraryPathQueries;
    // Counts releaseApplication calls.
    int releases = 0;
    // Counts clearErrors calls.
    int clears = 0;
    // Counts manifestDbLocMgr calls.
    int manifestChecks = 0;
    int shutdowns = 0;

    bool shutdown() override { ++shutdowns; return true; }
    QString platformName() override { return QStringLiteral("linux"); }
    QDir userDataDirectory() override { return QDir(); }
    QDir systemDataDirectory() override { return QDir(); }
    int appLoadTimeout() override { return 0; }
    void setAppLoadTimeout(int) override {}
    bool alwaysFalse() override { return false; }
    bool hasLocalSuperManifest() override { return false; }
    OperatingMode operatingMode() override { return mode; }
    void setOperatingMode(OperatingMode) override {}
    void setGitCancelMode(int) override {}
    int assetMgrLevel() const override { return 0; }
    void setAssetMgrLevel(int) override {}
    // Records the path, then returns the first applicationRoots entry whose key is a prefix of it.
    // QMap iterates keys in ascending order, so among overlapping prefixes the smallest key wins.
    // An empty path never matches, not even an empty key.
    bool findApplicationRoot(const QString &path, QString &applicationDirectory) override
    {
        rootQueries.append(path);
        for (auto it = applicationRoots.cbegin(); it != applicationRoots.cend(); ++it) {
            if (!path.isEmpty() && path.startsWith(it.key())) {
                applicationDirectory = it.value();
                return true;
            }
        }
        return false;
    }
    void logMessage(int, int, const QString &) override {}
    Logger *queryLogger() override { return logger; }
    std::shared_ptr<GlobalContentMgr> globalContentMgr() override { return contentMgr; }
    // All four overloads funnel into load; cancel tokens are ignored and folder is empty unless a
    // directory is given.
    bool loadEnvironmentData(const LoadFlags &flags, std::shared_ptr<ZelCancelToken>) override
    {
        return load(flags, QString());
    }
    bool loadEnvironmentData(const LoadFlags &flags) override { return load(flags, QString()); }
    bool loadEnvironmentData(const LoadFlags &flags, const QDir &directory, std::shared_ptr<ZelCancelToken>) override
    {
        return load(flags, directory.path());
    }
    bool loadEnvironmentData(const LoadFlags &flags, const QDir &directory) override
    {
        return load(flags, directory.path());
    }
    bool isLoaded(const LoadFlags &flags) const override { return containsAll(loaded, flags); }
    // Answers exactly as isLoaded, so nothing counts as requested without being loaded.
    bool isRequested(LoadFlags flags) const override { return isLoaded(flags); }
    QueryAPIErrorList &errors() override { return m_errors; }
    void clearErrors() override
    {
        ++clears;
        m_errors.clear();
    }
    bool releaseApplication() override
    {
        ++releases;
        // Drops APP_INFO, so appInfo throws until a later load adds it again.
        loaded = loaded & ~LoadFlags::APP_INFO;
        return true;
    }
    bool runCodeGenerator(QueryAPIErrorList &, const QString &, std::shared_ptr<ProjectInfo>) override
    {
        return false;
    }
    QString evaluateMacros(QueryAPIErrorList &, std::shared_ptr<Tool>, const QString &, const QString &) override
    {
        return QString();
    }
    // Always throws, as if manifest data were never loaded.
    std::shared_ptr<ManifestDb> manifestDb() override { throw std::runtime_error("Manifest data not loaded"); }
    void setSdkFilter(std::shared_ptr<const SdkItem>) override {}
    void useSdkFilter(bool) override {}
    std::shared_ptr<ILocalContentStorage> localContentStorage(int) override { return {}; }
    std::shared_ptr<IToolDb> toolDb() override
    {
        // A test that leaves tools unset sees the same throw a real environment gives for unloaded
        // tools.
        if (!tools)
            throw std::runtime_error("Tools not loaded");
        return tools;
    }
    std::shared_ptr<IOrvanePackDb> packDb() override { return {}; }
    std::shared_ptr<ISettings> settings() override { return settingsStore; }
    const Version &toolsVersion() const override { return version; }
    const QString &resolvedToolsDir() const override { return resolvedTools; }
    std::shared_ptr<AppInfo> appInfo() override
    {
        if (!application || !isLoaded(LoadFlags::APP_INFO))
            throw std::runtime_error("Application not loaded");
        return application;
    }
    QString docsDirectory() override { return QString(); }
    QFileInfo docLandingPage() override { return QFileInfo(); }
    std::unique_ptr<IManifestWriter> createManifestWriter() override { return {}; }
    // The hook runs before paths is read, so a hook that changes paths changes this very answer.
    AssetPathList libraryPaths(const QString &directory) override
    {
        libraryPathQueries.append(directory);
        if (libraryPathsHook)
            libraryPathsHook();
        return paths;
    }
    bool hasDevicePathOverrides() override { return overrides; }
    void manifestDbLocMgr() override { ++manifestChecks; }
    std::shared_ptr<ProjectChangeMgr> createProjectChangeMgr(std::shared_ptr<ProjectInfo>, int) override { return {}; }
    std::shared_ptr<IApplicationCreator> createApplicationCreator(bool, std::shared_ptr<ZelCancelToken>, int) override
    {
        return {};
    }
    QString emptyText() override { return QString(); }
    const QString &toolsDir() const override { return resolvedTools; }

private:
    // Records flags and then runs onLoad, so onLoad can still change loadSucceeds or
    // errorsOnFailedLoad for this load. Only after that are the cursor state and folder recorded.
    bool load(LoadFlags flags, const QString &folder)
    {
        loads.append(flags);
        if (onLoad)
            onLoad(flags);
        cursorDuringLoad.append(QGuiApplication::overrideCursor() != nullptr);
        loadFolders.append(folder);
        if (!loadSucceeds) {
            m_errors.addAll(errorsOnFailedLoad);
            return false;
        }
        // SYNCHRONOUS only says how to load, so it is stripped and isLoaded never reports it.
        loaded = loaded | (flags & ~LoadFlags::SYNCHRONOUS);
        return true;
    }

    // Handed out by reference through errors(), emptied by clearErrors, and filled by failed
    // loads.
    QueryAPIErrorList m_errors;
};

/// A factory that hands out the test's fake (owned by the test) and records the arguments.
struct FakeFactory
{
    // Supplies the environment for each creation; when empty or returning null, creation fails
    // with error 5.
    std::function<FakeOrvaneEnv *()> next;
    // The argument list of the most recent creation only; each creation clears it first.
    QStringList arguments;
    // Counts every creation, temporary ones included, because createTemporary goes through create.
    int creations = 0;
    /// Of the creations, those of environments made for one question and ended at once.
    int temporaryCreations = 0;
    int destructions = 0;

    // The callbacks capture this, so the factory must outlive every environment they create and
    // must not move.
    KvOrvaneEnvFactory make()
    {
        KvOrvaneEnvFactory factory;
        // The first argument is ignored; argv is copied into arguments before next is asked.
        factory.create = [this](int, int argc, char **argv, QueryAPIErrorList &errors) -> IOrvaneEnv * {
            ++creations;
            arguments.clear();
            for (int i = 0; i < argc; ++i)
                arguments.append(QString::fromLocal8Bit(argv[i]));
            FakeOrvaneEnv *env = next ? next() : nullptr;
            if (!env)
                errors.add(QueryAPIError(5, QStringLiteral("Failed to create the IOrvaneEnv object. no reason")));
            return env;
        };
        // Holds its own copy of create, counts the temporary creation, then delegates, so
        // creations rises as well.
        factory.createTemporary = [this, create = factory.create](int reserved, int argc, char **argv,
                                                                  QueryAPIErrorList &errors) {
            ++temporaryCreations;
            return create(reserved, argc, argv, errors);
        };
        // Deletes with plain delete, so whatever next hands out must be allocated with new.
        factory.destroy = [this](IOrvaneEnv *env) {
            ++destructions;
            delete env;
        };
        return factory;
    }
};

/// Messages of the "LOCAL" category while it lives, debug ones included.
class LocalLog
{
public:
    // One recorded message: its Qt type and text.
    struct Line
    {
        QtMsgType type;
        QString text;
    };
    LocalLog();
    ~LocalLog();
    LocalLog(const LocalLog &) = delete;
    LocalLog &operator=(const LocalLog &) = delete;

    // Messages in the order they arrived.
    const QList<Line> &lines() const { return m_lines; }
    QStringList texts() const;
    // Counts recorded messages of one type.
    int count(QtMsgType type) const;
    /// What the environment variable held while each message was written.
    const QList<QByteArray> &fatalWarningsSeen() const { return m_fatalWarnings; }

private:
    // Static because qInstallMessageHandler takes a plain function pointer; it finds the live log
    // through a static pointer.
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);

    // The handler that was installed before this log, put back by the destructor.
    QtMessageHandler m_previous = nullptr;
    QList<Line> m_lines;
    // Runs parallel to m_lines, one entry per recorded message.
    QList<QByteArray> m_fatalWarnings;
};

class FakeBspInstance : public BspInstance
{
public:
    explicit FakeBspInstance(QDir dir) : m_dir(std::move(dir)) {}
    QDir directory() const override { return m_dir; }

private:
    QDir m_dir;
};

class FakeAssetInstance : public AssetInstance
{
public:
    QDir dir;
    QJsonObject props;
    Version ownVersion;

    QDir directory() const override { return dir; }
    Version version() const override { return ownVersion; }
    // Both property lookups go to props, so hasProperty and property always agree.
    bool hasProperty(const QString &name) const override { return props.contains(name); }
    QJsonValue property(const QString &name) const override { return props.value(name); }
};

class FakeProject : public ProjectInfo
{
public:
    QDir dir;
    QString deviceName;
    QStringList additional;
    QStringList mpns;
    QString id;
    QStringList componentList;
    QList<std::shared_ptr<BspInstance>> bsps;
    QList<std::shared_ptr<AssetInstance>> assets;
    // Answered by dataKind; tests may set other kinds.
    int kind = 1;

    QDir directory() const override { return dir; }
    QString target() const override { return QString(); }
    QString device() const override { return deviceName; }
    QStringList additionalDevices() const override { return additional; }
    QStringList mpnList() const override { return mpns; }
    int dataKind() const override { return kind; }
    std::shared_ptr<const AppProjectDataSet> makeVariables() const override { return {}; }
    // Only the first of bsps counts here; bspInstances returns them all.
    std::shared_ptr<BspInstance> bspInstance() const override { return bsps.isEmpty() ? nullptr : bsps.first(); }
    QString deviceDbPath() const override { return QString(); }
    // Never fills the list and always reports that there are no support libraries.
    int findDeviceSupportLibraries(QList<QDir> &) const override { return NoSupportLibraries; }
    QList<QFileInfo> searchFiles(const QRegularExpression &, QueryAPIErrorList &) const override { return {}; }
    QList<QFileInfo> bspSearchRoots(const QRegularExpression &, QueryAPIErrorList &) const override { return {}; }
    QList<QFileInfo> projectSearchRoots(const QRegularExpression &, QueryAPIErrorList &) const override
    {
        return {};
    }
    QString projectId() const override { return id; }
    QStringList components() const override { return componentList; }
    QList<std::shared_ptr<BspInstance>> bspInstances() const override { return bsps; }
    QList<std::shared_ptr<AssetInstance>> assetInstances() const override { return assets; }
};

class FakeApp : public AppInfo
{
public:
    QDir dir;
    QList<std::shared_ptr<ProjectInfo>> projectList;
    AssetPathList assets;
    /// Answered once manifest data are loaded, when set.
    std::function<AssetPathList()> assetsNow;

    QDir directory() const override { return dir; }
    // Once assetsNow is set it replaces assets entirely, so an answer can depend on state at the
    // time of the call.
    AssetPathList assetPaths() const override { return assetsNow ? assetsNow() : assets; }
    QList<std::shared_ptr<ProjectInfo>> projects() const override { return projectList; }
    int dataKind() const override { return 1; }
    QList<QDir> projectDirectories() const override { return {}; }
    QString toolsDirectory() const override { return QString(); }
    QString buildSupport() const override { return QString(); }
};

/// An environment object over a fake query environment, held as the application's.
class EnvFixture
{
public:
    // Passing false leaves factory.next empty, so the environment is built without a query
    // environment and creation records an error.
    explicit EnvFixture(bool withQueryEnv = true);
    ~EnvFixture();

    // The static_cast relies on factory.next having made a FakeOrvaneEnv; it answers nothing
    // useful when withQueryEnv was false.
    FakeOrvaneEnv *fake() const { return static_cast<FakeOrvaneEnv *>(env()->queryEnv); }
    KvZelEnv *env() const { return m_holder.zelEnv(); }

    // Declared before m_holder, so it is destroyed after the holder and its destroy callback is
    // still there when the environment is torn down.
    FakeFactory factory;
    // Program arguments given to KvZelEnv, read once by the constructor; by default only "prog".
    QList<QByteArray> argv{"prog"};

private:
    // Pointers into argv's byte arrays, passed on as the environment's argv.
    std::vector<char *> m_argv;
    KvZelEnvHolder m_holder;
};

} // namespace envtest
