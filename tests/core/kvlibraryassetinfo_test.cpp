/*
 * Tests how version files and library folders are read. Each case writes a small tree into a
 * temporary folder and calls readVersionXml or validateDeviceSupportAsset on it, then compares the
 * value or the exact error message. Messages are checked with the folder and file paths filled in.
 * Whether a FakeAppEnvironment exists during the call changes which library descriptions are
 * accepted. A derived environment that already knows the library replaces the result read from the
 * files.
 */
#include "tests/core/kvcoretestsupport.h"
#include "toolkit/core/kvlibraryassetinfo.h"
#include "toolkit/core/kvversionxml.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace velden::config_toolkit;
using kvcoretest::versionXml;

namespace {

QString q(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

TEST(KvVersionXml, ReadsTheVersionElement)
{
    struct Case
    {
        std::map<QString, QByteArray> files;
        std::optional<KvVersion> version;
        // The file field names the file that %2 stands for; every case keeps the default.
        const char *message; // %1 = folder, %2 = the version file
        const char *file = "version.xml";
    };
    const Case cases[] = {
        {{{q("version.xml"), versionXml("1.4.0")}}, KvVersion(1, 4, 0), ""},
        {{{q("version.xml"), versionXml(" 2.1 ")}}, KvVersion(2, 1), ""},
        {{{q("version.xml"), versionXml("1.0")}, {q("version-3.2.xml"), versionXml("3.2.7")}}, KvVersion(3, 2, 7), ""},
        {{}, std::nullopt, "Version file not found under %1."},
        {{{q("version.xml"), "<release>1.0</release>"}}, std::nullopt,
         "Illegal file format. 'version' element not found. %2."},
        {{{q("version.xml"), ""}}, std::nullopt, "Illegal file format. 'version' element not found. %2."},
        {{{q("version.xml"), versionXml("one")}}, std::nullopt, "Invalid version number: one"},
        {{{q("version.xml"), versionXml("")}}, std::nullopt, "String version is empty"},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        kvcoretest::writeTree(dir.path(), c.files);
        // The message doubles as the trace label; all successful cases share the empty label.
        SCOPED_TRACE(c.message);
        const auto result = readVersionXml(QDir(dir.path()));
        if (c.version) {
            ASSERT_TRUE(result.hasValue()) << result.error().message().toStdString();
            EXPECT_EQ(result.value(), *c.version);
        } else {
            EXPECT_FALSE(result.hasValue());
            // replace is used instead of arg because a template holding only %2 would otherwise
            // receive the folder path through arg's lowest-placeholder rule.
            const QString expected = q(c.message)
                                         .replace(q("%1"), QDir(dir.path()).absolutePath())
                                         .replace(q("%2"), QDir(dir.path()).absoluteFilePath(q(c.file)));
            EXPECT_EQ(result.error().message(), expected);
        }
    }
}

TEST(KvLibraryAssetInfo, ValidatesLibraryFolders)
{
    const QByteArray dsx = "<DeviceSupportLibrary displayName=\"Shown Name\"/>";
    const QByteArray props = R"({"core": {"name": "json-lib", "version": "9.9"}})";
    struct Case
    {
        const char *label;
        bool environment;
        std::map<QString, QByteArray> files;
        const char *name; // empty: failure
        KvVersion version;
        const char *message;
    };
    const Case cases[] = {
        {"dsx", true, {{q("devicesupport.xml"), dsx}, {q("version.xml"), versionXml("2.3")}}, "Shown Name",
         KvVersion(2, 3), ""},
        {"both files, dsx wins", true,
         {{q("devicesupport.xml"), dsx}, {q("props.json"), props}, {q("version.xml"), versionXml("2.3")}},
         "Shown Name", KvVersion(2, 3), ""},
        {"dsx without version", true, {{q("devicesupport.xml"), dsx}}, "", {},
         "Illegal asset. Found 'devicesupport.xml' but missing 'version.xml' file. %1"},
        {"dsx without environment", false, {{q("devicesupport.xml"), dsx}, {q("version.xml"), versionXml("2.3")}},
         "", {}, "Illegal asset. No 'devicesupport.xml' or 'props.json' file found. %1"},
        {"props", false, {{q("props.json"), props}, {q("version.xml"), versionXml("1.2.3")}}, "json-lib",
         KvVersion(1, 2, 3), ""},
        {"props, empty name", false, {{q("props.json"), R"({"core": {"name": ""}})"}, {q("version.xml"), versionXml("1.0")}},
         "", KvVersion(1, 0), ""},
        {"props without version", true, {{q("props.json"), props}}, "", {},
         "Illegal asset. Found 'props.json' but missing 'version.xml' file. %1"},
        {"core is an array", false, {{q("props.json"), R"({"core": ["name"]})"}, {q("version.xml"), versionXml("1.0")}},
         "", {}, "Illegal asset. 'props.json' does not include required core/name property. %1"},
        {"document is an array", false, {{q("props.json"), "[1]"}}, "", {},
         "Illegal asset. 'props.json' does not include required core/name property. %1"},
        {"not json", false, {{q("props.json"), "{core"}}, "", {},
         "Illegal asset. 'props.json' does not include required core/name property. %1"},
        {"nothing", true, {{q("readme.txt"), "x"}}, "", {},
         "Illegal asset. No 'devicesupport.xml' or 'props.json' file found. %1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir dir;
        kvcoretest::writeTree(dir.path(), c.files);
        // The environment is not passed to the call; it only has to exist during it, and it is
        // destroyed at the end of each iteration.
        std::optional<kvcoretest::FakeAppEnvironment> environment;
        if (c.environment)
            environment.emplace();
        const auto result = validateDeviceSupportAsset(QDir(dir.path()));
        // Success or failure is chosen by whether the expected message is non-empty, not by the
        // name; every failure carries code -1.
        if (*c.message) {
            EXPECT_FALSE(result.hasValue());
            EXPECT_EQ(result.error().code(), -1);
            EXPECT_EQ(result.error().message(), q(c.message).arg(QDir(dir.path()).absolutePath()));
        } else {
            ASSERT_TRUE(result.hasValue()) << result.error().message().toStdString();
            EXPECT_EQ(result.value().name, q(c.name));
            EXPECT_EQ(result.value().version, c.version);
        }
    }
}

TEST(KvLibraryAssetInfo, EnvironmentMayKnowTheLibraryAlready)
{
    struct KnowingEnvironment : kvcoretest::FakeAppEnvironment
    {
        // Claims to know every folder, so its answer replaces whatever the files would give.
        std::optional<KvResultOrError<KvLibraryAssetInfo>> knownLibraryAsset(const QDir &) const override
        {
            return KvResultOrError<KvLibraryAssetInfo>(KvLibraryAssetInfo{q("known"), KvVersion(7, 1)});
        }
    };
    QTemporaryDir dir;
    kvcoretest::writeTree(dir.path(), {{q("props.json"), R"({"core": {"name": "json-lib"}})"}});
    KnowingEnvironment environment;
    // props.json names json-lib and no version.xml exists, yet the call succeeds with the
    // environment's name and version, so the environment is consulted before the files are
    // checked.
    const auto result = validateDeviceSupportAsset(QDir(dir.path()));
    ASSERT_TRUE(result.hasValue());
    EXPECT_EQ(result.value().name, q("known"));
    EXPECT_EQ(result.value().version, KvVersion(7, 1));
}
