/*
 * Tests the pin package views and a set of text helpers. KvPinPackage answers per-pin questions
 * over a package record and a pad table. KvModulePinPackage maps a module's external and internal
 * pins onto an inner package's pins and logs positions it cannot find. The free helpers read
 * yes/no, not-applicable, whole-number and pin-number-list texts. Pads built here carry one
 * function named after the pad, so a list of defines shows which pads a pin resolved to.
 */
#include "toolkit/devicedb/kvpinpackage.h"

#include "tests/devicedb/kvstudioviewtestsupport.h"

#include "toolkit/devicedb/kvhwmodulepinpackage.h"

#include <gtest/gtest.h>

using namespace velden::config_toolkit::devicedb;
using namespace velden::config_toolkit::devicedb::viewlodra;
using velden::config_toolkit::devicedb::viewstudio::KvHwModuleExternalPin;
using velden::config_toolkit::devicedb::viewstudio::KvHwModulePinPackage;

namespace {

// The single function's define is the pad name plus "_F", so fixedFunctions results name the pads
// they came from.
KvHwPad pad(const char *name, int port, int portPin, const char *type = "GPIO")
{
    KvHwPad pad;
    pad.name = QString::fromUtf8(name);
    pad.port = port;
    pad.portPin = portPin;
    pad.type = QString::fromUtf8(type);
    KvHwPadFunction function;
    function.define = pad.name + QStringLiteral("_F");
    pad.functions.push_back(function);
    return pad;
}

// Keyed by pad name, which is how a pin's pad list is looked up.
KvPinPackage::PadTable padTable(std::initializer_list<KvHwPad> pads)
{
    KvPinPackage::PadTable table;
    for (const KvHwPad &p : pads)
        table.emplace(p.name, p);
    return table;
}

// Pins are positioned by string, so "10" and "2" also test the natural ordering below.
KvHwPackagePin pin(const char *position, const char *name, std::vector<QString> pads)
{
    return KvHwPackagePin(QString::fromUtf8(position), QString::fromUtf8(name), std::move(pads));
}

QStringList defines(const std::vector<KvHwPadFunction> &functions)
{
    QStringList result;
    for (const KvHwPadFunction &function : functions)
        result.append(function.define);
    return result;
}

TEST(KvPinPackage, PerPinAnswersSkipPadsMissingFromTheTable)
{
    KvHwPinPackage record;
    record.name = QStringLiteral("QFN");
    record.layout = KvHwPinPackage::LayoutType::GRID;
    record.x = 5;
    record.y = 6;
    record.pins = {pin("1", "P1", {"A", "Missing", "V", "A"})};
    // P1 lists A twice, a pad Missing that the table lacks, and power pad V. B is in the table but
    // not on this pin.
    const KvPinPackage package(&record, padTable({pad("A", 1, 2), pad("V", -1, -1, "PWR"), pad("B", 1, -1)}));

    EXPECT_EQ(package.name(), QStringLiteral("QFN"));
    EXPECT_EQ(package.layoutType(), KvHwPinPackage::LayoutType::GRID);
    EXPECT_EQ(package.dimensions(), std::make_pair(5, 6));
    // pins() hands back the record's own vector, not a copy.
    EXPECT_EQ(&package.pins(), &record.pins);
    const KvHwPackagePin &p = record.pins.front();
    // Missing is skipped, A's duplicate is kept, and the order follows the pin's pad list.
    EXPECT_EQ(defines(package.fixedFunctions(p)), QStringList({"A_F", "V_F", "A_F"}));
    EXPECT_EQ(package.padTypes(p), (std::set<QString>{"GPIO", "PWR"}));
    // V with port -1 is left out, while B with port 1 and pin -1 is kept below, so only the port
    // decides; A then gives {1,2} twice.
    EXPECT_EQ(package.portPins(p), (std::vector<std::pair<int, int>>{{1, 2}, {1, 2}}));
    EXPECT_TRUE(package.portPins(pin("2", "X", {"Missing"})).empty());
    EXPECT_EQ(package.portPins(pin("2", "X", {"B"})), (std::vector<std::pair<int, int>>{{1, -1}}));
}

TEST(KvPinPackage, PortPinDisplayName)
{
    // A pin shows its name alone while only one of its pads has a port. If it has more, the
    // matching pads are added after "pad:". Names and pads are joined with "/", in natural order
    // and each once; pads missing from the table count for nothing.
    const struct
    {
        const char *name;
        std::vector<KvHwPackagePin> pins;
        QString text;
    } cases[] = {
        {"one pad with a port", {pin("1", "P1", {"A", "V"})}, "P1"},
        {"a second pad with a port shows the pads", {pin("1", "P1", {"A", "C"})}, "P1 (pad: A)"},
        {"pins in natural order", {pin("10", "P10", {"A"}), pin("2", "P2", {"A"}), pin("3", "P2", {"A"})}, "P2/P10"},
        {"pads in natural order once a pin shows them",
         {pin("1", "Q", {"A10", "A"}), pin("2", "R", {"A2"})}, "Q/R (pad: A/A2/A10)"},
        {"no match", {pin("1", "P1", {"C", "Missing"})}, ""},
        {"a missing pad changes nothing", {pin("1", "P1", {"A", "Missing", "V"})}, "P1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        KvHwPinPackage record;
        record.pins = c.pins;
        // A, A2 and A10 all sit at port 0 pin 1, C at port 0 pin 2, and V at port -1. Every case
        // asks for port 0 pin 1.
        const KvPinPackage package(&record, padTable({pad("A", 0, 1), pad("A2", 0, 1), pad("A10", 0, 1), pad("C", 0, 2),
                                                      pad("V", -1, 1, "PWR")}));
        EXPECT_EQ(package.portPinDisplayName(0, 1), c.text);
    }
}

struct ModuleFixture
{
    // Inner QFN has two pins at position 2 and one, NC, with an empty position. The module maps
    // external 10 to inner 2 and 1, external 9 to inner 1, 7 and an empty position, and internal K
    // to inner 1.
    KvHwPinPackage inner;
    std::unique_ptr<KvHwModulePinPackage> module;

    ModuleFixture()
    {
        inner.name = QStringLiteral("QFN");
        inner.pins = {pin("1", "P0.0", {"B"}), pin("2", "P0.1", {"A"}), pin("2", "P0.1b", {"B", "A"}),
                      pin("", "NC", {"C"})};
        KvHwModulePinPackage::ExternalPins externals;
        KvHwModuleExternalPin power;
        power.position = QStringLiteral("10");
        power.name = QStringLiteral("VDD");
        power.displayPosition = QStringLiteral("A10");
        power.innerPins = {QStringLiteral("2"), QStringLiteral("1")};
        // VDD's module connection GND shows up among its pad types below.
        power.hasModuleConnection = true;
        power.moduleConnection = QStringLiteral("GND");
        externals.emplace(power.position, power);
        KvHwModuleExternalPin io;
        io.position = QStringLiteral("9");
        io.name = QStringLiteral("IO");
        io.innerPins = {QStringLiteral("1"), QStringLiteral("7"), QString()};
        externals.emplace(io.position, io);
        KvHwModulePinPackage::InternalPins internals;
        internals.insert(QStringLiteral("K"), {QStringLiteral("1")});
        module = std::make_unique<KvHwModulePinPackage>(
            KvHwModulePinPackage::Header{QStringLiteral("SOM"), int(KvHwPinPackage::LayoutType::COORDINATE), 7, 8},
            QStringLiteral("QFN"), std::move(internals), std::move(externals));
    }
};

QString pinsText(const std::vector<KvHwPackagePin> &pins)
{
    QStringList lines;
    for (const KvHwPackagePin &p : pins) {
        // One line per pin, as position|name|pads|displayPosition, so a whole package is compared
        // in one string.
        lines.append(QStringLiteral("%1|%2|%3|%4").arg(p.position, p.name,
                                                      QStringList(p.pads.begin(), p.pads.end()).join(QLatin1Char(',')),
                                                      p.displayPosition));
    }
    return lines.join(QLatin1Char('\n'));
}

TEST(KvModulePinPackage, PinsOverTheInnerPackage)
{
    const ModuleFixture f;
    QStringList messages;
    std::unique_ptr<KvModulePinPackage> built;
    {
        const kvdevicedbtest::LogCapture log;
        // Built inside the capture's scope, so the messages logged while mapping positions are
        // collected.
        built = std::make_unique<KvModulePinPackage>(f.inner, padTable({pad("A", 0, 1), pad("B", 0, 2, "HSIO")}),
                                                     f.module.get());
        messages = log.development();
    }
    const KvModulePinPackage &package = *built;

    // The later pin of a position wins; positions 7 and "" are missing and logged.
    EXPECT_EQ(pinsText(package.pins()).toStdString(), "9|IO|B|\n10|VDD|A,B|A10\n|K (internal)|B|");
    // One message per inner position not found. The empty position is reported even though NC has
    // one. The wording, spacing included, is compared exactly.
    EXPECT_EQ(messages,
              QStringList({"Module package  \"SOM\" : inner pin package  \"QFN\" does not contains pin position  \"7\"",
                              "Module package  \"SOM\" : inner pin package  \"QFN\" does not contains pin position  \"\""}));
    EXPECT_EQ(package.name(), QStringLiteral("SOM"));
    EXPECT_EQ(package.layoutType(), KvHwPinPackage::LayoutType::COORDINATE);
    EXPECT_EQ(package.dimensions(), std::make_pair(7, 8));

    // Pins come out as position 9, then 10, then the internal pin with no position.
    const KvHwPackagePin &io = package.pins().at(0);
    const KvHwPackagePin &power = package.pins().at(1);
    const KvHwPackagePin &internal = package.pins().at(2);
    // A gives GPIO and B gives HSIO, plus GND from the module connection.
    EXPECT_EQ(package.padTypes(power), (std::set<QString>{"GND", "GPIO", "HSIO"}));
    EXPECT_EQ(package.padTypes(io), (std::set<QString>{"HSIO"}));
    EXPECT_EQ(package.padTypes(internal), (std::set<QString>{"HSIO"}));
    EXPECT_EQ(defines(package.fixedFunctions(power)), QStringList({"A_F", "B_F"}));
    // A is at port 0 pin 1 and B at port 0 pin 2.
    EXPECT_EQ(package.portPins(power), (std::vector<std::pair<int, int>>{{0, 1}, {0, 2}}));
    // The display name walks the module's own pins.
    EXPECT_EQ(package.portPinDisplayName(0, 2), QStringLiteral("IO/K (internal)/VDD (pad: B)"));
}

TEST(PinPackageTexts, YesNoAndNumberTexts)
{
    const struct
    {
        const char *text;
        bool isTrue, isBoolean, notApplicable, wholeNumber;
    } cases[] = {
        {"y", true, true, false, false},     {"Yes", true, true, false, false},  {"true", true, true, false, false},
        {"1", true, true, false, true},      {"12", true, true, false, true},    {"0", false, true, false, true},
        {"-3", false, true, false, true},    {"-7", false, true, false, true},   {"no", false, true, false, false},
        {"N", false, true, false, false},    {"n", false, true, false, false},   {"False", false, true, false, false},
        {"", false, false, false, false},    {"abc", false, false, false, false}, {"maybe", false, false, false, false},
        {"na", false, false, true, false},   {"Na", false, false, true, false},  {"N/A", false, false, false, false},
        {"99999999999", false, false, false, false},
    };
    // A whole number counts as yes/no text and is true above zero: 1 and 12 are true, 0 and -3
    // false. 99999999999 is neither, so it must fit the integer range. "na" in any case means not
    // applicable, but "N/A" does not.
    for (const auto &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(isTrueText(text), c.isTrue) << c.text;
        EXPECT_EQ(isBooleanText(text), c.isBoolean) << c.text;
        EXPECT_EQ(isNotApplicableText(text), c.notApplicable) << c.text;
        EXPECT_EQ(isWholeNumberText(text), c.wholeNumber) << c.text;
    }
}

TEST(PinPackageTexts, PinNumberLists)
{
    const struct
    {
        const char *text;
        bool isList;
        std::vector<int> numbers;
    } cases[] = {
        {"1;2;0x1F", true, {1, 2, 31}}, {"0X0a", true, {10}},     {"3;0x10;007", true, {3, 16, 7}},
        {"99999999999", true, {0}},     {"0xFFFFFFFF;5", true, {0, 5}}, {"", false, {}},
        {"1;", false, {}},              {";1", false, {}},        {"1;;2", false, {}},
        {"1 ;2", false, {}},            {"1,2", false, {}},       {"-1", false, {}},
        {"0x", false, {}},              {"1\n", false, {}},       {"\xd9\xa3", false, {}},
    };
    // A list is numbers joined by single semicolons with no spaces, each decimal (leading zeros
    // allowed) or hex after 0x or 0X. A number too big still makes a valid list but reads as 0, as
    // 99999999999 and 0xFFFFFFFF show. An invalid list parses to an empty vector.
    for (const auto &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(isPinNumberList(text), c.isList) << c.text;
        EXPECT_EQ(parsePinNumberList(text), c.numbers) << c.text;
    }
}

} // namespace
