/*
 * Tests how a studio view reads view.xml elements into typed members. It covers which repeated
 * element or entry wins, how types lists are split, how value, text and path elements become
 * values, and how locations resolve against the view folder. A parameterized group checks that a
 * location resolving outside the device libraries is dropped as if it were not stated. That drop
 * logs one warning prefixed by the view.xml path, and the rest of the file is still read. Each
 * test builds its own StudioViewFolder and passes a different name to view() when it needs a
 * second view in the same library.
 */
#include "tests/devicedb/kvstudioviewtestsupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace velden::config_toolkit::devicedb::viewstudio;
using kvdevicedbtest::LogCapture;
using kvdevicedbtest::StudioViewFolder;
using kvdevicedbtest::viewXml;

namespace {

using StringMap = std::map<QString, QString>;
using TypesMap = std::map<QString, QStringList>;

// The first value of a key wins within and across Parameters elements: a=1 beats a=2 and a=4. Keys
// are case sensitive, so A=3 is its own entry. A Param without value maps to an empty string, and
// an empty Parameters adds nothing.
TEST(StudioViewElements, KeyValueListsFirstWinsAcrossElements)
{
    StudioViewFolder library;
    const auto view = library.view(viewXml(R"(
        <Parameters><Param name="a" value="1"/><Param name="a" value="2"/><Param name="A" value="3"/></Parameters>
        <Parameters><Param name="a" value="4"/><Param name="b"/></Parameters>
        <Parameters/>
        <ExposedParameterKeys><ExposedParamKey id="pkg" param_name="Package"/></ExposedParameterKeys>
        <ExposedParameterKeys><ExposedParamKey id="pkg" param_name="Other"/></ExposedParameterKeys>)"));
    EXPECT_EQ(*view->getParameters(), (StringMap{{"a", "1"}, {"A", "3"}, {"b", ""}}));
    EXPECT_EQ(*view->getExposedParameterKeys(), (StringMap{{"pkg", "Package"}}));
}

// A types attribute is split on commas and each part is trimmed, with empty parts kept: " mcu ,
// ,analog " gives mcu, empty, analog. An empty attribute gives one empty part, while a missing one
// gives an empty list.
TEST(StudioViewElements, TypesListsAreSplitTrimmedAndKeepEmptyParts)
{
    StudioViewFolder library;
    const auto view = library.view(viewXml(R"(
        <DeviceCapabilities><DevCap name="UART" types=" mcu , ,analog "/><DevCap name="SPI"/></DeviceCapabilities>
        <DeviceCapabilities><DevCap name="UART" types="x"/><DevCap name="I2C" types=""/></DeviceCapabilities>
        <DeviceComponents><DevComp name="core" types="a,b"/></DeviceComponents>
        <DeviceFeatures><Feature name="F1" types="mcu"/></DeviceFeatures>
        <DeviceDefines><DevDef name="D1" types="t"/><DevDef name="D2" value="7"/></DeviceDefines>
        <ToolIDs><ToolID name="old"/></ToolIDs>
        <ToolIDs><ToolID name="new" types="ide"/></ToolIDs>)"));
    // The first UART across DeviceCapabilities elements wins, so the later types="x" is ignored,
    // but I2C from the second element is still added.
    EXPECT_EQ(*view->getDeviceCapabilities(),
              (TypesMap{{"UART", {"mcu", "", "analog"}}, {"SPI", {}}, {"I2C", {""}}}));
    EXPECT_EQ(*view->getDeviceComponents(), (TypesMap{{"core", {"a", "b"}}}));
    EXPECT_EQ(*view->getDeviceFeatures(), (TypesMap{{"F1", {"mcu"}}}));
    // A DevDef keeps its value, empty when absent, next to its types list.
    EXPECT_EQ(*view->getDeviceDefines(), (std::map<QString, KvDeviceDefine>{{"D1", {"", {"t"}}}, {"D2", {"7", {}}}}));
    // For ToolIDs the later element replaces the earlier one as a whole, so only "new" remains.
    EXPECT_EQ(*view->getToolIds(), (TypesMap{{"new", {"ide"}}}));
}

// An empty ToolIDs yields an engaged, empty map. A Parameters nested under an unknown element is
// not read, and element names are case sensitive, so lowercase parameters leaves the member unset.
TEST(StudioViewElements, EmptyToolIdsStoresEmptyMapAndUnknownChildrenAreSkipped)
{
    StudioViewFolder library;
    const auto view = library.view(viewXml(R"(
        <Unknown><Parameters><Param name="hidden" value="1"/></Parameters></Unknown>
        <ToolIDs/>
        <parameters><Param name="case" value="1"/></parameters>
        <DeviceCategory>mcu</DeviceCategory>)"));
    ASSERT_TRUE(view->getToolIds().has_value());
    EXPECT_TRUE(view->getToolIds()->empty());
    EXPECT_FALSE(view->getParameters().has_value());
    EXPECT_EQ(*view->getDeviceCategory(), QStringLiteral("mcu"));
}

// Text elements replace, so the second DeviceCategory wins, and an empty text stays an engaged
// empty string. A later MigrationTargets replaces the earlier one whole and keeps empty and
// duplicate targets in order.
TEST(StudioViewElements, TextElementsReplaceAndKeepEmptyTexts)
{
    StudioViewFolder library;
    const auto view = library.view(viewXml(R"(
        <DeviceCategory>first</DeviceCategory><DeviceCategory>second</DeviceCategory>
        <TemplateAssetTag></TemplateAssetTag><TemplateAssetId>id</TemplateAssetId><MigrationGroup>g</MigrationGroup>
        <MigrationTargets><MigrationTarget>x</MigrationTarget></MigrationTargets>
        <MigrationTargets><MigrationTarget>b</MigrationTarget><MigrationTarget/><MigrationTarget>b</MigrationTarget></MigrationTargets>)"));
    EXPECT_EQ(*view->getDeviceCategory(), QStringLiteral("second"));
    ASSERT_TRUE(view->getTemplateAssetTag().has_value());
    EXPECT_TRUE(view->getTemplateAssetTag()->isEmpty());
    EXPECT_EQ(*view->getTemplateAssetId(), QStringLiteral("id"));
    EXPECT_EQ(*view->getMigrationGroup(), QStringLiteral("g"));
    EXPECT_EQ(*view->getMigrationTargets(), (QStringList{"b", "", "b"}));
}

TEST(StudioViewElements, ValueElements)
{
    StudioViewFolder library;
    const auto view = library.view(viewXml(R"(
        <PclkPerPeriGroup value="0x10"/><IomuxPerPin value="12" extra="x"/><PadsPerPort/>
        <PinResourceType value="GPIO$d"/><PortResourceType value="$d"/>
        <TrigMuxConnectTemplate value=""/><TrigMuxSelectTemplate value="sel"/><TrigMuxSelectTemplate/>
        <CodeGenPrefix value="vm0_"/>
        <HasUserControllableMcu value="TRUE"/>)"));
    // "0x10" is not read as a decimal number and gives 0, not unset; PadsPerPort without a value
    // also reads as 0. The extra attribute on IomuxPerPin is ignored.
    EXPECT_EQ(view->getPclkPerPeriGroup(), 0);
    EXPECT_EQ(view->getIomuxPerPin(), 12);
    EXPECT_EQ(view->getPadsPerPort(), 0);
    // "GPIO$d" gives GPIO and "$d" gives an engaged empty string, so the text from $d on is not
    // kept.
    EXPECT_EQ(view->getPinResourceType(), QStringLiteral("GPIO"));
    ASSERT_TRUE(view->getPortResourceType().has_value());
    EXPECT_TRUE(view->getPortResourceType()->isEmpty());
    // An empty TrigMuxConnectTemplate counts as unset, and the later TrigMuxSelectTemplate without
    // value does not clear "sel".
    EXPECT_FALSE(view->getTrigMuxConnectTemplate().has_value());
    EXPECT_EQ(view->getTrigMuxSelectTemplate(), QStringLiteral("sel"));
    EXPECT_EQ(view->getCodeGenPrefix(), QStringLiteral("vm0_"));
    EXPECT_EQ(view->getHasUserControllableMcu(), true);

    // In a second view "1" is not taken as true, and the empty connect template is skipped so the
    // later "later" is taken. With no PclkPerPeriGroup element the member stays unset rather than
    // 0.
    const auto other = library.view(viewXml(R"(<HasUserControllableMcu value="1"/><TrigMuxConnectTemplate value=""/>
        <TrigMuxConnectTemplate value="later"/>)"), false, QStringLiteral("other"));
    EXPECT_EQ(other->getHasUserControllableMcu(), false);
    EXPECT_EQ(other->getTrigMuxConnectTemplate(), QStringLiteral("later"));
    EXPECT_FALSE(other->getPclkPerPeriGroup().has_value());
}

// A later PadFunctionTypes replaces the earlier types ("old" is gone), but the ipBlock comes from
// the first element because the second has none.
TEST(StudioViewElements, PadFunctionTypesInNaturalOrder)
{
    StudioViewFolder library;
    const auto view = library.view(viewXml(R"(
        <PadFunctionTypes ipBlock="ioss"><PadFunctionType name="old" connectionsPerPin="1" port="p"/></PadFunctionTypes>
        <PadFunctionTypes>
          <PadFunctionType name="Port2" connectionsPerPin="abc" port="a" definePostfix="_P2"/>
          <PadFunctionType name="port2" connectionsPerPin="3" port="b"/>
          <PadFunctionType name="P10" connectionsPerPin="-1" port="c" inputPort="in" outputPort="out"/>
          <PadFunctionType name="P2" connectionsPerPin="4" port="d"/>
        </PadFunctionTypes>)"));
    EXPECT_EQ(view->getPadFunctionIpBlock(), QStringLiteral("ioss"));
    const auto &types = *view->getPadFunctionTypes();
    QStringList names;
    for (const auto &[key, type] : types)
        names.append(key);
    // Keys sort in natural order, with digit runs compared as numbers, so P2 precedes P10. "port2"
    // and "Port2" are one key, so only three remain.
    EXPECT_EQ(names, (QStringList{"P2", "P10", "Port2"}));
    // Lookup ignores case; the stored entry is the first of the two equal keys, the one with port
    // "a".
    EXPECT_EQ(types.at(QStringLiteral("port2")).port, QStringLiteral("a")); // the first of equal keys
    // Non-numeric "abc" and negative "-1" connectionsPerPin both read as 0.
    EXPECT_EQ(types.at(QStringLiteral("Port2")).connectionsPerPin, 0u);
    EXPECT_EQ(types.at(QStringLiteral("Port2")).definePostfix, QStringLiteral("_P2"));
    EXPECT_EQ(types.at(QStringLiteral("P10")), (KvPadFunctionType{"P10", 0, "c", "in", "out", "P10"}));
    // Without definePostfix the postfix defaults to the type's name.
    EXPECT_EQ(types.at(QStringLiteral("P2")).definePostfix, QStringLiteral("P2"));
}

// The later PadTypes replaces the earlier one (old is gone), and within it the first VDD wins with
// POWER. MODULE is accepted as a category, and the unknown Other child adds no entry.
TEST(StudioViewElements, PadTypesCountEveryChildAndAcceptModule)
{
    StudioViewFolder library;
    const auto view = library.view(viewXml(R"(
        <PadTypes><PadType value="old" category="GPIO"/></PadTypes>
        <PadTypes>
          <PadType value="VDD" category="POWER"/>
          <PadType value="VDD" category="GPIO"/>
          <Other/>
          <PadType value="MOD" category="MODULE"/>
        </PadTypes>)"));
    const auto &padTypes = *view->getPadTypes();
    ASSERT_EQ(padTypes.size(), 2u);
    EXPECT_EQ(padTypes.at(QStringLiteral("VDD")),
              (KvPadType{"VDD", int(KvPadType::PadDisplayCategory::POWER), 0}));
    EXPECT_EQ(padTypes.at(QStringLiteral("MOD")),
              (KvPadType{"MOD", int(KvPadType::PadDisplayCategory::MODULE), 2}));
}

// Capability keys collect across elements, so provides from both elements are kept in order. A
// type or key that is empty or missing is dropped, and a one-of left with no key is dropped too.
// Duplicates inside a one-of collapse, so a, a, b gives {a, b}.
TEST(StudioViewElements, CapabilityKeys)
{
    StudioViewFolder library;
    const auto view = library.view(viewXml(R"(
        <types><type name="mcu"/><type name=""/><type/></types>
        <provides><provide key="uart"/><provide key=""/></provides>
        <requires>
          <require key="pdl"/>
          <one-of><require key=""/><require/></one-of>
          <one-of><require key="a"/><require key="a"/><require key="b"/></one-of>
          <require key=""/>
        </requires>
        <provides><provide key="spi"/></provides>)"));
    KvCapabilityKeys expected;
    expected.types = {"mcu"};
    expected.provides = {"uart", "spi"};
    expected.requires = {"pdl"};
    expected.oneOfs = {{"a", "b"}};
    EXPECT_EQ(*view->getProvidesRequires(), expected);

    // An empty requires still gives an engaged value equal to a default KvCapabilityKeys.
    const auto empty = library.view(viewXml("<requires/>"), false, QStringLiteral("other"));
    EXPECT_EQ(*empty->getProvidesRequires(), KvCapabilityKeys());
}

// Diagram paths are joined to the view folder, and Clocks is stored under the key CLOCKS beside
// the Diagram ids. The first Diagram d1 and the first Module m win. LogicIO adds no entry, so the
// map holds two.
TEST(StudioViewElements, FilesPathsResolvedAgainstViewFolder)
{
    StudioViewFolder library;
    const auto view = library.view(viewXml(R"(
        <Files>
          <Clocks visPath="c.vis" semPath="c.sem" ipPath="c.ip"/>
          <Diagram id="d1" visPath="first.vis" semPath="s" ipPath="i"/>
          <Diagram id="d1" visPath="second.vis" semPath="s" ipPath="i"/>
          <Module name="m" path="mods/m.kvdata"/>
          <Module name="m" path="other.kvdata"/>
          <Svd path="x/old.svd"/>
          <Svd path="x/y.svd"/>
          <LogicIO visPath="l" semPath="l" ipPath="l"/>
        </Files>)"));
    const QString folder = library.viewFolder();
    const auto &diagrams = *view->getDiagramFiles();
    ASSERT_EQ(diagrams.size(), 2u);
    EXPECT_EQ(diagrams.at(QStringLiteral("CLOCKS")),
              (KvDiagramPaths{folder + "/c.vis", folder + "/c.sem", folder + "/c.ip"}));
    EXPECT_EQ(diagrams.at(QStringLiteral("d1")).visPath, folder + "/first.vis");
    EXPECT_EQ(*view->getModuleFiles(), (StringMap{{"m", folder + "/mods/m.kvdata"}}));
    // Svd takes the last element and comes back as a relative path under the library, not joined
    // to the absolute view folder.
    EXPECT_EQ(*view->getSvdFile(), QStringLiteral("part/studio/x/y.svd"));
}

// An absolute location inside the libraries is kept as given, and a Wounding without location
// resolves to the view folder. Empty CustomData locations are skipped and duplicates kept.
TEST(StudioViewElements, LocationsResolvedAndEngagedWhenAbsent)
{
    StudioViewFolder library;
    const QString absolute = library.root() + QStringLiteral("/shared/ipconn");
    const auto view = library.view(viewXml(QByteArray(R"(
        <Connectivity location=")") + absolute.toUtf8() + R"("/>
        <Wounding/>
        <MpcLocations location="mpc.kvdata"/>
        <CustomData location=""/>
        <CustomData location="custom.kvdata"/>
        <CustomData location="custom.kvdata"/>)"));
    const QString folder = library.viewFolder();
    EXPECT_EQ(view->getConnectivityFile(), absolute);
    EXPECT_EQ(view->getWoundingFile(), folder);
    EXPECT_EQ(*view->getCustomDataLocations(), (QStringList{folder + "/custom.kvdata", folder + "/custom.kvdata"}));

    // A CustomData without location leaves the list unset rather than empty, and with no
    // Connectivity the file stays unset.
    const auto none = library.view(viewXml("<CustomData/>"), false, QStringLiteral("other"));
    EXPECT_FALSE(none->getCustomDataLocations().has_value());
    EXPECT_FALSE(none->getConnectivityFile().has_value());
}

// One view.xml fragment whose location resolves outside the libraries; name also names the
// generated test.
struct OutsideCase
{
    const char *name;
    QByteArray element; // "%OUT%" is a folder beside the library
};

class StudioViewLocationRule : public testing::TestWithParam<OutsideCase>
{
};

// With any one outside location, every location getter reports nothing, the other elements are
// still read, and exactly one warning is logged. It starts with the view.xml path followed by "("
// and says the location is outside the device libraries.
TEST_P(StudioViewLocationRule, LocationOutsideTheLibrariesCountsAsNotStated)
{
    StudioViewFolder library;
    QDir().mkpath(library.outside());
    // %OUT% is replaced by the real outside folder, so absolute cases point beside the library;
    // DeviceCategory is appended to show the read goes on.
    const QByteArray body = QByteArray(GetParam().element).replace("%OUT%", library.outside().toUtf8())
        + "\n<DeviceCategory>mcu</DeviceCategory>";
    const auto view = library.view(viewXml(body));
    // The capture starts after the view is made but before the first getter, and it still sees the
    // warning.
    LogCapture log;
    EXPECT_FALSE(view->getConnectivityFile().has_value());
    EXPECT_FALSE(view->getWoundingFile().has_value());
    EXPECT_FALSE(view->getCustomDataLocations().has_value());
    EXPECT_FALSE(view->getSvdFile().has_value());
    EXPECT_TRUE(!view->getModuleFiles() || view->getModuleFiles()->empty());
    EXPECT_TRUE(!view->getDiagramFiles() || view->getDiagramFiles()->empty());
    EXPECT_EQ(*view->getDeviceCategory(), QStringLiteral("mcu")); // reading goes on
    ASSERT_EQ(log.localWarnings().size(), 1);
    EXPECT_TRUE(log.localWarnings().first().startsWith(library.viewXmlPath() + QStringLiteral("(")));
    EXPECT_TRUE(log.localWarnings().first().contains(QStringLiteral("outside the device libraries")));
}

// The cases cover parent steps, absolute paths and each element that carries a path.
// "missing/../../../../outside" shows the steps are counted even through a folder that does not
// exist.
const OutsideCase kOutsideCases[] = {
    {"ParentSteps", R"(<Wounding location="../../../outside/w.xml"/>)"},
    {"Absolute", R"(<Connectivity location="%OUT%/ipconn"/>)"},
    {"StepsThroughMissingFolder", R"(<Wounding location="missing/../../../../outside"/>)"},
    {"CustomData", R"(<CustomData location="/etc/passwd"/>)"},
    {"Module", R"(<Files><Module name="m" path="../../../outside/m.kvdata"/></Files>)"},
    {"DiagramPath", R"(<Files><Diagram id="d" visPath="v" semPath="%OUT%/s" ipPath="i"/></Files>)"},
    {"Svd", R"(<Files><Svd path="../../../outside/x.svd"/></Files>)"},
};

// The last argument names each instantiated test after its case name.
INSTANTIATE_TEST_SUITE_P(Cases, StudioViewLocationRule, testing::ValuesIn(kOutsideCases),
                         [](const testing::TestParamInfo<OutsideCase> &info) { return std::string(info.param.name); });

// The link is made after the view but before the first getter. The refused location therefore
// shows that the check follows symbolic links to their target. "inside/../m" stays within the view
// folder and adds no warning, so the count is one.
TEST(StudioViewLocationRule, SymbolicLinkOutOfTheLibraryIsRefused)
{
    StudioViewFolder library;
    QDir().mkpath(library.outside());
    kvtest::writeFile(library.outside() + QStringLiteral("/w.xml"), "<Woundings/>");
    const auto view = library.view(viewXml(R"(<Wounding location="link/w.xml"/><MpcLocations location="inside/../m"/>)"));
    ASSERT_TRUE(QFile::link(library.outside(), library.viewFolder() + QStringLiteral("/link")));
    LogCapture log;
    EXPECT_FALSE(view->getWoundingFile().has_value());
    EXPECT_EQ(log.localWarnings().size(), 1);
}

TEST(StudioViewLocationRule, OtherLibraryRootsAreAccepted)
{
    StudioViewFolder library;
    QDir().mkpath(library.outside());
    library.writeView(viewXml(QByteArray(R"(<Wounding location=")") + library.outside().toUtf8()
                              + R"(/w.xml"/>)"));
    // The last argument lists library roots; with the outside folder among them, a location there
    // is accepted and returned unchanged.
    const auto view = createStudioView(library.partFolder(), nullptr, library.root(), false,
                                       {library.root(), library.outside()});
    EXPECT_EQ(view->getWoundingFile(), library.outside() + QStringLiteral("/w.xml"));
}

} // namespace
