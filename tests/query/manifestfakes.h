/*
 * Fakes of the manifest database, asset requests and services, settings, project change manager,
 * project, application and board instance, plus an environment that hands them out. ManifestFakeDb
 * holds plain lists searched in order, and dependency maps in both it and FakeAssetServices are
 * keyed by "name,commit" or "id,version" strings. FakeManifestEnv returns whichever pieces a test
 * has set and throws std::runtime_error when the manifest database, packs or application is asked
 * for but missing. ScopedAssetServices installs FakeAssetServices as the global asset services on
 * construction and clears them on destruction.
 */
#pragma once

// Small fakes of the manifest database (over real groups and items), asset requests and services, project change manager
// and the environment that manifest post-processing and library selection read. Asset files
// and asset folders are real: an asset file holds "name commit" (optionally " kind"), an asset
// folder's "props.json" is read as its properties.
#include "query/api/appinfo.h"
#include "query/api/assetinstance.h"
#include "query/api/assetrequest.h"
#include "query/api/bspinstance.h"
#include "query/api/isettings.h"
#include "query/api/manifestdb.h"
#include "query/api/manifestitems.h"
#include "query/api/projectchangemgr.h"
#include "query/api/projectinfo.h"
#include "query/api/queryapierrorlist.h"
#include "query/api/sdkidentity.h"
#include "tests/query/manifestmodel.h"
#include "tests/query/stuborvaneenv.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <algorithm>

namespace querytest {

using namespace tessaly::zel::zelqueryapi;

// Performs no tools-version or SDK narrowing; lookups return the stored groups themselves.
class ManifestFakeDb : public ManifestDb
{
public:
    // Only records the SDK in filters, leaving every listing unchanged, so tests check what was
    // passed.
    void setSdk(const std::shared_ptr<const SdkItem> &sdk) override { filters.append(sdk); }
    QList<std::shared_ptr<ManifestGroup>> allGroups() const override { return list; }
    void removeGroup(const std::shared_ptr<ManifestGroup> &group) override { list.removeAll(group); }
    QList<std::shared_ptr<LibGroup>> libGroupsOfType(int type) const override
    {
        QList<std::shared_ptr<LibGroup>> out;
        for (const auto &group : list) {
            const auto library = std::dynamic_pointer_cast<LibGroup>(group);
            if (library && library->libraryType() == type)
                out.append(library);
        }
        return out;
    }
    // Matches the URL's file name against name + ".git" case-sensitively and returns the first
    // match in list order.
    std::shared_ptr<ManifestGroup> findGroupByRepoName(const QString &name) const override
    {
        for (const auto &group : list) {
            if (group->uri().fileName() == name + ".git")
                return group;
        }
        return {};
    }
    std::shared_ptr<ManifestGroup> findGroup(const QString &id) const override
    {
        for (const auto &group : list) {
            if (group->id() == id)
                return group;
        }
        return {};
    }
    // Looks up the key "id,version", so a dependency for id "a" and version "v1" is stored under
    // "a,v1".
    QList<ItemKey> dependenciesOf(const ItemKey &item) const override
    {
        return dependencies.value(item.id + "," + item.version);
    }
    // Counts items across all groups whose availability equals state; for example, two groups with
    // one state-2 item each give 2 for state 2.
    int countInState(int state) const override
    {
        int count = 0;
        for (const auto &group : list) {
            for (const auto &item : group->items())
                count += item->availability() == state ? 1 : 0;
        }
        return count;
    }
    QList<std::shared_ptr<const SdkGroup>> sdkGroups() const override { return sdks; }

    /// A library group named like its repository, at "https://git.example/<name>.git" unless
    /// another URL is given.
    std::shared_ptr<LibGroup> addGroup(const QString &name, int type = 0, const QUrl &url = QUrl())
    {
        // An empty URL means the default git URL is built from the name.
        auto group = makeLibGroup(name, type, url.isEmpty() ? QUrl("https://git.example/" + name + ".git") : url);
        list.append(group);
        return group;
    }
    /// A library item of the group with the group's URL. Early access content (state 2) also
    /// comes from the enabled early access pack, which the group's selection prefers.
    std::shared_ptr<LibItem> addLibrary(const std::shared_ptr<LibGroup> &group, const QString &version, int state = 0,
                                        int flow = 1)
    {
        // Only early-access content gets the enabled early-access origin; every other state gets a
        // default origin.
        const ManifestOrigin origin = state == EarlyAccessContent
                                          ? ManifestOrigin("eap", ManifestOrigin::EnabledEarlyAccessPack)
                                          : ManifestOrigin();
        // Each item gets exactly one flow.
        auto item = makeLibItem(group, version, {flow}, origin);
        item->setAvailability(state);
        group->addItem(item);
        return item;
    }

    QList<std::shared_ptr<ManifestGroup>> list;
    QMap<QString, QList<ItemKey>> dependencies;
    QList<std::shared_ptr<const SdkGroup>> sdks;
    QList<std::shared_ptr<const SdkItem>> filters;
};

class FakeRequest : public AssetRequest
{
public:
    // Kind defaults to 2, the kind targetPath places under the fourth folder.
    FakeRequest(QString name, QString commit, int kind = 2, bool direct = false)
        : name(std::move(name)), hash(std::move(commit)), kind(kind), direct(direct)
    {
    }
    QString assetName() const override { return name; }
    QUrl url() const override { return QUrl("https://git.example/" + name + ".git"); }
    QString commit() const override { return hash; }
    bool isDirect() const override { return direct; }
    int locationKind() const override { return kind; }
    // Compares name, commit and kind; the direct flag is not part of the match.
    bool matches(const AssetRequest &other) const override
    {
        const auto &o = static_cast<const FakeRequest &>(other);
        return name == o.name && hash == o.hash && kind == o.kind;
    }
    /// Kind 2 lies in the fourth folder as "name/commit", any other kind in the first as "name".
    QString targetPath(const QDir &first, const QDir &, const QDir &, const QDir &fourth,
                       const std::shared_ptr<ISettings> &) const override
    {
        // For example, name "lib", commit "abc" and kind 2 give fourth/lib/abc, while any other
        // kind gives first/lib.
        return kind == 2 ? fourth.filePath(name + "/" + hash) : first.filePath(name);
    }
    std::shared_ptr<ManifestItem> findManifestItem(const std::shared_ptr<ManifestDb> &db) const override
    {
        // A null database gives null, and so does a repository or commit that is not found.
        const std::shared_ptr<ManifestGroup> group = db ? db->findGroupByRepoName(name) : nullptr;
        return group ? group->findItem(hash) : nullptr;
    }
    // The name argument is ignored; an empty commit keeps the current one, and the copy is marked
    // derived.
    std::shared_ptr<AssetRequest> derive(const QString &, const QString &commit) const override
    {
        auto copy = std::make_shared<FakeRequest>(*this);
        if (!commit.isEmpty())
            copy->hash = commit;
        copy->derived = true;
        return copy;
    }

    QString name;
    QString hash;
    int kind;
    bool direct;
    bool derived = false;
};

class FakeAssetInstance : public AssetInstance
{
public:
    FakeAssetInstance(const QDir &folder, QJsonObject props) : folder(folder), props(std::move(props)) {}
    QDir directory() const override { return folder; }
    bool hasProperty(const QString &name) const override { return props.contains(name); }
    QJsonValue property(const QString &name) const override { return props.value(name); }
    QDir folder;
    QJsonObject props;
};

class FakeAssetServices : public AssetServices
{
public:
    // Splits the whole file on spaces: "lib abc 1" gives name "lib", commit "abc" and kind 1, and
    // two parts give kind 2.
    std::shared_ptr<AssetRequest> fromZelFile(const QString &path, bool, QueryAPIErrorList &errors) override
    {
        QFile file(path);
        const QStringList parts = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(' ')
                                                                 : QStringList();
        // An unopenable file yields no parts, so it fails the same way as a file with fewer than
        // two words: a type-4 error and a null request.
        if (parts.size() < 2) {
            errors.add(QueryAPIError(4, "unreadable asset file " + QFileInfo(path).fileName()));
            return {};
        }
        return std::make_shared<FakeRequest>(parts[0].trimmed(), parts[1].trimmed(),
                                             parts.size() > 2 ? parts[2].toInt() : 2);
    }
    std::shared_ptr<AssetInstance> createAssetInstance(QueryAPIErrorList &errors, const QDir &folder) override
    {
        // A missing folder adds a type-4 error and returns null; an existing folder without a
        // readable props.json gets empty properties.
        if (!folder.exists()) {
            errors.add(QueryAPIError(4, "no asset folder " + folder.dirName()));
            return {};
        }
        QFile file(folder.filePath("props.json"));
        QJsonObject props;
        if (file.open(QIODevice::ReadOnly))
            props = QJsonDocument::fromJson(file.readAll()).object();
        return std::make_shared<FakeAssetInstance>(folder, props);
    }
    std::shared_ptr<AssetRequest> makeAssetRequest(const std::shared_ptr<ManifestItem> &item, int kind,
                                                   int direct) override
    {
        // Any nonzero direct value makes the request direct.
        return std::make_shared<FakeRequest>(item->name(), item->commit(), kind, direct != 0);
    }
    QList<std::shared_ptr<AssetRequest>> resolveAssetDependencies(const std::shared_ptr<AssetRequest> &request,
                                                                  const std::shared_ptr<ManifestDb> &,
                                                                  QueryAPIErrorList &) override
    {
        // Keyed by "assetName,commit"; an unknown request resolves to no dependencies.
        return dependencies.value(request->assetName() + "," + request->commit());
    }

    QMap<QString, QList<std::shared_ptr<AssetRequest>>> dependencies;
};

/// Installs the services for the lifetime of the object.
class ScopedAssetServices
{
public:
    // The services are installed at once so any code run during the scope sees them, and the
    // destructor resets them to null.
    ScopedAssetServices() : services(std::make_shared<FakeAssetServices>()) { setAssetServices(services); }
    ~ScopedAssetServices() { setAssetServices(nullptr); }
    std::shared_ptr<FakeAssetServices> services;
};

class FakeSettings : public ISettings
{
public:
    QVariant value(int id) override { return values.value(id); }
    SettingEntry entry(int) override { return {}; }
    bool contains(int id) const override { return values.contains(id); }
    // Stores every value and always reports success.
    bool setValue(int id, const QVariant &value) override
    {
        values.insert(id, value);
        return true;
    }
    void setChoices(int, const QStringList &) override {}
    QStringList choices(int) override { return {}; }
    SettingValueSource valueSource(int) override { return {}; }
    QList<SettingEntry> entries() const override { return {}; }
    QMap<int, QVariant> values;
};

class ManifestFakeChangeMgr : public ProjectChangeMgr
{
public:
    void setOperatingMode(int) override {}
    // With no id set it returns false and leaves both outputs untouched.
    bool sdkIdentity(QString &id, Version &version) const override
    {
        if (sdkId.isEmpty())
            return false;
        id = sdkId;
        version = sdkVersion;
        return true;
    }
    // True when any definition in any of the database's SDK groups has the same id and a version
    // comparing equal.
    bool validateSdkIdentity(const std::shared_ptr<ManifestDb> &db) override
    {
        for (const auto &group : db->sdkGroups()) {
            for (const auto &definition : group->itemsRef()) {
                if (definition->id() == sdkId && definition->version().compare(sdkVersion) == 0)
                    return true;
            }
        }
        return false;
    }
    QString sdkId;
    Version sdkVersion;
};

class FakeAssetProject : public ProjectInfo
{
public:
    QDir directory() const override { return QDir(path); }
    QString target() const override { return {}; }
    QString device() const override { return {}; }
    QStringList additionalDevices() const override { return {}; }
    QStringList mpnList() const override { return {}; }
    int dataKind() const override { return 1; }
    std::shared_ptr<const AppProjectDataSet> makeVariables() const override { return {}; }
    std::shared_ptr<BspInstance> bspInstance() const override { return {}; }
    QString deviceDbPath() const override { return {}; }
    // Always reports that no support libraries were found, leaving the list untouched.
    int findDeviceSupportLibraries(QList<QDir> &) const override { return NoSupportLibraries; }
    QList<QFileInfo> searchFiles(const QRegularExpression &, QueryAPIErrorList &) const override { return {}; }
    QList<QFileInfo> bspSearchRoots(const QRegularExpression &, QueryAPIErrorList &) const override { return {}; }
    QList<QFileInfo> projectSearchRoots(const QRegularExpression &, QueryAPIErrorList &) const override { return {}; }
    QList<std::shared_ptr<AssetRequest>> assetRequests() const override { return requests; }
    QList<QDir> targetDirectories() const override { return directories; }

    QString path;
    QList<std::shared_ptr<AssetRequest>> requests;
    QList<QDir> directories;
};

class FakeAssetApp : public AppInfo
{
public:
    QDir directory() const override { return QDir(); }
    QList<std::shared_ptr<ProjectInfo>> projects() const override { return list; }
    int dataKind() const override { return 1; }
    QList<QDir> projectDirectories() const override { return {}; }
    QString toolsDirectory() const override { return {}; }
    QString buildSupport() const override { return {}; }
    QList<std::shared_ptr<ProjectInfo>> list;
};

class FakeBspInstance : public BspInstance
{
public:
    QDir directory() const override { return QDir(path); }
    int kind() const override { return bspKind; }
    Version version() const override { return bspVersion; }
    QStringList zelxFiles() const override { return files; }
    QString path;
    int bspKind = 1;
    Version bspVersion;
    QStringList files;
};

/// An environment over the fakes; every piece may be left empty.
class FakeManifestEnv : public StubOrvaneEnv
{
public:
    FakeManifestEnv()
    {
        // Collects the text of every verbose message so tests can inspect it in verbose.
        QObject::connect(this, &IOrvaneEnv::verboseOutput, [this](int, const QString &text) { verbose.append(text); });
    }
    tessaly::zel::zelqueryapi::OperatingMode operatingMode() override { return mode; }
    // Loaded only when every requested flag is among loadedFlags.
    bool isLoaded(const LoadFlags &flags) const override { return containsAll(loadedFlags, flags); }
    void logMessage(int type, int, const QString &text) override
    {
        // Stored as "type:text"; the second argument is dropped.
        logs.append(QString::number(type) + ":" + text);
    }
    // A set realDb takes priority over the fake db.
    Ptr<ManifestDb> manifestDb() override
    {
        if (realDb)
            return realDb;
        if (!db)
            throw std::runtime_error("no manifest database");
        return db;
    }
    // Goes through manifestDb(), so it throws when neither database is set.
    void setSdkFilter(Ptr<const SdkItem> sdk) override { manifestDb()->setSdk(sdk); }
    Ptr<IOrvanePackDb> packDb() override
    {
        if (!packs)
            throw std::runtime_error("no packs database");
        return packs;
    }
    Ptr<ISettings> settings() override { return store; }
    Ptr<AppInfo> appInfo() override
    {
        if (!app)
            throw std::runtime_error("no application");
        return app;
    }
    bool hasDevicePathOverrides() override { return overridden; }
    // Records each requested level and returns the shared changes object, which is null when not
    // set.
    Ptr<ProjectChangeMgr> createProjectChangeMgr(Ptr<ProjectInfo>, int level) override
    {
        changeLevels.append(level);
        return changes;
    }

    int mode = 1;
    LoadFlags loadedFlags = LoadFlags::NONE;
    std::shared_ptr<ManifestFakeDb> db;
    /// Handed out instead of db when set.
    std::shared_ptr<ManifestDb> realDb;
    std::shared_ptr<IOrvanePackDb> packs;
    std::shared_ptr<FakeSettings> store = std::make_shared<FakeSettings>();
    std::shared_ptr<FakeAssetApp> app;
    std::shared_ptr<ManifestFakeChangeMgr> changes;
    QList<int> changeLevels;
    bool overridden = false;
    QStringList logs;
    // Filled by the connection made in the constructor.
    QStringList verbose;
};

} // namespace querytest
