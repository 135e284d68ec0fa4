// The pin package of a device and its pad tables.

#include "toolkit/devicedb/kvdcdevice.h"

#include "tests/devicedb/kvdcdevicetestsupport.h"
#include "toolkit/devicedb/kvhwmodulepinpackage.h"
#include "toolkit/devicedb/kvhwpinpackage.h"
#include "toolkit/devicedb/kvmoduleview.h"
#include "toolkit/devicedb/kvpinpackage.h"

#include <gtest/gtest.h>

#include <limits>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::devicedb;
using kvdevicedbtest::DeviceViews;
using viewstudio::KvPadFunctionType;
using viewstudio::KvPadType;

namespace {

/// Pins data with the chip package "QFN" (positions 2, then 1) and "BGA" (empty).
QByteArray pinsDocument()
{
    // Builds a Pins document in the "kvdatapins_v2" namespace with two pads. QFN lists its pin at
    // position 2 before the one at position 1, so reading them back as {"2","1"} shows pins keep
    // document order rather than being sorted; its x="2" and y="3" become the dimensions (2, 3).
    return "<?xml version=\"1.0\"?>\n<Pins xmlns=\""
        + kvdevicedbtest::deviceDbSchemaNamespace(QStringLiteral("kvdatapins_v2")).toUtf8()
        + "\" xml_version=\"2\"><Pads>"
          "<Pad number=\"0\" name=\"P0.0\" type=\"GPIO\" io_supply=\"VDDIO\" die=\"main\" port=\"0\" port_pin=\"0\"/>"
          "<Pad number=\"1\" name=\"VDD\" type=\"PWR\" io_supply=\"VDD\" die=\"main\"/></Pads><Packages>"
          "<Package name=\"QFN\" layout=\"GRID\" x=\"2\" y=\"3\">"
          "<Pin position=\"2\" name=\"VDD\"><Pad name=\"VDD\" number=\"1\"/></Pin>"
          "<Pin position=\"1\" name=\"P0.0\"><Pad name=\"P0.0\" number=\"0\"/></Pin></Package>"
          "<Package name=\"BGA\" layout=\"GRID\" x=\"1\" y=\"1\"/>"
          "</Packages></Pins>\n";
}

// Builds a module package over the chip package QFN, with one external pin mapped to inner
// position 1. Only the name differs between calls, so the name of the package found tells which
// file was read.
QByteArray modulePackageDocument(const char *name)
{
    return "<ModulePackage name=\"" + QByteArray(name)
        + "\" innerPackage=\"QFN\" layout=\"COORDINATE\" x=\"5\" y=\"6\" xml_version=\"2\">"
          "<ExternalPin name=\"E\" position=\"10\"><InnerPin position=\"1\"/></ExternalPin></ModulePackage>";
}

// Wraps parameter elements in a Parameters element; that is the body a part studio view takes for
// the "Package" and "Module" settings.
QByteArray parameters(const char *params)
{
    return "<Parameters>" + QByteArray(params) + "</Parameters>";
}

// Lists the pin positions in the order pins() yields them, so a test can compare order as well as
// content.
QStringList positions(const KvPinPackage &package)
{
    QStringList result;
    for (const KvHwPackagePin &pin : package.pins())
        result.append(pin.position);
    return result;
}

/// Views whose part lodra view names the pins data and a module "LM", and whose
/// family studio view names a module "SM".
class DevicePackage : public testing::Test
{
protected:
    // The family studio also maps LM to sm.xml, so an LM lookup that reached the studio view would
    // read a package named SM rather than LM.
    void SetUp() override
    {
        views.write("fam/part/lodra/pins.kvdata", pinsDocument());
        views.write("fam/part/lodra/lm.xml", modulePackageDocument("LM"));
        views.write("fam/studio/sm.xml", modulePackageDocument("SM"));
        views.partLodra(R"(<Pins file="pins"/><Module name="LM" file="lm.xml"/>)");
        views.familyStudio(R"(<Files><Module name="SM" path="sm.xml"/><Module name="LM" path="sm.xml"/></Files>)");
    }

    DeviceViews views;
};

} // namespace

// Without a true "Module" parameter, the name is looked up among the chip packages of the pins
// data.
TEST_F(DevicePackage, ChipPackageByName)
{
    views.partStudio(parameters(R"(<Param name="package" value="QFN"/>)"));
    const KvDcDevice &device = views.device();
    const auto &answer = device.getPackage();
    ASSERT_TRUE(answer.isSuccess()) << answer.error().message().toStdString();
    const KvPinPackage *package = answer.value();
    EXPECT_EQ(package->name(), QStringLiteral("QFN"));
    EXPECT_EQ(positions(*package), (QStringList{"2", "1"}));
    EXPECT_EQ(package->dimensions(), std::make_pair(2, 3));
    // The second call yields the same pointer, so the device builds the package once and keeps it.
    EXPECT_EQ(device.getPackage().value(), package);
    // A chip package is a plain KvPinPackage, not the module type.
    EXPECT_EQ(dynamic_cast<const KvModulePinPackage *>(package), nullptr);
}

TEST_F(DevicePackage, ModulePackagesFromTheLodraThenTheStudioViews)
{
    struct Case
    {
        const char *params;
        const char *name; // of the package found
    };
    // The expected names trace the order of lookup: a module is sought first in the part's lodra
    // view and then in the family's studio view. A parameter spelled "module" in lower case also
    // counts, and both "yes" and "TRUE" turn it on. With "no" or no flag, LM is treated as a chip
    // package name, which the pins data lacks. SOM is found nowhere, so the empty package follows
    // whether or not "1" counts as true.
    const Case cases[] = {
        {R"(<Param name="Package" value="LM"/><Param name="Module" value="yes"/>)", "LM"},
        // The lodra view lists no SM: the studio view's.
        {R"(<Param name="Package" value="SM"/><Param name="module" value="TRUE"/>)", "SM"},
        // Not a module: LM is no chip package, so the shared empty package.
        {R"(<Param name="Package" value="LM"/><Param name="Module" value="no"/>)", ""},
        {R"(<Param name="Package" value="LM"/>)", ""},
        {R"(<Param name="Package" value="SOM"/><Param name="Module" value="1"/>)", ""},
    };
    for (const Case &c : cases) {
        // Each case gets its own temporary folder and device, so nothing read or cached by one
        // case reaches the next; unlike the fixture, this family studio lists only SM.
        DeviceViews fresh;
        fresh.write("fam/part/lodra/pins.kvdata", pinsDocument());
        fresh.write("fam/part/lodra/lm.xml", modulePackageDocument("LM"));
        fresh.write("fam/studio/sm.xml", modulePackageDocument("SM"));
        fresh.partLodra(R"(<Pins file="pins"/><Module name="LM" file="lm.xml"/>)");
        fresh.familyStudio(R"(<Files><Module name="SM" path="sm.xml"/></Files>)");
        fresh.partStudio(parameters(c.params));
        const auto &answer = fresh.device().getPackage();
        // Even a name found nowhere is a success, answered with the empty package; the parameters
        // are streamed so that a failure shows which case broke.
        ASSERT_TRUE(answer.isSuccess()) << c.params << answer.error().message().toStdString();
        EXPECT_EQ(answer.value()->name(), QString::fromLatin1(c.name)) << c.params;
    }
}

TEST_F(DevicePackage, SharedEmptyPackageWithoutAName)
{
    // No "Package" parameter: nothing to look up.
    views.partStudio(parameters(R"(<Param name="Module" value="yes"/>)"));
    // The answer is an empty package, with no name, layout 0, dimensions (0, 0) and no pins, even
    // though "Module" is set.
    const auto &unnamed = views.device().getPackage();
    ASSERT_TRUE(unnamed.isSuccess());
    const KvPinPackage *empty = unnamed.value();
    EXPECT_EQ(empty->name(), QString());
    EXPECT_EQ(static_cast<int>(empty->layoutType()), 0);
    EXPECT_EQ(empty->dimensions(), std::make_pair(0, 0));
    EXPECT_TRUE(empty->pins().empty());

    // An unknown name: the same shared package.
    DeviceViews other;
    other.write("fam/part/lodra/pins.kvdata", pinsDocument());
    other.partLodra(R"(<Pins file="pins"/>)");
    other.partStudio(parameters(R"(<Param name="Package" value="TSSOP"/>)"));
    // A device made from other views returns the very same pointer, so the empty package is one
    // object shared by every device rather than built per device.
    EXPECT_EQ(other.device().getPackage().value(), empty);

    // No lodra view.
    DeviceViews studioOnly;
    studioOnly.partStudio(parameters(R"(<Param name="Package" value="QFN"/>)"));
    const auto &missing = studioOnly.device().getPackage();
    // With no lodra view at all the result is an error naming the device, DEV being the name
    // DeviceViews gives each device, and it holds no value.
    EXPECT_EQ(missing.error().message(), QStringLiteral("Missing lodra support for DEV."));
    EXPECT_FALSE(missing.hasValue());
}

TEST_F(DevicePackage, FailuresDecide)
{
    // The lodra view's module file is broken: its error; the studio view is not asked.
    DeviceViews broken;
    broken.write("fam/part/lodra/pins.kvdata", pinsDocument());
    // A truncated module file in the lodra view fails the lookup with code -1, and the valid LM in
    // the studio view is not tried as a fallback.
    broken.write("fam/part/lodra/lm.xml", "<ModulePackage");
    broken.write("fam/studio/lm.xml", modulePackageDocument("LM"));
    broken.partLodra(R"(<Pins file="pins"/><Module name="LM" file="lm.xml"/>)");
    broken.familyStudio(R"(<Files><Module name="LM" path="lm.xml"/></Files>)");
    broken.partStudio(parameters(R"(<Param name="Package" value="LM"/><Param name="Module" value="yes"/>)"));
    const auto &moduleError = broken.device().getPackage();
    EXPECT_EQ(moduleError.error().code(), -1);
    EXPECT_FALSE(moduleError.hasValue());

    // The pins data cannot be read: a module looks no further.
    DeviceViews noPins;
    // Here the pins data is truncated. Even SM, found only in the studio view, then fails, so the
    // pins data is read before any module lookup.
    noPins.write("fam/part/lodra/pins.kvdata", "<Pins");
    noPins.write("fam/studio/sm.xml", modulePackageDocument("SM"));
    noPins.partLodra(R"(<Pins file="pins"/>)");
    noPins.familyStudio(R"(<Files><Module name="SM" path="sm.xml"/></Files>)");
    noPins.partStudio(parameters(R"(<Param name="Package" value="SM"/><Param name="Module" value="yes"/>)"));
    const KvDcDevice &device = noPins.device();
    const auto &pinsError = device.getPackage();
    EXPECT_EQ(pinsError.error().code(), -1);
    // The message equals the one getPins gives, so the pins failure is passed through unchanged.
    EXPECT_EQ(pinsError.error().message(), device.getPins().error().message());
}

TEST_F(DevicePackage, ComponentDeviceGetsTheModulePinPackage)
{
    views.partStudio(parameters(R"(<Param name="Package" value="QFN"/>)"));
    // This module entry carries a package record, and the device made for it answers with a module
    // pin package built from that record instead of the QFN chip package named in the parameters.
    viewmodule::KvModuleComponent component;
    component.name = QStringLiteral("COMP");
    component.partNumber = QStringLiteral("DEV");
    viewstudio::KvHwModulePinPackage::Header header;
    header.name = QStringLiteral("SOM");
    header.layout = 4;
    header.x = 7;
    header.y = 8;
    viewstudio::KvHwModulePinPackage::ExternalPins external;
    // The external pin is keyed "A1", and that key becomes the only pin position of the built
    // package.
    external[QStringLiteral("A1")] = viewstudio::KvHwModuleExternalPin{QStringLiteral("A1"), QStringLiteral("E"), {},
                                                                      QString(), {QStringLiteral("1")}, false,
                                                                      QStringLiteral("GND")};
    component.package = std::make_shared<viewstudio::KvHwModulePinPackage>(header, QString(),
                                                                           viewstudio::KvHwModulePinPackage::InternalPins(),
                                                                           external);
    // device(&component) returns the component device made from the plain device.
    const KvDcDevice &device = views.device(&component);
    const auto &answer = device.getPackage();
    ASSERT_TRUE(answer.isSuccess()) << answer.error().message().toStdString();
    const auto *modulePackage = dynamic_cast<const KvModulePinPackage *>(answer.value());
    ASSERT_NE(modulePackage, nullptr);
    // The device stores the package it builds in the entry's modulePinPackage and hands out that
    // same object, so the entry owns it.
    EXPECT_EQ(modulePackage, component.modulePinPackage.get());
    EXPECT_EQ(modulePackage->name(), QStringLiteral("SOM"));
    EXPECT_EQ(positions(*modulePackage), QStringList{"A1"});
    EXPECT_EQ(device.getPackage().value(), modulePackage);

    // Kept in the entry: later calls ignore their arguments.
    EXPECT_EQ(component.getModulePinPackage(nullptr, {}), modulePackage);
    EXPECT_EQ(component.getModulePackageRecord(), component.package.get());

    // An entry without a package record makes none, and the device keeps the chip package.
    viewmodule::KvModuleComponent bare;
    bare.name = QStringLiteral("BARE");
    DeviceViews again;
    again.write("fam/part/lodra/pins.kvdata", pinsDocument());
    again.partLodra(R"(<Pins file="pins"/>)");
    again.partStudio(parameters(R"(<Param name="Package" value="QFN"/>)"));
    const auto &chip = again.device(&bare).getPackage();
    ASSERT_TRUE(chip.isSuccess());
    EXPECT_EQ(chip.value()->name(), QStringLiteral("QFN"));
    EXPECT_EQ(bare.modulePinPackage, nullptr);
}

TEST(DevicePadTables, DefaultPadFunctionTypesInNaturalOrder)
{
    DeviceViews views;
    // IomuxPerPin in the family studio view sets the connection count of the IOMUX type, 12 here,
    // while HV, DSI and LOGICIO have 1.
    views.familyStudio(R"(<IomuxPerPin value="12"/>)");
    const KvDcDevice &device = views.device();
    const KvPadFunctionTypeMap &types = device.getPadFunctionTypes();
    QStringList names;
    for (const auto &[name, type] : types)
        names.append(name);
    // Natural order puts HV before IOMUX.
    EXPECT_EQ(names, (QStringList{"ANALOG", "AUX", "DSI", "HV", "IOMUX", "LOGICIO"}));
    // Builds an expected entry whose last field repeats the name, as in the four defaults checked
    // here.
    const auto entry = [](const char *name, unsigned int connections, const char *port, const char *in,
                          const char *out) {
        return KvPadFunctionType{QString::fromLatin1(name), connections, QString::fromLatin1(port),
                                 QString::fromLatin1(in), QString::fromLatin1(out), QString::fromLatin1(name)};
    };
    EXPECT_EQ(types.at(QStringLiteral("IOMUX")), entry("IOMUX", 12, "iomux", "iomux_in", "iomux_out"));
    // HV uses the "aux" port and, like DSI and LOGICIO, has empty input and output names.
    EXPECT_EQ(types.at(QStringLiteral("HV")), entry("HV", 1, "aux", "", ""));
    EXPECT_EQ(types.at(QStringLiteral("DSI")), entry("DSI", 1, "dsi", "", ""));
    EXPECT_EQ(types.at(QStringLiteral("LOGICIO")), entry("LOGICIO", 1, "logicio", "", ""));
    // A second call returns the same map, so the table is built once per device.
    EXPECT_EQ(&device.getPadFunctionTypes(), &types);

    // A view stating them decides, defaults or not.
    DeviceViews stated;
    // The part studio's list replaces both the family's list and the defaults, so "family" is
    // absent from the result.
    stated.partStudio(R"(<PadFunctionTypes><PadFunctionType name="x2" connectionsPerPin="2" port="p"/>
        <PadFunctionType name="x10" port="q"/></PadFunctionTypes>)");
    stated.familyStudio(R"(<PadFunctionTypes><PadFunctionType name="family" port="f"/></PadFunctionTypes>)");
    QStringList statedNames;
    for (const auto &[name, type] : stated.device().getPadFunctionTypes())
        statedNames.append(name);
    // x2 before x10 shows natural order, which compares digit runs by value; plain string
    // comparison would put "x10" first because '1' sorts before '2'.
    EXPECT_EQ(statedNames, (QStringList{"x2", "x10"}));
}

TEST(DevicePadTables, PadTypesWithModule)
{
    // The MODULE category as an int, and the largest int, which is the order the MODULE type gets
    // in every case below.
    const int module = static_cast<int>(KvPadType::PadDisplayCategory::MODULE);
    const int largest = std::numeric_limits<int>::max();

    DeviceViews views;
    views.partStudio("");
    const KvPadTypeMap &defaults = views.device().getPadTypes();
    // The 14 defaults are the 13 rows below plus MODULE.
    ASSERT_EQ(defaults.size(), 14u);
    struct Row
    {
        const char *value;
        KvPadType::PadDisplayCategory category;
        int order;
    };
    using C = KvPadType::PadDisplayCategory;
    // Each default maps to a display category and an order, rising from POWER at 1 through
    // DEDICATED and SENSEIO to GPIO at 4; UNKNOWN is grouped with DEDICATED, and AUX with GPIO.
    const Row rows[] = {{"PWR", C::POWER, 1},       {"GND", C::POWER, 1},        {"DEDICATED", C::DEDICATED, 2},
                        {"UNKNOWN", C::DEDICATED, 2}, {"SENSEIO", C::SENSEIO, 3}, {"GPIO", C::GPIO, 4},
                        {"GPIO_HV", C::GPIO, 4},    {"HSIO", C::GPIO, 4},        {"OVTIO", C::GPIO, 4},
                        {"SIO", C::GPIO, 4},        {"AUX", C::GPIO, 4},         {"GPIO_5V", C::GPIO, 4},
                        {"GPIO_5V_SMC", C::GPIO, 4}};
    for (const Row &row : rows) {
        const QString value = QString::fromLatin1(row.value);
        ASSERT_EQ(defaults.count(value), 1u) << row.value;
        EXPECT_EQ(defaults.at(value), (KvPadType{value, static_cast<int>(row.category), row.order})) << row.value;
    }
    // MODULE gets the largest int as its order, which sorts it after every other type.
    EXPECT_EQ(defaults.at(QStringLiteral("MODULE")), (KvPadType{QStringLiteral("MODULE"), module, largest}));

    // Stated types, with "MODULE" among them, replaced; the others as stated.
    DeviceViews stated;
    // Stated types replace the defaults, so only X and MODULE remain.
    stated.partStudio(R"(<PadTypes><PadType value="X" category="GPIO"/><PadType value="MODULE" category="POWER"/>
        </PadTypes>)");
    const KvPadTypeMap &types = stated.device().getPadTypes();
    ASSERT_EQ(types.size(), 2u);
    // X, stated without an order, gets 0.
    EXPECT_EQ(types.at(QStringLiteral("X")), (KvPadType{QStringLiteral("X"), static_cast<int>(C::GPIO), 0}));
    // The stated POWER category of MODULE is overwritten, so MODULE keeps its own category and the
    // largest order.
    EXPECT_EQ(types.at(QStringLiteral("MODULE")), (KvPadType{QStringLiteral("MODULE"), module, largest}));

    // Stated without "MODULE": it is added.
    DeviceViews withoutModule;
    // A stated list lacking MODULE has it added, which gives two entries here.
    withoutModule.partStudio(R"(<PadTypes><PadType value="X" category="GPIO"/></PadTypes>)");
    EXPECT_EQ(withoutModule.device().getPadTypes().size(), 2u);
    EXPECT_EQ(withoutModule.device().getPadTypes().at(QStringLiteral("MODULE")).index, largest);
}
