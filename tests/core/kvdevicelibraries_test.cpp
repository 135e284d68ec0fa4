/*
 * Tests KvDeviceLibraries, which turns one or more library description files into lists of content
 * folders grouped by kind. Going by the folder names in the expected results, the kinds are 1 udd
 * devices, 2 devices, 3 modules, 4 device-db supplemental and 5 personalities. Each test writes a
 * library tree into a temporary folder and creates the fake environment, and where messages matter
 * a log capture, before building the libraries. It then checks the recorded folders and versions,
 * the log, the newer and older content checks, file enumeration, display-name parsing and the
 * fixed version tables.
 */
#include "tests/core/kvcoretestsupport.h"
#include "toolkit/core/kvdevicelibraries.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace velden::config_toolkit;
using kvcoretest::versionXml;

namespace {

QString q(const char *text)
{
    return QString::fromUtf8(text);
}

const QByteArray kDsx = "<?xml version=\"1.0\"?>\n<DeviceSupportLibrary displayName=\"Lib\"/>\n";

// "kind:folder relative to the library root:version" per recorded folder, by kind.
QStringList describe(const KvDeviceLibraries &libraries, const QDir &base)
{
    QStringList lines;
    for (int kind = 1; kind <= 5; ++kind) {
        for (const KvLibraryFolder &folder : libraries.folders(kind)) {
            EXPECT_EQ(folder.kind, kind);
            lines.append(QStringLiteral("%1:%2:%3")
                             .arg(kind)
                             .arg(base.relativeFilePath(folder.folder.absolutePath()),
                                  versionToString(folder.version, true)));
        }
    }
    return lines;
}

} // namespace

TEST(KvDeviceLibraries, RecordsTheContentFoldersOfEachLayout)
{
    struct Case
    {
        const char *label;
        std::map<QString, QByteArray> files;
        QStringList recorded;
        const char *log; // a text the development log must show, or empty
    };
    // In flat, devices and modules take the root version 2.0 and personalities_13.0 its own 13.0.
    // In udd, udd_5.0 and personalities_15.0 exceed majors 4 and 14 and drop out. The highest
    // remaining udd folder (3.0, versioned 3.0.4 by its file) and personalities_14.9 are kept, and
    // the top-level devices and modules are not recorded. In device-info, only the highest
    // supplemental (4.1 over 1.1.2) and personalities (2.0 over the top-level 1.0) folders are
    // recorded.
    const Case cases[] = {
        {"flat",
         {{q("devicesupport.xml"), kDsx}, {q("version.xml"), versionXml("2.0")}, {q("devices/"), {}},
          {q("modules/"), {}}, {q("personalities_13.0/version.xml"), versionXml("13.0")}},
         {q("2:devices:2.0"), q("3:modules:2.0"), q("5:personalities_13.0:13.0")}, ""},
        {"flat without modules",
         {{q("devicesupport.xml"), kDsx}, {q("version.xml"), versionXml("2.0.1")}, {q("devices/"), {}}},
         {q("2:devices:2.0.1")}, ""},
        {"udd",
         {{q("devicesupport.xml"), kDsx}, {q("version.xml"), versionXml("3.1")}, {q("devices/"), {}},
          {q("modules/"), {}}, {q("udd_2.0/version.xml"), versionXml("2.0")}, {q("udd_2.0/devices/"), {}},
          {q("udd_3.0/version.xml"), versionXml("3.0.4")}, {q("udd_3.0/devices/"), {}},
          {q("udd_5.0/version.xml"), versionXml("5.0")}, {q("udd_5.0/devices/"), {}},
          {q("personalities_14.9/version.xml"), versionXml("14.9")},
          {q("personalities_15.0/version.xml"), versionXml("15.0")}},
         {q("1:udd_3.0/devices:3.0.4"), q("5:personalities_14.9:14.9")}, ""},
        {"udd without devices",
         {{q("devicesupport.xml"), kDsx}, {q("version.xml"), versionXml("3.1")}, {q("devices/"), {}},
          {q("udd_3.0/version.xml"), versionXml("3.0")}},
         {}, "Illegal udd library. Missing devices folder."},
        {"udd without version file",
         {{q("devicesupport.xml"), kDsx}, {q("version.xml"), versionXml("3.1")}, {q("devices/"), {}},
          {q("udd/devices/"), {}}},
         {}, "Illegal library. Missing version.xml file."},
        {"device-info",
         {{q("devicesupport.xml"), kDsx}, {q("version.xml"), versionXml("4.0")}, {q("devices/"), {}},
          {q("udd_2.0/version.xml"), versionXml("2.0")}, {q("udd_2.0/devices/"), {}},
          {q("personalities_1.0/version.xml"), versionXml("1.0")},
          {q("device-info/personalities_2.0/version.xml"), versionXml("2.0")},
          {q("device-info/device-db-supplemental_1.1.2/version.xml"), versionXml("1.1.2")},
          {q("device-info/device-db-supplemental_4.1/version.xml"), versionXml("4.1")}},
         {q("4:device-info/device-db-supplemental_4.1:4.1"), q("5:device-info/personalities_2.0:2.0")}, ""},
        {"personalities without version file",
         {{q("devicesupport.xml"), kDsx}, {q("version.xml"), versionXml("2.0")},
          {q("personalities_3.0/readme.txt"), "x"}},
         {}, "Illegal library. Missing version.xml file."},
        {"oversized folder version",
         {{q("devicesupport.xml"), kDsx}, {q("version.xml"), versionXml("2.0")},
          {q("personalities_2.0/version.xml"), versionXml("2.0")},
          {q("personalities_99999999999.0/version.xml"), versionXml("3.0")}},
         {q("5:personalities_2.0:2.0")}, "Invalid version number: 99999999999.0"},
        {"no description file", {{q("version.xml"), versionXml("2.0")}, {q("devices/"), {}}}, {},
         "Illegal asset. No 'devicesupport.xml' or 'props.json' file found."},
    };
    // A udd folder without devices, or a udd or personalities folder without version.xml, leaves
    // the library with nothing recorded, not even its top-level devices. An oversized folder
    // version drops only that folder, and no description file drops the library.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir dir;
        kvcoretest::writeTree(dir.path(), c.files);
        kvcoretest::FakeAppEnvironment environment;
        // The capture starts before the libraries are built, so messages logged by the constructor
        // land in it.
        kvcoretest::DevLogCapture log;
        const QString path = dir.filePath(q("devicesupport.xml"));
        const KvDeviceLibraries libraries(0, {path});
        EXPECT_EQ(libraries.libraryPaths(), QStringList{path});
        EXPECT_EQ(describe(libraries, QDir(dir.path())), c.recorded);
        // An empty log text in a case skips the log check.
        if (*c.log) {
            EXPECT_TRUE(log.text().contains(q(c.log))) << log.text().toStdString();
        }
        // Every recorded folder, of any kind, must name the temporary folder as its library root
        // and kDsx's displayName as its library name.
        for (int kind = 1; kind <= 5; ++kind) {
            for (const KvLibraryFolder &folder : libraries.folders(kind)) {
                EXPECT_EQ(folder.libraryRoot.absolutePath(), QDir(dir.path()).absolutePath());
                EXPECT_EQ(folder.libraryName, q("Lib"));
            }
        }
    }
}

TEST(KvDeviceLibraries, ReportsNewerAndOlderContent)
{
    struct Case
    {
        const char *label;
        std::map<QString, QByteArray> files;
        QList<int> kinds;
        const char *newer; // "": passes
        const char *older;
    };
    // %1 is filled with the absolute library root in the comparison below.
    const char *newerText =
        "The referenced 'configurator support library' contains newer content than is supported. Either downgrade "
        "the version of the 'configurator support library' referenced or upgrade the version of tools being used."
        "\n\nCurrent library:\nLib 2.0.1\nLocation:\n%1";
    const char *olderText =
        "The referenced 'configurator support library' contains older content than is supported. Either upgrade "
        "the version of the 'configurator support library' referenced or downgrade the version of tools being used."
        "\n\nCurrent library:\nLib 2.0.1\nLocation:\n%1";
    const QList<int> all = {1, 2, 3, 4, 5};
    const Case cases[] = {
        {"only a too new personalities folder",
         {{q("personalities_15.0/version.xml"), versionXml("15.0")}}, all, newerText, ""},
        {"personalities 14.9 is within the maximum 14",
         {{q("personalities_14.9/version.xml"), versionXml("14.9")}}, all, "", ""},
        {"udd 1.1.1 is older than 1.1.2",
         {{q("udd/version.xml"), versionXml("1.1.1")}, {q("udd/devices/"), {}}}, all, "", olderText},
        {"udd 1.1.2.5 passes",
         {{q("udd/version.xml"), versionXml("1.1.2.5")}, {q("udd/devices/"), {}}}, all, "", ""},
        {"udd 4.7 is within the maximum 4",
         {{q("udd_4.7/version.xml"), versionXml("4.7")}, {q("udd_4.7/devices/"), {}}}, all, "", ""},
        {"udd 5.0 is newer than 4",
         {{q("udd_5.0/version.xml"), versionXml("5.0")}, {q("udd_5.0/devices/"), {}}}, all, newerText, ""},
        {"a kind left out is not checked",
         {{q("personalities_15.0/version.xml"), versionXml("15.0")}}, {1, 2, 4}, "", ""},
        {"modules never limit", {{q("modules/"), {}}}, all, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir dir;
        kvcoretest::writeTree(dir.path(), c.files);
        // Every case shares this description and root version 2.0.1, which give the "Lib 2.0.1"
        // quoted by the expected messages.
        kvcoretest::writeTree(dir.path(), {{q("devicesupport.xml"), kDsx}, {q("version.xml"), versionXml("2.0.1")}});
        kvcoretest::FakeAppEnvironment environment;
        const KvDeviceLibraries libraries(0, {dir.filePath(q("devicesupport.xml"))});
        const QString root = QDir(dir.path()).absolutePath();
        const KvErrorInfo newer = libraries.checkNotNewerThanSupported(c.kinds);
        const KvErrorInfo older = libraries.checkNotOlderThanSupported(c.kinds);
        // A failing check gives code -1 and the filled-in message; a passing one gives code 0 and
        // "Success!".
        EXPECT_EQ(newer.code(), *c.newer ? -1 : 0);
        EXPECT_EQ(newer.message(), *c.newer ? q(c.newer).arg(root) : q("Success!"));
        EXPECT_EQ(older.code(), *c.older ? -1 : 0);
        EXPECT_EQ(older.message(), *c.older ? q(c.older).arg(root) : q("Success!"));
    }
}

TEST(KvDeviceLibraries, SeveralLibrariesKeepPathOrderAndDescriptions)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(q("a"));
    const QString b = dir.filePath(q("b"));
    // Library a describes itself only through props.json; b has both description files.
    kvcoretest::writeTree(a, {{q("props.json"), R"({"core": {"name": "lib"}})"}, {q("version.xml"), versionXml("1.10.0.0")},
                              {q("devices/"), {}}});
    kvcoretest::writeTree(b, {{q("devicesupport.xml"), "<DeviceSupportLibrary displayName=\"lib\"/>"},
                              {q("props.json"), "{}"}, {q("version.xml"), versionXml("1.9.0.0")}, {q("devices/"), {}},
                              {q("modules/"), {}}});
    kvcoretest::FakeAppEnvironment environment;
    // b is listed once per description file, and the path in a missing folder stays in
    // libraryPaths but adds no folders.
    const QStringList paths = {a + q("/props.json"), b + q("/props.json"), b + q("/devicesupport.xml"),
                               dir.filePath(q("missing/props.json"))};
    const KvDeviceLibraries libraries(1, paths);
    EXPECT_EQ(libraries.kind(), 1);
    EXPECT_EQ(libraries.libraryPaths(), paths);

    // Both description files of b register it twice; the descriptions show it once.
    const QList<KvLibraryFolder> &devices = libraries.folders(KvLibraryFolderKind::Devices);
    ASSERT_EQ(devices.size(), 3);
    EXPECT_EQ(devices[0].libraryRoot.absolutePath(), QDir(a).absolutePath());
    EXPECT_EQ(devices[1].libraryRoot.absolutePath(), QDir(b).absolutePath());
    EXPECT_EQ(devices[2].libraryRoot.absolutePath(), QDir(b).absolutePath());
    EXPECT_EQ(libraries.folders(KvLibraryFolderKind::Modules).size(), 2);
    EXPECT_EQ(libraries.libraryDescriptions(), (QStringList{q("lib 1.9.0.0"), q("lib 1.10.0.0")}));

    EXPECT_TRUE(libraries.hasFolders(KvLibraryFolderKind::Devices));
    EXPECT_FALSE(libraries.hasFolders(KvLibraryFolderKind::Personalities));
    EXPECT_TRUE(libraries.folders(KvLibraryFolderKind::Personalities).isEmpty());
    // Kinds with no folders, known or not, all return the same empty list object.
    EXPECT_EQ(&libraries.folders(KvLibraryFolderKind::Personalities), &libraries.folders(42));
}

TEST(KvDeviceLibraries, ForEachFileFiltersByExtension)
{
    QTemporaryDir dir;
    kvcoretest::writeTree(dir.path(), {{q("devicesupport.xml"), kDsx}, {q("version.xml"), versionXml("2.0")},
                                       {q("devices/a.xml"), "x"}, {q("devices/sub/deep/b.xml"), "x"},
                                       {q("devices/.hidden.xml"), "x"}, {q("devices/.hdir/c.txt"), "x"},
                                       {q("devices/d.txt"), "x"}, {q("devices/e.XMLX"), "x"}});
    kvcoretest::FakeAppEnvironment environment;
    const KvDeviceLibraries libraries(0, {dir.filePath(q("devicesupport.xml"))});
    const QDir devices(dir.filePath(q("devices")));

    struct Case
    {
        QStringList extensions;
        QStringList files;
    };
    // Files are found at any depth, hidden files and folders included. "xml" does not match
    // e.XMLX, the empty entry adds no files, and an empty list yields every file. Results are
    // sorted so the comparison does not depend on visiting order.
    const Case cases[] = {
        {{q("xml"), q("")}, {q(".hidden.xml"), q("a.xml"), q("sub/deep/b.xml")}},
        {{q("txt")}, {q(".hdir/c.txt"), q("d.txt")}},
        {{}, {q(".hdir/c.txt"), q(".hidden.xml"), q("a.xml"), q("d.txt"), q("e.XMLX"), q("sub/deep/b.xml")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.extensions.join(q(",")).toStdString());
        QStringList seen;
        libraries.forEachFile(KvLibraryFolderKind::Devices, c.extensions,
                              [&](const QFileInfo &file) { seen.append(devices.relativeFilePath(file.filePath())); });
        seen.sort();
        EXPECT_EQ(seen, c.files);
    }
    int calls = 0;
    // The library has no modules folder, so the callback never runs.
    libraries.forEachFile(KvLibraryFolderKind::Modules, {}, [&](const QFileInfo &) { ++calls; });
    EXPECT_EQ(calls, 0);
}

TEST(KvDeviceLibraries, DisplayNameFromDescriptionFile)
{
    struct Case
    {
        const char *label;
        const char *content; // nullptr: no file
        const char *name;    // %1 = the folder name
        const char *log;
    };
    // The name comes from a DeviceSupportLibrary element with a displayName on the root element or
    // down the chain of first children, so "Late", the root's second child, is missed. With no
    // such element, or with no file or an empty one, the folder name is used. A parse error logs
    // "Failed to parse" unless a name was already read, as with "Early".
    const Case cases[] = {
        {"no file", nullptr, "%1", ""},
        {"empty file", "", "%1", ""},
        {"root element", "<DeviceSupportLibrary displayName=\"Pretty\"/>", "Pretty", ""},
        {"first child", "<Root><DeviceSupportLibrary displayName=\"Child\"/></Root>", "Child", ""},
        {"without attribute, then child",
         "<DeviceSupportLibrary><DeviceSupportLibrary displayName=\"Inner\"/></DeviceSupportLibrary>", "Inner", ""},
        {"not on the first-child chain", "<Root><Other/><DeviceSupportLibrary displayName=\"Late\"/></Root>", "%1", ""},
        {"not well-formed", "<DeviceSupportLibrary displayName=\"x\"", "%1", "Failed to parse"},
        {"name before the error", "<Root><DeviceSupportLibrary displayName=\"Early\"/><<", "Early", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir dir;
        const QString root = dir.filePath(q("my-lib"));
        ASSERT_TRUE(QDir().mkpath(root));
        if (c.content)
            kvtest::writeFile(root + q("/devicesupport.xml"), c.content);
        kvcoretest::DevLogCapture log;
        // %1 in the expected name becomes the folder name my-lib.
        EXPECT_EQ(libraryDisplayName(QDir(root)), q(c.name).arg(q("my-lib")));
        if (*c.log) {
            EXPECT_TRUE(log.text().contains(q(c.log))) << log.text().toStdString();
        } else {
            // A case without an expected message must log nothing at all to the development
            // category.
            EXPECT_TRUE(log.lines().isEmpty()) << log.text().toStdString();
        }
    }
}

TEST(KvDeviceLibraries, SupportedVersionTablesAndNames)
{
    // Personalities accept versions from 1.0 up to major 14; udd devices, devices and device-db
    // supplemental from 1.1.2 up to major 4, matching the check cases above.
    EXPECT_EQ(maxSupportedVersion(KvLibraryFolderKind::Personalities), KvVersion(14));
    EXPECT_EQ(minSupportedVersion(KvLibraryFolderKind::Personalities), KvVersion(1, 0));
    for (int kind : {KvLibraryFolderKind::UddDevices, KvLibraryFolderKind::Devices,
                     KvLibraryFolderKind::DeviceDbSupplemental}) {
        EXPECT_EQ(maxSupportedVersion(kind), KvVersion(4));
        EXPECT_EQ(minSupportedVersion(kind), KvVersion(1, 1, 2));
    }
    // Modules and kinds outside the table, here 0 and 9, get a default KvVersion for both bounds.
    for (int kind : {0, KvLibraryFolderKind::Modules, 9}) {
        EXPECT_EQ(maxSupportedVersion(kind), KvVersion());
        EXPECT_EQ(minSupportedVersion(kind), KvVersion());
    }
    // The two accepted description file names, in this order.
    EXPECT_EQ(libraryFileNames(), (QStringList{q("devicesupport.xml"), q("props.json")}));
}
