/*
 * Tests KvPathUtils over device libraries written into temporary folders, and tests the free
 * function codegenLicenseTemplateFiles. Each library is given by the path of its props.json. The
 * tests query them through IKvLocalPathUtils for descriptions, versioned folders, file walks and
 * the supported-version checks. Tool lookups and licence template listing answer from a
 * kvcoretest::FakeAppEnvironment created in the test's scope. Before one exists, the lookups
 * return an error or an empty list.
 */
#include "tests/core/kvcoretestsupport.h"
#include "toolkit/core/kvpathutils.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace velden::config_toolkit;
using kvcoretest::versionXml;

namespace {

// Turns a UTF-8 literal into a QString. It is used for every path and expected text below.
QString q(const char *text)
{
    return QString::fromUtf8(text);
}

// An asset whose licence template lookup gives canned answers.
class CannedAsset : public IKvAssetInstance
{
public:
    CannedAsset(const QString &folder, const QString &name, QList<KvAssetMessage> errors)
        : m_folder(folder)
        , m_name(name)
        , m_errors(std::move(errors))
    {
    }
    QDir directory() const override { return QDir(m_folder); }
    QJsonValue property(const QString &) const override { return {}; }
    // Appends the canned messages to the caller's list rather than replacing it, so several assets
    // can report into one list. It returns the canned template name, which may be empty, relative
    // or absolute.
    QString codegenLicenseTemplate(QList<KvAssetMessage> &errors) const override
    {
        errors += m_errors;
        return m_name;
    }

private:
    QString m_folder;
    QString m_name;
    QList<KvAssetMessage> m_errors;
};

} // namespace

TEST(KvPathUtils, AnswersThroughTheLibrarySet)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(q("a"));
    const QString b = dir.filePath(q("b"));
    // Library a has version 2.0, a udd 0.9 folder with one devices file and a personalities 3.0
    // folder. Library b has version 1.0 and a udd 2.3 folder. Each description expected below
    // joins the props.json core name with the version.xml version.
    kvcoretest::writeTree(a, {{q("props.json"), R"({"core": {"name": "A"}})"}, {q("version.xml"), versionXml("2.0")},
                              {q("udd_0.9/version.xml"), versionXml("0.9")}, {q("udd_0.9/devices/x.xml"), "x"},
                              {q("personalities_3.0/version.xml"), versionXml("3.0")}});
    kvcoretest::writeTree(b, {{q("props.json"), R"({"core": {"name": "B"}})"}, {q("version.xml"), versionXml("1.0")},
                              {q("udd_2.3/version.xml"), versionXml("2.3")}, {q("udd_2.3/devices/y.xml"), "y"}});
    const QStringList paths = {a + q("/props.json"), b + q("/props.json")};
    // Kind 1 plus the two props.json paths. The failure message below shows each library's
    // location as the absolute folder holding its props.json.
    const KvPathUtils utils(KvDeviceLibraries(1, paths));
    const IKvLocalPathUtils &local = utils;

    EXPECT_EQ(local.kind(), 1);
    EXPECT_EQ(local.libraryPaths(), paths);
    EXPECT_EQ(local.libraryDescriptions(), (QStringList{q("A 2.0"), q("B 1.0")}));
    // Each library contributes one udd devices folder.
    EXPECT_EQ(local.folders(KvLibraryFolderKind::UddDevices).size(), 2);

    struct Case
    {
        int kind;
        KvVersion start;
        KvVersion newest;
    };
    // newestFolderVersion gives the highest folder version of the kind when it beats start,
    // otherwise start. For udd, 2.3 beats 1.0, but a start of 7 stays 7. No library has a modules
    // folder, so 1.0 comes back. Personalities 3.0 beats an empty start.
    const Case cases[] = {
        {KvLibraryFolderKind::UddDevices, KvVersion(1, 0), KvVersion(2, 3)},
        {KvLibraryFolderKind::UddDevices, KvVersion(7), KvVersion(7)},
        {KvLibraryFolderKind::Modules, KvVersion(1, 0), KvVersion(1, 0)},
        {KvLibraryFolderKind::Personalities, KvVersion(), KvVersion(3, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(local.newestFolderVersion(c.kind, c.start), c.newest);
    }

    QStringList files;
    // Walks the devices folders in library order and keeps files with an xml suffix, so a's x.xml
    // comes before b's y.xml.
    local.forEachFile(KvLibraryFolderKind::UddDevices, {q("xml")},
                      [&](const QFileInfo &file) { files.append(file.fileName()); });
    EXPECT_EQ(files, (QStringList{q("x.xml"), q("y.xml")}));

    // udd 0.9 is older than the minimum 1.1.2 of its kind.
    EXPECT_EQ(local.checkNotNewerThanSupported().code(), 0);
    // The failing check gives code -1 and a message naming the offending library and its absolute
    // location. The newer-than check above passes with code 0.
    const KvErrorInfo older = local.checkNotOlderThanSupported();
    EXPECT_EQ(older.code(), -1);
    EXPECT_TRUE(older.message().contains(q("contains older content")));
    EXPECT_TRUE(older.message().endsWith(q("Current library:\nA 2.0\nLocation:\n") + QDir(a).absolutePath()));
}

TEST(KvPathUtils, ChecksLeaveModulesOut)
{
    QTemporaryDir dir;
    // The library's version is 99.0 and its modules folder is found (size 1), yet both checks
    // return code 0.
    kvcoretest::writeTree(dir.path(), {{q("props.json"), R"({"core": {"name": "M"}})"},
                                       {q("version.xml"), versionXml("99.0")}, {q("modules/"), {}}});
    const KvPathUtils utils(KvDeviceLibraries(0, {dir.filePath(q("props.json"))}));
    ASSERT_EQ(utils.folders(KvLibraryFolderKind::Modules).size(), 1);
    EXPECT_EQ(utils.checkNotNewerThanSupported().code(), 0);
    EXPECT_EQ(utils.checkNotOlderThanSupported().code(), 0);
}

TEST(KvPathUtils, ToolLookupsGoThroughTheEnvironment)
{
    // An empty library list. With no environment alive, both lookups return an error whose message
    // names the tool.
    const KvPathUtils utils(KvDeviceLibraries(0, {}));
    EXPECT_EQ(utils.toolFolder(q("fernlink")).error().message(), q("Tool not found: fernlink."));
    EXPECT_EQ(utils.toolExecutable(q("fernlink")).error().message(), q("Tool not found: fernlink."));

    kvcoretest::FakeAppEnvironment environment;
    environment.tools[q("fernlink")] = q("/suite/tools/fernlink");
    EXPECT_EQ(utils.toolFolder(q("fernlink")).value().absolutePath(), q("/suite/tools/fernlink"));
    // The executable path is the tool folder joined with the tool name. A name the environment
    // does not list gives no value.
    EXPECT_EQ(utils.toolExecutable(q("fernlink")).value(), q("/suite/tools/fernlink/fernlink"));
    EXPECT_FALSE(utils.toolFolder(q("other")).hasValue());
}

TEST(KvPathUtils, ListsLicenceTemplatesOfTheProjectAssets)
{
    EXPECT_TRUE(codegenLicenseTemplateFiles().isEmpty()); // no environment

    kvcoretest::FakeAppEnvironment environment;
    environment.assets = {
        std::make_shared<CannedAsset>(q("/p/one"), q("lic.txt"), QList<KvAssetMessage>{}),
        std::make_shared<CannedAsset>(q("/p/two"), QString(), QList<KvAssetMessage>{}),
        std::make_shared<CannedAsset>(q("/p/three"), q("/abs/t.txt"), QList<KvAssetMessage>{{3, q("just a warning")}}),
        std::make_shared<CannedAsset>(q("/p/four"), q("bad.txt"),
                                      QList<KvAssetMessage>{{3, q("first")}, {4, q("broken")}}),
        std::make_shared<CannedAsset>(q("/p/five"), q("f.txt"), QList<KvAssetMessage>{{5, q("fatal")}}),
    };
    kvcoretest::DevLogCapture log;
    // The empty template name is skipped, a relative name is joined to its asset's folder and an
    // absolute name is kept. An asset whose messages include code 4 or 5 is skipped, and every one
    // of its messages is logged with a prefix. A lone code 3 message neither skips the asset nor
    // is logged.
    EXPECT_EQ(codegenLicenseTemplateFiles(), (QStringList{q("/p/one/lic.txt"), q("/abs/t.txt")}));
    EXPECT_EQ(log.lines(), (QStringList{q("\"Error opening license template file: first\""),
                                        q("\"Error opening license template file: broken\""),
                                        q("\"Error opening license template file: fatal\"")}));

    environment.failAssets = true;
    // When the environment's asset query fails, the list is empty rather than partial.
    EXPECT_TRUE(codegenLicenseTemplateFiles().isEmpty());
}
