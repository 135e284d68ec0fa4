/*
 * FakeServices is installed for a test through ScopedServices, and each factory call builds a
 * fresh fake that records the arguments it was given: tools version, directory, level and
 * operating mode. It keeps the global, local and locator fakes so a test can read those values
 * back afterwards. OrvaneEnvTestAccess writes the environment's members and its loaded and
 * requested flags directly, so code that checks those flags treats the data as present. The
 * recording fakes append every call's argument to a list, so a test can assert both how often and
 * in what order a method was called.
 */
#pragma once

// Fakes of the content, manifest and application services the environment hands out, and a
// seam that sets the environment's loaded state without loading anything.

#include "query/api/appinfo.h"
#include "query/api/assetinstance.h"
#include "query/api/globalcontentmgr.h"
#include "query/api/iapplicationcreator.h"
#include "query/api/ilocalcontentstorage.h"
#include "query/api/imanifestwriter.h"
#include "query/api/manifestdb.h"
#include "query/api/projectchangemgr.h"
#include "query/core/contentservices.h"
#include "query/core/manifests/manifestdblocmgr.h"
#include "query/core/orvaneenv.h"
#include "tests/query/macrofakes.h"

#include <QJsonObject>
#include <QMetaObject>

namespace tessaly::zel::zelqueryapi {

/// Sets what a load would have set.
class OrvaneEnvTestAccess
{
public:
    // Marks ASSET_REFS as well as APP_INFO, so the environment behaves as if the asset references
    // came with the application. Flags set earlier survive because each one is ORed in.
    static void loadApp(OrvaneEnv &env, std::shared_ptr<AppInfo> app)
    {
        env.m_appInfo = std::move(app);
        env.loaded = env.loaded | LoadFlags::APP_INFO | LoadFlags::ASSET_REFS;
        env.requested = env.requested | LoadFlags::APP_INFO | LoadFlags::ASSET_REFS;
    }
    static void loadManifests(OrvaneEnv &env, std::shared_ptr<ManifestDb> db)
    {
        env.m_manifestDb = std::move(db);
        env.loaded = env.loaded | LoadFlags::MANIFEST_DATA;
        env.requested = env.requested | LoadFlags::MANIFEST_DATA;
    }
    static void loadTools(OrvaneEnv &env, std::shared_ptr<IToolDb> db)
    {
        env.m_toolDb = std::move(db);
        env.loaded = env.loaded | LoadFlags::TOOLS;
        env.requested = env.requested | LoadFlags::TOOLS;
    }
    // Touches only the requested flags, so a test can model a load that was asked for but has not
    // finished, since loaded stays unchanged.
    static void request(OrvaneEnv &env, LoadFlags flags) { env.requested = env.requested | flags; }
    static LoadFlags loaded(const OrvaneEnv &env) { return env.loaded; }
    // Sets the directory and version without changing any load flag.
    static void setToolsDirectory(OrvaneEnv &env, const QString &directory, const Version &version)
    {
        env.toolsDirectory = directory;
        env.m_toolsVersion = version;
    }
};

} // namespace tessaly::zel::zelqueryapi

namespace querytest {

// Records each initialize directory as an absolute path and each operating mode, in call order.
class FakeGlobalContent : public GlobalContentMgr
{
public:
    bool initialize(const QDir &directory) override
    {
        directories.append(directory.absolutePath());
        // The directory is recorded even when the preset result makes initialization fail.
        return initializes;
    }
    void setOperatingMode(int mode) override { modes.append(mode); }

    bool initializes = true;
    QStringList directories;
    QList<int> modes;
};

// Every operation does nothing and answers false or empty, and isLoaded is always false. The
// fields only hold what FakeServices passed to the factory.
class FakeLocalStorage : public ILocalContentStorage
{
public:
    void load(ZelCancelToken::ptr_t) override {}
    bool isLoaded() const override { return false; }
    std::shared_ptr<ManifestDb> manifestDb() override { return {}; }
    bool writeManifests() override { return false; }
    std::map<QString, QStringList> missingVersions(std::shared_ptr<ManifestDb>) override { return {}; }
    bool addGroup(std::shared_ptr<ManifestGroup>, std::shared_ptr<ManifestDb>) override { return false; }
    void addCapabilityDefinitions(const QList<CapabilityDefinition> &) override {}
    bool removeGroup(const QString &) override { return false; }
    void downloadRepos(const QList<QUrl> &, std::shared_ptr<ManifestDb>, ZelCancelToken::ptr_t) override {}
    void deleteRepos(const url_list_t &, ZelCancelToken::ptr_t) override {}
    void deleteAllRepos(ZelCancelToken::ptr_t) override {}
    QStringList readWatchlist() override { return {}; }
    bool writeWatchlist(const QStringList &) override { return false; }
    bool lock() override { return false; }
    void unlock() override {}

    Version version;
    QString directory;
    // -1 means no factory call has set it yet.
    int level = -1;
};

class FakeLocator : public ManifestDbLocMgr
{
public:
    /// available empty: the check cannot start and answers false at once.
    void checkSuperManifest() override
    {
        // Counts every call, including ones that cannot start.
        ++checks;
        // This emit happens before the method returns, so directly connected slots run inside the
        // call.
        if (!canStart) {
            emit superManifestCheckResult(false);
            return;
        }
        // The queued call emits only once the event loop runs, so the test must process events.
        // The lambda reads available when it runs, so a change made after this call but before the
        // events are processed is what gets reported.
        QMetaObject::invokeMethod(this, [this] { emit superManifestCheckResult(available); }, Qt::QueuedConnection);
    }

    // -1 until the factory stores the operating mode.
    int mode = -1;
    bool canStart = true;
    bool available = true;
    int checks = 0;
};

// Writes nothing and adds no errors to the list.
class FakeWriter : public IManifestWriter
{
public:
    void writeManifests(const std::shared_ptr<ManifestDb> &, const QList<CapabilityDefinition> &, const QDir &,
                        QueryAPIErrorList &) override
    {
    }
};

// Holds only the factory arguments so tests can compare them.
class FakeCreator : public IApplicationCreator
{
public:
    bool flag = false;
    std::shared_ptr<ZelCancelToken> token;
    int level = -1;
};

/// Makes the fakes above and keeps a pointer to the last one of each kind.
class FakeServices : public ContentServices
{
public:
    // Ignores its inputs. globalInitializes is copied into the new fake now, so changing it later
    // affects only fakes made after the change.
    std::shared_ptr<GlobalContentMgr> makeGlobalContentMgr(Logger &, const std::shared_ptr<ManifestDb> &,
                                                           const std::shared_ptr<GitJobCmdMgr> &,
                                                           const std::shared_ptr<ISettings> &) override
    {
        ++globalMade;
        global = std::make_shared<FakeGlobalContent>();
        global->initializes = globalInitializes;
        return global;
    }
    // Unlike the other factories, this one keeps no count, only the last storage made.
    std::shared_ptr<ILocalContentStorage> makeLocalContentStorage(Logger &, QueryAPIErrorList &,
                                                                  const Version &toolsVersion, const QDir &directory,
                                                                  DownloadManager &,
                                                                  const std::shared_ptr<GitJobCmdMgr> &, int level,
                                                                  const std::shared_ptr<ISettings> &) override
    {
        auto storage = std::make_shared<FakeLocalStorage>();
        storage->version = toolsVersion;
        storage->directory = directory.absolutePath();
        storage->level = level;
        local = storage;
        return storage;
    }
    // canStart is copied from locatorCanStart, but available keeps its default of true unless the
    // test sets it through the locator pointer.
    std::unique_ptr<ManifestDbLocMgr> makeManifestDbLocMgr(int operatingMode, const QDir &,
                                                           const std::shared_ptr<ISettings> &) override
    {
        auto made = std::make_unique<FakeLocator>();
        made->mode = operatingMode;
        made->canStart = locatorCanStart;
        // The caller owns the locator, so this pointer stays usable only while the caller keeps
        // it.
        locator = made.get();
        ++locatorsMade;
        return made;
    }
    // A new writer each call, not kept here.
    std::unique_ptr<IManifestWriter> makeManifestWriter() override { return std::make_unique<FakeWriter>(); }
    // The creator is not kept here; the token is moved into it.
    std::shared_ptr<IApplicationCreator> makeApplicationCreator(Logger &, QueryAPIErrorList &, IOrvaneEnv *,
                                                                const std::shared_ptr<GitJobCmdMgr> &, bool flag,
                                                                std::shared_ptr<ZelCancelToken> token,
                                                                int level) override
    {
        auto creator = std::make_shared<FakeCreator>();
        creator->flag = flag;
        creator->token = std::move(token);
        creator->level = level;
        return creator;
    }

    bool globalInitializes = true;
    int globalMade = 0;
    // Replaced on each factory call, so it always points to the most recent fake of its kind.
    std::shared_ptr<FakeGlobalContent> global;
    std::shared_ptr<FakeLocalStorage> local;
    bool locatorCanStart = true;
    FakeLocator *locator = nullptr;
    int locatorsMade = 0;
};

/// Installs the services for the lifetime of the object.
class ScopedServices
{
public:
    // Installs on construction; the destructor installs an empty pointer in its place.
    explicit ScopedServices(std::shared_ptr<ContentServices> services) { setContentServices(std::move(services)); }
    ~ScopedServices() { setContentServices({}); }
    // Copying is deleted so the reset in the destructor runs once per installation.
    ScopedServices(const ScopedServices &) = delete;
    ScopedServices &operator=(const ScopedServices &) = delete;
};

// Records each SDK filter and each view switch in call order.
class FakeManifestDb : public ManifestDb
{
public:
    void setSdk(const std::shared_ptr<const SdkItem> &sdk) override { filters.append(sdk); }
    void useSdkView(bool use) override { uses.append(use); }

    QList<std::shared_ptr<const SdkItem>> filters;
    QList<bool> uses;
};

class FakeChangeMgr : public ProjectChangeMgr
{
public:
    void setOperatingMode(int mode) override { modes.append(mode); }
    QList<int> modes;
};

class FakeAsset : public AssetInstance
{
public:
    FakeAsset(const QString &path, QJsonObject props) : m_path(path), m_props(std::move(props)) {}
    QDir directory() const override { return QDir(m_path); }
    bool hasProperty(const QString &name) const override { return m_props.contains(name); }
    // QJsonObject::value gives an undefined value for a name that is not present, matching
    // hasProperty returning false.
    QJsonValue property(const QString &name) const override { return m_props.value(name); }

private:
    QString m_path;
    QJsonObject m_props;
};

/// A project with tools, assets, a global content folder and a change manager.
class ContentProject : public FakeProject
{
public:
    QStringList supportedToolNames() const override { return tools; }
    QList<std::shared_ptr<AssetInstance>> assetInstances() const override { return assets; }
    QString globalContentDirectory() const override { return globalDirectory; }
    // Null until ContentApp::createProjectChangeMgr gives this project a manager.
    std::shared_ptr<ProjectChangeMgr> changeMgr() const override { return manager; }

    QStringList tools;
    QList<std::shared_ptr<AssetInstance>> assets;
    QString globalDirectory;
    std::shared_ptr<ProjectChangeMgr> manager;
};

/// An application whose change managers are FakeChangeMgr, kept with the named project.
class ContentApp : public FakeApp
{
public:
    int flowVersion() const override { return flow; }
    std::shared_ptr<ProjectChangeMgr> createProjectChangeMgr(Logger &, QueryAPIErrorList &, IOrvaneEnv *,
                                                             const std::shared_ptr<ManifestDb> &,
                                                             const std::shared_ptr<IToolDb> &,
                                                             const std::shared_ptr<GitJobCmdMgr> &,
                                                             const QString &projectName, int value) override
    {
        // Recorded before the lookup, so requests for unknown projects are counted too.
        requests.append({projectName, value});
        // A project that is not found, or is not a ContentProject, fails the cast and yields a
        // null manager.
        auto project = std::dynamic_pointer_cast<ContentProject>(findProject(projectName));
        if (!project)
            return {};
        auto manager = std::make_shared<FakeChangeMgr>();
        // Stored on the project so its changeMgr returns the same object the caller got.
        project->manager = manager;
        return manager;
    }

    // Default value reported by flowVersion.
    int flow = 2;
    QList<std::pair<QString, int>> requests;
};

} // namespace querytest
