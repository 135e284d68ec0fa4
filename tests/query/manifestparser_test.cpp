/*
 * Tests for ManifestParser and ManifestXmlTree. Small helpers build application, board and
 * middleware manifest bodies. parseManifest runs each body through a ManifestParser that is wired
 * to a log capture and a step recorder. Each test then checks the groups, items, error entries,
 * progress steps and logged ERROR messages that come out. Case tables cover required fields,
 * origin selection, flow version filtering, duplicate commits, attribute values, root checks and
 * unreadable documents. The ManifestXmlTree tests compare the streaming reader's tree with the one
 * built from a QDomDocument, and check the element accessors on their own.
 */
#include "query/core/manifests/manifestparser.h"
#include "query/core/manifests/manifestxmltree.h"

#include "query/core/manifestdb/appgroup.h"
#include "query/core/manifestdb/appitem.h"
#include "query/core/manifestdb/bspgroup.h"
#include "query/core/manifestdb/bspitem.h"
#include "query/core/manifestdb/libgroup.h"
#include "query/core/manifestdb/libitem.h"
#include "tests/query/manifestparsing.h"
#include "tests/query/querytestutils.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>

#include <gtest/gtest.h>

using namespace tessaly::zel::zelqueryapi;
using namespace querytest;

namespace {

// Every parser is given this URL, and error texts and step messages embed it, so expected strings
// are built from it instead of being written out.
const QString kUrl = QStringLiteral("https://host/m.xml");

/// " [url: <kUrl>, line: N]"
QString at(int line)
{
    return QStringLiteral(" [url: %1, line: %2]").arg(kUrl, QString::number(line));
}

// Everything one parse produces. The errors are taken from entries(), and the expectations read
// each one as a severity number, a colon and the message, as in "4:The required field ...".
struct Parsed
{
    // The parser is kept alive here because groups() and the item accessors read straight from it.
    std::unique_ptr<ManifestParser> parser;
    bool result = false;
    QStringList errors;
    QStringList steps;
    QStringList logErrors;

    // This returns a reference into the owned parser, so it is valid only as long as this Parsed
    // lives.
    const QList<std::shared_ptr<ManifestGroup>> &groups() const { return parser->groups(); }
    template<typename Group>
    std::shared_ptr<Group> group(int index = 0) const
    {
        // QList::value gives a null pointer for an index out of range, and the cast gives null for
        // a group of another kind, so callers ASSERT_TRUE before using the result.
        return std::dynamic_pointer_cast<Group>(parser->groups().value(index));
    }
    template<typename Item>
    std::shared_ptr<Item> item(int group = 0, int index = 0) const
    {
        // A missing group yields nullptr instead of a dereference. A missing item index likewise
        // falls to a null pointer through value().
        const auto g = parser->groups().value(group);
        return g ? std::dynamic_pointer_cast<Item>(g->items().value(index)) : nullptr;
    }
};

// The defaults are mode 1, a system super-manifest origin, precedence 0 and no capability
// definitions. TheOriginRule shows that in mode 2 a version's source element can replace this
// origin.
struct ParseSetup
{
    int mode = 1;
    ManifestOrigin origin = ManifestOrigin(QStringLiteral("https://host/super.xml"), ManifestOrigin::SystemSuperManifest);
    int precedence = 0;
    QList<CapabilityDefinition> definitions;
};

// The step recorder is attached before parse() so that the first "start" step is caught. The
// errors and log messages are read after parse() returns, while the local log capture still
// exists.
Parsed parseManifest(const QByteArray &xml, const ParseSetup &setup = ParseSetup())
{
    // The capture lives only for this call, so its ERROR messages are copied into the result
    // before returning.
    LogCapture log;
    Parsed out;
    out.parser = std::make_unique<ManifestParser>(log.logger(), QUrl(kUrl), xml, setup.precedence,
                                                  setup.definitions, setup.origin, setup.mode, nullptr);
    StepRecorder steps(*out.parser);
    out.result = out.parser->parse();
    out.errors = entries(out.parser->errors());
    out.steps = steps.steps;
    out.logErrors = log.messagesOf("ERROR");
    return out;
}

/// A version element of the commit with extra attributes and children.
QByteArray version(const QByteArray &commit, const QByteArray &attributes = "", const QByteArray &children = "")
{
    // The commit is written as both num and commit, so tests can find items by commit with
    // findItem or hasItem. The default flow_version of 2.0 keeps the item from being set aside as
    // flow version one. For example, version("c1") gives <version flow_version="2.0"
    // ><num>c1</num><commit>c1</commit></version>. Attributes go after flow_version and children
    // go after commit.
    return "<version flow_version=\"2.0\" " + attributes + "><num>" + commit + "</num><commit>" + commit +
           "</commit>" + children + "</version>";
}

QByteArray apps(const QByteArray &body)
{
    // A root version of 2.0 passes the root check in TheRootDecidesAndItsVersionIsChecked.
    return "<apps version=\"2.0\">" + body + "</apps>";
}

QByteArray app(const QByteArray &id, const QByteArray &versions, const QByteArray &extra = "")
{
    // Name, id and uri are all derived from the id. The extra elements are inserted before
    // versions, where the origin and unknown-element tests put theirs.
    return "<app><name>App " + id + "</name><id>" + id + "</id><uri>https://git.example/" + id + ".git</uri>" + extra +
           "<versions>" + versions + "</versions></app>";
}

QByteArray boards(const QByteArray &body)
{
    // The boards root is written without a version attribute.
    return "<boards>" + body + "</boards>";
}

QByteArray board(const QByteArray &id, const QByteArray &versions, const QByteArray &attributes = "",
                 const QByteArray &extra = "<chips><mcu>M1</mcu></chips>")
{
    // The default extra supplies chips with an mcu, both of which a board must have. Passing an
    // empty extra drops chips, which is how the missing-chips case is made.
    return "<board " + attributes + "><id>" + id + "</id><board_uri>https://git.example/" + id +
           ".git</board_uri><name>Board " + id + "</name>" + extra + "<versions>" + versions + "</versions></board>";
}

QByteArray libs(const QByteArray &body)
{
    // The middleware root and each library inside it share the element name "middleware".
    return "<middleware>" + body + "</middleware>";
}

QByteArray lib(const QByteArray &id, const QByteArray &versions, const QByteArray &attributes = "")
{
    return "<middleware " + attributes + "><name>Lib " + id + "</name><id>" + id +
           "</id><uri>https://git.example/" + id + ".git</uri><versions>" + versions + "</versions></middleware>";
}

} // namespace

// One app with every field it reads. The test checks how values are trimmed, split and copied onto
// the group and its single item, and the exact sequence of steps.
TEST(ManifestParser, ReadsAnApplicationManifest)
{
    const Parsed p = parseManifest(
        "<apps version=\"2.0\">\n"
        "<app req_capabilities_v2=\"kit_a\" keywords=\" a, b ,,\">\n"
        "  <name>Blinky</name><id>blinky</id><uri> https://git.example/blinky.git </uri>\n"
        "  <description>Blinks</description><req_capabilities>led</req_capabilities><category>Getting started</category>\n"
        "  <versions>\n"
        "    <version flow_version=\"1.0,2.0\" tools_min_version=\"3.1.2\" tools_max_version=\"4\"\n"
        "             req_capabilities_per_version=\"led uart\" req_capabilities_per_version_v2=\"kit_b\">\n"
        "      <num>1.0.0</num><commit>release-v1.0.0</commit><desc>ignored</desc>\n"
        "    </version>\n"
        "  </versions>\n"
        "</app>\n"
        "</apps>\n",
        ParseSetup{1, ManifestOrigin("https://host/super.xml", 0), 1, {}});
    EXPECT_TRUE(p.result);
    EXPECT_TRUE(p.errors.isEmpty()) << p.errors.join('\n').toStdString();
    ASSERT_EQ(p.groups().size(), 1);
    const auto group = p.group<AppGroup>();
    ASSERT_TRUE(group);
    EXPECT_EQ(group->id(), "blinky");
    EXPECT_EQ(group->name(), "Blinky");
    EXPECT_EQ(group->uri(), QUrl("https://git.example/blinky.git"));
    EXPECT_EQ(group->descriptionText(), "Blinks");
    EXPECT_EQ(group->requiredCapabilitiesText(), "led");
    EXPECT_EQ(group->categoryText(), "Getting started");
    EXPECT_EQ(group->requiredCapabilitiesV2Text(), "kit_a");
    // Keywords are split at commas, each piece is trimmed, and empty pieces are kept, so " a, b
    // ,," gives four entries: a, b and two empty strings.
    EXPECT_EQ(group->keywords(), (QStringList{"a", "b", "", ""}));
    EXPECT_EQ(group->precedence(), 1);
    const auto item = p.item<AppItem>();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->versionNum(), "1.0.0");
    EXPECT_EQ(item->commit(), "release-v1.0.0");
    // The version description comes from the group's description element, "Blinks", and not from
    // the version's desc child.
    EXPECT_EQ(item->versionDescription(), "Blinks");
    EXPECT_EQ(item->flowVersions(), (QList<int>{1, 2}));
    // toString(true) shows two parts here: "3.1.2" reads back as 3.1 and "4" as 4.0.
    EXPECT_EQ(item->toolsMinVersion().toString(true), "3.1");
    EXPECT_EQ(item->toolsMaxVersion().toString(true), "4.0");
    EXPECT_EQ(item->requiredCapabilitiesText(), "led uart");
    EXPECT_EQ(item->requiredCapabilitiesV2Text(), "kit_b");
    EXPECT_EQ(item->manifestUrl(), QUrl(kUrl));
    EXPECT_EQ(item->precedence(), 1);
    EXPECT_EQ(item->origin(), ManifestOrigin("https://host/super.xml", 0));
    // Each step is recorded as its kind, a level number and the message. Finish steps end with the
    // result as 1 or 0, and the item steps are nested one level deeper than the group steps.
    EXPECT_EQ(p.steps, (QStringList{"start 4 Starting to parse manifest with URL '" + kUrl + "'",
                                    "start 5 Processing Application manifest: " + kUrl,
                                    "verbose 6 Created Application group ID: 'blinky'",
                                    "verbose 6 Created Application item with commit: 'release-v1.0.0'",
                                    "finish 5 Finished processing Application manifest 1",
                                    "finish 4 Finished parsing manifest with URL '" + kUrl + "' 1"}));
}

// The board has no default_location attribute, yet the group reports SharedLocation, and items
// inherit it through defaultLocation(). Each version's own default_location_per_version is
// reported separately: "local" gives LocalLocation and an empty value gives NoDefaultLocation.
// Items keep their document order, so index 0 is the first version element.
TEST(ManifestParser, ReadsABoardManifest)
{
    const Parsed p = parseManifest(boards(
        "<board><id>kit1</id><board_uri>https://git.example/TARGET_KIT1.git</board_uri><category>Kits</category>"
        "<name>Kit One</name><summary>Sum</summary><prov_capabilities>kit_one led</prov_capabilities>"
        "<description>Desc</description><documentation_url>https://docs.example/kit1</documentation_url>"
        "<chips><mcu>MCU1</mcu><radio>R1</radio></chips><versions>" +
        version("release-v2.0.0", "prefix=\"p/\" prov_capabilities_per_version=\"extra\" not-for-locking=\"TRUE\" "
                                  "default_location_per_version=\"local\"",
                "<desc>Second</desc>") +
        version("release-v1.0.0", "default_location_per_version=\"\"") + "</versions></board>"));
    EXPECT_TRUE(p.result);
    EXPECT_TRUE(p.errors.isEmpty()) << p.errors.join('\n').toStdString();
    const auto group = p.group<BspGroup>();
    ASSERT_TRUE(group);
    EXPECT_EQ(group->defaultLocation(), SharedLocation);
    EXPECT_EQ(group->chips(), qMakePair(QString("MCU1"), QString("R1")));
    EXPECT_EQ(group->documentationUrl(), QUrl("https://docs.example/kit1"));
    EXPECT_EQ(group->summary(), "Sum");
    EXPECT_EQ(group->providedCapabilitiesText(), "kit_one led");
    EXPECT_EQ(group->categoryText(), "Kits");
    const auto newer = p.item<BspItem>(0, 0);
    const auto older = p.item<BspItem>(0, 1);
    ASSERT_TRUE(newer && older);
    EXPECT_EQ(newer->prefix(), "p/");
    EXPECT_EQ(newer->versionDescription(), "Second");
    EXPECT_EQ(newer->providedCapabilitiesText(), "extra");
    // not-for-locking is read case-insensitively here: "TRUE" gives true, and leaving the
    // attribute out gives false.
    EXPECT_TRUE(newer->notForLocking());
    EXPECT_EQ(newer->versionDefaultLocation(), LocalLocation);
    EXPECT_EQ(older->versionDefaultLocation(), NoDefaultLocation);
    EXPECT_EQ(older->defaultLocation(), SharedLocation);
    EXPECT_FALSE(older->notForLocking());
}

// The middleware type is matched regardless of case, and an unrecognised type falls to
// NoLibraryType. For hidden, "TRUE" and "1" are true but "yes" is false. An unrecognised
// default_location gives NoDefaultLocation without an error entry. The item copies the group's
// type and hidden flag.
TEST(ManifestParser, ReadsTheAttributesOfMiddleware)
{
    struct Case
    {
        const char *attributes;
        int type;
        bool hidden;
        int location;
    };
    const Case cases[] = {
        {"type=\"Device_Data\" hidden=\"TRUE\"", DeviceDbLibrary, true, SharedLocation},
        {"type=\"device_support\" hidden=\"1\" default_location=\"Local\"", DeviceSupportLibrary, true, LocalLocation},
        {"type=\"other\" hidden=\"yes\" default_location=\"elsewhere\"", NoLibraryType, false, NoDefaultLocation},
    };
    for (const Case &c : cases) {
        const Parsed p = parseManifest(libs(lib("lib1", version("release-v1.0.0", "prefix=\"x\""), c.attributes)));
        SCOPED_TRACE(c.attributes);
        const auto group = p.group<LibGroup>();
        ASSERT_TRUE(group);
        EXPECT_EQ(group->libraryType(), c.type);
        EXPECT_EQ(group->isHidden(), c.hidden);
        EXPECT_EQ(group->defaultLocation(), c.location);
        const auto item = p.item<LibItem>();
        ASSERT_TRUE(item);
        EXPECT_EQ(item->libraryType(), c.type);
        EXPECT_EQ(item->hidden(), c.hidden);
        EXPECT_EQ(item->prefix(), "x");
        EXPECT_TRUE(p.errors.isEmpty());
    }
}

TEST(ManifestParser, UnknownElementsAndAttributesAreWarnedOnce)
{
    const Parsed p = parseManifest(apps("\n<app colour=\"red\">\n<name>A</name><id>a</id><uri>u</uri>\n<shape/>\n"
                                        "<versions><version flow_version=\"2\" precedence=\"pack\">\n<num>1</num>"
                                        "<commit>c1</commit><extra/></version></versions></app>"));
    EXPECT_TRUE(p.result);
    // Three unknown names produce only one severity 3 entry without a line. The details go to the
    // verbose steps.
    EXPECT_EQ(p.errors, QStringList{"3:One or more elements/attributes was ignored from manifest [url: " + kUrl + "]"});
    // Within the app, the unknown child element is reported before the unknown attribute of the
    // element itself. precedence on a version is not reported, so it counts as a known name.
    EXPECT_EQ(p.steps.filter("unknown"),
              (QStringList{"verbose 4 Element \"shape\" is unknown. [url: " + kUrl + ", line: 4]",
                           "verbose 4 Attribute \"colour\" is unknown. [url: " + kUrl + ", line: 2]",
                           "verbose 4 Element \"extra\" is unknown. [url: " + kUrl + ", line: 6]"}));
    // Known attributes that a kind does not read pass silently.
    const Parsed known = parseManifest(boards(board("b", version("c1", "hidden=\"1\" keywords=\"k\""), "hidden=\"1\"")));
    // hidden and keywords are known names, so they pass on a board and its version even where a
    // board does not use them.
    EXPECT_TRUE(known.errors.isEmpty());
    // Dependency manifests are not checked.
    const Parsed deps = parseManifest("<dependencies><odd/><depender x=\"1\"><id>a</id><versions/></depender>"
                                      "</dependencies>");
    EXPECT_TRUE(deps.errors.isEmpty());
}

// Each case lists its error entries, its logged ERROR lines, and the groups and items that
// survive. Every case makes parse() return false, even when another version keeps the group. An
// error line points to the empty element when it exists, and to the element that lacks it when it
// is missing.
TEST(ManifestParser, MissingAndEmptyRequiredFields)
{
    struct Case
    {
        const char *name;
        QByteArray xml;
        QStringList errors;
        QStringList logErrors;
        int groups;
        int items;
    };
    // Notes on individual cases. A uri of a single space counts as empty. A bad version drops only
    // that version, so the remaining c1 keeps one item. The commit "release-v1..2" adds no error
    // entry, only a log line, yet still drops the item. A group left with no items is discarded
    // with a severity 3 entry and no log line.
    const QList<Case> cases = {
        {"app without name", apps("\n<app><id>a</id><uri>u</uri><versions>" + version("c1") + "</versions></app>"),
         {"4:The required field \"name\" is missing." + at(2)},
         {"ManifestParser: Failed to parse APP group ''. Error: The required field 'name' is empty or missing"},
         0, 0},
        {"app with empty uri", apps("\n<app><name>A</name><id>a</id>\n<uri> </uri><versions/></app>"),
         {"4:The required field \"uri\" is empty." + at(3)},
         {"ManifestParser: Failed to parse APP group 'a'. Error: The required field 'uri' is empty or missing"},
         0, 0},
        {"board without chips", boards("\n" + board("b", version("c1"), "", "")),
         {"4:The required element \"chips\" is missing for the 'b' ID." + at(2)},
         {"ManifestParser: Failed to parse BSP group 'b'. Error: The required field 'chips' is missing"},
         0, 0},
        {"board without mcu", boards("\n" + board("b", version("c1"), "", "<chips>\n<radio>r</radio></chips>")),
         {"4:The required field \"mcu\" is missing." + at(2)},
         {"ManifestParser: Failed to parse BSP group 'b'. Error: The required field 'mcu' is empty or missing"},
         0, 0},
        {"version without num",
         apps(app("a", "\n<version flow_version=\"2\"><commit>c0</commit></version>" + version("c1"))),
         {"4:The required field \"num\" is missing." + at(2)},
         {"ManifestParser: Failed to parse APP item 'a' ver ''. Error: The required field 'num' is empty or missing"},
         1, 1},
        {"version with empty commit",
         libs(lib("l", "\n<version flow_version=\"2\"><num>1.0</num>\n<commit></commit></version>" + version("c1"))),
         {"4:The version labeled with \"1.0\" has an empty commit. The version element will be ignored." + at(3)},
         {"ManifestParser: Failed to parse Lib item l ver '1.0'. Error: The required field 'commit' is empty or "
          "missing"},
         1, 1},
        {"version without commit",
         boards(board("b", "\n<version flow_version=\"2\"><num>1.0</num></version>")),
         {"4:The version labeled with \"1.0\" has an empty commit. The version element will be ignored." + at(2),
          "3:The 'Board' manifest group with ID \"b\" contains no Items and will be discarded."},
         {"ManifestParser: Failed to parse BSP item b ver '1.0'. Error: The required field 'commit' is empty or "
          "missing"},
         0, 0},
        {"commit the version key cannot read", apps(app("a", version("release-v1..2") + version("c1"))),
         {},
         {"ManifestParser: Failed to parse APP item 'a' ver 'release-v1..2'. Error: Invalid version"},
         1, 1},
        {"group without versions", apps("\n<app><name>A</name><id>a</id><uri>u</uri></app>"),
         {"4:The required element \"versions\" is missing for the 'a' ID." + at(2),
          "3:The 'Application' manifest group with ID \"a\" contains no Items and will be discarded."},
         {}, 0, 0},
        {"empty versions", libs("\n" + lib("l", "")),
         {"4:The required element \"versions\" is empty" + at(2),
          "3:The 'Middleware' manifest group with ID \"l\" contains no Items and will be discarded."},
         {}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed p = parseManifest(c.xml);
        EXPECT_FALSE(p.result);
        EXPECT_EQ(p.errors, c.errors);
        EXPECT_EQ(p.logErrors, c.logErrors);
        ASSERT_EQ(p.groups().size(), c.groups);
        if (c.groups > 0)
            EXPECT_EQ(p.groups().first()->items().size(), c.items);
    }
}

// In mode 2 with a system super-manifest document, a version's source element replaces the item
// origin for all three kinds. With a user super-manifest document only boards and apps take it.
// Installed and early-access packs, and mode 1, keep the setup origin. The id is trimmed, " src-1
// " becoming "src-1", and the type "User" maps to UserSuperManifest.
TEST(ManifestParser, TheOriginRule)
{
    const ManifestOrigin source("src-1", ManifestOrigin::UserSuperManifest);
    const QByteArray sourceElement = "<source type=\"User\"><id> src-1 </id></source>";
    struct Case
    {
        int mode;
        int originKind;
        bool boardFromDocument;
        bool libraryFromDocument;
    };
    const Case cases[] = {
        {2, ManifestOrigin::SystemSuperManifest, true, true},
        {2, ManifestOrigin::UserSuperManifest, true, false},
        {2, ManifestOrigin::InstalledPack, false, false},
        {2, ManifestOrigin::EnabledEarlyAccessPack, false, false},
        {1, ManifestOrigin::SystemSuperManifest, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString("mode %1 kind %2").arg(c.mode).arg(c.originKind).toStdString());
        ParseSetup setup;
        setup.mode = c.mode;
        setup.origin = ManifestOrigin("doc", c.originKind);
        const Parsed b = parseManifest(boards(board("b", version("c1", "", sourceElement))), setup);
        const Parsed a = parseManifest(apps(app("a", version("c1", "", sourceElement))), setup);
        const Parsed l = parseManifest(libs(lib("l", version("c1", "", sourceElement))), setup);
        ASSERT_TRUE(b.item<BspItem>() && a.item<AppItem>() && l.item<LibItem>());
        EXPECT_EQ(b.item<BspItem>()->origin(), c.boardFromDocument ? source : setup.origin);
        // Apps follow the same rule as boards, so their check reuses the board flag.
        EXPECT_EQ(a.item<AppItem>()->origin(), c.boardFromDocument ? source : setup.origin);
        EXPECT_EQ(l.item<LibItem>()->origin(), c.libraryFromDocument ? source : setup.origin);
    }
    // Without a source, or with an unknown type, the kind is unknown.
    ParseSetup local;
    local.mode = 2;
    // The default setup origin is a system super-manifest, so in mode 2 the source element is
    // read. c1 has no source and c2 has one with an unknown type.
    const Parsed none = parseManifest(boards(board("b", version("c1") + version("c2", "", "<source type=\"x\">t</source>"))),
                                      local);
    EXPECT_EQ(none.groups().first()->findItem("c1")->origin(), ManifestOrigin("", ManifestOrigin::Unknown));
    // With an unknown type the source text is still kept as the origin text, here "t".
    EXPECT_EQ(none.groups().first()->findItem("c2")->origin(), ManifestOrigin("t", ManifestOrigin::Unknown));
}

// A version whose flow_version list is not accepted is left out of the group. Its group id and
// commit are recorded in flowVersionOneItems instead, and the parse still succeeds.
TEST(ManifestParser, FlowVersionOneVersionsAreSetAside)
{
    struct Case
    {
        const char *flow;
        bool item;
    };
    const Case cases[] = {{"flow_version=\"1.0\"", false}, {"", false},   {"flow_version=\"\"", false},
                          {"flow_version=\"1.0,1.0\"", true}, {"flow_version=\"2\"", true},
                          {"flow_version=\" 2.0\"", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flow);
        const QByteArray v = QByteArray("<version ") + c.flow + "><num>1</num><commit>c1</commit></version>";
        // The second version, c2, keeps the group alive in every case, so only c1's placement is
        // under test. It is either an item or in the set-aside list, never both.
        const Parsed p = parseManifest(libs(lib("l", v + version("c2"))));
        ASSERT_EQ(p.groups().size(), 1);
        EXPECT_EQ(p.groups().first()->hasItem("c1"), c.item);
        EXPECT_EQ(p.parser->flowVersionOneItems().contains(ItemKey("l", "c1")), !c.item);
        EXPECT_TRUE(p.result);
    }

    // When every version is set aside, the group is dropped without an error entry and parse()
    // still returns true. Only a verbose step says why.
    const Parsed all = parseManifest(apps(app("a", "<version><num>1</num><commit>c1</commit></version>"
                                                   "<version flow_version=\"1.0\"><num>2</num><commit>c2</commit></version>")));
    EXPECT_TRUE(all.result);
    EXPECT_TRUE(all.groups().isEmpty());
    EXPECT_TRUE(all.errors.isEmpty());
    EXPECT_EQ(all.parser->flowVersionOneItems(), (QSet<ItemKey>{ItemKey("a", "c1"), ItemKey("a", "c2")}));
    EXPECT_EQ(all.steps.filter("FV1"),
              QStringList{"verbose 4 All items in the 'Application' manifest group with ID \"a\" are skipped due to "
                          "unsupported flow version \"FV1\". This manifest group will be discarded."});
}

TEST(ManifestParser, ARepeatedCommitIsSkipped)
{
    // The first version with a commit wins, so the kept item has the prefix "first". The later
    // duplicate only leaves a verbose step.
    const Parsed p = parseManifest(boards(board("b", version("c1", "prefix=\"first\"") + version("c1", "prefix=\"second\""))));
    EXPECT_TRUE(p.result);
    ASSERT_EQ(p.groups().size(), 1);
    ASSERT_EQ(p.groups().first()->items().size(), 1);
    EXPECT_EQ(p.groups().first()->items().first()->prefix(), "first");
    EXPECT_EQ(p.steps.filter("Skipping"),
              QStringList{"verbose 4 Skipping to add the already existing Manifest Item ID: \"b\" Commit: \"c1\""});
}

TEST(ManifestParser, InvalidCapabilityTokensAreWarnedAtTheGroup)
{
    const Parsed p = parseManifest(libs("\n" + lib("l", version("c1", "prov_capabilities_per_version=\"ok 1c\"") +
                                                          version("c2", "req_capabilities_per_version=\"d-e\""))));
    EXPECT_TRUE(p.result);
    EXPECT_EQ(p.errors, (QStringList{"3:Invalid capability token \"1c\" found in manifest." + at(2),
                                     "3:Invalid capability token \"d-e\" found in manifest." + at(2)}));
}

TEST(ManifestParser, AttributeValues)
{
    struct Case
    {
        QByteArray attributes;
        QStringList errors;
        int location;
        QString toolsMin;
    };
    const QString flowError = "4:Invalid flow version specified \"%1\"." + at(0);
    const QList<Case> cases = {
        {"default_location=\"GLOBAL\"", {"3:\"GLOBAL\" is no longer supported for \"default_location\""}, 0, "0.0"},
        {"default_location=\"Local\"", {}, LocalLocation, "0.0"},
        {"default_location=\"shared\"", {}, SharedLocation, "0.0"},
        {"default_location=\"\"", {}, NoDefaultLocation, "0.0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attributes.toStdString());
        const Parsed p = parseManifest(boards(board("b", version("c1"), c.attributes)));
        EXPECT_EQ(p.errors, c.errors);
        ASSERT_TRUE(p.group<BspGroup>());
        EXPECT_EQ(p.group<BspGroup>()->defaultLocation(), c.location);
    }
    // Both tools attributes are unreadable, yet the item is kept, parse() returns true and the
    // minimum reads back as 1.0.
    const Parsed bad = parseManifest(apps(app("a", version("c1", "tools_min_version=\"x.1\" tools_max_version=\"\""))));
    EXPECT_EQ(bad.errors, (QStringList{flowError.arg("x.1"), flowError.arg("")}));
    EXPECT_TRUE(bad.result);
    ASSERT_TRUE(bad.item<AppItem>());
    EXPECT_EQ(bad.item<AppItem>()->toolsMinVersion().toString(true), "1.0");
}

// The root element name chooses the manifest kind and is matched by case, so "Apps" is refused. A
// version of 3.0 is refused outright. "1" and "2.0.0" pass. An unreadable or empty version gives a
// severity 4 entry but still yields the group and a true result. A dependencies root succeeds and
// adds no groups.
TEST(ManifestParser, TheRootDecidesAndItsVersionIsChecked)
{
    struct Case
    {
        const char *name;
        QByteArray xml;
        bool result;
        QStringList errors;
        int groups;
    };
    const QString wrongRoot = "4:Invalid manifest file (" + kUrl +
                              "). The root element is not one of: apps, boards, middleware." + at(0);
    const QList<Case> cases = {
        {"version 3.0", "<apps version=\"3.0\">" + app("a", version("c1")) + "</apps>", false,
         {"4:Invalid manifest file version '3.0' for " + kUrl + at(0)}, 0},
        {"version 1", "<apps version=\"1\">" + app("a", version("c1")) + "</apps>", true, {}, 1},
        {"version 2.0.0", "<apps version=\"2.0.0\">" + app("a", version("c1")) + "</apps>", true, {}, 1},
        {"version x.y", "<apps version=\"x.y\">" + app("a", version("c1")) + "</apps>", true,
         {"4:Invalid flow version specified \"x.y\"." + at(0)}, 1},
        {"empty version", "<apps version=\"\">" + app("a", version("c1")) + "</apps>", true,
         {"4:Invalid flow version specified \"\"." + at(0)}, 1},
        {"other root", "<Apps>" + app("a", version("c1")) + "</Apps>", false, {wrongRoot}, 0},
        {"dependencies root", "<dependencies version=\"1.0\"/>", true, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed p = parseManifest(c.xml);
        EXPECT_EQ(p.result, c.result);
        EXPECT_EQ(p.errors, c.errors);
        EXPECT_EQ(p.groups().size(), c.groups);
        ASSERT_FALSE(p.steps.isEmpty());
        // However the root check ends, the last step is the overall finish, carrying the result as
        // 0 or 1.
        EXPECT_EQ(p.steps.last(), QString("finish 4 Finished parsing manifest with URL '%1' %2").arg(kUrl).arg(int(c.result)));
    }
}

TEST(ManifestParser, DocumentsThatCannotBeRead)
{
    // A table of hostile and broken bodies: none throws, none yields a group, each says why.
    QByteArray utf16 = QByteArray("\xFF\xFE", 2);
    // The UTF-16 form is the text's UTF-16 code units placed after the FF FE byte order mark.
    const QString utf16Text = QString::fromUtf8(apps(app("a", version("c1"))));
    utf16.append(reinterpret_cast<const char *>(utf16Text.utf16()), utf16Text.size() * 2);
    // Each entity here repeats the previous one ten times. g would therefore expand to a million
    // copies of a ten-character string; the case expects an XML error instead of that expansion.
    const QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE apps [<!ENTITY a \"aaaaaaaaaa\">"
                              "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                              "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
                              "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">"
                              "]><apps><app><name>&g;</name><id>a</id><uri>u</uri><versions>" +
                              version("c1") + "</versions></app></apps>";
    const QByteArray external = "<?xml version=\"1.0\"?><!DOCTYPE apps [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                                "<apps><app><name>&x;</name><id>a</id><uri>u</uri><versions>" +
                                version("c1") + "</versions></app></apps>";
    QByteArray oversized = apps(app("a", version("c1")));
    // Appending kMaximumDocumentSize spaces to a valid document pushes it past the size limit.
    // This is the only case whose error is severity 4.
    oversized.append(QByteArray(ManifestParserBase::kMaximumDocumentSize, ' '));
    QByteArray deep;
    // Twenty thousand unclosed elements make a document that is both badly formed and very deep.
    for (int i = 0; i < 20000; ++i)
        deep += "<a>";

    struct Case
    {
        const char *name;
        QByteArray xml;
        QString errorStart;
        int errorSeverity;
    };
    const QList<Case> cases = {
        {"not well-formed", "<apps><app></apps>", "XML error parsing '" + kUrl + "'. Location 1,", 3},
        {"empty", "", "XML error parsing '" + kUrl + "'. Location ", 3},
        {"entity blow-up", laughs, "XML error parsing '" + kUrl + "'. Location ", 3},
        {"oversized", oversized, "The document '" + kUrl + "' is larger than", 4},
        {"deep nesting", deep, "XML error parsing '" + kUrl + "'. Location ", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // The parser is built directly here, not through parseManifest, so the test can inspect
        // each error's severity and message separately.
        ManifestParser parser(log.logger(), QUrl(kUrl), c.xml, 0, {}, ManifestOrigin(), 1, nullptr);
        StepRecorder steps(parser);
        EXPECT_FALSE(parser.parse());
        EXPECT_TRUE(parser.groups().isEmpty());
        ASSERT_EQ(parser.errors().size(), 1);
        EXPECT_EQ(parser.errors().first().severity(), c.errorSeverity);
        EXPECT_TRUE(parser.errors().first().message().startsWith(c.errorStart))
            << parser.errors().first().message().toStdString();
        // A refused document gets no processing steps between the overall start and a finish with
        // result 0.
        EXPECT_EQ(steps.steps, (QStringList{"start 4 Starting to parse manifest with URL '" + kUrl + "'",
                                            "finish 4 Finished parsing manifest with URL '" + kUrl + "' 0"}));
        // Only the severity 3 XML errors are checked for a matching logged ERROR line.
        if (c.errorSeverity == 3)
            EXPECT_EQ(log.messagesOf("ERROR").size(), 1);
    }

    // A well-formed deep tree (read as a version's source text in local-content mode) is refused
    // before the tree is built; a tree at the limit is read.
    const auto nestedWith = [](int depth, const QByteArray &open, const QByteArray &inner) {
        // The source element's text becomes the item origin in mode 2, so the innermost text shows
        // whether the deep tree was read.
        QByteArray nested = "<source type=\"user\">";
        for (int i = 0; i < depth; ++i)
            nested += open;
        nested += inner;
        for (int i = 0; i < depth; ++i)
            nested += "</n>";
        return nested + "</source>";
    };
    const auto nestedSource = [&](int depth) { return nestedWith(depth, "<n>", "x"); };
    ParseSetup local;
    local.mode = 2;
    // With allowed levels of <n> under these five elements, the deepest n sits exactly at
    // kMaximumDepth.
    const int allowed = ManifestParserBase::kMaximumDepth - 5; // boards, board, versions, version, source
    const Parsed atLimit = parseManifest(boards(board("b", version("c1", "", nestedSource(allowed)))), local);
    ASSERT_EQ(atLimit.groups().size(), 1);
    // The innermost "x" arrives as the origin text.
    EXPECT_EQ(atLimit.groups().first()->items().first()->origin().text, "x");
    const Parsed tooDeep = parseManifest(boards(board("b", version("c1", "", nestedSource(200000)))), local);
    EXPECT_TRUE(tooDeep.groups().isEmpty());
    ASSERT_EQ(tooDeep.errors.size(), 1);
    EXPECT_TRUE(tooDeep.errors.first().startsWith("3:XML error parsing '" + kUrl + "'. Location 1,"));
    EXPECT_TRUE(tooDeep.errors.first().endsWith(". Error: elements are nested deeper than 256 levels" + at(1)))
        << tooDeep.errors.first().toStdString();
    // The depth counts elements only, whatever else the text holds: quoted '>' and "/>" in
    // attribute values, an empty element at the bottom, markup in comments, CDATA sections and
    // processing instructions.
    QByteArray hidden;
    for (int i = 0; i < 300; ++i)
        hidden += "<n>";
    struct DepthCase
    {
        const char *name;
        QByteArray source;
        bool read;
    };
    const QList<DepthCase> depthCases = {
        {"quoted markup in attributes", nestedWith(allowed + 1, "<n a=\"/>\" b='>'>", "x"), false},
        {"quoted markup at the limit", nestedWith(allowed, "<n a=\"/>\" b='>'>", "x"), true},
        {"an empty element past the limit", nestedWith(allowed, "<n>", "<e a='>'/>x"), false},
        {"an empty element at the limit", nestedWith(allowed - 1, "<n>", "<e/>x"), true},
        {"markup in a comment", nestedWith(1, "<n>", "<!--" + hidden + "-->x"), true},
        {"markup in CDATA", nestedWith(1, "<n>", "<![CDATA[" + hidden + "]]>x"), true},
        {"markup in a processing instruction", nestedWith(1, "<n>", "<?pi " + hidden + "?>x"), true},
    };
    for (const DepthCase &c : depthCases) {
        SCOPED_TRACE(c.name);
        const Parsed parsed = parseManifest(boards(board("b", version("c1", "", c.source))), local);
        if (c.read) {
            EXPECT_EQ(parsed.groups().size(), 1) << parsed.errors.join('\n').toStdString();
        } else {
            EXPECT_TRUE(parsed.groups().isEmpty());
            ASSERT_EQ(parsed.errors.size(), 1);
            EXPECT_TRUE(parsed.errors.first().endsWith(". Error: elements are nested deeper than 256 levels" + at(1)))
                << parsed.errors.first().toStdString();
        }
    }

    // A UTF-16 document with its byte order mark reads like its UTF-8 form.
    const Parsed wide = parseManifest(utf16);
    EXPECT_TRUE(wide.result) << wide.errors.join('\n').toStdString();
    EXPECT_EQ(wide.groups().size(), 1);
    // External entities are not fetched: the name stays empty, so the group fails.
    const Parsed outside = parseManifest(external);
    EXPECT_FALSE(outside.result);
    EXPECT_TRUE(outside.groups().isEmpty());
    // Every error text is checked, not only the first.
    for (const QString &error : outside.errors)
        EXPECT_FALSE(error.contains("root:")) << error.toStdString();
}

namespace {

// The tree tests use the parser's own depth limit, so the at-limit and over-limit documents match
// the parser.
constexpr int kManifestTreeDepth = ManifestParserBase::kMaximumDepth;

/// The tree the DOM reader gives for the bytes, also of a document it reads only in part.
ManifestXmlTree domReadTree(const QByteArray &data)
{
    QDomDocument document;
    // false turns namespace processing off, so prefixed names stay as written. The return value is
    // ignored, so a partly read document still gives a tree.
    document.setContent(data, false);
    ManifestXmlTree tree;
    tree.readDom(document);
    return tree;
}

QByteArray manifestFixtureBytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives empty bytes. The stream read then fails its expectation
    // of true, so the test fails rather than skipping that fixture.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(ManifestXmlTree, TheStreamReadGivesTheTreeOfTheDomRead)
{
    // Every document the stream road reads gives the DOM road's tree: names, lines, attributes,
    // the text kept and dropped; the others are left to the DOM reader.
    struct Case
    {
        const char *name;
        QByteArray xml;
        bool read;
    };
    QByteArray atLimit;
    QByteArray overLimit;
    for (int i = 0; i < kManifestTreeDepth; ++i)
        atLimit += "<n>";
    // overLimit nests one empty <n/> inside kManifestTreeDepth levels, one level past the limit,
    // with the same closing tags as atLimit.
    overLimit = atLimit + "<n/>";
    for (int i = 0; i < kManifestTreeDepth; ++i) {
        atLimit += "</n>";
        overLimit += "</n>";
    }
    // Cases marked false are ones the stream reader refuses: a document type, badly formed or
    // empty input, and text after the root. For those, only an empty tree is checked.
    QList<Case> cases{
        {"declaration, attributes, lines",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<apps version=\"2.0\">\n  <app keywords=\"a, b\" x='1'>\n"
         "    <name>A</name>\n  </app>\n</apps>\n",
         true},
        {"start tag over two lines", "<a>\n<b\n  c=\"1\"\n>t</b></a>", true},
        {"spacing-only text dropped between elements and comments",
         "<a><id>x<!-- c --> <!-- d -->y</id><e>  </e><f>\n\t</f></a>", true},
        {"spacing in CDATA kept", "<a><id><![CDATA[  ]]></id><b>p<![CDATA[ q ]]>r</b></a>", true},
        {"references resolved", "<a><id>&lt;&amp;&#65;&#x42;&gt;</id><b>&#32;</b><c>x &quot; y</c></a>", true},
        {"non-breaking space only", "<a><id>\xC2\xA0</id></a>", true},
        {"nested text in order", "<a><id>one<x>two<y>three</y></x>four</id></a>", true},
        {"prefixed names", "<p:a xmlns:p=\"urn:x\" p:k=\"v\"><p:b/></p:a>", true},
        {"processing instruction and comment before the root", "<?pi data?><!-- c --><a/>", true},
        {"empty elements and repeated names", "<a><b/><b k=\"\"/><c></c><b>t</b></a>", true},
        {"byte order mark", "\xEF\xBB\xBF<a><b>t</b></a>", true},
        {"at the depth limit", atLimit, true},
        {"over the depth limit", overLimit, false},
        {"document type", "<!DOCTYPE a [<!ENTITY e \"v\">]><a><b>&e;</b></a>", false},
        {"not well-formed", "<apps><app></apps>", false},
        {"empty", "", false},
        {"text after the root", "<a/>x", false},
    };
    // The manifest fixtures of the test suite.
    const QDir fixtures(QStringLiteral(KV_FIXTURES_DIR "/manifests"));
    // keep owns the bytes of each fixture name, because Case stores only a char pointer to them.
    QList<QByteArray> keep;
    for (const QString &name : fixtures.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
        keep.append(name.toUtf8());
        cases.append({keep.last().constData(), manifestFixtureBytes(fixtures.filePath(name)), true});
    }
    // The inline table has seventeen cases, so this requires at least two fixture files to have
    // been found.
    ASSERT_GE(cases.size(), 19);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ManifestXmlTree streamed;
        ASSERT_EQ(streamed.read(c.xml, kManifestTreeDepth), c.read);
        if (!c.read) {
            EXPECT_TRUE(streamed.documentElement().isNull());
            continue;
        }
        // sameAs compares names, lines, attributes and kept text against the tree read through
        // QDomDocument.
        EXPECT_TRUE(streamed.sameAs(domReadTree(c.xml)));
    }
}

TEST(ManifestXmlTree, ElementsAnswerAsTheDomDoes)
{
    ManifestXmlTree tree;
    ASSERT_TRUE(tree.read("<a k=\"v\" e=\"\">\n<b>one</b><c/>\n<b>two<d>three</d></b></a>", kManifestTreeDepth));
    const ManifestXmlTree::Element root = tree.documentElement();
    EXPECT_EQ(root.tagName(), "a");
    EXPECT_EQ(root.lineNumber(), 1);
    EXPECT_EQ(root.attribute("k"), "v");
    // A present but empty attribute returns its empty value, not the default. Only a missing
    // attribute gets the default.
    EXPECT_EQ(root.attribute("e", "default"), "");
    EXPECT_EQ(root.attribute("missing", "default"), "default");
    ASSERT_EQ(root.attributeCount(), 2);
    // Attribute indices start at 0 in document order, and an index past the end gives a null
    // string.
    EXPECT_EQ(root.attributeName(1), "e");
    EXPECT_EQ(root.attributeName(2), QString());
    const ManifestXmlTree::Element b = root.firstChildElement("b");
    EXPECT_EQ(b.text(), "one");
    EXPECT_EQ(b.lineNumber(), 2);
    EXPECT_EQ(b.nextSiblingElement().tagName(), "c");
    const ManifestXmlTree::Element second = b.nextSiblingElement("b");
    // text() joins the text of the element and its descendants in order, so "two" and "three"
    // become "twothree".
    EXPECT_EQ(second.text(), "twothree");
    EXPECT_EQ(second.lineNumber(), 3);
    EXPECT_TRUE(second.nextSiblingElement().isNull());
    EXPECT_TRUE(root.firstChildElement("x").isNull());
    // A null element answers every call with null or the given default, so lookups can be chained
    // without checks.
    EXPECT_TRUE(root.firstChildElement("x").firstChildElement().isNull());
    EXPECT_EQ(root.firstChildElement("x").attribute("k", "d"), "d");
    EXPECT_TRUE(root.firstChildElement("x").text().isNull());
    EXPECT_TRUE(ManifestXmlTree().documentElement().isNull());
}
