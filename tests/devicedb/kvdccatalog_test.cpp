/*
 * Tests how KvDcCatalog turns library folders into an index of part keys, and then turns index
 * entries into parts. The index comes either from a walk over folders whose info.xml marks them as
 * a part or not, or from a devicedb-index array in a library's props.json. Precedence applies
 * between folder kinds and between folders of one kind. Lookups such as findPart, findDevice,
 * findMemory and findModule build parts from the indexed folders, adding family and supplemental
 * views, resolving module components and refusing unsupported modules. The Catalog helper builds
 * the catalog on its first get(), so a test can add folders to paths before that.
 */
#include "toolkit/devicedb/kvdccatalog.h"

#include "tests/common/kvlargecatalog.h"
#include "tests/devicedb/kvdccatalogtestsupport.h"
#include "toolkit/devicedb/kvdcdevice.h"
#include "toolkit/devicedb/kvdcmemory.h"
#include "toolkit/devicedb/kvdcmodule.h"
#include "toolkit/devicedb/kvmoduleview.h"
#include "toolkit/devicedb/viewstudio/kvstudioview.h"

#include <QFile>

#include <gtest/gtest.h>

#include <vector>

using namespace velden::config_toolkit::devicedb;
using velden::config_toolkit::KvLibraryFolderKind;
using kvdevicedbtest::CatalogLibrary;
using kvdevicedbtest::FolderPathUtils;
using kvdevicedbtest::LogCapture;

namespace {

// Collects the index keys in the index's own iteration order; the lists the tests compare against
// are all in ascending order.
QStringList indexKeys(KvDcCatalog &catalog)
{
    QStringList keys;
    for (const auto &[key, entry] : catalog.loadIndex())
        keys.append(key);
    return keys;
}

/// A catalog over the library's "devices" folder (and more folders the test adds).
struct Catalog
{
    // Registers the library's devices folder, or another named folder, as a Devices folder with
    // the library root as its root.
    explicit Catalog(const CatalogLibrary &library, const QString &devices = QStringLiteral("devices"))
    {
        paths.add(KvLibraryFolderKind::Devices, library.path(devices), library.root());
    }
    // The catalog is created on the first get(), so folders added to paths before then, as the
    // supplemental and modules tests do, are part of its construction.
    KvDcCatalog &get()
    {
        if (!catalog)
            catalog = std::make_unique<KvDcCatalog>(paths);
        return *catalog;
    }

    FolderPathUtils paths;
    std::unique_ptr<KvDcCatalog> catalog;
};

} // namespace

TEST(KvDcCatalog, EmptyLibrariesFindNothing)
{
    // A default-constructed catalog has no folders: the index is empty, lookups give nullptr and
    // allParts is empty.
    KvDcCatalog catalog;
    EXPECT_TRUE(catalog.loadIndex().empty());
    EXPECT_EQ(catalog.findPart(QStringLiteral("A")), nullptr);
    EXPECT_EQ(catalog.findDevice(QStringLiteral("A")), nullptr);
    EXPECT_TRUE(catalog.allParts().isEmpty());
}

TEST(KvDcCatalog, WalkEntersOnlyFoldersMarkedAsNoPart)
{
    CatalogLibrary library;
    // An info call without a second argument marks a part, and fam says false: not a part, but
    // walked into. So A, C, D and E are indexed, while inner (under part A) and B (under a folder
    // without info.xml) are not.
    library.info(QStringLiteral("devices/fam"), "false");
    library.info(QStringLiteral("devices/fam/A"));
    library.info(QStringLiteral("devices/fam/A/inner"));   // below a part folder
    library.info(QStringLiteral("devices/plain/B"));       // below a folder without info.xml
    library.info(QStringLiteral("devices/C"));
    library.info(QStringLiteral("devices/fam/sub"), "false");
    library.info(QStringLiteral("devices/fam/sub/D"));
    library.info(QStringLiteral("devices/fam/E"), "TRUE"); // any case
    Catalog catalog(library);
    EXPECT_EQ(indexKeys(catalog.get()), (QStringList{"A", "C", "D", "E"}));
    // A walked entry records the Devices folder it came from, its own folder, and no altname.
    const KvDcIndexEntry &a = catalog.get().loadIndex().at(QStringLiteral("A"));
    EXPECT_EQ(a.libraryFolder, library.path(QStringLiteral("devices")));
    EXPECT_EQ(a.partFolder, library.path(QStringLiteral("devices/fam/A")));
    EXPECT_TRUE(a.altname.isEmpty());
    // The index folders are the folders with info.xml that the walk reached, both parts and
    // non-parts; plain, inner and B are absent.
    EXPECT_EQ(catalog.get().getIndexFolders(),
              (std::set<QString>{library.path(QStringLiteral("devices/C")), library.path(QStringLiteral("devices/fam")),
                                 library.path(QStringLiteral("devices/fam/A")),
                                 library.path(QStringLiteral("devices/fam/E")),
                                 library.path(QStringLiteral("devices/fam/sub")),
                                 library.path(QStringLiteral("devices/fam/sub/D"))}));
}

TEST(KvDcCatalog, LibraryFolderMarkedAsPartIsIndexedAndStillWalked)
{
    CatalogLibrary library;
    // The library folder itself is a part and is indexed under its own folder name, devices, yet
    // the walk still goes below it and finds A.
    library.info(QStringLiteral("devices"));
    library.info(QStringLiteral("devices/A"));
    Catalog catalog(library);
    EXPECT_EQ(indexKeys(catalog.get()), (QStringList{"A", "devices"}));
}

TEST(KvDcCatalog, InfoXmlTexts)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        bool part;
    };
    // Each case states whether readInfoXml should report a part. The root's name does not matter;
    // nested info elements are entered, while other elements are skipped with their content. The
    // first part element decides, and its text must be exactly true in any letter case. A defect
    // after that decision does not undo it.
    const std::vector<Case> cases = {
        {"true", "<info><part>true</part></info>", true},
        {"capitals", "<info><part>TRUE</part></info>", true},
        {"other root name", "<root><part>True</part></root>", true},
        {"nested info", "<info><info><x/><part>true</part></info></info>", true},
        {"first part decides", "<info><part>false</part><part>true</part></info>", false},
        {"skipped element's part", "<info><other><part>true</part></other></info>", false},
        {"one", "<info><part>1</part></info>", false},
        {"blank before", "<info><part> true</part></info>", false},
        {"yes", "<info><part>yes</part></info>", false},
        {"no part", "<info><name>x</name></info>", false},
        {"empty file", "", false},
        {"malformed", "<info><part>true", false},
        {"broken after part", "<info><part>true</part><", true},
        {"after a nested info", "<info><info><x/></info><part>true</part></info>", true},
        {"deeply nested", QByteArray("<info>").repeated(100000) + "<part>true</part>", true},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("info.xml"));
        kvtest::writeFile(path, c.bytes);
        EXPECT_EQ(readInfoXml(path), c.part);
    }
    // A missing file reads as not a part and logs a development message containing Cannot open
    // file.
    LogCapture log;
    EXPECT_FALSE(readInfoXml(dir.filePath(QStringLiteral("missing.xml"))));
    EXPECT_TRUE(log.development().join(QLatin1Char('\n')).contains(QStringLiteral("Cannot open file")));
}

TEST(KvDcCatalog, EarlierFolderListsAndFoldersWin)
{
    CatalogLibrary first(QStringLiteral("first"));
    CatalogLibrary second(QStringLiteral("second"));
    for (const CatalogLibrary *library : {&first, &second}) {
        for (const char *folder : {"udd/devices/X", "devices/X", "devices/Y", "modules/X", "modules/Y", "modules/Z"})
            library->info(QString::fromLatin1(folder));
    }
    FolderPathUtils paths;
    // Listed in the opposite order of precedence.
    paths.add(KvLibraryFolderKind::Modules, first.path(QStringLiteral("modules")), first.root());
    paths.add(KvLibraryFolderKind::Devices, first.path(QStringLiteral("devices")), first.root());
    paths.add(KvLibraryFolderKind::Devices, second.path(QStringLiteral("devices")), second.root());
    paths.add(KvLibraryFolderKind::UddDevices, second.path(QStringLiteral("udd/devices")), second.root());
    KvDcCatalog catalog(paths);
    const KvDcCatalog::Index &index = catalog.loadIndex();
    // X exists in all four folders and the UddDevices folder wins. Y, absent from UddDevices,
    // comes from the first Devices folder ahead of the second and ahead of Modules. Z is found
    // only through the Modules folder.
    EXPECT_EQ(index.at(QStringLiteral("X")).libraryFolder, second.path(QStringLiteral("udd/devices")));
    EXPECT_EQ(index.at(QStringLiteral("Y")).libraryFolder, first.path(QStringLiteral("devices")));
    EXPECT_EQ(index.at(QStringLiteral("Z")).libraryFolder, first.path(QStringLiteral("modules")));
}

TEST(KvDcCatalog, DevicedbIndexOfPropsJson)
{
    CatalogLibrary library;
    library.info(QStringLiteral("devices/walked")); // not seen: the index replaces the walk
    // devicedb must be true and opt.devicedb-index an array. Each element gives a path relative to
    // the library root, whether it is a part, a name and an optional altname.
    library.props(R"({"devicedb": true, "opt": {"devicedb-index": [
        {"path": "devices/fam", "part": false},
        {"path": "devices/fam/A", "part": true, "name": "A", "altname": "A-ALT"},
        {"path": "devices/fam/B", "part": true, "name": "B"},
        {"path": "devices/fam/B2", "part": true, "name": "B", "altname": "B-ALT"}
    ]}})");
    Catalog catalog(library);
    const KvDcCatalog::Index &index = catalog.get().loadIndex();
    // Names and altnames both become keys. B is named twice: the first entry keeps B, and
    // devices/fam/B2 is reachable only as B-ALT.
    EXPECT_EQ(indexKeys(catalog.get()), (QStringList{"A", "A-ALT", "B", "B-ALT"}));
    EXPECT_EQ(index.at(QStringLiteral("A-ALT")).name, QStringLiteral("A"));
    EXPECT_EQ(index.at(QStringLiteral("B")).partFolder, library.path(QStringLiteral("devices/fam/B")));
    EXPECT_EQ(index.at(QStringLiteral("B-ALT")).partFolder, library.path(QStringLiteral("devices/fam/B2")));
    // Indexed entries still get the Devices folder as their library folder, and the non-part
    // devices/fam is recorded once among the index folders.
    EXPECT_EQ(index.at(QStringLiteral("A")).libraryFolder, library.path(QStringLiteral("devices")));
    EXPECT_EQ(catalog.get().getIndexFolders().count(library.path(QStringLiteral("devices/fam"))), 1u);
}

TEST(KvDcCatalog, DevicedbIndexKeepsKeysIndexedBefore)
{
    CatalogLibrary first(QStringLiteral("first"));
    first.info(QStringLiteral("devices/X"));
    CatalogLibrary second(QStringLiteral("second"));
    second.props(R"({"devicedb": true, "opt": {"devicedb-index": [
        {"path": "devices/X", "part": true, "name": "X", "altname": "W"},
        {"path": "devices/V", "part": true, "name": "V"}]}})");
    FolderPathUtils paths;
    paths.add(KvLibraryFolderKind::Devices, first.path(QStringLiteral("devices")), first.root());
    paths.add(KvLibraryFolderKind::Devices, second.path(QStringLiteral("devices")), second.root());
    KvDcCatalog catalog(paths);
    const KvDcCatalog::Index &index = catalog.loadIndex();
    // X was already indexed by the first library's walk and keeps that entry. The second library's
    // altname W and its new V are added and point into the second library.
    EXPECT_EQ(indexKeys(catalog), (QStringList{"V", "W", "X"}));
    EXPECT_EQ(index.at(QStringLiteral("X")).libraryFolder, first.path(QStringLiteral("devices")));
    EXPECT_EQ(index.at(QStringLiteral("W")).partFolder, second.path(QStringLiteral("devices/X")));
    EXPECT_EQ(index.at(QStringLiteral("V")).libraryFolder, second.path(QStringLiteral("devices")));
    // Both libraries' X folders are listed among the index folders, although only the first one
    // owns key X.
    for (const char *folder : {"devices/X", "devices/V"})
        EXPECT_EQ(catalog.getIndexFolders().count(second.path(QString::fromLatin1(folder))), 1u) << folder;
    EXPECT_EQ(catalog.getIndexFolders().count(first.path(QStringLiteral("devices/X"))), 1u);
}

TEST(KvDcCatalog, UnusableDevicedbIndexesFallBackToTheWalk)
{
    struct Case
    {
        const char *name;
        QByteArray props;
        bool warned;
    };
    const std::vector<Case> cases = {
        {"devicedb as a string", R"({"devicedb": "true", "opt": {"devicedb-index": [{"path": "x", "part": false}]}})",
         false},
        {"devicedb absent", R"({"opt": {"devicedb-index": [{"path": "x", "part": false}]}})", false},
        {"empty array", R"({"devicedb": true, "opt": {"devicedb-index": []}})", false},
        {"index not an array", R"({"devicedb": true, "opt": {"devicedb-index": {}}})", false},
        {"malformed json", R"({"devicedb": true, )", false},
        {"missing name", R"({"devicedb": true, "opt": {"devicedb-index": [
            {"path": "devices/I", "part": true, "name": "I"}, {"path": "devices/J", "part": true}]}})", true},
        {"element not an object", R"({"devicedb": true, "opt": {"devicedb-index": ["x"]}})", true},
        {"path a number", R"({"devicedb": true, "opt": {"devicedb-index": [{"path": 3, "part": false}]}})", true},
        {"part a string", R"({"devicedb": true, "opt": {"devicedb-index": [{"path": "p", "part": "true"}]}})", true},
        {"altname a number", R"({"devicedb": true, "opt": {"devicedb-index": [
            {"path": "p", "part": true, "name": "N", "altname": 4}]}})", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CatalogLibrary library;
        library.info(QStringLiteral("devices/W"));
        library.props(c.props);
        Catalog catalog(library);
        LogCapture log;
        // Never half an index: only the walk's entry.
        EXPECT_EQ(indexKeys(catalog.get()), QStringList{"W"});
        // J was never indexed, so looking it up must find nothing without throwing.
        EXPECT_NO_THROW(catalog.get().findPart(QStringLiteral("J")));
        const QStringList warnings = log.localWarnings();
        // warned states whether any local warning is expected; when one is, the first must name
        // the library's props.json path.
        ASSERT_EQ(!warnings.isEmpty(), c.warned);
        if (c.warned)
            EXPECT_TRUE(warnings.front().contains(library.path(QStringLiteral("props.json")))) << warnings.front().toStdString();
    }
}

TEST(KvDcCatalog, MalformedIndexNamesPositionAndMember)
{
    CatalogLibrary library;
    // The only element lacks name, and the warning locates it as opt.devicedb-index["0"].name,
    // with the array position quoted.
    library.props(R"({"devicedb": true, "opt": {"devicedb-index": [{"part": true, "path": "p"}]}})");
    Catalog catalog(library);
    LogCapture log;
    catalog.get().loadIndex();
    const QStringList warnings = log.localWarnings();
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.front().contains(
        QStringLiteral("opt.devicedb-index[\"0\"].name: expected string but found undefined")))
        << warnings.front().toStdString();
}

TEST(KvDcCatalog, PropsJsonAboveTheLibraryRootIsNeverRead)
{
    CatalogLibrary library;
    library.info(QStringLiteral("lib/devices/W"));
    // The stray file sits at the temporary folder's library folder, above the library root "lib/lib".
    library.props(R"({"devicedb": true, "opt": {"devicedb-index": [{"path": "x", "part": true, "name": "STRAY"}]}})");
    FolderPathUtils paths;
    // The root handed to the catalog is the lib subfolder, so the STRAY entry never appears and
    // only the walk's W is indexed.
    paths.add(KvLibraryFolderKind::Devices, library.path(QStringLiteral("lib/devices")), library.path(QStringLiteral("lib")));
    KvDcCatalog catalog(paths);
    EXPECT_EQ(indexKeys(catalog), QStringList{"W"});
}

TEST(KvDcCatalog, IndexPathLeadingOutsideTheLibraryIsRefused)
{
    CatalogLibrary library;
    // Three paths leave the library: a parent-relative one, an absolute one and a Qt resource
    // path. Each is refused with its own warning, three in all, and only Y survives.
    library.props(R"({"devicedb": true, "opt": {"devicedb-index": [
        {"path": "../elsewhere/X", "part": true, "name": "X"},
        {"path": "/etc", "part": true, "name": "ETC"},
        {"path": ":/resource", "part": true, "name": "RES"},
        {"path": "devices/Y", "part": true, "name": "Y"}]}})");
    Catalog catalog(library);
    LogCapture log;
    EXPECT_EQ(indexKeys(catalog.get()), QStringList{"Y"});
    EXPECT_EQ(log.localWarnings().size(), 3);
    // Y has no views: no part, and the climb from it ends.
    EXPECT_EQ(catalog.get().findDevice(QStringLiteral("Y")), nullptr);
}

TEST(KvDcCatalog, WalkDoesNotLoopThroughLinksBackUp)
{
    CatalogLibrary library;
    library.info(QStringLiteral("devices/fam"), "false");
    library.info(QStringLiteral("devices/fam/A"));
    // A symbolic link inside fam points back to devices; the walk must still end and list A once,
    // without following the loop.
    ASSERT_TRUE(QFile::link(library.path(QStringLiteral("devices")), library.path(QStringLiteral("devices/fam/loop"))));
    Catalog catalog(library);
    EXPECT_EQ(indexKeys(catalog.get()), QStringList{"A"});
}

TEST(KvDcCatalog, KindsOfPart)
{
    CatalogLibrary library;
    // Five indexed folders, each filled differently below, to see which kind of part each one
    // becomes.
    library.props(R"({"devicedb": true, "opt": {"devicedb-index": [
        {"path": "devices/DEV", "part": true, "name": "DEV", "altname": "DEV-ALT"},
        {"path": "devices/MEM", "part": true, "name": "MEM", "altname": "MEM-ALT"},
        {"path": "devices/BOTH", "part": true, "name": "BOTH"},
        {"path": "devices/NONE", "part": true, "name": "NONE"},
        {"path": "devices/MOD", "part": true, "name": "MOD"}]}})");
    // DEV gets studio and lodra views, MEM only a qspi view, BOTH a studio view plus a module
    // description, MOD only a module description, and NONE an empty folder.
    library.studio(QStringLiteral("devices/DEV"));
    library.lodra(QStringLiteral("devices/DEV"));
    library.qspi(QStringLiteral("devices/MEM"));
    library.studio(QStringLiteral("devices/BOTH"));
    library.module(QStringLiteral("devices/BOTH"), "");
    library.module(QStringLiteral("devices/MOD"), "");
    QDir().mkpath(library.path(QStringLiteral("devices/NONE")));
    Catalog catalog(library);
    KvDcCatalog &c = catalog.get();

    // DEV builds a device. MEM builds a memory that its name and its altname both return as the
    // same object. BOTH builds a device, MOD a module but no device, and NONE nothing.
    EXPECT_NE(dynamic_cast<KvDcDevice *>(c.findPart(QStringLiteral("DEV"))), nullptr);
    EXPECT_NE(c.findMemory(QStringLiteral("MEM-ALT")), nullptr);
    EXPECT_EQ(c.findMemory(QStringLiteral("MEM-ALT")), c.findMemory(QStringLiteral("MEM")));
    EXPECT_NE(c.findDevice(QStringLiteral("BOTH")), nullptr);
    EXPECT_EQ(c.findPart(QStringLiteral("NONE")), nullptr);
    EXPECT_NE(c.findModule(QStringLiteral("MOD")), nullptr);
    EXPECT_EQ(c.findDevice(QStringLiteral("MOD")), nullptr);
    EXPECT_EQ(c.findDevice(QStringLiteral("MEM")), nullptr);
    EXPECT_EQ(c.findAvailableDevice(QStringLiteral("DEV")), nullptr); // no availability stated
    EXPECT_NE(c.findAvailableMemory(QStringLiteral("MEM")), nullptr);

    // A device is registered under its name only; its alternative id still finds it.
    EXPECT_EQ(c.findDevice(QStringLiteral("DEV-ALT")), c.findDevice(QStringLiteral("DEV")));
    // MEM is listed under both its name and its altname, BOTH and MOD once each, and NONE not at
    // all. After every index key has been asked for, getIndex() reports an empty index.
    QStringList ids = c.allParts().keys();
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"BOTH", "DEV", "MEM", "MEM-ALT", "MOD"}));
    EXPECT_TRUE(c.getIndex()->empty());
}

TEST(KvDcCatalog, PartsOfOneFamilyShareTheFamilyViews)
{
    CatalogLibrary library;
    // fam is a non-part folder with studio and lodra views. A and B are full devices, C has only
    // info.xml, and D sits under between, which has info.xml but no views.
    library.info(QStringLiteral("devices/fam"), "false");
    library.studio(QStringLiteral("devices/fam"));
    library.lodra(QStringLiteral("devices/fam"));
    library.device(QStringLiteral("devices/fam/A"));
    library.device(QStringLiteral("devices/fam/B"));
    library.info(QStringLiteral("devices/fam/C"));
    QDir().mkpath(library.path(QStringLiteral("devices/between/D")));
    library.info(QStringLiteral("devices/between"), "false");
    library.info(QStringLiteral("devices/between/D"));
    Catalog catalog(library);
    KvDcCatalog &c = catalog.get();
    KvDcDevice *a = c.findDevice(QStringLiteral("A"));
    KvDcDevice *b = c.findDevice(QStringLiteral("B"));
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->hasViews());
    // Only C's own folder lacks views: its head is the family's.
    KvDcDevice *cDevice = c.findDevice(QStringLiteral("C"));
    ASSERT_NE(cDevice, nullptr);
    EXPECT_TRUE(cDevice->hasViews());
    // D finds no views in its own folder or in between, so no device is built for it.
    EXPECT_EQ(c.findDevice(QStringLiteral("D")), nullptr);
}

TEST(KvDcCatalog, SupplementalFoldersPutTheirViewsInFront)
{
    CatalogLibrary library;
    CatalogLibrary supplemental(QStringLiteral("supplemental"));
    library.info(QStringLiteral("devices/fam"), "false");
    // A's own parameters say Origin own. The supplemental db folder repeats the relative path
    // fam/A with its own Origin and an Extra parameter, and adds a family-level Family parameter.
    library.device(QStringLiteral("devices/fam/A"), R"(<Parameters><Param name="Origin" value="own"/></Parameters>)");
    supplemental.info(QStringLiteral("db/fam/A"));
    supplemental.studio(QStringLiteral("db/fam/A"),
                        R"(<Parameters><Param name="Origin" value="supplemental"/><Param name="Extra" value="x"/></Parameters>)");
    supplemental.info(QStringLiteral("db/fam"), "false");
    supplemental.studio(QStringLiteral("db/fam"), R"(<Parameters><Param name="Family" value="supplemental"/></Parameters>)");
    Catalog catalog(library);
    // Added after Catalog construction but before get(), so the supplemental folder is part of the
    // catalog that gets built.
    catalog.paths.add(KvLibraryFolderKind::DeviceDbSupplemental, supplemental.path(QStringLiteral("db")),
                      supplemental.root());
    KvDcCatalog &c = catalog.get();
    KvDcDevice *a = c.findDevice(QStringLiteral("A"));
    ASSERT_NE(a, nullptr);
    const KvPartParameterMap &parameters = a->getParameters().parameters;
    // The supplemental views come first, so Origin reads supplemental rather than own, and the
    // supplemental family's Family parameter also reaches A.
    EXPECT_EQ(parameters.at(QStringLiteral("Origin")), QStringLiteral("supplemental"));
    EXPECT_EQ(parameters.at(QStringLiteral("Extra")), QStringLiteral("x"));
    EXPECT_EQ(parameters.at(QStringLiteral("Family")), QStringLiteral("supplemental"));
    // Supplemental folders are keyed by the part's path relative to its folder list, here fam/A.
    EXPECT_EQ(c.getSupplementalFolderMap().at(QStringLiteral("fam/A")),
              QStringList{supplemental.path(QStringLiteral("db/fam/A"))});
}

TEST(KvDcCatalog, Modules)
{
    CatalogLibrary library;
    // MCU and AUX are full devices; HALF has info.xml and a studio view only. Component names take
    // the form module/component, and partNumber names the device each one uses.
    library.device(QStringLiteral("devices/MCU"));
    library.device(QStringLiteral("devices/AUX"));
    library.info(QStringLiteral("devices/HALF"));
    library.studio(QStringLiteral("devices/HALF"));
    library.info(QStringLiteral("modules/ONE"));
    library.module(QStringLiteral("modules/ONE"), R"(<Component name="ONE/c" partNumber="MCU"/>)");
    library.info(QStringLiteral("modules/TWO"));
    library.module(QStringLiteral("modules/TWO"),
                   R"(<Component name="TWO/m" partNumber="MCU"/><Component name="TWO/a" partNumber="AUX"/>)");
    library.info(QStringLiteral("modules/BAD"));
    library.module(QStringLiteral("modules/BAD"),
                   R"(<Component name="BAD/m" partNumber="MCU"/><Component name="BAD/h" partNumber="HALF"/>)");
    library.info(QStringLiteral("modules/EMPTY"));
    library.module(QStringLiteral("modules/EMPTY"), "");
    Catalog catalog(library);
    catalog.paths.add(KvLibraryFolderKind::Modules, library.path(QStringLiteral("modules")), library.root());
    KvDcCatalog &c = catalog.get();

    // The component's id builds its module first.
    KvDcPart *component = c.findPart(QStringLiteral("ONE/c"));
    ASSERT_NE(component, nullptr);
    auto *componentDevice = dynamic_cast<KvDcDevice *>(component);
    ASSERT_NE(componentDevice, nullptr);
    EXPECT_EQ(componentDevice->getPartNumber(), QStringLiteral("MCU"));
    ASSERT_NE(componentDevice->getModuleEntry(), nullptr);
    // The component device keeps the module entry it came from, named with the full component id.
    EXPECT_EQ(componentDevice->getModuleEntry()->name, QStringLiteral("ONE/c"));
    // A module with a single component answers findDevice with that component's device. TWO, with
    // two components, gives none, though each of its components is a device.
    EXPECT_EQ(c.findDevice(QStringLiteral("ONE")), componentDevice);
    EXPECT_EQ(c.findDevice(QStringLiteral("TWO")), nullptr);
    EXPECT_NE(c.findDevice(QStringLiteral("TWO/a")), nullptr);
    ASSERT_NE(c.findModule(QStringLiteral("EMPTY")), nullptr);
    EXPECT_TRUE(c.findModule(QStringLiteral("EMPTY"))->getComponents().empty());

    LogCapture log;
    // BAD uses HALF, which is reported as not supported, so neither the module nor its components
    // are built; the one development message names both.
    EXPECT_EQ(c.findPart(QStringLiteral("BAD")), nullptr);
    EXPECT_EQ(c.findPart(QStringLiteral("BAD/m")), nullptr);
    ASSERT_EQ(log.development().size(), 1);
    EXPECT_EQ(log.development().front(),
              QStringLiteral("Module not supported. Not all referenced devices are supported. Module: \"BAD\" "
                             "Not supported device: \"HALF\""));
    // Asking again logs nothing more, so the refusal is remembered.
    EXPECT_EQ(c.findPart(QStringLiteral("BAD")), nullptr);
    EXPECT_EQ(log.development().size(), 1);

    // expandModuleIds replaces each supported module id by its component ids in order, keeps plain
    // ids and the unsupported BAD as they are, and keeps repeats.
    EXPECT_EQ(c.expandModuleIds({"TWO", "MCU", "BAD", "TWO"}), (QStringList{"TWO/m", "TWO/a", "MCU", "BAD", "TWO/m", "TWO/a"}));
    // topLevelPartIds maps components back to their module and drops repeats: TWO/m, TWO/a and TWO
    // give TWO once, in first-seen order.
    EXPECT_EQ(c.topLevelPartIds({"TWO/m", "TWO/a", "MCU", "TWO"}), (QStringList{"TWO", "MCU"}));
}

TEST(KvDcCatalog, ModuleNamingItselfIsUnsupported)
{
    CatalogLibrary library;
    library.info(QStringLiteral("modules/SELF"));
    // SELF uses itself, and P and Q use each other; each chain is refused rather than followed.
    library.module(QStringLiteral("modules/SELF"), R"(<Component name="SELF/x" partNumber="SELF"/>)");
    library.info(QStringLiteral("modules/P"));
    library.module(QStringLiteral("modules/P"), R"(<Component name="P/q" partNumber="Q"/>)");
    library.info(QStringLiteral("modules/Q"));
    library.module(QStringLiteral("modules/Q"), R"(<Component name="Q/p" partNumber="P"/>)");
    FolderPathUtils paths;
    paths.add(KvLibraryFolderKind::Modules, library.path(QStringLiteral("modules")), library.root());
    KvDcCatalog catalog(paths);
    LogCapture log;
    EXPECT_EQ(catalog.findPart(QStringLiteral("SELF")), nullptr);
    EXPECT_EQ(catalog.findPart(QStringLiteral("P")), nullptr);
    // Loading every part also ends with nothing built, and development messages are expected in
    // the log.
    catalog.loadAllParts();
    EXPECT_TRUE(catalog.allParts().isEmpty());
    EXPECT_FALSE(log.development().isEmpty());
}

TEST(KvDcCatalog, ReplacedPartStaysAliveWithTheCatalog)
{
    CatalogLibrary library;
    library.device(QStringLiteral("devices/A"));
    library.device(QStringLiteral("devices/B"));
    library.info(QStringLiteral("modules/M"));
    // Module M's component is named A with part number B, the same id as the walked device A.
    library.module(QStringLiteral("modules/M"), R"(<Component name="A" partNumber="B"/>)");
    Catalog catalog(library);
    catalog.paths.add(KvLibraryFolderKind::Modules, library.path(QStringLiteral("modules")), library.root());
    KvDcCatalog &c = catalog.get();
    KvDcDevice *first = c.findDevice(QStringLiteral("A"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(c.findModule(QStringLiteral("M")), nullptr);
    // Once M is built, A names M's component: a different object, with part number B.
    KvDcDevice *second = c.findDevice(QStringLiteral("A"));
    ASSERT_NE(second, first);
    EXPECT_EQ(second->getPartNumber(), QStringLiteral("B"));
    // The replaced device is still whole.
    EXPECT_EQ(first->getId(), QStringLiteral("A"));
    EXPECT_TRUE(first->hasViews());
}

TEST(KvDcCatalog, LoadingAnEntryKeepsOtherEntriesOfItsIds)
{
    CatalogLibrary library;
    // B's altname is A, the same key as A's own name.
    library.props(R"({"devicedb": true, "opt": {"devicedb-index": [
        {"path": "devices/A", "part": true, "name": "A"},
        {"path": "devices/B", "part": true, "name": "B", "altname": "A"}]}})");
    library.device(QStringLiteral("devices/A"));
    library.device(QStringLiteral("devices/B"));
    Catalog catalog(library);
    KvDcCatalog &c = catalog.get();
    // Building B first must not make A resolve to B's entry; A still comes from devices/A.
    ASSERT_NE(c.findDevice(QStringLiteral("B")), nullptr);
    KvDcDevice *a = c.findDevice(QStringLiteral("A"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getFolder().absolutePath(), library.path(QStringLiteral("devices/A")));
}

TEST(KvDcCatalog, ModuleIdOf)
{
    using velden::config_toolkit::moduleIdOf;
    // moduleIdOf takes the text before the first slash: m/c/d gives m and m/ gives m, while a
    // leading slash or no slash gives an empty id.
    const std::vector<std::pair<QString, QString>> cases = {
        {"m/c", "m"}, {"m/c/d", "m"}, {"/c", ""}, {"plain", ""}, {"", ""}, {"m/", "m"}};
    for (const auto &[id, module] : cases)
        EXPECT_EQ(moduleIdOf(id), module) << id.toStdString();
}

TEST(KvDcCatalog, GeneratedLibraryIndexedAlikeByWalkAndByIndex)
{
    QTemporaryDir walkDir;
    QTemporaryDir indexDir;
    kvtest::LargeCatalogOptions options;
    // 3 families times 4 parts gives the 12 entries expected below; the second library is written
    // with a devicedb-index instead of relying on the walk.
    options.families = 3;
    options.partsPerFamily = 4;
    const kvtest::LargeCatalog walked = kvtest::writeLargeCatalog(walkDir.path(), options);
    options.devicedbIndex = true;
    const kvtest::LargeCatalog indexed = kvtest::writeLargeCatalog(indexDir.path(), options);

    const auto entries = [](const kvtest::LargeCatalog &library) {
        FolderPathUtils paths;
        paths.add(KvLibraryFolderKind::Devices, library.devicesFolder, library.root);
        KvDcCatalog catalog(paths);
        QStringList described;
        for (const auto &[key, entry] : catalog.loadIndex()) {
            // Only keys equal to the entry's name are kept, so altname keys are left out; each
            // line pairs the name with its folder relative to the root.
            if (key == entry.name)
                described.append(key + QLatin1Char(' ') + QDir(library.root).relativeFilePath(entry.partFolder));
        }
        return described;
    };
    const QStringList byWalk = entries(walked);
    EXPECT_EQ(byWalk.size(), 12);
    // The same names and folders, in the same order, whether the catalog walked the folders or
    // read props.json.
    EXPECT_EQ(byWalk, entries(indexed));
}
