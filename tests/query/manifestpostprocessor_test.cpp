/*
 * Tests the passes ManifestPostProcessor runs over a loaded manifest database, each driven through
 * a fake environment. The passes resolve "techpack:" locations against packs found by the real
 * pack scanner, drop local-file items in mode 3, filter by the SDK named by the open application
 * or by settings, and refuse an enabled early access pack that the open project does not use. Each
 * check builds a processor on the shared env and calls one method. It then reads the results from
 * the fake database, env.errors(), env.verbose and env.changeLevels.
 */
#include "query/core/manifestpostprocessor.h"

#include "query/core/logger.h"
#include "query/core/orvanepackdb.h"
#include "query/core/packscanner.h"
#include "tests/common/testutils.h"
#include "tests/query/manifestfakes.h"
#include "tests/query/querytestutils.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace tessaly::zel::zelqueryapi;
using namespace querytest;

namespace {

// Builds a JSON registry entry for the pack scanner with every field filled, path and title taken
// from the feature id; e.g. "radio" gives path "radio" and title "radio pack".
QByteArray registryFile(const QString &featureId, const QString &guid, bool earlyAccess)
{
    QJsonObject pack{{"type", "content-pack"}, {"featureId", featureId}, {"guid", guid},
                     {"path", featureId},      {"title", featureId + " pack"}, {"version", "1.0.0"},
                     {"versionNumeric", 100},  {"tags", ""}, {"description", ""}, {"exePath", ""},
                     {"toolImage", ""},        {"uninstallPath", ""}, {"help", ""}, {"licenses", ""},
                     {"release", "GA"}};
    // This attribute marks the entry as early access; with default FakeSettings the scanner lists
    // its guid as a disabled early access pack instead of counting it, as SetUp asserts.
    if (earlyAccess)
        pack.insert("attributes", QJsonObject{{"pack-type", "early-access-pack"}});
    return QJsonDocument(pack).toJson();
}

// A registry folder with the installed pack "radio" (holding "boards/b1/v1") and the early
// access pack "eap1", installed but not enabled, read by the real pack scanner.
class ManifestPostProcessing : public ::testing::Test
{
protected:
    // Lays out the registry on disk and scans it once per test, so every case sees the same packs
    // while env.db starts empty.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        registry = root.filePath("registry");
        kvtest::writeFile(registry + "/radio.json", registryFile("radio", "g-radio", false));
        kvtest::writeFile(registry + "/eap1.json", registryFile("eap1", "g-eap1", true));
        // Only radio gets real subfolders, so techpack paths under radio can resolve to existing
        // directories while eap1 stays an empty folder.
        kvtest::writeFile(registry + "/radio/boards/b1/v1/props.json", "{}");
        QDir().mkpath(registry + "/eap1");
        QueryAPIErrorList scanErrors;
        QStringList toolDirectories;
        auto packs = std::make_shared<OrvanePackDb>();
        PackScanner scanner(logger, scanErrors, packs, toolDirectories);
        auto settings = std::make_shared<FakeSettings>();
        ASSERT_TRUE(scanner.scan(QDir(registry), settings));
        // Streams the scanner's errors into the failure message to show why the count differs.
        ASSERT_EQ(packs->packCount(), 1) << entries(scanErrors).join('\n').toStdString();
        ASSERT_EQ(packs->disabledEarlyAccessGuids(), QStringList{"g-eap1"});
        env.packs = packs;
        env.db = std::make_shared<ManifestFakeDb>();
    }

    QString fill(QString text) const { return text.replace('$', registry); }

    QTemporaryDir root;
    QString registry;
    Logger logger;
    FakeManifestEnv env;
};

} // namespace

// Only a lowercase "techpack:" at the very start is accepted. The pack name runs up to the first
// slash and the subpath keeps that slash, so "techpack:radio/boards/b1" splits into "radio" and
// "/boards/b1". An empty name or subpath still counts as success.
TEST(ParseTechpackUrl, SplitsPackNameAndSubpath)
{
    struct Case
    {
        const char *url;
        bool ok;
        const char *pack;
        const char *subpath;
    };
    const Case cases[] = {
        {"techpack:radio/boards/b1", true, "radio", "/boards/b1"},
        {"techpack:radio", true, "radio", ""},
        {"techpack:radio/", true, "radio", "/"},
        {"techpack:", true, "", ""},
        {"techpack:/x", true, "", "/x"},
        {"TECHPACK:radio/x", false, "-", "-"},
        {"Techpack:radio/x", false, "-", "-"},
        {"file:///packs/radio", false, "-", "-"},
        {"https://git.example/radio.git", false, "-", "-"},
        {" techpack:radio", false, "-", "-"},
    };
    for (const Case &c : cases) {
        // The "-" sentinels show that a rejected URL leaves both outputs untouched.
        QString pack = "-";
        QString subpath = "-";
        EXPECT_EQ(parseTechpackUrl(c.url, pack, subpath), c.ok) << c.url;
        EXPECT_EQ(pack, QString(c.pack)) << c.url;
        EXPECT_EQ(subpath, QString(c.subpath)) << c.url;
    }
}

// Runs resolvePackLocations on one group holding one item. In mode 1, a location in an installed
// pack becomes a file URL under the pack folder and records the pack id. A missing subpath removes
// the group or item with a severity 3 error. A pack known to the registry but not installed keeps
// its URL and gets state 2; an unknown pack keeps its URL and gets state 1.
TEST_F(ManifestPostProcessing, PointsPackLocationsAtInstalledPacks)
{
    // %1 is the looked-up folder, written with '$' for the registry, and %2 is the pack name.
    const QString groupMissing = "3:The manifest group 'g' referenced a location '%1' in pack '%2' that was not "
                                 "present, this manifest group was not included in the active set of content";
    const QString itemMissing = "3:The manifest item 'g' referenced a location '%1' in pack '%2' that was not "
                                "present, this manifest item was not included in the active set of content";
    struct Case
    {
        const char *name;
        int mode;
        QString groupUrl;
        QString itemUrl;
        int itemStateBefore;
        bool groupKept;
        int groupState;
        QString groupUrlAfter;
        QString groupPack;
        bool itemKept;
        int itemState;
        QString itemUrlAfter;
        QString itemPack;
        QStringList errors;
    };
    // The resolved group location; the item's expected URL adds "/v1" to it.
    const QString b1 = "file://$/radio/boards/b1";
    // A guid such as "g-eap1" counts as known, like a feature id, and "Radio" misses because names
    // compare case-sensitively. "techpack:radio" maps to the pack folder itself, and a ".."
    // subpath is reported missing even though "radio/../radio" exists on disk. In mode 3 nothing
    // is rewritten: the group gets state 1, and an item is kept, moving from 0 to 1, only when it
    // was in state 0.
    const Case cases[] = {
        {"installed pack, group subpath missing", 1, "techpack:radio/nope", "techpack:radio/boards/b1/v1", 0, false,
         0, "", "", false, 0, "", "", {groupMissing.arg("$/radio/nope", "radio")}},
        {"installed pack, both present", 1, "techpack:radio/boards/b1", "techpack:radio/boards/b1/v1", 1, true, 0, b1,
         "radio", true, 1, b1 + "/v1", "radio", {}},
        {"installed pack, item subpath missing", 1, "techpack:radio/boards/b1", "techpack:radio/boards/b2", 0, true, 0,
         b1, "radio", false, 0, "", "", {itemMissing.arg("$/radio/boards/b2", "radio")}},
        {"not installed, known to the registry", 1, "techpack:eap1/boards", "techpack:eap1/boards/v1", 0, true, 2,
         "techpack:eap1/boards", "", true, 2, "techpack:eap1/boards/v1", "", {}},
        {"not installed, guid known to the registry", 1, "techpack:g-eap1/boards", "techpack:ghost/v1", 0, true, 2,
         "techpack:g-eap1/boards", "", true, 2, "techpack:ghost/v1", "", {}},
        {"unknown pack", 1, "techpack:ghost/boards", "techpack:ghost/boards/v1", 0, true, 1, "techpack:ghost/boards",
         "", true, 1, "techpack:ghost/boards/v1", "", {}},
        {"pack name is case-sensitive", 1, "techpack:Radio/boards", "", 0, true, 1, "techpack:Radio/boards", "",
         true, 0, "https://git.example/x.git", "", {}},
        {"location without slash names the pack folder", 1, "techpack:radio", "", 0, true, 0, "file://$/radio",
         "radio", true, 0, "https://git.example/x.git", "", {}},
        {"mode 3 keeps the location, state 0 item becomes 1", 3, "techpack:radio/boards/b1",
         "techpack:radio/boards/b1/v1", 0, true, 1, "techpack:radio/boards/b1", "", true, 1,
         "techpack:radio/boards/b1/v1", "", {}},
        {"mode 3 drops an item not in state 0", 3, "techpack:radio/boards/b1", "techpack:radio/boards/b1/v1", 2, true,
         0, "techpack:radio/boards/b1", "", false, 0, "", "", {}},
        {"group subpath leading out of the pack", 1, "techpack:radio/../radio", "techpack:radio/boards/b1/v1", 0,
         false, 0, "", "", false, 0, "", "", {groupMissing.arg("$/radio/../radio", "radio")}},
        {"item subpath leading out of the pack", 1, "techpack:radio/boards/b1", "techpack:radio/boards/../../eap1", 0,
         true, 0, b1, "radio", false, 0, "", "", {itemMissing.arg("$/radio/boards/../../eap1", "radio")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // env and its database are shared by every row, so errors and groups are cleared first.
        env.errors().clear();
        env.mode = c.mode;
        env.db->list.clear();
        auto group = env.db->addGroup("g", 1, QUrl(c.groupUrl));
        auto item = env.db->addLibrary(group, "v1");
        // Rows without an item location give the item a non-techpack URL, which the pass leaves as
        // it is.
        item->setUrl(QUrl(c.itemUrl.isEmpty() ? QString("https://git.example/x.git") : c.itemUrl));
        item->setAvailability(c.itemStateBefore);

        ManifestPostProcessor(env).resolvePackLocations(group);

        EXPECT_EQ(env.db->list.contains(group), c.groupKept);
        // An empty row list turns into {""} here; the filter on "." drops that empty entry, so no
        // errors compares equal to an empty list.
        EXPECT_EQ(entries(env.errors()), QStringList(fill(c.errors.join('\n'))).filter(QRegularExpression(".")));
        // A removed group takes its item with it, so nothing more is checked.
        if (!c.groupKept)
            continue;
        EXPECT_EQ(group->availability(), c.groupState);
        EXPECT_EQ(group->fileUrl().toString(), fill(c.groupUrlAfter));
        // uri() keeps the written techpack location while fileUrl() carries the resolved one.
        EXPECT_EQ(group->uri().toString(), c.groupUrl);
        EXPECT_EQ(group->packId(), c.groupPack);
        // A failing ASSERT here ends the whole test, not just this row.
        ASSERT_EQ(group->items().contains(item), c.itemKept);
        if (!c.itemKept)
            continue;
        EXPECT_EQ(item->availability(), c.itemState);
        EXPECT_EQ(item->url().toString(), fill(c.itemUrlAfter));
        EXPECT_EQ(item->packId(), c.itemPack);
    }
}

// With no pack database, a techpack location is treated as an unknown pack: state 1 and no error,
// as in the unknown-pack row.
TEST_F(ManifestPostProcessing, WithoutPacksDatabaseEveryPackIsUnknown)
{
    env.packs.reset();
    auto group = env.db->addGroup("g", 1, QUrl("techpack:radio/boards/b1"));
    ManifestPostProcessor(env).resolveAllPackLocations();
    EXPECT_EQ(group->availability(), 1);
    EXPECT_TRUE(env.errors().isEmpty());
}

// In mode 3, items with a local file URL are removed, and so is any group left with no items,
// including one that had none to begin with. Groups that still hold items stay, in their order.
TEST_F(ManifestPostProcessing, ModeThreeDropsLocalFileItemsAndEmptiedGroups)
{
    env.mode = 3;
    auto mixed = env.db->addGroup("mixed", 1);
    auto local = env.db->addLibrary(mixed, "v1");
    local->setUrl(QUrl::fromLocalFile(registry + "/radio/boards/b1/v1"));
    auto remote = env.db->addLibrary(mixed, "v2");
    auto onlyLocal = env.db->addGroup("onlyLocal", 1);
    // The URL names the registry root, which is enough for the item to be dropped as local.
    env.db->addLibrary(onlyLocal, "v1")->setUrl(QUrl::fromLocalFile(registry));
    auto empty = env.db->addGroup("empty", 1);
    auto untouched = env.db->addGroup("untouched", 1);
    env.db->addLibrary(untouched, "v1");

    ManifestPostProcessor(env).dropAllLocalFileItems();

    EXPECT_EQ(env.db->list, (QList<std::shared_ptr<ManifestGroup>>{mixed, untouched}));
    EXPECT_EQ(mixed->items(), QList<std::shared_ptr<ManifestItem>>{remote});
    EXPECT_EQ(untouched->items().size(), 1);

    // Other modes leave local-file items alone.
    env.mode = 2;
    // Under mode 2 the same kind of local-only group stays in the list.
    auto kept = env.db->addGroup("kept", 1);
    env.db->addLibrary(kept, "v1")->setUrl(QUrl::fromLocalFile(registry));
    ManifestPostProcessor(env).dropAllLocalFileItems();
    EXPECT_TRUE(env.db->list.contains(kept));
}

// Filtering by the application's SDK needs a project and a change manager. The information level
// setting "High" reaches the environment as level 2, the same mapping informationLevel uses.
TEST_F(ManifestPostProcessing, FiltersByTheApplicationsSdk)
{
    const QString noFilter = "No SDK-based filtering is applied to the manifest database contents.";
    const auto sdk = sdkItem("sdk-a", Version(2, 1, 0));
    env.db->sdks = {sdkGroup("sdk-b", {sdkItem("sdk-b", Version(1, 0, 0))}), sdkGroup("sdk-a", {sdk})};
    env.app = std::make_shared<FakeAssetApp>();
    env.store->values.insert(SettingInformationLevel, "High");

    // No projects: nothing happens.
    ManifestPostProcessor(env).filterManifestsByApplicationSdk();
    // Without a project the pass stops before touching the change level or the filters.
    EXPECT_TRUE(env.changeLevels.isEmpty());
    EXPECT_TRUE(env.db->filters.isEmpty());

    env.app->list.append(std::make_shared<FakeAssetProject>());
    // No change manager: nothing happens.
    ManifestPostProcessor(env).filterManifestsByApplicationSdk();
    // With a project it sets the change level, but with no change manager it adds no filter.
    EXPECT_EQ(env.changeLevels, QList<int>{2});
    EXPECT_TRUE(env.db->filters.isEmpty());

    env.changes = std::make_shared<ManifestFakeChangeMgr>();
    // Each row sets the SDK id and version the change manager reports. A match on both installs
    // that SDK item as the filter. A known id with another version installs a null filter and
    // reports a severity 3 error, and an empty id installs a null filter silently. Both
    // non-matching rows log the same no-filter verbose line.
    struct Case
    {
        const char *name;
        QString id;
        Version version;
        std::shared_ptr<const SdkItem> filter;
        QStringList errors;
        QString verbose;
    };
    const Case cases[] = {
        {"match", "sdk-a", Version(2, 1, 0), sdk, {},
         "Filtered the contents of the manifest database based on the SDK identity associated with the application. "
         "SDK ID \"sdk-a\" and version \"2.1.0\""},
        {"no match", "sdk-a", Version(2, 2, 0), nullptr,
         {"3:SDK ID \"sdk-a\" and version \"2.2.0\", associated with the project, has no match in the manifest "
          "database"},
         noFilter},
        {"project names no SDK", "", Version(), nullptr, {}, noFilter},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        env.errors().clear();
        env.db->filters.clear();
        env.verbose.clear();
        env.changes->sdkId = c.id;
        env.changes->sdkVersion = c.version;
        ManifestPostProcessor(env).filterManifestsByApplicationSdk();
        // Each call appends exactly one filter entry, which is null when nothing matched.
        EXPECT_EQ(env.db->filters, QList<std::shared_ptr<const SdkItem>>{c.filter});
        EXPECT_EQ(entries(env.errors()), c.errors);
        EXPECT_EQ(env.verbose, QStringList{c.verbose});
    }
}

// The SDK id and version come from settings; the matching "2.1.0" appears in the verbose text as
// "2.1".
TEST_F(ManifestPostProcessing, FiltersByTheSettingsSdk)
{
    const auto sdk = sdkItem("sdk-a", Version(2, 1, 0));
    env.db->sdks = {sdkGroup("sdk-a", {sdk})};
    env.store->values.insert(SettingSdkId, "sdk-a");
    env.store->values.insert(SettingSdkVersion, "2.1.0");
    ManifestPostProcessor(env).filterManifestsBySettingsSdk();
    EXPECT_EQ(env.db->filters, QList<std::shared_ptr<const SdkItem>>{sdk});
    EXPECT_EQ(env.verbose, QStringList{"Filtered the contents of the manifest database based on the SDK identity "
                                       "specified in Centralized Settings. SDK ID \"sdk-a\", version \"2.1\""});

    // Filters are not cleared, so this call's null entry follows the first call's SDK item.
    env.store->values.insert(SettingSdkVersion, "3.0.0");
    env.verbose.clear();
    ManifestPostProcessor(env).filterManifestsBySettingsSdk();
    EXPECT_EQ(env.db->filters, (QList<std::shared_ptr<const SdkItem>>{sdk, nullptr}));
    EXPECT_EQ(env.verbose, QStringList{"No SDK-based filtering is applied to the manifest database contents."});
    EXPECT_EQ(entries(env.errors()), QStringList{"3:SDK ID \"sdk-a\" and version \"3.0.0\", from the Centralized "
                                                 "Settings, has no match in the manifest database"});

    // Without a manifest database there is nothing to filter.
    env.db.reset();
    env.verbose.clear();
    ManifestPostProcessor(env).filterManifestsBySettingsSdk();
    EXPECT_TRUE(env.verbose.isEmpty());
}

// checkEarlyAccessPack refuses, with one severity 5 error, only when all of these hold: the mode
// is not 3, application info is loaded without APP_INFO_SPECIAL, and an EAP is named in settings.
// The check setting must also read "turn on" in any letter case, and the database must hold early
// access content. It then passes only if a project requests an early access item.
TEST_F(ManifestPostProcessing, EarlyAccessCheck)
{
    const QString refused = "5:The project being opened does not contain assets associated with the active EAP. To "
                            "open this project, disable the active EAP.";
    auto eapGroup = env.db->addGroup("eapdb", 1);
    // This is the only early access item; rows switch its availability to take that content away.
    auto eapItem = env.db->addLibrary(eapGroup, "v1", EarlyAccessContent);
    auto plainGroup = env.db->addGroup("plain", 2);
    env.db->addLibrary(plainGroup, "v1");

    // Builds an application with one project that holds the given asset requests.
    auto withProject = [](std::initializer_list<std::shared_ptr<AssetRequest>> requests) {
        auto app = std::make_shared<FakeAssetApp>();
        auto project = std::make_shared<FakeAssetProject>();
        project->requests = requests;
        app->list.append(project);
        return app;
    };
    const auto usesEap = withProject({std::make_shared<FakeRequest>("plain", "v1"),
                                      std::make_shared<FakeRequest>("eapdb", "v1")});
    // Requests only plain content plus a group absent from the database, and neither request makes
    // the check pass.
    const auto plainOnly = withProject({std::make_shared<FakeRequest>("plain", "v1"),
                                        std::make_shared<FakeRequest>("missing", "v1")});
    // An application with no projects fails the check rather than passing it.
    const auto noProjects = std::make_shared<FakeAssetApp>();

    struct Case
    {
        const char *name;
        int mode;
        LoadFlags loaded;
        const char *enabled;
        const char *check;
        bool eapItems;
        std::shared_ptr<FakeAssetApp> app;
        bool passes;
    };
    const LoadFlags app = LoadFlags::APP_INFO;
    const Case cases[] = {
        {"applies, project uses the pack", 1, app, "eap1", "Turn On", true, usesEap, true},
        {"applies, project does not use it", 1, app, "eap1", "turn on", true, plainOnly, false},
        {"applies, application without projects", 2, app, "eap1", "TURN ON", true, noProjects, false},
        {"mode 3", 3, app, "eap1", "Turn On", true, plainOnly, true},
        {"application not loaded", 1, LoadFlags::NONE, "eap1", "Turn On", true, plainOnly, true},
        {"application for a new one", 1, app | LoadFlags::APP_INFO_SPECIAL, "eap1", "Turn On", true, plainOnly, true},
        {"no enabled pack", 1, app, "", "Turn On", true, plainOnly, true},
        {"check turned off", 1, app, "eap1", "Turn Off", true, plainOnly, true},
        {"no early access items", 1, app, "eap1", "Turn On", false, plainOnly, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        env.errors().clear();
        env.mode = c.mode;
        env.loadedFlags = c.loaded;
        env.store->values.insert(SettingEnabledEap, c.enabled);
        env.store->values.insert(SettingCheckEapOnAppLoad, c.check);
        // Available removes the only early access content from the database.
        eapItem->setAvailability(c.eapItems ? EarlyAccessContent : Available);
        env.app = c.app;
        EXPECT_EQ(ManifestPostProcessor(env).checkEarlyAccessPack(), c.passes);
        // Failing rows report exactly the refusal message; passing rows report nothing.
        EXPECT_EQ(entries(env.errors()), c.passes ? QStringList() : QStringList{refused});
    }

    // Without a manifest database the check does not apply.
    env.db.reset();
    env.loadedFlags = app;
    env.store->values.insert(SettingCheckEapOnAppLoad, "Turn On");
    EXPECT_TRUE(ManifestPostProcessor(env).checkEarlyAccessPack());
}
