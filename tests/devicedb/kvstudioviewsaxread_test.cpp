// The SAX2 roads of the studio view.xml give what the stream reader alone gives.

#include "tests/devicedb/kvstudioviewtestsupport.h"

#include "toolkit/devicedb/viewstudio/kvstudioviewsaxread.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

using namespace velden::config_toolkit::devicedb::viewstudio;
using kvdevicedbtest::LogCapture;
using kvdevicedbtest::StudioViewFolder;
using kvdevicedbtest::viewXml;

namespace {

/// The members of a view, read with its messages.
struct Reading
{
    // Kept so that its getters can be compared once the read is done.
    std::unique_ptr<KvStudioView> view;
    // Development messages logged while the first getter read the file.
    QStringList development;
    // Local warnings logged during that same read.
    QStringList warnings;
};

// Builds a fresh view over the library's current view.xml and chooses the reading road. It then
// calls getParameters inside a LogCapture, so the messages recorded are those of the read that
// call starts. The road is set before that first getter.
Reading readView(const StudioViewFolder &library, bool validate, bool streamReaderOnly)
{
    Reading reading;
    reading.view = createStudioView(library.partFolder(), nullptr, library.root(), validate);
    reading.view->setStreamReaderOnly(streamReaderOnly);
    LogCapture log;
    reading.view->getParameters();
    reading.development = log.development();
    reading.warnings = log.localWarnings();
    return reading;
}

// Compares two profile tables by position, checking only each entry's category and resources. Both
// must be engaged or both unset, and of equal length. An ASSERT here returns from this helper
// only, so the caller's remaining checks still run.
void expectSameProfiles(const std::optional<KvHwResourceCategoryTable> &a,
                        const std::optional<KvHwResourceCategoryTable> &b)
{
    ASSERT_EQ(a.has_value(), b.has_value());
    if (!a)
        return;
    ASSERT_EQ(a->entries.size(), b->entries.size());
    for (std::size_t i = 0; i < a->entries.size(); ++i) {
        EXPECT_EQ(a->entries[i].category, b->entries[i].category) << "profile " << i;
        EXPECT_EQ(a->entries[i].resources, b->entries[i].resources) << "profile " << i;
    }
}

// Compares every member getter of the two views with ==; the stringized getter name labels any
// mismatch.
void expectSameMembers(KvStudioView &a, KvStudioView &b)
{
#define KV_EXPECT_SAME(getter) EXPECT_TRUE(a.getter() == b.getter()) << #getter
    KV_EXPECT_SAME(getParameters);
    KV_EXPECT_SAME(getExposedParameterKeys);
    KV_EXPECT_SAME(getDeviceComponents);
    KV_EXPECT_SAME(getDeviceDefines);
    KV_EXPECT_SAME(getDeviceCapabilities);
    KV_EXPECT_SAME(getDeviceFeatures);
    KV_EXPECT_SAME(getToolIds);
    KV_EXPECT_SAME(getCustomDataLocations);
    KV_EXPECT_SAME(getDiagramFiles);
    KV_EXPECT_SAME(getModuleFiles);
    KV_EXPECT_SAME(getSvdFile);
    KV_EXPECT_SAME(getHasUserControllableMcu);
    KV_EXPECT_SAME(getPclkPerPeriGroup);
    KV_EXPECT_SAME(getIomuxPerPin);
    KV_EXPECT_SAME(getPadsPerPort);
    KV_EXPECT_SAME(getPadFunctionIpBlock);
    KV_EXPECT_SAME(getPadFunctionTypes);
    KV_EXPECT_SAME(getPadTypes);
    KV_EXPECT_SAME(getConnectivityFile);
    KV_EXPECT_SAME(getWoundingFile);
    KV_EXPECT_SAME(getPinResourceType);
    KV_EXPECT_SAME(getPortResourceType);
    KV_EXPECT_SAME(getTrigMuxConnectTemplate);
    KV_EXPECT_SAME(getTrigMuxSelectTemplate);
    KV_EXPECT_SAME(getCodeGenPrefix);
    KV_EXPECT_SAME(getProvidesRequires);
    KV_EXPECT_SAME(getDeviceCategory);
    KV_EXPECT_SAME(getTemplateAssetTag);
    KV_EXPECT_SAME(getTemplateAssetId);
    KV_EXPECT_SAME(getMigrationGroup);
    KV_EXPECT_SAME(getMigrationTargets);
#undef KV_EXPECT_SAME
    // MpcLocations results are compared only by their named flag and error message, and profiles
    // through expectSameProfiles.
    EXPECT_EQ(a.getMpcLocations().named, b.getMpcLocations().named);
    EXPECT_EQ(a.getMpcLocations().error.message(), b.getMpcLocations().error.message());
    expectSameProfiles(a.getProfiles(), b.getProfiles());
}

/// Every element of the second version, in the schema's order; valid.
const QByteArray kFullBody = R"(
  <Parameters><Param name="b" value="2"/><Param name="a" value="1"/><Param name="a" value="dup"/></Parameters>
  <ExposedParameterKeys><ExposedParamKey id="pkg" param_name="Package"/></ExposedParameterKeys>
  <DeviceComponents><DevComp name="core" types="a, b"/><DevComp name="bare"/></DeviceComponents>
  <DeviceDefines><DevDef name="D1" value="1" types="t"/><DevDef name="D0"/><DevDef name="D1" value="x"/></DeviceDefines>
  <DeviceCapabilities><DevCap name="UART" types=" mcu , ,analog"/><DevCap name="I2C" types=""/></DeviceCapabilities>
  <DeviceFeatures>
    <Feature name="P1_0" types="mcu, pins, port1"/><Feature name="P10_0" types="mcu, pins, port1"/>
    <Feature name="P2_0" types="mcu, pins, port2"/><Feature name="P1_0" types="later"/><Feature name="Z"/>
  </DeviceFeatures>
  <DeviceCategory>mcu</DeviceCategory>
  <TemplateAssetTag></TemplateAssetTag>
  <TemplateAssetId>id-1</TemplateAssetId>
  <MigrationGroup>group</MigrationGroup>
  <MigrationTargets><MigrationTarget>t1</MigrationTarget><MigrationTarget/></MigrationTargets>
  <Files>
    <Diagram id="d1" visPath="d.vis" semPath="d.sem" ipPath="d.ip"/>
    <Module name="m" path="mods/m.kvdata"/><Module name="m" path="other.kvdata"/>
    <Svd path="x/y.svd"/>
  </Files>
  <PclkPerPeriGroup value="4"/>
  <IomuxPerPin value="32"/>
  <PadsPerPort value="8" extra="x"/>
  <PadFunctionTypes ipBlock="ioss">
    <PadFunctionType name="P10" connectionsPerPin="2" port="c" inputPort="in" outputPort="out"/>
    <PadFunctionType name="P2" connectionsPerPin="4" port="d" definePostfix="_P2"/>
  </PadFunctionTypes>
  <PadTypes><PadType value="VDD" category="POWER"/><PadType value="GPIO" category="GPIO"/></PadTypes>
  <Connectivity location="ipconn"/>
  <Wounding location="w.xml"/>
  <MpcLocations location="mpc.kvdata"/>
  <PinResourceType value="pin$d"/>
  <PortResourceType value="port$d"/>
  <TrigMuxConnectTemplate value=""/>
  <TrigMuxSelectTemplate value="sel"/>
  <CodeGenPrefix value="vm0_"/>
  <Profiles>
    <Profile displayName="UART" fileName="uart" description="Serial" evalPriority="2" displayPriority="1"
             resources="uart\[.*\]" purpose="ROUTING" diagramType="overview">
      <Includes><Include value="scb" public="true"/><Include value="x" public="0"/></Includes>
      <Diagrams><Diagram type="detail" resources="uart\[0\]"/></Diagrams>
    </Profile>
    <Profile displayName="Memory" fileName="mem" description="" evalPriority="0" displayPriority="0"
             resources="mem.*" purpose="MEMORY"/>
  </Profiles>
  <types><type name="mcu"/><type name=""/></types>
  <provides><provide key="uart"/></provides>
  <requires><require key="pdl"/><one-of><require key="gcc"/><require key="armclang"/></one-of></requires>
  <ToolIDs><ToolID name="ide" types="a,b"/></ToolIDs>
  <CustomData location="custom.kvdata"/>
  <CustomData/>)";

/// The first version: Clocks and Analog files, Profile2, a profile's lists in any order.
const QByteArray kFirstVersionBody = R"(
  <Files><Clocks visPath="c.vis" semPath="c.sem" ipPath="c.ip"/><Analog visPath="a" semPath="a" ipPath="a"/></Files>
  <Profiles>
    <Profile2 displayName="A" fileName="a" description="d" evalPriority="1" displayPriority="1" resources="a.*">
      <Diagrams><Diagram type="t" resources=".*"/></Diagrams><Includes><Include value="i" public="false"/></Includes>
      <Includes><Include value="j" public="true"/></Includes>
    </Profile2>
  </Profiles>)";

// Rewrites the declaration to say UTF-16 and writes the text as two-byte code units (hence size *
// 2) after a two-byte byte order mark, giving a second encoding of the same document.
QByteArray utf16WithByteOrderMark(const QByteArray &utf8)
{
    const QString text = QString::fromUtf8(QByteArray(utf8).replace("encoding=\"UTF-8\"", "encoding=\"UTF-16\""));
    QByteArray bytes("\xFF\xFE");
    bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    return bytes;
}

// One input for the comparison; name labels its failures in SCOPED_TRACE.
struct Document
{
    const char *name;
    QByteArray bytes;
};

// Builds the documents both roads must read alike: valid files of both versions, syntax variants,
// encodings and line ends, content against the schema, defects partway through, other roots, and
// locations outside the libraries. The outside folder is made absolute so these locations are
// absolute paths.
std::vector<Document> documents(const StudioViewFolder &library)
{
    const QByteArray outside = QDir(library.outside()).absolutePath().toUtf8();
    QByteArray prefixed = viewXml(kFullBody);
    // Moves the root to a prefix and adds a second namespace, so element names must be matched by
    // namespace and local name, not by literal text.
    prefixed.replace("<View xmlns=", "<v:View xmlns:p=\"urn:p\" xmlns:v=").replace("</View>", "</v:View>");
    // Adds a p:name attribute in another namespace before the plain name, so only the namespace
    // tells the two attributes apart.
    prefixed.replace("<Param name=\"b\"", "<v:Param p:name=\"q\" name=\"b\"");
    // A raw non-ASCII byte is left as is, and the declaration is then changed to ISO-8859-1.
    QByteArray latin1 = viewXml("<DeviceCategory>caf\xE9</DeviceCategory><Parameters><Param name=\"\xE9\"/></Parameters>");
    latin1.replace("UTF-8", "ISO-8859-1");
    // An unclosed Profile start tag with every required attribute; each case appends its own
    // ending.
    const QByteArray profile = R"(<Profile displayName="P" fileName="p" description="" evalPriority="1"
        displayPriority="1" resources="p.*")";
    return {
        {"every element of the second version", viewXml(kFullBody)},
        {"the first version", viewXml(kFirstVersionBody, "kvstudioview_v1")},
        {"comments, instructions, references and CDATA",
         viewXml(R"(<!-- c --><?pi x?><Parameters><Param name="&#x41;&lt;" value="a&amp;b"><![CDATA[t]]></Param></Parameters>
             <DeviceCategory>m<!-- c -->c<?pi?>u&amp;<![CDATA[<x>]]></DeviceCategory>)")},
        {"prefixed elements and attributes", prefixed},
        {"elements in any order, unknown ones and text between", viewXml(R"(text<Unknown><Parameters/></Unknown>
             <ToolIDs><ToolID name="old"/></ToolIDs><ToolIDs/><DeviceFeatures>x<Feature name="F"><Feature name="G"/></Feature>
             </DeviceFeatures><PadTypes><PadType value="A" category="GPIO"/></PadTypes><PadTypes/>
             <MigrationTargets><MigrationTarget>a</MigrationTarget><Other><MigrationTarget>b</MigrationTarget></Other></MigrationTargets>
             <PadFunctionTypes ipBlock="a"/><PadFunctionTypes/><requires><one-of><require key="k"><x/></require></one-of><one-of/></requires>)")},
        {"entries in and out of order",
         viewXml(R"(<DeviceFeatures><Feature name="b"/><Feature name="d"/><Feature name="c"/><Feature name="a" types="1"/>
             <Feature name="e"/><Feature name="c" types="2"/><Feature name="f"/></DeviceFeatures>
             <DeviceFeatures><Feature name="bb"/><Feature name="a" types="3"/><Feature name="g"/></DeviceFeatures>
             <ToolIDs><ToolID name="x"/><ToolID name="y"/></ToolIDs>
             <ToolIDs><ToolID name="z"/><ToolID name="a"/><ToolID name="z" types="q"/><ToolID name="y"/></ToolIDs>)")},
        {"an element inside a text", viewXml("<DeviceCategory>a<b/>c</DeviceCategory><DeviceCategory>d</DeviceCategory>")},
        {"an element inside a migration target",
         viewXml("<MigrationTargets><MigrationTarget>a<b/></MigrationTarget></MigrationTargets>")},
        {"an unknown pad category", viewXml(R"(<PadTypes><PadType value="A" category="GPIO"/><PadType value="B" category="X"/></PadTypes>)")},
        {"diagrams without a default one",
         viewXml("<Profiles>" + profile + "><Diagrams><Diagram type=\"t\" resources=\"p1\"/></Diagrams></Profile></Profiles>")},
        {"an empty diagram type", viewXml("<Profiles>" + profile + " diagramType=\"\"/></Profiles>")},
        {"a location outside the libraries",
         viewXml("<Connectivity location=\"" + outside + "/ipconn\"/><DeviceCategory>mcu</DeviceCategory>")},
        {"a diagram path outside the libraries",
         viewXml("<Files><Diagram id=\"d\" visPath=\"v\" semPath=\"" + outside + "/s\" ipPath=\"i\"/></Files>")},
        {"a parameters root",
         "<?xml version=\"1.0\"?>\n<Parameters><Param name=\"a\" value=\"1\"/><X><Param name=\"b\"/></X></Parameters>"},
        {"another root", "<Other><Parameters><Param name=\"a\"/></Parameters></Other>"},
        {"a document type", viewXml(kFullBody).replace("?>\n", "?>\n<!DOCTYPE View []>\n")},
        {"an element after the root", viewXml(kFullBody) + "<View/>\n"},
        {"a defect after some elements", viewXml(kFullBody).replace("<CustomData/>", "<CustomData>")},
        {"an undeclared prefix", viewXml("<DeviceCategory>mcu</DeviceCategory><x:Parameters/>")},
        {"values with spaces and references",
         viewXml(R"(<IomuxPerPin value=" 12 "/><PadFunctionTypes><PadFunctionType name="a" connectionsPerPin=" 3" port="p"/></PadFunctionTypes>
             <Parameters><Param name=" n " value="a&#10;b&#9;c"/></Parameters>)")},
        {"line ends", viewXml("<DeviceCategory>a\r\nb\rc</DeviceCategory>\r\n<Parameters><Param name=\"a\r\nb\" value=\"x\"/></Parameters>")},
        {"ISO-8859-1", latin1},
        {"UTF-16 with a byte order mark", utf16WithByteOrderMark(viewXml(kFullBody))},
        {"another encoding", viewXml("<DeviceCategory>caf\xE9</DeviceCategory>").replace("UTF-8", "windows-1252")},
        {"version 1.1", viewXml("<DeviceCategory>mcu</DeviceCategory>").replace("version=\"1.0\"", "version=\"1.1\"")},
        {"elements out of the schema's order", viewXml("<DeviceCategory>mcu</DeviceCategory><Parameters/>")},
        {"an unknown namespace", QByteArray(viewXml(kFullBody)).replace("kvstudioview_v2", "kvstudioview_v9")},
        {"no element", "<?xml version=\"1.0\"?>\n"},
    };
}

// For each document and both validation settings, reads once with the stream reader alone and once
// with the SAX road. It requires equal members, development messages and warnings. Each read uses
// a new view, so nothing stored by one read leaks into the other.
TEST(StudioViewSaxRoad, EveryDocumentReadsAsTheStreamReaderReadsIt)
{
    StudioViewFolder library;
    QDir().mkpath(library.outside());
    for (const Document &document : documents(library)) {
        SCOPED_TRACE(document.name);
        // Rewritten for each document; both reads of a pass see the same bytes.
        library.writeView(document.bytes);
        for (const bool validate : {false, true}) {
            SCOPED_TRACE(validate ? "validated" : "not validated");
            const Reading streamed = readView(library, validate, true);
            const Reading read = readView(library, validate, false);
            expectSameMembers(*read.view, *streamed.view);
            EXPECT_EQ(read.development, streamed.development);
            EXPECT_EQ(read.warnings, streamed.warnings);
        }
    }
}

// Valid documents of both versions, including the UTF-16 one, read on the SAX road with validation
// log no development message. The ASSERT also requires each read to produce a category or
// profiles.
TEST(StudioViewSaxRoad, ValidDocumentsLogNothing)
{
    StudioViewFolder library;
    const QByteArray valid[] = {viewXml(kFullBody), viewXml(kFirstVersionBody, "kvstudioview_v1"),
                                utf16WithByteOrderMark(viewXml(kFullBody))};
    for (const QByteArray &bytes : valid) {
        library.writeView(bytes);
        const Reading read = readView(library, true, false);
        EXPECT_EQ(read.development, QStringList());
        ASSERT_TRUE(read.view->getDeviceCategory() || read.view->getProfiles());
    }
    library.writeView(viewXml(kFullBody));
    const Reading read = readView(library, true, false);
    // On the full body, P1_0 keeps its first types despite the later "later", and Z without types
    // gets an empty list.
    EXPECT_EQ(*read.view->getDeviceFeatures(),
              (KvStudioView::TypesMap{{"P1_0", {"mcu", "pins", "port1"}},
                                      {"P10_0", {"mcu", "pins", "port1"}},
                                      {"P2_0", {"mcu", "pins", "port2"}},
                                      {"Z", {}}}));
    // The trimmed types match the stream reader's result: " mcu , ,analog" keeps its empty middle
    // part, and an empty attribute gives one empty part.
    EXPECT_EQ(*read.view->getDeviceCapabilities(),
              (KvStudioView::TypesMap{{"UART", {"mcu", "", "analog"}}, {"I2C", {""}}}));
    EXPECT_EQ(read.view->getProfiles()->entries.size(), 2u);
    // One-of keys come back as a std::set, so gcc and armclang are held in sorted order.
    EXPECT_EQ(read.view->getProvidesRequires()->oneOfs, (std::vector<std::set<QString>>{{"armclang", "gcc"}}));
}

// hasDefaultDiagram must agree with whether the map finds a diagram when findDiagramForResource
// gets no resource. The patterns cover optional, repeated, alternative, grouped, class and escaped
// first characters, a later default with an empty name, and invalid patterns.
TEST(StudioViewSaxRoad, DefaultDiagramAsTheMapFindsIt)
{
    // Builds one map entry from a resource pattern and a diagram name, both given as UTF-8.
    const auto pair = [](const char *resources, const char *name) {
        return std::make_pair(resourcePattern(QString::fromUtf8(resources)), QString::fromUtf8(name));
    };
    const std::vector<std::pair<const char *, velden::config_toolkit::KvDiagramResourceMap>> cases = {
        {"none", {}},
        {"the default only", {{defaultDiagramPattern(), "overview"}}},
        {"the default, then a name", {{defaultDiagramPattern(), "overview"}, pair("uart\\[0\\]", "detail")}},
        {"a later default with an empty name", {pair("x", "a"), {defaultDiagramPattern(), ""}}},
        {"plain first characters", {pair("a.*", "a"), pair("1", "b"), pair("_x", "c"), pair("\u00e9t", "d")}},
        {"optional first characters", {pair("a?", "a")}, },
        {"repeated first characters", {pair("b*", "b"), pair("c{0,2}", "c")}},
        {"alternatives", {pair("a|", "alt")}},
        {"groups and classes", {pair("(a)?", "g"), pair("[a-z]*", "k")}},
        {"an escape", {pair("\\w*", "e")}},
        {"a name matching the empty one under a later plain one", {pair(".*", "first"), pair("p\\.detail", "second")}},
        {"an invalid pattern", {pair("a)", "bad"), pair("(", "worse")}},
    };
    // The stream in EXPECT_EQ labels each failing case with its name.
    for (const auto &[name, diagrams] : cases)
        EXPECT_EQ(hasDefaultDiagram(diagrams), diagrams.findDiagramForResource().has_value()) << name;
}

// KvTypesLists splits and trims as the view does and reuses storage: the same text twice yields
// lists sharing one buffer.
TEST(StudioViewSaxRoad, TypesListsAreSplitTrimmedAndShared)
{
    KvTypesLists lists;
    EXPECT_EQ(lists.list(u" a , ,b "), (QStringList{"a", "", "b"}));
    // An empty text gives one empty part and "," gives two, matching how the view keeps empty
    // parts.
    EXPECT_EQ(lists.list(u""), (QStringList{""}));
    EXPECT_EQ(lists.list(u","), (QStringList{"", ""}));
    const QStringList first = lists.list(u"mcu, pins");
    const QStringList again = lists.list(u"mcu, pins");
    EXPECT_EQ(again, (QStringList{"mcu", "pins"}));
    EXPECT_TRUE(first.isSharedWith(again));
    // The spacing differs but the trimmed parts are equal, so the lists compare equal.
    EXPECT_EQ(lists.list(u"mcu,pins"), again);
    // A new text shares the parts it has in common with the last one, at the same place.
    const QStringList port0 = lists.list(u"mcu, pins, port0");
    const QStringList port1 = lists.list(u"mcu, pins, port1");
    const QStringList moved = lists.list(u"pins, mcu, port1");
    EXPECT_EQ(port1, (QStringList{"mcu", "pins", "port1"}));
    EXPECT_EQ(moved, (QStringList{"pins", "mcu", "port1"}));
    // port0 then port1: positions 0 and 1 hold equal parts and share character data, while
    // position 2 differs and does not.
    EXPECT_EQ(port1.at(0).constData(), port0.at(0).constData());
    EXPECT_EQ(port1.at(1).constData(), port0.at(1).constData());
    EXPECT_NE(port1.at(2).constData(), port0.at(2).constData());
    // moved reorders mcu and pins, so only position 2, still port1, is at the same place as in the
    // last list and shares its data.
    EXPECT_EQ(moved.at(2).constData(), port1.at(2).constData());
}

/// The parameters the in-memory parse reads from the bytes; nothing when it gives up.
std::optional<KvStudioView::StringMap> parsedParameters(const QByteArray &bytes,
                                                        std::function<bool(const QString &)> inside = {})
{
    // An empty function means every location counts as inside the libraries.
    if (!inside)
        inside = [](const QString &) { return true; };
    // The view folder /lib/part/studio lies under the library root /lib, so relative locations
    // resolve inside.
    KvStudioViewSaxReader reader(QStringLiteral("/lib/part/studio"), QStringLiteral("/lib"), std::move(inside));
    // A false return means this road gave up on the bytes; the result is then nothing, as it also
    // is when take() yields no members.
    if (!parseStudioViewUnvalidated(bytes, reader))
        return std::nullopt;
    std::optional<KvStudioView::Members> members = reader.take();
    // When members exist this passes on their parameters member, which may itself be unset.
    return members ? members->parameters : std::nullopt;
}

TEST(StudioViewSaxRoad, ParsesOnOneThreadLeaveNothingBehind)
{
    const QByteArray good = viewXml(R"(<Parameters><Param name="a" value="1"/></Parameters>)");
    const KvStudioView::StringMap expected{{"a", "1"}};
    // A parse that ends early (a defect, a DOCTYPE, content the stream reader must read) and
    // one that runs to its end are each followed by a good document.
    const struct
    {
        const char *name;
        QByteArray bytes;
    } before[] = {
        {"an unclosed element", viewXml(R"(<Parameters><Param name="x" value="9"/>)").chopped(8)},
        {"a DOCTYPE", "<?xml version=\"1.0\"?><!DOCTYPE View [<!ENTITY e \"x\">]><View/>"},
        {"an unknown root", "<?xml version=\"1.0\"?><Other><Param name=\"x\"/></Other>"},
        {"a good document", viewXml(R"(<Parameters><Param name="b" value="2"/></Parameters>)")},
    };
    for (const auto &[name, bytes] : before) {
        SCOPED_TRACE(name);
        // The result is ignored; only the state this parse might leave behind for the next one
        // matters.
        parsedParameters(bytes);
        // A correct result right after each case shows nothing from the earlier parse carried over
        // on this thread.
        EXPECT_EQ(parsedParameters(good), expected);
    }
}

TEST(StudioViewSaxRoad, AParseWithinAParseReadsBoth)
{
    // The location check runs during the parse; here it parses another document meanwhile.
    const QByteArray inner = viewXml(R"(<Parameters><Param name="inner" value="i"/></Parameters>)");
    std::optional<KvStudioView::StringMap> innerRead;
    // Replaces the default location check, starting a full parse of inner each time a location is
    // checked.
    const auto inside = [&](const QString &) {
        innerRead = parsedParameters(inner);
        return true;
    };
    // Connectivity comes after Parameters, so the nested parse runs after the outer parameters are
    // collected, and those must survive it.
    const QByteArray outer =
        viewXml(R"(<Parameters><Param name="outer" value="o"/></Parameters><Connectivity location="c"/>)");
    EXPECT_EQ(parsedParameters(outer, inside), (KvStudioView::StringMap{{"outer", "o"}}));
    EXPECT_EQ(innerRead, (KvStudioView::StringMap{{"inner", "i"}}));
}

// Feeds the same feature names in several orders, with repeats, to a reader that takes every
// location as inside.
TEST(StudioViewSaxRoad, FeaturesInAnyOrderKeepTheFirstOfEachName)
{
    // Runs in order, out of order, backwards and repeated: the map holds each name's first types.
    const std::vector<std::vector<int>> orders = {
        {0, 1, 2, 3, 4, 5},
        {5, 4, 3, 2, 1, 0},
        {1, 3, 0, 2, 5, 4, 1, 0},
        {2, 10, 11, 3, 1, 12, 2, 20, 0},
        {7, 7, 6, 8, 6, 9, 30, 31, 4, 32, 5},
    };
    for (const std::vector<int> &order : orders) {
        QByteArray body = "<DeviceFeatures>";
        KvStudioView::TypesMap expected;
        int position = 0;
        for (const int n : order) {
            const QByteArray name = "F" + QByteArray::number(n);
            // position / 2 gives each neighbouring pair the same types text. For order
            // {1,3,0,2,5,4,1,0}, F1 gets t0 at position 0 and t3 at position 6; emplace keeps t0,
            // as the reader must.
            const QByteArray types = "t" + QByteArray::number(position++ / 2);
            body += "<Feature name=\"" + name + "\" types=\"" + types + "\"/>";
            expected.emplace(QString::fromLatin1(name), QStringList{QString::fromLatin1(types)});
        }
        KvStudioViewSaxReader reader(QStringLiteral("/lib/part/studio"), QStringLiteral("/lib"),
                                     [](const QString &) { return true; });
        // An unvalidated parse that must succeed for every order.
        ASSERT_TRUE(parseStudioViewUnvalidated(viewXml(body + "</DeviceFeatures>"), reader));
        const std::optional<KvStudioView::Members> members = reader.take();
        ASSERT_TRUE(members && members->deviceFeatures);
        EXPECT_EQ(*members->deviceFeatures, expected) << body.toStdString();
    }
}

// Four threads each parse the same 2000-parameter document ten times and count the parses equal to
// the expected map.
TEST(StudioViewSaxRoad, ThreadsReadingAtOnceReadTheSame)
{
    QByteArray body = "<Parameters>";
    KvStudioView::StringMap expected;
    // Each value is seven times the index, so every entry differs and a mixed-up read would not
    // match.
    for (int i = 0; i < 2000; ++i) {
        const QByteArray key = "p" + QByteArray::number(i);
        body += "<Param name=\"" + key + "\" value=\"" + QByteArray::number(i * 7) + "\"/>";
        expected.emplace(QString::fromLatin1(key), QString::number(i * 7));
    }
    const QByteArray bytes = viewXml(body + "</Parameters>");
    constexpr int kThreads = 4;
    constexpr int kReadsEach = 10;
    std::vector<int> matching(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kReadsEach; ++i)
                matching[std::size_t(t)] += parsedParameters(bytes) == expected ? 1 : 0;
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    // Every thread must report all ten of its parses as matching.
    EXPECT_EQ(matching, std::vector<int>(kThreads, kReadsEach));
}

} // namespace
