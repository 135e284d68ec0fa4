#include "query/api/isettings.h"
#include "query/api/orvanepack.h"
#include "query/api/queryapierrorlist.h"
#include "query/core/logger.h"
#include "query/core/orvanepackdb.h"
#include "query/core/packscanner.h"
#include "query/core/platformpaths.h"
#include "tests/common/kvfixturesuite.h"
#include "tests/common/kvhostilefiles.h"
#include "tests/common/testutils.h"
#include "tests/query/querytestutils.h"
#include "toolkit/core/kvinputfile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <functional>
#include <memory>

using namespace tessaly::zel::zelqueryapi;

namespace {

class FakeSettings : public ISettings
{
public:
    explicit FakeSettings(const QString &enabled) : enabledEap(enabled) {}
    QVariant value(int id) override { return id == SettingEnabledEap ? QVariant(enabledEap) : QVariant(); }
    SettingEntry entry(int) override { return {}; }
    bool contains(int id) const override { return id == SettingEnabledEap; }
    bool setValue(int, const QVariant &) override { return false; }
    void setChoices(int, const QStringList &) override {}
    QStringList choices(int) override { return {}; }
    SettingValueSource valueSource(int) override { return {}; }
    QList<SettingEntry> entries() const override { return {}; }
    QString enabledEap;
};

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson();
}

// A content pack whose folder "pack" lies beside the registry files.
QJsonObject contentPack(const QString &featureId = "radio", const QString &guid = "g-radio")
{
    return QJsonObject{{"type", "content-pack"},
                       {"featureId", featureId},
                       {"guid", guid},
                       {"path", "pack"},
                       {"title", "Radio Pack"},
                       {"version", "2.1.3"},
                       {"versionNumeric", 213},
                       {"tags", "radio, rf"},
                       {"description", "Radio support"},
                       {"exePath", "bin/radio"},
                       {"toolImage", "img/radio.png"},
                       {"uninstallPath", "uninstall.sh"},
                       {"help", "help/index.html"},
                       {"licenses", "LICENSE"},
                       {"release", "GA"}};
}

QJsonObject with(QJsonObject object, const QString &key, const QJsonValue &value)
{
    if (value.isUndefined())
        object.remove(key);
    else
        object.insert(key, value);
    return object;
}

QJsonObject earlyAccess(QJsonObject object)
{
    object.insert("attributes", QJsonObject{{"pack-type", "early-access-pack"}});
    return object;
}

class PackScan : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_root.isValid()); }

    // A registry folder with a "pack" folder, a tool folder "ext/tool/bin" with "props.json"
    // and "zelprops.json" one level above "ext/tool".
    QString makeRegistry(const QString &name)
    {
        const QString dir = m_root.filePath(name);
        QDir().mkpath(dir + "/pack/tools");
        kvtest::writeFile(dir + "/ext/tool/props.json", "{}");
        kvtest::writeFile(dir + "/ext/tool/bin/run", "");
        kvtest::writeFile(dir + "/zelext/zelprops.json", "{}");
        kvtest::writeFile(dir + "/zelext/tool/props.json", "{}");
        kvtest::writeFile(dir + "/zelext/tool/bin/run", "");
        return dir;
    }

    void scan(const QString &dir, const QString &enabled = QString(), bool withSettings = true)
    {
        PackScanner scanner(m_logger, m_errors, m_db, m_toolDirs);
        EXPECT_TRUE(scanner.scan(QDir(dir), withSettings ? std::make_shared<FakeSettings>(enabled) : nullptr));
    }

    QStringList featureIds() const
    {
        QStringList ids;
        for (const auto &pack : m_db->packs())
            ids.append(pack->featureId());
        return ids;
    }

    void reset()
    {
        m_db = std::make_shared<OrvanePackDb>();
        m_errors.clear();
        m_toolDirs.clear();
    }

    QTemporaryDir m_root;
    Logger m_logger;
    QueryAPIErrorList m_errors;
    std::shared_ptr<OrvanePackDb> m_db = std::make_shared<OrvanePackDb>();
    QStringList m_toolDirs;
};

} // namespace

TEST_F(PackScan, ReadsEachKindOfRegistryFile)
{
    const QString notString = "error parsing file 'p.json' - required property '%1' is not a string";
    const QString missing = "error parsing file 'p.json' - missing required property '%1'";
    struct Case
    {
        const char *name;
        QString fileName;
        QByteArray content;
        QString enabled;
        QStringList errors;     // without the "severity:" of file problems (3)
        QStringList packs;      // feature ids
        QStringList disabled;   // guids
        QStringList toolDirs;   // relative to the registry folder
        bool withSettings = true;
    };
    const Case cases[] = {
        {"content pack", "p.json", json(contentPack()), "", {}, {"radio"}, {}, {}},
        {"capital extension", "p.JSON", json(contentPack()), "", {}, {"radio"}, {}, {}},
        {"other extension", "p.jsonx", json(contentPack()), "", {}, {}, {}, {}},
        {"type with underscore", "p.json",
         json(with(with(contentPack(), "type", "content_pack"), "path", "ext/tool/bin")), "", {}, {}, {},
         {"ext/tool"}},
        {"missing licenses and release", "p.json",
         json(with(with(contentPack(), "licenses", QJsonValue::Undefined), "release", QJsonValue::Undefined)), "",
         {missing.arg("licenses"), missing.arg("release")}, {}, {}, {}},
        {"all required properties checked", "p.json",
         json(with(with(contentPack(), "guid", 7), "tags", QJsonValue::Undefined)), "",
         {notString.arg("guid"), missing.arg("tags")}, {}, {}, {}},
        {"versionNumeric as text", "p.json", json(with(contentPack(), "versionNumeric", "213")), "",
         {"error parsing file 'p.json' - required property 'versionNumeric' is not an integer"}, {}, {}, {}},
        {"versionNumeric fractional", "p.json", json(with(contentPack(), "versionNumeric", 2.5)), "", {}, {"radio"},
         {}, {}},
        {"attributes as array", "p.json", json(with(contentPack(), "attributes", QJsonArray{"x"})), "",
         {"error parsing file 'p.json' - required property 'attributes' is not a JSON object value"}, {}, {}, {}},
        {"documentation not an array", "p.json", json(with(contentPack(), "documentation", "doc")), "",
         {"error parsing file 'p.json' - required property 'documentation' is not a JSON array"}, {}, {}, {}},
        {"invalid version", "p.json", json(with(contentPack(), "version", "2.x")), "",
         {"error parsing file 'p.json' - the version property value '2.x' is not a valid version value - Invalid "
          "version"},
         {}, {}, {}},
        {"missing pack folder", "p.json", json(with(contentPack(), "path", "/nowhere/pack")), "",
         {"error parsing file 'p.json': the path '/nowhere/pack' does not exist"}, {}, {}, {}},
        {"eap enabled in other case with blanks", "p.json", json(earlyAccess(contentPack("eap-radio"))),
         "  EAP-Radio \t", {}, {"eap-radio"}, {}, {}},
        {"eap not enabled, invalid version unnoticed", "p.json",
         json(with(earlyAccess(contentPack("eap-radio")), "version", "bad")), "eap-other", {}, {}, {"g-radio"}, {}},
        {"empty setting", "p.json", json(earlyAccess(contentPack("eap-radio"))), "", {}, {}, {"g-radio"}, {}},
        {"no settings", "p.json", json(earlyAccess(contentPack("eap-radio"))), "", {}, {}, {"g-radio"}, {}, false},
        {"other kind with tools-root", "p.json",
         json(QJsonObject{{"attributes", QJsonObject{{"tools-root", "ext/./x/../tool"}}}, {"exePath", "zelext"}}), "",
         {}, {}, {}, {"ext/tool"}},
        {"other kind with empty tools-root", "p.json",
         json(QJsonObject{{"attributes", QJsonObject{{"tools-root", ""}}}, {"exePath", "zelext/tool/bin/run"}}), "",
         {}, {}, {}, {}},
        {"other kind with attributes array", "p.json",
         json(QJsonObject{{"attributes", QJsonArray{}}, {"exePath", "ext/tool/bin/run"}}), "", {}, {}, {},
         {"ext/tool"}},
        {"zelprops.json above exePath", "p.json",
         json(QJsonObject{{"type", "tool"}, {"path", "ext/tool/bin/run"}, {"exePath", "zelext/tool/bin/run"}}), "",
         {}, {}, {}, {"zelext"}},
        {"other kind with nothing", "p.json", json(QJsonObject{{"type", "tool"}}), "", {}, {}, {}, {}},
        {"not json", "p.json", "{ nope", "", {"error parsing file 'p.json' - "}, {}, {}, {}},
        {"not an object", "p.json", "[1]", "",
         {"error parsing file 'p.json' - file does not contain a JSON object"}, {}, {}, {}},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        const QString dir = makeRegistry(QStringLiteral("case-%1").arg(n++));
        kvtest::writeFile(dir + "/" + c.fileName, c.content);
        scan(dir, c.enabled, c.withSettings);

        QStringList errors = querytest::entries(m_errors);
        ASSERT_EQ(errors.size(), c.errors.size()) << errors.join('|').toStdString();
        for (int i = 0; i < errors.size(); ++i)
            EXPECT_TRUE(errors.at(i).startsWith("3:" + c.errors.at(i))) << errors.at(i).toStdString();
        EXPECT_EQ(featureIds(), c.packs);
        EXPECT_EQ(m_db->disabledEarlyAccessGuids(), c.disabled);
        QStringList toolDirs;
        for (const QString &tools : c.toolDirs)
            toolDirs.append(QDir(dir).absoluteFilePath(tools));
        EXPECT_EQ(m_toolDirs, toolDirs);
    }
}

TEST_F(PackScan, KeepsEveryFieldOfAContentPack)
{
    const QString dir = makeRegistry("reg");
    QJsonObject object = earlyAccess(contentPack("eap-radio"));
    object.insert("attributes", QJsonObject{{"pack-type", "early-access-pack"}, {"extra", 1}});
    object.insert("versionNumeric", 1e12);
    object.insert("documentation", QJsonArray{QJsonObject{{"type", "help"}, {"title", "Guide"},
                                                          {"location", "docs/guide.html"}, {"path", QJsonArray{}}},
                                              QJsonObject{{"type", "help"}, {"title", ""}, {"location", "x"},
                                                          {"path", QJsonArray{}}},
                                              "not an object"});
    kvtest::writeFile(dir + "/p.json", json(object));
    scan(dir, "eap-radio");

    ASSERT_EQ(m_db->packCount(), 1) << querytest::entries(m_errors).join('|').toStdString();
    const auto pack = m_db->packs().first();
    EXPECT_EQ(pack->guid(), "g-radio");
    EXPECT_EQ(pack->featureId(), "eap-radio");
    EXPECT_EQ(pack->title(), "Radio Pack");
    EXPECT_EQ(pack->version(), Version(2, 1, 3));
    EXPECT_EQ(pack->versionNumeric(), 0);
    EXPECT_EQ(pack->path().absolutePath(), dir + "/pack");
    EXPECT_EQ(pack->exePath(), "bin/radio");
    EXPECT_EQ(pack->toolImage(), "img/radio.png");
    EXPECT_EQ(pack->uninstallPath(), "uninstall.sh");
    EXPECT_EQ(pack->description(), "Radio support");
    EXPECT_EQ(pack->tags(), "radio, rf");
    EXPECT_EQ(pack->help(), "help/index.html");
    EXPECT_EQ(pack->licenses(), "LICENSE");
    EXPECT_EQ(pack->release(), "GA");
    EXPECT_TRUE(pack->earlyAccess());
    EXPECT_EQ(pack->attributes().value("extra").toInt(), 1);
    ASSERT_EQ(pack->documentation().size(), 1);
    // Relative to the registry folder, not the pack's.
    EXPECT_EQ(pack->documentation().first().location(), dir + "/docs/guide.html");
    EXPECT_TRUE(m_errors.isEmpty());
}

TEST_F(PackScan, ReadsTheUserFolderBeforeTheAllUsersFolder)
{
    kvtest::KvFixtureSuite suite(KVTEST_FIXTURES_DIR, QString());
    ASSERT_TRUE(suite.isValid()) << suite.errorString().toStdString();
    suite.applyToProcess();
    const QString userDir = suite.userRegistryDir();
    const QString allDir = suite.allUsersRegistryDir();
    ASSERT_EQ(userDataDirectory().absolutePath(), userDir);
    ASSERT_EQ(systemDataDirectory().absolutePath(), allDir);

    QDir().mkpath(userDir + "/pack");
    QDir().mkpath(allDir + "/pack");
    ASSERT_TRUE(suite.addRegistryFile(false, "radio.json", json(contentPack("radio", "g-user"))));
    ASSERT_TRUE(suite.addRegistryFile(true, "radio.json", json(contentPack("radio", "g-all"))));
    ASSERT_TRUE(suite.addRegistryFile(true, "wifi.json", json(contentPack("wifi", "g-wifi"))));

    scan(userDataDirectory().path());
    scan(systemDataDirectory().path());
    EXPECT_EQ(featureIds(), (QStringList{"radio", "wifi"}));
    EXPECT_EQ(m_db->findPackByFeatureId("radio")->guid(), "g-user");
    EXPECT_EQ(querytest::entries(m_errors),
              QStringList{QStringLiteral("2:found pack guid='g-all' featureid 'radio' in two locations, pack ignored, "
                                         "previous location '%1/pack'")
                              .arg(userDir)});

    // The test overrides take the place of both variables.
    reset();
    setUserDataDirectoryOverride(allDir);
    setSystemDataDirectoryOverride(m_root.filePath("missing"));
    scan(userDataDirectory().path());
    scan(systemDataDirectory().path());
    setUserDataDirectoryOverride(QString());
    setSystemDataDirectoryOverride(QString());
    EXPECT_EQ(featureIds().size(), 2);
    EXPECT_EQ(querytest::entries(m_errors),
              QStringList{QStringLiteral("1:directory '%1' does not exist").arg(m_root.filePath("missing"))});
}

TEST_F(PackScan, SkipsRegistryFilesAndToolFoldersOthersCouldWrite)
{
    const QString dir = makeRegistry("reg");
    kvtest::writeFile(dir + "/open.json", json(contentPack()));
    QFile::setPermissions(dir + "/open.json", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                  QFile::WriteGroup);
    QDir().mkpath(dir + "/shared-tools");
    QFile::setPermissions(dir + "/shared-tools", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                     QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
    kvtest::writeFile(dir + "/tools.json", json(QJsonObject{{"attributes", QJsonObject{{"tools-root", "shared-tools"}}}}));
    scan(dir);

    EXPECT_EQ(m_db->packCount(), 0);
    EXPECT_TRUE(m_toolDirs.isEmpty());
    const QStringList errors = querytest::entries(m_errors);
    ASSERT_EQ(errors.size(), 2) << errors.join('|').toStdString();
    const QString fileError = errors.filter("open.json").value(0);
    EXPECT_TRUE(fileError.startsWith(QStringLiteral("3:registry file '%1/open.json' is not trusted").arg(dir)))
        << fileError.toStdString();
    EXPECT_TRUE(fileError.contains("writable by other users"));
    EXPECT_TRUE(errors.filter("shared-tools").value(0).startsWith(
        QStringLiteral("3:tool directory '%1/shared-tools' of registry file '%1/tools.json' is not trusted").arg(dir)));
}

TEST(PackScanner, FindsTheToolsRootAboveTheCandidates)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString base = root.path();
    kvtest::writeFile(base + "/a/props.json", "{}");
    kvtest::writeFile(base + "/a/bin/exe", "");
    kvtest::writeFile(base + "/b/zelprops.json", "{}");
    kvtest::writeFile(base + "/b/tool/bin/exe", "");
    EXPECT_EQ(PackScanner::findToolsRoot({base + "/a/bin/exe"}), base + "/a");
    EXPECT_EQ(PackScanner::findToolsRoot({base + "/a/bin/exe", base + "/b/tool/bin/exe"}), base + "/b");
    EXPECT_EQ(PackScanner::findToolsRoot({base + "/a"}), base + "/a");
    EXPECT_EQ(PackScanner::findToolsRoot({}), QString());
    EXPECT_EQ(PackScanner::findToolsRoot({base + "/c/none"}), QString());
}

// A registry file far over the bound of properties files (a 2 GiB sparse file) costs that file
// only: refused unread, named, and the scan goes on.
TEST_F(PackScan, HugeRegistryFileIsRefusedAndTheScanGoesOn)
{
    const QString dir = makeRegistry("reg");
    kvtest::writeFile(dir + "/radio.json", json(contentPack()));
    kvtest::makeHostileFile(kvtest::HostileKind::SparseOverBound, dir + "/huge.json",
                            velden::config_toolkit::kvinputbound::kProperties);
    kvtest::makeHostileFile(kvtest::HostileKind::OverBound, dir + "/large.json",
                            velden::config_toolkit::kvinputbound::kProperties);
    ASSERT_TRUE(kvtest::returnsWithinASecond(dir, [&] { scan(dir); }));

    EXPECT_EQ(featureIds(), QStringList{"radio"});
    const QStringList errors = querytest::entries(m_errors);
    for (const char *name : {"huge.json", "large.json"}) {
        const QString error = errors.filter(QString::fromLatin1(name)).value(0);
        EXPECT_TRUE(error.startsWith(QStringLiteral("3:cannot open registry file '%1' for reading: it holds ").arg(name)))
            << errors.join('|').toStdString();
    }
}
