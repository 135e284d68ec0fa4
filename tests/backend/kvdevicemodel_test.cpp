/*
 * Tests the device-model parser and the library that hands models out. The sample library's model
 * must describe its device, regions must fit their memories as offsets, and part numbers shaped
 * like paths are refused. Malformed model XML must be refused with a named reason, parameter
 * values are checked by kind, and lookups must stay exact across thousands of locations. The
 * model() helper wraps a template body and extra locations in a minimal valid document, so each
 * case changes only the part under test.
 */
#include "backend/kvdevicelibrary.h"
#include "backend/kvdevicemodel.h"

#include "tests/common/kvfixturesuite.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace velden::config_hw::server;

namespace {

// Path of the sample library's index file in the fixture folder given by KVTEST_FIXTURES_DIR; the
// library-based tests here build their KvDeviceLibrary from this one file.
QString sampleLibraryFile()
{
    return QDir(KVTEST_FIXTURES_DIR).filePath(QStringLiteral("sample-library/devicesupport.xml"));
}

// A model with one template and one location; the test replaces the marked parts.
QByteArray model(const char *templateBody, const char *locations = "", const char *prolog = "")
{
    // The prolog comes before the root element so that a DOCTYPE can be placed there. The extra
    // locations follow Location "a", so a case can reuse id "a" or refer back to it. For example,
    // model("", "<Pin/>") gives a valid model with one stray <Pin> element inside DeviceModel.
    return QByteArray(prolog) + R"(<DeviceModel mpn="X1"><Core id="c0"/>
<Template id="t-1.0">)" + templateBody + R"(</Template>
<Location id="a" type="a" templates="t-1.0"/>)" + locations + "</DeviceModel>";
}

} // namespace

// Reads the sample device through the library and checks the facts the rest of the suite relies
// on: its category, its memory location, three default regions that pass their own check, a route
// into sar[0], and a pin with its parent, default name and display path.
TEST(KvDeviceModel, SampleLibraryDescribesTheDevice)
{
    const KvDeviceLibrary library({sampleLibraryFile().toStdString()});
    const auto result = library.modelFor(kvtest::KvFixtureSuite::sampleMpn().toStdString());
    ASSERT_TRUE(result) << result.error().message().toStdString();
    const KvDeviceModel &m = *result.value();

    EXPECT_EQ(m.category(), "mcu");
    EXPECT_EQ(m.memoryLocation(), "memory[0]");
    EXPECT_EQ(m.defaultRegions().size(), 3u);
    // checkRegions returns an empty string when it finds no problem, so the shipped defaults must
    // check clean.
    EXPECT_TRUE(m.checkRegions(m.defaultRegions()).empty());
    ASSERT_NE(m.findRoute("amux[0]"), nullptr);
    EXPECT_EQ(m.findRoute("amux[0]")->location, "sar[0]");
    const KvLocationDef *pin = m.findLocation("port[0].pin[2]");
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->parent, "port[0]");
    EXPECT_EQ(pin->defaultName(), "pin_2");
    EXPECT_EQ(pin->displayPath, "Pins/Port 0/P0.2");
    EXPECT_EQ(m.findLocation("clk_hf")->defaultName(), "clk_hf");
    // at() throws when the key is absent, which gtest reports as a failure of the test. So clk_hf
    // must have an entry under key 4, and that entry must hold exactly one reason.
    EXPECT_EQ(m.findLocation("clk_hf")->lockReasons.at(4).size(), 1u);
    // The same model object is handed out again.
    EXPECT_EQ(library.modelFor(m.mpn()).value(), result.value());
}

// Region addresses count from the start of their memory, not from the bus. Each case edits only
// the third default region and expects checkRegions to name sram0 when the region leaves 0 to
// 0xFFF. For example, 0x1 plus 0x1000 ends at 0x1001, one byte past the end, and 0x20000000 is
// read as an offset far beyond 4 KiB.
TEST(KvDeviceModel, RegionAddressesAreOffsetsIntoTheirMemory)
{
    const KvDeviceLibrary library({sampleLibraryFile().toStdString()});
    const auto result = library.modelFor(kvtest::KvFixtureSuite::sampleMpn().toStdString());
    ASSERT_TRUE(result) << result.error().message().toStdString();
    const KvDeviceModel &m = *result.value();
    // The sample's third region is "ram", all of the 4 KiB "sram0".
    struct Case
    {
        const char *name;
        int64_t address;
        int64_t size;
        bool fits;
    };
    const Case cases[] = {
        {"whole memory", 0, 0x1000, true},
        {"last byte", 0xFFF, 1, true},
        {"one byte past the end", 0x1, 0x1000, false},
        {"the memory's bus address", 0x20000000, 0x1000, false},
        {"negative offset", -0x1000, 0x1000, false},
        {"larger than the memory", 0, 0x1001, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The defaults are copied fresh in each round, so one case's edit cannot leak into the
        // next.
        std::vector<KvRegion> regions = m.defaultRegions();
        // Guards the index: if the sample's region order changed, the case stops here instead of
        // editing the wrong region.
        ASSERT_EQ(regions.at(2).memoryId, "sram0");
        regions[2].address = c.address;
        regions[2].size = c.size;
        const std::string problem = m.checkRegions(regions);
        // A region that fits must produce an empty message. A failing one only needs to contain
        // the sram0 phrase, so any other text in the message is free.
        if (c.fits)
            EXPECT_EQ(problem, "");
        else
            EXPECT_NE(problem.find("does not fit into memory 'sram0'"), std::string::npos) << problem;
    }
}

// modelFor must refuse a relative path ending in the sample's own part number, a bare parent
// reference, the empty string, a name with a folder separator, and an unknown part. Each refusal
// tests false as a result, with no model.
TEST(KvDeviceModel, LibraryRefusesPartNumbersThatNameAPath)
{
    const KvDeviceLibrary library({sampleLibraryFile().toStdString()});
    for (const char *mpn : {"../sample-library/devicemodels/VM0S32-QFN32", "..", "", "a/b", "NOPE-1"}) {
        SCOPED_TRACE(mpn);
        EXPECT_FALSE(library.modelFor(mpn));
    }
}

// Each broken document must fail parse with a message containing the listed phrase. The cases
// cover a DOCTYPE, bad parameter definitions, references to undefined templates or later parents,
// overlapping regions, a stray element, and text that is not XML.
TEST(KvDeviceModel, RefusesBrokenModels)
{
    struct Case
    {
        const char *name;
        QByteArray xml;
        const char *message;
    };
    // Overlap example: region a covers 0 to 0x7F and region b starts at 0x40, so 0x40 to 0x7F is
    // claimed twice. For the not-XML case only "model.xml:" is expected, which ties the message to
    // the name passed to parse.
    const Case cases[] = {
        {"document type", model("", "", "<!DOCTYPE DeviceModel [<!ENTITY e \"x\">]>"),
         "a DOCTYPE is not allowed in this document"},
        {"unknown type", model(R"(<Param id="p" type="MUX"/>)"), "unknown parameter type"},
        {"choice without choices", model(R"(<Param id="p" type="CHOICE"/>)"), "has no choices"},
        {"default out of range", model(R"(<Param id="p" type="RANGE" min="1" max="5" default="9"/>)"),
         "is outside 1 to 5"},
        {"parameter id", model(R"(<Param id="1p" type="STRING"/>)"), "needs a unique identifier"},
        {"unknown template", model("", R"(<Location id="b" type="b" templates="u-1.0"/>)"), "unknown template"},
        {"parent after child",
         model("", R"(<Location id="b" type="b" parent="c"/><Location id="c" type="c"/>)"),
         "which is not defined before it"},
        {"overlapping regions", model("", R"(<Location id="m" type="m"/><Memory location="m">
            <Bank id="f" address="0" size="0x100"/>
            <Region guid="1" name="a" memoryId="f" address="0" size="0x80" cores="c0"/>
            <Region guid="2" name="b" memoryId="f" address="0x40" size="0x80" cores="c0"/></Memory>)"),
         "overlaps region"},
        {"unknown element", model("", "<Pin/>"), "unexpected element <Pin>"},
        {"not XML", "<DeviceModel", "model.xml:"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument is the name that error messages report, as the not-XML case shows.
        const auto result = KvDeviceModel::parse(c.xml, QStringLiteral("model.xml"));
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().message().contains(QLatin1String(c.message)))
            << result.error().message().toStdString();
    }
}

// Builds one template holding one parameter of each type and checks checkValue, whose empty result
// means accepted. RANGE r runs from 1 to 10 in steps of 0.5: 1.5 and 10 pass, 1.25 is off the
// step, 11 is over the maximum, and nan, inf, a leading space or a word are refused. An empty
// value passes for RANGE and CHOICE but not for BOOLEAN, and DOC accepts only its own default.
TEST(KvDeviceModel, ChecksParameterValuesByKind)
{
    const auto parsed = KvDeviceModel::parse(model(R"(
        <Param id="b" type="BOOLEAN" default="false"/>
        <Param id="r" type="RANGE" default="2" min="1" max="10" increment="0.5"/>
        <Param id="c" type="CHOICE" default="x"><Choice id="x"/><Choice id="y"/></Param>
        <Param id="s" type="STRING"/>
        <Param id="d" type="DOC" default="guide.html"/>)"),
                                             QStringLiteral("m"));
    ASSERT_TRUE(parsed) << parsed.error().message().toStdString();
    // Dereferenced without a null check; the model() helper always declares t-1.0, so findTemplate
    // finds it once parsing succeeds.
    const KvTemplateDef &t = *parsed.value()->findTemplate("t-1.0");
    struct Case
    {
        const char *param;
        std::string value;
        bool accepted;
    };
    // The STRING cases refuse a line break, a 1025-character value, the 0x7f byte and some of the
    // escaped byte sequences, while accepting plain text and another escaped sequence.
    const Case cases[] = {
        {"b", "true", true},      {"b", "1", false},       {"b", "", false},
        {"r", "1.5", true},       {"r", "10", true},       {"r", "", true},
        {"r", "1.25", false},     {"r", "11", false},      {"r", "nan", false},
        {"r", "inf", false},      {"r", " 2", false},      {"r", "two", false},
        {"c", "y", true},         {"c", "", true},         {"c", "z", false},
        {"s", "any text", true},  {"s", "line\nbreak", false}, {"s", "\xc3\x28", false},
        {"s", std::string(1025, 'a'), false},              {"s", "gr\xc3\xbcn \xe2\x82\xac", true},
        {"s", "\xef\xbf\xbe", false},                      {"s", "\x7f", false},
        {"d", "guide.html", true},
        {"d", "other.html", false},
    };
    for (const Case &c : cases) {
        // Only the first 20 characters of the value go into the trace, which keeps the
        // 1025-character case readable.
        SCOPED_TRACE(std::string(c.param) + "=" + c.value.substr(0, 20));
        EXPECT_EQ(t.findParam(c.param)->checkValue(c.value).empty(), c.accepted);
    }
}

// Builds 3000 locations under one root, each with its own route, then checks lookups by id at the
// first, a middle and the last entry. It also checks that unknown ids of each kind return null,
// and that a repeated location id is still refused.
TEST(KvDeviceModel, FindsEveryLocationTemplateAndRouteOfALargeModel)
{
    constexpr int count = 3000;
    QByteArray xml = R"(<DeviceModel mpn="X1"><Core id="c0"/><Template id="t-1.0"/><Template id="t-1.1"/>
<Location id="root" type="root"/>)";
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        // Location i has id root.li, type l and idx i, and its route is ri. Location 1234 is
        // therefore expected to get the default name l_1234, its type and idx joined by an
        // underscore.
        xml += R"(<Location id="root.l)" + n + R"(" parent="root" type="l" idx=")" + n + R"(" templates="t-1.1"/>)";
        xml += R"(<Route id="r)" + n + R"(" location="root.l)" + n + R"("/>)";
    }
    const auto parsed = KvDeviceModel::parse(xml + "</DeviceModel>", QStringLiteral("m"));
    ASSERT_TRUE(parsed) << parsed.error().message().toStdString();
    const KvDeviceModel &m = *parsed.value();
    // The root is stored first, hence count + 1 entries, and location i sits at index i + 1.
    ASSERT_EQ(m.locations().size(), std::size_t(count + 1));
    for (int i : {0, 1234, count - 1}) {
        const std::string id = "root.l" + std::to_string(i);
        // Comparing addresses rather than ids checks that findLocation returns the stored element
        // itself, not a copy.
        ASSERT_EQ(m.findLocation(id), &m.locations()[std::size_t(i) + 1]);
        EXPECT_EQ(m.findLocation(id)->defaultName(), "l_" + std::to_string(i));
        EXPECT_EQ(m.findRoute("r" + std::to_string(i))->location, id);
    }
    EXPECT_EQ(m.findTemplate("t-1.1"), &m.templates()[1]);
    // root.l3000 is one past the last location, r-1 is one below the first route, and t-2.0 is a
    // template that was never declared. The empty id must miss in all three lookups as well.
    for (const char *missing : {"", "root.l3000", "r-1", "t-2.0"}) {
        EXPECT_EQ(m.findLocation(missing), nullptr) << missing;
        EXPECT_EQ(m.findRoute(missing), nullptr) << missing;
        EXPECT_EQ(m.findTemplate(missing), nullptr) << missing;
    }
    // The document declares no Diagram elements, so findDiagram has nothing to return.
    EXPECT_EQ(m.findDiagram("root", "Package"), nullptr);

    // A repeated id is still refused.
    const auto repeated = KvDeviceModel::parse(model("", R"(<Location id="a" type="b"/>)"), QStringLiteral("m"));
    // The helper already defines location a, so adding a second a must make parse fail.
    ASSERT_FALSE(repeated);
    EXPECT_TRUE(repeated.error().message().contains(QLatin1String("location ids must be unique")));
}
