// The device database's readers of library files against hostile and unlucky files: pipes,
// devices, folders, huge and sparse files, document type declarations with entity blow-ups, and
// files and folders that links lead out of the library.
#include "tests/common/kvhostilefiles.h"
#include "tests/devicedb/kvdccatalogtestsupport.h"

#include "toolkit/core/kvinputfile.h"
#include "toolkit/core/kvxmlroot.h"
#include "toolkit/devicedb/kvcustomdatastore.h"
#include "toolkit/devicedb/kvdccatalog.h"
#include "toolkit/devicedb/kvhwamuxbus.h"
#include "toolkit/devicedb/kvhwclocks.h"
#include "toolkit/devicedb/kvhwconnections.h"
#include "toolkit/devicedb/kvhwfeatures.h"
#include "toolkit/devicedb/kvhwinterrupts.h"
#include "toolkit/devicedb/kvhwipblocks.h"
#include "toolkit/devicedb/kvhwmemories.h"
#include "toolkit/devicedb/kvhwmpcs.h"
#include "toolkit/devicedb/kvhwpinpackage.h"
#include "toolkit/devicedb/kvhwpldarray.h"
#include "toolkit/devicedb/kvhwtriggers.h"
#include "toolkit/devicedb/kvlibrarypaths.h"
#include "toolkit/devicedb/kvlodraview.h"
#include "toolkit/devicedb/kvmoduleview.h"
#include "toolkit/devicedb/viewstudio/kvhwmpclocations.h"
#include "toolkit/devicedb/viewstudio/kvipconnectivityreader.h"
#include "toolkit/devicedb/viewstudio/kvmodulepackage.h"
#include "toolkit/devicedb/viewstudio/kvproductlinks.h"
#include "toolkit/devicedb/viewstudio/kvstudioview.h"
#include "toolkit/devicedb/viewstudio/kvwoundings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::devicedb;
using namespace kvtest;
using kvdevicedbtest::CatalogLibrary;
using kvdevicedbtest::FolderPathUtils;
using kvdevicedbtest::LogCapture;
using kvdevicedbtest::StudioViewFolder;
using kvdevicedbtest::viewXml;

namespace {

// Short form used throughout to turn UTF-8 literals into QString.
QString q(const char *text)
{
    return QString::fromUtf8(text);
}

/// A loader of one kind of data file: its message of the failure, empty on success.
using Loader = std::function<QString(const QString &path, bool validate)>;

// Adapts each typed loader to one signature so all kinds can share a table. Success needs both a
// value and a success state; anything else yields the error's message, which the tests search for
// the path.
template <typename T>
Loader loaderOf(KvResultOrError<std::shared_ptr<T>> (*load)(const QString &, bool))
{
    return [load](const QString &path, bool validate) {
        const auto result = load(path, validate);
        return result.hasValue() && result.isSuccess() ? QString() : result.error().message();
    };
}

struct DataFileKind
{
    const char *name;
    Loader load;
};

// Sixteen kinds, one loader each. The product links kind reads plain lines rather than XML, which
// is why the DOCTYPE test skips it.
std::vector<DataFileKind> dataFileKinds()
{
    return {
        {"memories", loaderOf(&viewlodra::memory::loadMemories)},
        {"MPCs", loaderOf(&viewlodra::memory::loadMpcs)},
        {"features", loaderOf(&viewlodra::loadFeatures)},
        {"clocks", loaderOf(&viewlodra::loadClocks)},
        {"triggers", loaderOf(&viewlodra::loadTriggers)},
        {"interrupts", loaderOf(&viewlodra::loadInterrupts)},
        {"analog bus", loaderOf(&viewlodra::loadAmuxBus)},
        {"DSIs", loaderOf(&viewlodra::loadPldArray)},
        {"IP blocks", loaderOf(&viewlodra::loadIpBlocks)},
        {"pins", loaderOf(&viewlodra::loadPins)},
        {"connections", loaderOf(&viewlodra::loadConnections)},
        {"IP connectivity", loaderOf(&viewstudio::loadIpConnectivityFile)},
        {"woundings", loaderOf(&viewstudio::loadWoundings)},
        {"MPC locations", loaderOf(&viewstudio::loadMpcLocations)},
        {"module package", loaderOf(&viewstudio::loadModulePackage)},
        {"product links", loaderOf(&viewstudio::loadProductLinks)},
    };
}

/// Internal entities each ten times the one before, the last worth 10^9 letters.
QByteArray entityBlowUp(const QByteArray &root)
{
    // e0 holds 1000 letters. Six more levels of ten references each give e6 = 1000 × 10^6 = 10^9
    // letters, so a reader that expanded it could not return within the one-second limit.
    QByteArray doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE " + root + " [<!ENTITY e0 \"" + QByteArray(1000, 'x') + "\">";
    for (int i = 1; i <= 6; ++i)
        doc += "<!ENTITY e" + QByteArray::number(i) + " \"" + ("&e" + QByteArray::number(i - 1) + ";").repeated(10)
               + "\">";
    // The body is a single reference to e6. The caller picks the root name, so the document
    // otherwise looks like the kind it is fed to.
    return doc + "]>\n<" + root + " xml_version=\"1\">&e6;</" + root + ">\n";
}

// Every kind, validated or not, meets every hostile case. The load must return within a second,
// name the path in its message and leave the folder as it was.
TEST(OutsideDataFiles, EveryKindRefusesHostileFilesAtOnceNamingThem)
{
    for (const DataFileKind &kind : dataFileKinds()) {
        for (const bool validate : {false, true}) {
            for (const HostileCase &c : hostileCases()) {
                SCOPED_TRACE(std::string(kind.name) + ", " + c.name + (validate ? ", validated" : ""));
                QTemporaryDir dir;
                const QString path = dir.filePath(q("data.kvdata"));
                makeHostileFile(c.kind, path, kvinputbound::kDataFile);
                // Snapshot taken before the load, so the test can tell whether reading created,
                // removed or changed anything in the folder.
                const QStringList before = folderSnapshot(dir.path());
                QString message;
                // ASSERT rather than EXPECT: a load that runs past the second ends the whole test
                // instead of going on to the remaining cases.
                ASSERT_TRUE(returnsWithinASecond(dir.path(), [&] { message = kind.load(path, validate); }));
                EXPECT_TRUE(message.contains(path)) << message.toStdString();
                EXPECT_EQ(folderSnapshot(dir.path()), before);
            }
        }
    }
}

TEST(OutsideDataFiles, EveryXmlKindRefusesADocumentTypeDeclarationWithItsPosition)
{
    for (const DataFileKind &kind : dataFileKinds()) {
        if (QLatin1String(kind.name) == QLatin1String("product links"))
            continue; // a list of lines, no XML
        for (const bool validate : {false, true}) {
            SCOPED_TRACE(std::string(kind.name) + (validate ? ", validated" : ""));
            QTemporaryDir dir;
            const QString path = dir.filePath(q("data.kvdata"));
            writeFile(path, entityBlowUp("Root"));
            QString message;
            ASSERT_TRUE(returnsWithinASecond(dir.path(), [&] { message = kind.load(path, validate); }));
            // The path followed by an opening parenthesis shows the message carries a line and
            // column.
            EXPECT_TRUE(message.contains(path + q("("))) << message.toStdString();
            EXPECT_TRUE(message.contains(q("DOCTYPE is not allowed"))) << message.toStdString();
        }
    }
}

// Runs both readers on each file: every hostile case plus an entity blow-up rooted at info. Each
// must return at once with nothing read and log development lines naming the path.
TEST(OutsideDataFiles, CustomDataAndInfoXmlGiveUpAtOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(q("data.kvdata"));
    std::vector<std::pair<const char *, std::function<void()>>> files;
    for (const HostileCase &c : hostileCases())
        files.emplace_back(c.name, [&path, c] { makeHostileFile(c.kind, path, kvinputbound::kDataFile); });
    files.emplace_back("entity blow-up", [&path] {
        QFile::remove(path);
        writeFile(path, entityBlowUp("info"));
    });
    for (const auto &[name, make] : files) {
        SCOPED_TRACE(name);
        make();
        LogCapture log;
        KvCustomDataStore store;
        // Starts true, so the expected false proves readInfoXml actually answered.
        bool part = true;
        ASSERT_TRUE(returnsWithinASecond(dir.path(), [&] {
            store = loadCustomDataFile(path);
            part = readInfoXml(path);
        }));
        EXPECT_TRUE(store.entries.empty());
        EXPECT_FALSE(part);
        const QStringList lines = log.development();
        // At least two lines must name the path, one from each reader.
        EXPECT_GE(lines.filter(path).size(), 2) << lines.join(q("\n")).toStdString();
        // Clears the path so the next case can make its own file there.
        QFile::remove(path);
    }
}

// Each hostile file is placed as the view.xml of the studio, lodra and module folders. Each view
// must come back empty within a second.
TEST(OutsideViewFiles, HostileViewXmlIsReportedAndReadsAsAnEmptyView)
{
    std::vector<std::pair<const char *, HostileKind>> kinds;
    for (const HostileCase &c : hostileCases())
        kinds.emplace_back(c.name, c.kind);
    for (const auto &[name, kind] : kinds) {
        for (const char *folder : {"studio", "lodra", "module"}) {
            SCOPED_TRACE(std::string(name) + ", " + folder);
            StudioViewFolder library;
            const QString viewFolder = library.partFolder() + QLatin1Char('/') + q(folder);
            const QString viewXmlPath = viewFolder + q("/view.xml");
            makeHostileFile(kind, viewXmlPath, kvinputbound::kDataFile);
            LogCapture log;
            ASSERT_TRUE(returnsWithinASecond(library.root(), [&] {
                if (q(folder) == q("studio")) {
                    EXPECT_FALSE(viewstudio::KvStudioView(viewFolder, nullptr, library.root(), false)
                                     .getDeviceCategory()
                                     .has_value());
                } else if (q(folder) == q("lodra")) {
                    EXPECT_FALSE(viewlodra::KvLodraView(viewFolder, nullptr, false, QStringList{library.root()}).getCores());
                } else {
                    EXPECT_TRUE(viewmodule::KvModuleView(viewFolder, nullptr, false).getComponents().empty());
                }
            }));
            ASSERT_FALSE(log.localWarnings().isEmpty());
            // The warning starts with the path and a colon, unlike the DOCTYPE refusal below,
            // whose warning starts with a position.
            EXPECT_TRUE(log.localWarnings().first().startsWith(viewXmlPath + q(": ")))
                << log.localWarnings().first().toStdString();
        }
    }
}

TEST(OutsideViewFiles, DocumentTypeDeclarationInAViewIsRefusedWithFileLineAndColumn)
{
    StudioViewFolder library;
    const auto view = library.view(entityBlowUp("View"));
    LogCapture log;
    ASSERT_TRUE(returnsWithinASecond(library.root(), [&] { EXPECT_FALSE(view->getDeviceCategory().has_value()); }));
    ASSERT_FALSE(log.localWarnings().isEmpty());
    EXPECT_TRUE(log.localWarnings().first().startsWith(library.viewXmlPath() + q("(2,")))
        << log.localWarnings().first().toStdString();
    EXPECT_TRUE(log.localWarnings().first().contains(doctypeRefusalText()));
}

TEST(OutsideViewFiles, AViewXmlLinkedOutOfTheLibraryIsNotRead)
{
    StudioViewFolder library;
    const QString outside = library.outside() + q("/view.xml");
    writeFile(outside, viewXml("<DeviceCategory>mcu</DeviceCategory>"));
    QDir().mkpath(library.viewFolder());
    // view.xml is a link to a file outside the only library root, so it must be ignored with one
    // exact warning.
    ASSERT_TRUE(QFile::link(outside, library.viewXmlPath()));
    const auto studio = viewstudio::createStudioView(library.partFolder(), nullptr, library.root(), false,
                                                     {library.root()});
    LogCapture log;
    EXPECT_FALSE(studio->getDeviceCategory().has_value());
    ASSERT_EQ(log.localWarnings().size(), 1);
    // The warning names the link's own path, not the target it leads to.
    EXPECT_EQ(log.localWarnings().first(),
              q("The location '%1' lies outside the device libraries and is ignored.").arg(library.viewXmlPath()));

    // The same file inside another library root is read.
    const auto accepted = viewstudio::createStudioView(library.partFolder(), nullptr, library.root(), false,
                                                       {library.root(), library.outside()});
    // Adding the outside folder as a second root makes the same link readable.
    EXPECT_EQ(accepted->getDeviceCategory(), q("mcu"));
}

TEST(OutsideViewFiles, ALodraViewXmlLinkedOutOfTheLibraryIsNotRead)
{
    StudioViewFolder library;
    const QString outside = library.outside() + q("/view.xml");
    writeFile(outside, viewXml("<Cores><Core type=\"CortexM4\" count=\"1\"/></Cores>", "kvlodraview_v1"));
    const QString lodra = library.partFolder() + q("/lodra");
    QDir().mkpath(lodra);
    // The same rule holds for the lodra view: its linked view.xml gives no cores and one warning
    // naming the link.
    ASSERT_TRUE(QFile::link(outside, lodra + q("/view.xml")));
    LogCapture log;
    viewlodra::KvLodraView view(lodra, nullptr, false, QStringList{library.root()});
    EXPECT_FALSE(view.getCores().has_value());
    ASSERT_EQ(log.localWarnings().size(), 1);
    EXPECT_TRUE(log.localWarnings().first().contains(lodra + q("/view.xml"))) << log.localWarnings().first().toStdString();
    EXPECT_TRUE(log.localWarnings().first().contains(q("outside the device libraries")));
}

TEST(OutsideViewFiles, APresentationFileLinkedOutOfTheLibraryIsNotRead)
{
    StudioViewFolder library;
    const auto view = library.view(viewXml(""));
    writeFile(library.outside() + q("/secret"), "first line");
    // The presentation file next to view.xml is a link out of the library, so getPresentation
    // gives nothing and logs one warning naming the link.
    ASSERT_TRUE(QFile::link(library.outside() + q("/secret"), library.viewFolder() + q("/presentation")));
    LogCapture log;
    EXPECT_FALSE(view->getPresentation().has_value());
    ASSERT_EQ(log.localWarnings().size(), 1);
    EXPECT_TRUE(log.localWarnings().first().contains(library.viewFolder() + q("/presentation")));

    // A link that stays inside is followed.
    StudioViewFolder inside;
    const auto other = inside.view(viewXml(""));
    // The target lies under the same root in another folder, so the link stays inside and its
    // single line is returned.
    writeFile(inside.root() + q("/shared/presentation"), "shared line");
    ASSERT_TRUE(QFile::link(inside.root() + q("/shared/presentation"), inside.viewFolder() + q("/presentation")));
    EXPECT_EQ(other->getPresentation(), QStringList{q("shared line")});
}

TEST(OutsideCatalogFolders, ADeviceFolderLinkedOutOfTheLibraryIsNotWalked)
{
    CatalogLibrary library;
    library.info(QStringLiteral("devices/fam"), "false");
    library.device(QStringLiteral("devices/fam/A"));
    QTemporaryDir elsewhere;
    const QString outsideDevice = elsewhere.filePath(q("B"));
    writeFile(outsideDevice + q("/info.xml"), "<info><part>true</part></info>");
    writeFile(outsideDevice + q("/studio/view.xml"), viewXml("<DeviceCategory>mcu</DeviceCategory>"));
    // B is a link to a device folder outside the library. It has an info.xml and a view, yet it
    // must not be indexed.
    ASSERT_TRUE(QFile::link(outsideDevice, library.path(QStringLiteral("devices/fam/B"))));
    // An info.xml that is itself a link out of the library marks nothing.
    QDir().mkpath(library.path(QStringLiteral("devices/fam/C")));
    ASSERT_TRUE(QFile::link(outsideDevice + q("/info.xml"), library.path(QStringLiteral("devices/fam/C/info.xml"))));

    FolderPathUtils paths;
    paths.add(KvLibraryFolderKind::Devices, library.path(QStringLiteral("devices")), library.root());
    LogCapture log;
    KvDcCatalog catalog(paths);
    QStringList keys;
    for (const auto &[key, entry] : catalog.loadIndex())
        keys.append(key);
    // Only A is indexed: B is refused as a folder leaving the library, and C's linked info.xml
    // marks nothing.
    EXPECT_EQ(keys, QStringList{q("A")});
    EXPECT_EQ(catalog.findPart(q("B")), nullptr);
    const QStringList warnings = log.localWarnings();
    // Each refusal is logged once, under the link's path inside the library.
    EXPECT_EQ(warnings.filter(library.path(QStringLiteral("devices/fam/B"))).size(), 1) << warnings.join('\n').toStdString();
    EXPECT_EQ(warnings.filter(library.path(QStringLiteral("devices/fam/C/info.xml"))).size(), 1)
        << warnings.join('\n').toStdString();
}

// An info.xml that exists but cannot be opened still makes the walk enter its folder, so device A
// below it is found.
TEST(OutsideCatalogFolders, TheWalkEntersAFolderWhoseInfoXmlIsThereButDoesNotOpen)
{
    for (const HostileCase &c : hostileCases()) {
        SCOPED_TRACE(c.name);
        CatalogLibrary library;
        QDir().mkpath(library.path(QStringLiteral("devices/fam")));
        makeHostileFile(c.kind, library.path(QStringLiteral("devices/fam/info.xml")), kvinputbound::kDescription);
        library.device(QStringLiteral("devices/fam/A"));
        // A link to nowhere is no info.xml: the folder is not entered.
        QDir().mkpath(library.path(QStringLiteral("devices/gone/B")));
        library.device(QStringLiteral("devices/gone/B"));
        // nothing.xml is never created, so this info.xml link dangles.
        ASSERT_TRUE(QFile::link(library.path(QStringLiteral("nothing.xml")),
                                library.path(QStringLiteral("devices/gone/info.xml"))));
        FolderPathUtils paths;
        paths.add(KvLibraryFolderKind::Devices, library.path(QStringLiteral("devices")), library.root());
        KvDcCatalog catalog(paths);
        // The first call is held to the time limit; the second reads back the keys.
        ASSERT_TRUE(returnsWithinASecond(library.root(), [&] { catalog.loadIndex(); }));
        QStringList keys;
        for (const auto &[key, entry] : catalog.loadIndex())
            keys.append(key);
        // Only A: B sits under the folder whose info.xml link dangles, and that folder is not
        // entered.
        EXPECT_EQ(keys, QStringList{q("A")});
    }
}

// A props.json that cannot be read logs one warning naming it, and the catalog walks the devices
// folder instead, still finding the one device.
TEST(OutsideCatalogFolders, HostilePropsJsonOfALibraryFallsBackToTheWalk)
{
    for (const HostileCase &c : hostileCases()) {
        SCOPED_TRACE(c.name);
        CatalogLibrary library;
        library.device(QStringLiteral("devices/A"));
        makeHostileFile(c.kind, library.path(QStringLiteral("props.json")), kvinputbound::kProperties);
        FolderPathUtils paths;
        paths.add(KvLibraryFolderKind::Devices, library.path(QStringLiteral("devices")), library.root());
        LogCapture log;
        KvDcCatalog catalog(paths);
        ASSERT_TRUE(returnsWithinASecond(library.root(), [&] { catalog.loadIndex(); }));
        EXPECT_EQ(catalog.loadIndex().size(), 1u);
        EXPECT_EQ(log.localWarnings().filter(library.path(QStringLiteral("props.json"))).size(), 1);
    }
}

TEST(LibraryPaths, ALinkLeavingTheLibraryIsRefusedWhetherOrNotItDangles)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(q("library"));
    const QString outside = dir.filePath(q("outside"));
    QDir().mkpath(root);
    QDir().mkpath(outside);
    // The roots are made canonical first, so they compare with the real paths the links resolve
    // to.
    const QStringList roots = canonicalFolders({root});
    // out.kvdata and in.kvdata start as dangling links, one pointing outside and one inside.
    ASSERT_TRUE(QFile::link(outside + q("/later.kvdata"), root + q("/out.kvdata")));
    ASSERT_TRUE(QFile::link(root + q("/later.kvdata"), root + q("/in.kvdata")));
    // The relative target is resolved from the root, and ../outside leaves it.
    ASSERT_TRUE(QFile::link(q("../outside/later"), root + q("/relative")));

    // Dangling links are judged by where they point: out is refused and in accepted before either
    // target exists.
    EXPECT_FALSE(isInsideFolders(root + q("/out.kvdata"), roots));
    EXPECT_FALSE(isInsideFolders(root + q("/relative/x.kvdata"), roots));
    EXPECT_TRUE(isInsideFolders(root + q("/in.kvdata"), roots));
    writeFile(outside + q("/later.kvdata"), "now there");
    writeFile(root + q("/later.kvdata"), "now there");
    // Creating the targets changes neither answer.
    EXPECT_FALSE(isInsideFolders(root + q("/out.kvdata"), roots));
    EXPECT_TRUE(isInsideFolders(root + q("/in.kvdata"), roots));

    // A loop of links has no place at all.
    ASSERT_TRUE(QFile::link(root + q("/loop2"), root + q("/loop1")));
    ASSERT_TRUE(QFile::link(root + q("/loop1"), root + q("/loop2")));
    EXPECT_FALSE(isInsideFolders(root + q("/loop1"), roots));
}

// Paths are compared as text with each root, with no file system lookup. /data/library is refused
// under /data/lib, so a root matches only up to a separator. An empty path or an empty root list
// gives false.
TEST(LibraryPaths, ARealPathIsComparedAsItIs)
{
    const struct
    {
        const char *path;
        QStringList roots;
        bool inside;
    } cases[] = {
        {"/data/lib", {q("/data/lib")}, true},
        {"/data/lib/devices/A/info.xml", {q("/data/lib")}, true},
        {"/data/library/info.xml", {q("/data/lib")}, false},
        {"/data/info.xml", {q("/data/lib")}, false},
        {"/data/info.xml", {q("/other"), q("/data")}, true},
        {"/anything", {q("/")}, true},
        {"", {q("/data/lib")}, false},
        {"/data/lib/info.xml", {}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isRealPathInsideFolders(q(c.path), c.roots), c.inside) << c.path;
}

TEST(LibraryPaths, TheFolderCheckOfAListingAnswersAsTheWholePathCheck)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(q("library"));
    const QString outside = dir.filePath(q("outside"));
    QDir().mkpath(root + q("/modules"));
    QDir().mkpath(outside);
    writeFile(root + q("/modules/a.xml"), "in");
    writeFile(outside + q("/b.xml"), "out");
    ASSERT_TRUE(QFile::link(outside, root + q("/away")));
    ASSERT_TRUE(QFile::link(outside + q("/b.xml"), root + q("/modules/out.xml")));
    ASSERT_TRUE(QFile::link(outside + q("/none.xml"), root + q("/modules/dangling.xml")));
    ASSERT_TRUE(QFile::link(root + q("/modules/a.xml"), root + q("/modules/in.xml")));
    ASSERT_TRUE(QFile::link(root + q("/loop2"), root + q("/loop1")));
    ASSERT_TRUE(QFile::link(root + q("/loop1"), root + q("/loop2")));

    // Files and folders that do not exist yet count as inside, as does the empty suffix, which is
    // the root itself. Anything that reaches outside through a link, a dangling link or "..", and
    // any path through a loop, counts as outside.
    const struct
    {
        const char *path;
        bool inside;
    } cases[] = {
        {"/modules/a.xml", true},         {"/modules/missing.xml", true}, {"/new/folder/c.xml", true},
        {"/modules/in.xml", true},        {"/modules/out.xml", false},    {"/modules/dangling.xml", false},
        {"/away/b.xml", false},           {"/away/c.xml", false},         {"/modules/../away/b.xml", false},
        {"/modules/../modules/a.xml", true}, {"/../outside/b.xml", false}, {"", true},
        {"/loop1", false},                {"/loop1/x.xml", false},
    };
    const QStringList roots = canonicalFolders({root});
    // The check keeps folders it has already resolved. Each case is also given to isInsideFolders,
    // and the two must agree.
    KvLibraryFolderCheck check(roots);
    // Twice over one check: the second round answers from the kept folders.
    for (int round = 0; round < 2; ++round) {
        for (const auto &c : cases) {
            const QString path = root + q(c.path);
            EXPECT_EQ(check.contains(path), c.inside) << qPrintable(path) << " round " << round;
            EXPECT_EQ(isInsideFolders(path, roots), c.inside) << qPrintable(path);
        }
    }
}

} // namespace
