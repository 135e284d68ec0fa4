/*
 * Tests ManifestWriter, which turns a manifest database plus extra capability definitions into six
 * files in one folder. These are board, middleware, app and dependency XML documents, a
 * capabilities JSON file, and a fixed super-manifest naming the others. The tests compare exact
 * text against the value rules and read the files back through SuperManParser, ManifestParser and
 * readCapabilityDefinitions. They also check that an unwritable file is reported as a severity 4
 * error while the others are still written. Old contents, or a link's target, stay as they were.
 */
#include "query/core/manifests/manifestwriter.h"

#include "query/api/iorvaneenv.h"
#include "query/api/isettings.h"
#include "query/core/manifestdb/manifestdbmaker.h"
#include "query/core/manifests/manifestparser.h"
#include "query/core/manifests/supermanparser.h"
#include "tests/query/manifestmodel.h"
#include "tests/query/manifestparsing.h"
#include "tests/common/kvsmalldisk.h"
#include "tests/query/querytestutils.h"
#include "toolkit/core/kvcheckedwriter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>


using namespace tessaly::zel::zelqueryapi;
using namespace querytest;

namespace {

const QStringList kFileNames = {"app-manifest.xml",          "board-manifest.xml",          "middleware-manifest.xml",
                                "dependencies-manifest.xml", "capabilities-manifest.json", "super-manifest-fv2.xml"};

// Category, description and tag are fixed, so two definitions compare equal exactly when name and
// token match.
CapabilityDefinition definition(const QString &token, const QString &name)
{
    return CapabilityDefinition{name, token, QStringLiteral("cat"), QStringLiteral("desc"), {QStringLiteral("t")}};
}

/// A database with one group of each kind, their versions covering the writer's value rules.
std::shared_ptr<ManifestDbMaker> sampleDatabase()
{
    // Uses database version 3.0, the same as the empty databases the other tests write.
    auto db = std::make_shared<ManifestDbMaker>(Version(3, 0));

    // The board sets each group field the board document writes; its definitions give kit_cap and
    // shared_cap, which the capabilities test merges with extra ones.
    GroupSpec b;
    b.id = "kit";
    b.name = "Kit";
    b.uri = QUrl("https://git.example/TARGET_KIT.git");
    b.description = "A kit";
    b.category = "Kits";
    b.provided = "kit_cap";
    b.mcu = "MCU1";
    b.summary = "Sum";
    // The space is written as %20 and reads back as this same URL.
    b.documentationUrl = QUrl("https://docs.example/a b");
    b.defaultLocation = LocalLocation;
    b.definitions = {definition("kit_cap", "Kit capability"), definition("shared_cap", "From the board")};
    auto board = bspGroup(b);
    // The newest version sets every optional attribute, so its written element shows the writer's
    // attribute order. The older one sets almost none, showing that an unset value writes no
    // attribute.
    ItemSpec newest;
    newest.commit = "release-v2.0.0";
    newest.versionNum = "2.0.0";
    // Flows {1, 2} are written as flow_version="1.0,2.0".
    newest.flows = {1, 2};
    // A three-part minimum tools version is written in full but reads back with major and minor
    // only.
    newest.toolsMin = Version(3, 1, 2);
    newest.prefix = "pre";
    newest.versionDescription = "Two";
    newest.provided = "extra";
    newest.notForLocking = true;
    newest.versionLocation = SharedLocation;
    // An installed-pack origin is written as a source of type "pack"; the early access origin
    // below gets a source element with no type.
    newest.origin = ManifestOrigin("pack-x", ManifestOrigin::InstalledPack);
    ItemSpec older;
    older.commit = "release-v1.0.0";
    older.versionNum = "1.0.0";
    older.flows = {2};
    older.versionLocation = LocalLocation;
    older.origin = ManifestOrigin("eap", ManifestOrigin::EnabledEarlyAccessPack);
    // Added oldest first, yet the document lists 2.0.0 before 1.0.0, so the writer orders versions
    // itself.
    board->addItem(bspItem(board, older));
    board->addItem(bspItem(board, newest));
    db->mergeGroup(board, 1);

    // The library covers the middleware-only fields. The mutex group becomes a child element, the
    // library type becomes type="device_support", and hidden becomes "1". Precedence 1 is written
    // as "pack", while the board and app, left at the default, write "system".
    GroupSpec l;
    l.id = "lib";
    l.name = "Lib";
    l.uri = QUrl("https://git.example/lib.git");
    l.description = "Library";
    l.mutexGroup = "mx";
    l.required = "kit_cap";
    // requiredV2 becomes the req_capabilities_v2 attribute of the middleware element, while
    // required stays a child element.
    l.requiredV2 = "kit_cap_v2";
    l.provided = "lib_cap";
    l.libraryType = DeviceSupportLibrary;
    l.hidden = true;
    l.precedence = 1;
    auto library = libGroup(l);
    ItemSpec libVersion;
    libVersion.commit = "latest-v1.X";
    libVersion.versionNum = "1.X";
    libVersion.flows = {2};
    libVersion.toolsMax = Version(4, 0);
    libVersion.required = "r1";
    libVersion.requiredV2 = "r2";
    libVersion.provided = "p1";
    // A user super-manifest origin is written with type="user".
    libVersion.origin = ManifestOrigin("user-sm", ManifestOrigin::UserSuperManifest);
    library->addItem(libItem(library, libVersion));
    db->mergeGroup(library, 1);

    GroupSpec a;
    a.id = "app";
    // The ampersand shows escaping: it is written as "&amp;".
    a.name = "App & co";
    a.uri = QUrl("https://git.example/app.git");
    // A single empty keyword writes nothing; the app document has no keyword element.
    a.keywords = {""};
    a.required = "kit_cap";
    auto application = appGroup(a);
    ItemSpec appVersion;
    appVersion.commit = "release-v1.0.0";
    appVersion.versionNum = "1.0.0";
    appVersion.flows = {2};
    appVersion.requiredV2 = "v2";
    // A system super-manifest origin is written with type="system".
    appVersion.origin = ManifestOrigin("sys", ManifestOrigin::SystemSuperManifest);
    application->addItem(appItem(application, appVersion));
    db->mergeGroup(application, 1);

    // Three edges: the app version depends on lib, then on kit, and kit's older version depends on
    // lib. The document groups them by depender id and lists kit before lib, although lib was
    // added first.
    db->addDependency(ItemKey("app", "release-v1.0.0"), ItemKey("lib", "latest-v1.X"));
    db->addDependency(ItemKey("app", "release-v1.0.0"), ItemKey("kit", "release-v2.0.0"));
    db->addDependency(ItemKey("kit", "release-v1.0.0"), ItemKey("lib", "latest-v1.X"));
    return db;
}

class ManifestWriterTest : public ::testing::Test
{
protected:
    // Reads one written file from the test's own temporary folder as UTF-8.
    QString text(const QString &name) const { return QString::fromUtf8(kvtest::readFile(dir.filePath(name))); }

    QTemporaryDir dir;
};

} // namespace

// The super-manifest does not depend on the database: three list entries, each naming its document
// and the shared dependency and capability files by relative name.
TEST_F(ManifestWriterTest, TheSuperManifestIsFixed)
{
    const QByteArray expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<super-manifest version=\"2.0\">\n"
                                "  <app-manifest-list>\n"
                                "    <app-manifest dependency-url=\"dependencies-manifest.xml\" "
                                "capability-url=\"capabilities-manifest.json\">\n"
                                "      <uri>app-manifest.xml</uri>\n"
                                "    </app-manifest>\n"
                                "  </app-manifest-list>\n"
                                "  <board-manifest-list>\n"
                                "    <board-manifest dependency-url=\"dependencies-manifest.xml\" "
                                "capability-url=\"capabilities-manifest.json\">\n"
                                "      <uri>board-manifest.xml</uri>\n"
                                "    </board-manifest>\n"
                                "  </board-manifest-list>\n"
                                "  <middleware-manifest-list>\n"
                                "    <middleware-manifest dependency-url=\"dependencies-manifest.xml\" "
                                "capability-url=\"capabilities-manifest.json\">\n"
                                "      <uri>middleware-manifest.xml</uri>\n"
                                "    </middleware-manifest>\n"
                                "  </middleware-manifest-list>\n"
                                "</super-manifest>\n";
    QueryAPIErrorList errors;
    ManifestWriter().writeManifests(std::make_shared<ManifestDbMaker>(Version(3, 0)), {}, QDir(dir.path()), errors);
    const QByteArray written = kvtest::readFile(dir.filePath("super-manifest-fv2.xml"));
    // 748 bytes and 18 newlines pin down the exact text, indentation and final newline included.
    EXPECT_EQ(written.size(), 748);
    EXPECT_EQ(written.count('\n'), 18);
    EXPECT_EQ(written, expected);

    // It reads back to its three entries, resolved against its own folder by the loader.
    SuperManParser parser(nullptr, QString::fromUtf8(written), QUrl::fromLocalFile(dir.filePath("super-manifest-fv2.xml")));
    EXPECT_TRUE(parser.parse());
    ASSERT_EQ(parser.manifestEntries().size(), 3);
    // Entry 1 is the board entry, following the list order app, board, middleware.
    EXPECT_EQ(parser.manifestEntries()[1].manifestUrl, QUrl("board-manifest.xml"));
    EXPECT_EQ(parser.manifestEntries()[1].dependencyUrl, QUrl("dependencies-manifest.xml"));
    EXPECT_EQ(parser.manifestEntries()[1].capabilityUrl, QUrl("capabilities-manifest.json"));
}

// An empty database still yields all six files; each XML document is the declaration plus an empty
// root element with version 2.0.
TEST_F(ManifestWriterTest, AnEmptyDatabaseGivesBareDocuments)
{
    QueryAPIErrorList errors;
    ManifestWriter().writeManifests(std::make_shared<ManifestDbMaker>(Version(3, 0)), {}, QDir(dir.path()), errors);
    EXPECT_TRUE(errors.isEmpty());
    const QString declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    EXPECT_EQ(text("app-manifest.xml"), declaration + "<apps version=\"2.0\"/>\n");
    EXPECT_EQ(text("board-manifest.xml"), declaration + "<boards version=\"2.0\"/>\n");
    EXPECT_EQ(text("middleware-manifest.xml"), declaration + "<middleware version=\"2.0\"/>\n");
    EXPECT_EQ(text("dependencies-manifest.xml"), declaration + "<dependencies version=\"2.0\"/>\n");
    // The capabilities file matches exactly the text writeCapabilityDefinitions gives for an empty
    // list.
    EXPECT_EQ(text("capabilities-manifest.json"), QString::fromUtf8(writeCapabilityDefinitions({})));
    // Exactly six files and nothing else, such as a leftover temporary file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name).size(), 6);
}

// Compares each document of the sample in full, which fixes attribute order, element order,
// indentation and escaping.
TEST_F(ManifestWriterTest, WritesEachKindByTheValueRules)
{
    QueryAPIErrorList errors;
    // ManifestWriter(3) writes a source element for each version's origin; the default-constructed
    // writer below writes none.
    ManifestWriter(3).writeManifests(sampleDatabase(), {}, QDir(dir.path()), errors);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(text("board-manifest.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<boards version=\"2.0\">\n"
              "  <board default_location=\"local\" precedence=\"system\">\n"
              "    <id>kit</id>\n"
              "    <board_uri>https://git.example/TARGET_KIT.git</board_uri>\n"
              "    <category>Kits</category>\n"
              "    <name>Kit</name>\n"
              "    <summary>Sum</summary>\n"
              "    <prov_capabilities>kit_cap</prov_capabilities>\n"
              "    <description>A kit</description>\n"
              "    <documentation_url>https://docs.example/a%20b</documentation_url>\n"
              "    <chips>\n"
              "      <mcu>MCU1</mcu>\n"
              "    </chips>\n"
              "    <versions>\n"
              "      <version flow_version=\"1.0,2.0\" prefix=\"pre\" tools_min_version=\"3.1.2\" "
              "prov_capabilities_per_version=\"extra\" default_location_per_version=\"shared\" not-for-locking=\"1\" "
              "precedence=\"system\">\n"
              "        <num>2.0.0</num>\n"
              "        <commit>release-v2.0.0</commit>\n"
              "        <desc>Two</desc>\n"
              "        <source type=\"pack\">\n"
              "          <id>pack-x</id>\n"
              "        </source>\n"
              "      </version>\n"
              "      <version flow_version=\"2.0\" precedence=\"system\">\n"
              "        <num>1.0.0</num>\n"
              "        <commit>release-v1.0.0</commit>\n"
              "        <source>\n"
              "          <id>eap</id>\n"
              "        </source>\n"
              "      </version>\n"
              "    </versions>\n"
              "  </board>\n"
              "</boards>\n");
    // Middleware writes name before id, and default_location="shared" appears although the sample
    // sets no location for the library.
    EXPECT_EQ(text("middleware-manifest.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<middleware version=\"2.0\">\n"
              "  <middleware req_capabilities_v2=\"kit_cap_v2\" type=\"device_support\" default_location=\"shared\" "
              "hidden=\"1\" precedence=\"pack\">\n"
              "    <name>Lib</name>\n"
              "    <id>lib</id>\n"
              "    <uri>https://git.example/lib.git</uri>\n"
              "    <desc>Library</desc>\n"
              "    <mutex_group>mx</mutex_group>\n"
              "    <req_capabilities>kit_cap</req_capabilities>\n"
              "    <prov_capabilities>lib_cap</prov_capabilities>\n"
              "    <versions>\n"
              "      <version flow_version=\"2.0\" tools_max_version=\"4.0\" req_capabilities_per_version=\"r1\" "
              "req_capabilities_per_version_v2=\"r2\" prov_capabilities_per_version=\"p1\" precedence=\"pack\">\n"
              "        <num>1.X</num>\n"
              "        <commit>latest-v1.X</commit>\n"
              "        <source type=\"user\">\n"
              "          <id>user-sm</id>\n"
              "        </source>\n"
              "      </version>\n"
              "    </versions>\n"
              "  </middleware>\n"
              "</middleware>\n");
    // Only the fields the app sets appear: the group's required capabilities and the version's v2
    // capabilities; empty ones are left out.
    EXPECT_EQ(text("app-manifest.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<apps version=\"2.0\">\n"
              "  <app precedence=\"system\">\n"
              "    <name>App &amp; co</name>\n"
              "    <id>app</id>\n"
              "    <uri>https://git.example/app.git</uri>\n"
              "    <req_capabilities>kit_cap</req_capabilities>\n"
              "    <versions>\n"
              "      <version flow_version=\"2.0\" req_capabilities_per_version_v2=\"v2\" precedence=\"system\">\n"
              "        <num>1.0.0</num>\n"
              "        <commit>release-v1.0.0</commit>\n"
              "        <source type=\"system\">\n"
              "          <id>sys</id>\n"
              "        </source>\n"
              "      </version>\n"
              "    </versions>\n"
              "  </app>\n"
              "</apps>\n");
    // One depender per group id that has edges; each of its versions lists its dependees by id and
    // commit.
    EXPECT_EQ(text("dependencies-manifest.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<dependencies version=\"2.0\">\n"
              "  <depender>\n"
              "    <id>app</id>\n"
              "    <versions>\n"
              "      <version>\n"
              "        <commit>release-v1.0.0</commit>\n"
              "        <dependees>\n"
              "          <dependee>\n"
              "            <id>kit</id>\n"
              "            <commit>release-v2.0.0</commit>\n"
              "          </dependee>\n"
              "          <dependee>\n"
              "            <id>lib</id>\n"
              "            <commit>latest-v1.X</commit>\n"
              "          </dependee>\n"
              "        </dependees>\n"
              "      </version>\n"
              "    </versions>\n"
              "  </depender>\n"
              "  <depender>\n"
              "    <id>kit</id>\n"
              "    <versions>\n"
              "      <version>\n"
              "        <commit>release-v1.0.0</commit>\n"
              "        <dependees>\n"
              "          <dependee>\n"
              "            <id>lib</id>\n"
              "            <commit>latest-v1.X</commit>\n"
              "          </dependee>\n"
              "        </dependees>\n"
              "      </version>\n"
              "    </versions>\n"
              "  </depender>\n"
              "</dependencies>\n");

    // Mode 1 writes no sources.
    QTemporaryDir plain;
    // errors is not cleared, but the previous call left it empty, so it must still be empty
    // afterwards.
    ManifestWriter().writeManifests(sampleDatabase(), {}, QDir(plain.path()), errors);
    EXPECT_FALSE(QString::fromUtf8(kvtest::readFile(plain.filePath("board-manifest.xml"))).contains("source"));
    EXPECT_TRUE(errors.isEmpty());
}

// The extra definitions are merged with the database's. The database's kit_cap, named "Kit
// capability", is kept over the extra one, and the new token Zeta is added.
TEST_F(ManifestWriterTest, CapabilitiesKeepTheFirstDefinitionOfEachToken)
{
    QueryAPIErrorList errors;
    ManifestWriter().writeManifests(sampleDatabase(),
                                    {definition("kit_cap", "Extra, loses"), definition("Zeta", "Extra zeta")},
                                    QDir(dir.path()), errors);
    QueryAPIErrorList readErrors;
    const QList<CapabilityDefinition> read =
        readCapabilityDefinitions(kvtest::readFile(dir.filePath("capabilities-manifest.json")), "caps", readErrors);
    EXPECT_TRUE(readErrors.isEmpty());
    // Zeta comes first, as a case-sensitive comparison puts uppercase letters before lowercase.
    EXPECT_EQ(read, (QList<CapabilityDefinition>{definition("Zeta", "Extra zeta"), definition("kit_cap", "Kit capability"),
                                                 definition("shared_cap", "From the board")}));
}

// Two target paths are made unwritable. Each failure is its own severity 4 error naming the file's
// path, and the remaining files are still written.
TEST_F(ManifestWriterTest, AFileThatCannotBeWrittenIsReportedAndTheOthersAreWritten)
{
    // A folder in the place of one file fails for every user; a read-only file only for others than root.
    QDir(dir.path()).mkpath("board-manifest.xml");
    const QString readOnly = dir.filePath("dependencies-manifest.xml");
    kvtest::writeFile(readOnly, "old");
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner);
    // Root may write a read-only file, so the expected error count comes from access() on the
    // running system.
    const bool refused = ::access(QFile::encodeName(readOnly).constData(), W_OK) != 0;

    QueryAPIErrorList errors;
    ManifestWriter().writeManifests(sampleDatabase(), {}, QDir(dir.path()), errors);
    ASSERT_EQ(errors.size(), refused ? 2 : 1);
    // The board file's error comes first.
    EXPECT_EQ(errors[0].severity(), 4);
    EXPECT_TRUE(errors[0].message().contains(dir.filePath("board-manifest.xml"))) << errors[0].message().toStdString();
    if (refused) {
        EXPECT_TRUE(errors[1].message().contains(readOnly));
        // The refused file keeps its old contents rather than being truncated.
        EXPECT_EQ(kvtest::readFile(readOnly), "old");
    }
    for (const QString &name : {"app-manifest.xml", "middleware-manifest.xml", "capabilities-manifest.json",
                                "super-manifest-fv2.xml"})
        EXPECT_FALSE(kvtest::readFile(dir.filePath(name)).isEmpty()) << name.toStdString();
    // The folder standing at the file's name is left in place.
    EXPECT_TRUE(QFileInfo(dir.filePath("board-manifest.xml")).isDir());
    // Gives the owner write permission back after the checks.
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// A failed write leaves the earlier file intact. A complete set is written first, then a write
// that can store only 8 bytes fails every file.
TEST_F(ManifestWriterTest, AFullDiskOrALinkFailsTheFileAndKeepsTheOldOne)
{
    // An earlier, whole set of files.
    QueryAPIErrorList errors;
    ManifestWriter().writeManifests(sampleDatabase(), {}, QDir(dir.path()), errors);
    ASSERT_TRUE(errors.isEmpty());
    const QString app = dir.filePath("app-manifest.xml");
    const QByteArray old = kvtest::readFile(app);
    ASSERT_FALSE(old.isEmpty());

    // A disk that takes only a few bytes of each file.
    {
        // While this object lives, the checked writer stores at most 8 bytes per file and reports
        // a full disk. It ends at the closing brace, before the link part.
        const velden::config_toolkit::KvCheckedWriterShortWriteForTests shortWrite(8);
        ManifestWriter().writeManifests(std::make_shared<ManifestDbMaker>(Version(3, 0)), {}, QDir(dir.path()), errors);
    }
    // Six files, six errors: one failure does not stop the remaining files from being tried.
    ASSERT_EQ(errors.size(), 6);
    EXPECT_EQ(errors[0].severity(), 4);
    // The first error names app-manifest.xml with the writer's exact text.
    EXPECT_EQ(errors[0].message(), "Cannot write " + app + ": No space left on device.");
    EXPECT_EQ(kvtest::readFile(app), old);
    // Still exactly six entries, hidden ones counted, so no partial or temporary file stays
    // behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 6);

    // A link at a file's name is refused, its target left alone.
    QTemporaryDir outside;
    const QString victim = outside.filePath("victim.xml");
    kvtest::writeFile(victim, "precious");
    // app-manifest.xml is replaced by a symlink to a file in another folder.
    QFile::remove(app);
    ASSERT_TRUE(QFile::link(victim, app));
    errors.clear();
    ManifestWriter().writeManifests(sampleDatabase(), {}, QDir(dir.path()), errors);
    // Only the link is refused; the other five files are written normally.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].message(), "Cannot write " + app + ": it is a link.");
    // The link's target is neither followed nor overwritten.
    EXPECT_EQ(kvtest::readFile(victim), "precious");
}

// Checks the same guarantee on a real small tmpfs filled to its last block, and is skipped where
// such a mount cannot be made.
TEST_F(ManifestWriterTest, AFullSmallDiskFailsTheFilesAndKeepsTheOldOnes)
{
    const QString mountPoint = dir.filePath("small");
    const kvtest::KvSmallDisk disk(mountPoint);
    if (!disk.isMounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here";

    QueryAPIErrorList errors;
    // An empty database writes small files, so this first write fits and leaves old contents to
    // compare against.
    ManifestWriter().writeManifests(std::make_shared<ManifestDbMaker>(Version(3, 0)), {}, QDir(mountPoint), errors);
    ASSERT_TRUE(errors.isEmpty());
    const QString app = mountPoint + "/app-manifest.xml";
    const QByteArray old = kvtest::readFile(app);
    // Fill the disk to its last block.
    ASSERT_TRUE(disk.fillToLastBlock());
    // The sample database needs more room than the filled disk has, so at least one file fails.
    ManifestWriter().writeManifests(sampleDatabase(), {}, QDir(mountPoint), errors);
    ASSERT_FALSE(errors.isEmpty());
    // app-manifest.xml fails first and keeps the bytes from the first write.
    EXPECT_EQ(errors[0].message(), "Cannot write " + app + ": No space left on device.");
    EXPECT_EQ(kvtest::readFile(app), old);
}

// Writes the sample in mode 3, reads each document back as the loader reads local content, and
// compares group and item fields one by one.
TEST_F(ManifestWriterTest, AWrittenDatabaseReadsBackTheSame)
{
    const auto original = sampleDatabase();
    QueryAPIErrorList errors;
    ManifestWriter(3).writeManifests(original, {}, QDir(dir.path()), errors);
    ASSERT_TRUE(errors.isEmpty());

    // Read as the loader reads local content: mode 2, the documents of the system super-manifest.
    const auto copy = std::make_shared<ManifestDbMaker>(Version(3, 0));
    const QList<CapabilityDefinition> definitions =
        readCapabilityDefinitions(kvtest::readFile(dir.filePath("capabilities-manifest.json")), "caps", errors);
    for (const QString name : {"board-manifest.xml", "middleware-manifest.xml", "app-manifest.xml",
                               "dependencies-manifest.xml"}) {
        // Middleware is read with precedence 1, matching the sample library's precedence; the
        // other documents use 0.
        const int precedence = name.startsWith("middleware") ? 1 : 0;
        ManifestParser parser(nullptr, QUrl::fromLocalFile(dir.filePath(name)), kvtest::readFile(dir.filePath(name)),
                              precedence, definitions, ManifestOrigin("local", ManifestOrigin::SystemSuperManifest), 2,
                              nullptr);
        EXPECT_TRUE(parser.parse()) << name.toStdString();
        EXPECT_TRUE(parser.errors().isEmpty()) << entries(parser.errors()).join('\n').toStdString();
        for (const auto &group : parser.groups())
            copy->mergeGroup(group, 1);
        for (const auto &[depender, dependee] : parser.dependencies())
            copy->addDependency(*depender, *dependee);
    }
    // Same group count, then each group is matched by id.
    ASSERT_EQ(copy->allGroups().size(), original->allGroups().size());
    for (const auto &before : original->allGroups()) {
        SCOPED_TRACE(before->id().toStdString());
        const auto after = copy->groupById(before->id());
        ASSERT_TRUE(after);
        EXPECT_EQ(after->typeName(), before->typeName());
        EXPECT_EQ(after->displayName(), before->displayName());
        EXPECT_EQ(after->uri(), before->uri());
        EXPECT_EQ(after->description(), before->description());
        EXPECT_EQ(after->categoryText(), before->categoryText());
        EXPECT_EQ(after->requiredCapabilitiesText(), before->requiredCapabilitiesText());
        EXPECT_EQ(after->providedCapabilitiesText(), before->providedCapabilitiesText());
        EXPECT_EQ(after->precedence(), before->precedence());
        // sortedItems gives both sides the same order, so items compare by index.
        const auto beforeItems = before->sortedItems();
        const auto afterItems = after->sortedItems();
        ASSERT_EQ(afterItems.size(), beforeItems.size());
        for (int i = 0; i < beforeItems.size(); ++i) {
            const ManifestItem &b = *beforeItems[i];
            const ManifestItem &a = *afterItems[i];
            EXPECT_EQ(a.commit(), b.commit());
            EXPECT_EQ(a.versionNum(), b.versionNum());
            EXPECT_EQ(a.prefix(), b.prefix());
            EXPECT_EQ(a.flowVersions(), b.flowVersions());
            // Only major and minor survive the round trip; an invalid minimum compares as
            // Version(0, 0).
            EXPECT_EQ(a.toolsMinVersion(), Version(b.toolsMinVersion().isValid() ? b.toolsMinVersion().major() : 0,
                                                   b.toolsMinVersion().isValid() ? b.toolsMinVersion().minor() : 0));
            EXPECT_EQ(a.requiredCapabilitiesText(), b.requiredCapabilitiesText());
            EXPECT_EQ(a.providedCapabilitiesText(), b.providedCapabilitiesText());
            EXPECT_EQ(a.notForLocking(), b.notForLocking());
            EXPECT_EQ(a.defaultLocation(), b.defaultLocation());
            EXPECT_EQ(a.capabilitiesTextV2(), b.capabilitiesTextV2());
            // Kinds 2 and 4 come only from the loader: written without a type, they read back unknown.
            const int kind = b.origin().kind == ManifestOrigin::EnabledEarlyAccessPack ? ManifestOrigin::Unknown
                                                                                      : b.origin().kind;
            EXPECT_EQ(a.origin(), ManifestOrigin(b.origin().text, kind));
        }
    }
    // The writer sorts the dependees of a version.
    QMap<ItemKey, QList<ItemKey>> expected = original->dependencies();
    for (auto &dependees : expected)
        std::sort(dependees.begin(), dependees.end());
    EXPECT_EQ(copy->dependencies(), expected);
    // The capability definitions read back equal the database's.
    EXPECT_EQ(copy->capabilityDefinitions(), original->capabilityDefinitions());
    const auto lib = copy->libGroupById("lib");
    ASSERT_TRUE(lib);
    EXPECT_EQ(lib->mutexGroup(), "mx");
    EXPECT_EQ(lib->libraryType(), DeviceSupportLibrary);
    EXPECT_TRUE(lib->isHidden());
    // The %20 in the document decodes back to the original URL with its space.
    EXPECT_EQ(copy->bspGroupById("kit")->documentationUrl(), QUrl("https://docs.example/a b"));
}

// informationLevel maps the setting text, ignoring case, to 0 for "low", 1 for "medium" and 2 for
// "high". Empty or other text, and null settings, give 1.
TEST(InformationLevel, FromTheSetting)
{
    // Answers only the information level id with its text, and returns empty values for every
    // other setting.
    struct FixedSettings : ISettings
    {
        QVariant value(int id) override { return id == SettingInformationLevel ? QVariant(text) : QVariant(); }
        SettingEntry entry(int) override { return {}; }
        bool contains(int) const override { return true; }
        bool setValue(int, const QVariant &) override { return false; }
        void setChoices(int, const QStringList &) override {}
        QStringList choices(int) override { return {}; }
        SettingValueSource valueSource(int) override { return {}; }
        QList<SettingEntry> entries() const override { return {}; }
        QString text;
    };
    const std::pair<const char *, int> cases[] = {{"HIGH", 2}, {"low", 0}, {"Medium", 1}, {"", 1}, {"loud", 1}};
    const auto settings = std::make_shared<FixedSettings>();
    for (const auto &[text, level] : cases) {
        settings->text = text;
        EXPECT_EQ(informationLevel(settings), level) << text;
    }
    EXPECT_EQ(informationLevel(nullptr), 1);
}
