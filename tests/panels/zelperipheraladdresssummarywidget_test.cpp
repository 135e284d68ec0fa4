/*
 * Tests the peripheral address summary widget. They cover how PPC location keys are split, how box
 * ends are computed at the edges of the 64-bit range, and the Regions, PPC and Locations columns
 * built for a chosen core. The PeripheralMap fixture makes a model from the memory-editor fixture.
 * Its addProtection adds domain and PPC personalities and locations to the fixture's manager, and
 * the test body then builds columns from them. The helpers flatten a column's visible boxes into
 * strings and fill colours, so each expectation compares one list.
 */
#include "panels/zelcustomzoomgraphicsview.h"
#include "panels/zelmemorytextbox.h"
#include "panels/zelperipheraladdresssummarywidget.h"
#include "tests/memory/memoryeditortestsupport.h"
#include "tests/panels/kvaddressmaptestsupport.h"

#include <QComboBox>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QLabel>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

using namespace velden::base_configurator;
using velden::config_toolkit::KvDcCore;
using velden::config_toolkit::KvLocationInfo;

namespace peripheralmaptest {

// Fill colours the expectations compare against: light and dark blue alternate box by box in the
// Regions and Locations columns, and the greys take their place where no context reaches a box.
const QColor kLightBlue(173, 216, 230);
const QColor kDarkBlue(0, 0, 139);
const QColor kLightGrey(217, 217, 217);
const QColor kGrey(127, 127, 127);

/// The visible boxes of a column as "start-end title|note|details".
QStringList boxTexts(const ZelTextBoxColumn &column)
{
    QStringList texts;
    for (const ZelMemoryTextBox *box : column) {
        // Hidden boxes, such as the gap boxes between registers, are left out. So two registers
        // give strings like "10-13 ||ppc_spi0 (4 Bytes)": hex ends without 0x, then empty title
        // and note, then the details.
        if (!box->isVisible())
            continue;
        texts.append(QStringLiteral("%1-%2 %3|%4|%5")
                         .arg(box->startAddress(), 0, 16)
                         .arg(box->endAddress(), 0, 16)
                         .arg(box->titleLines().join(QLatin1Char(',')), box->noteLines().join(QLatin1Char(',')),
                              box->detailLines().join(QLatin1Char(','))));
    }
    return texts;
}

QList<QColor> fills(const ZelTextBoxColumn &column)
{
    QList<QColor> colours;
    for (const ZelMemoryTextBox *box : column) {
        if (box->isVisible())
            colours.append(box->fillColor());
    }
    return colours;
}

// The parameters of a protection-domain personality. pc0 sets both pc0 and pc0read (pc1 likewise),
// so each context is either enabled and readable or neither. For example, domain("D1", "", true,
// false) gives context 0 only and an empty CMSE attribute.
QHash<QString, QString> domain(const char *id, const char *cmse, bool pc0, bool pc1)
{
    const auto text = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    return {{"domainId", id}, {"cmseAttribute", cmse}, {"pc0", text(pc0)}, {"pc0read", text(pc0)},
            {"pc1", text(pc1)}, {"pc1read", text(pc1)}};
}

class PeripheralMap : public ::testing::Test
{
protected:
    memtest::MemoryEditorFixture fixture;
    // Built when the fixture is constructed, before any test body calls addProtection.
    std::unique_ptr<ZelMemoryEditorModel> model = fixture.newModel();

    KvDcCore core(const char *name) { return model->cores().value(QString::fromLatin1(name)); }

    void addLocation(const char *id, const char *displayName)
    {
        // Only the id and display name matter here; every other field is zero or empty.
        fixture.manager.locations.push_back(
            KvLocationInfo(id, displayName, {}, QString(), 0, 0, QString(), QString(), 1));
    }

    /// D1 (secure, context 0) guards uart0; D2 (non-secure, contexts 0 and 1) guards spi0
    /// when withSpi; the locations have display texts.
    void addProtection(bool withSpi)
    {
        // D1's empty CMSE attribute is what the columns test treats as secure; D2 is NON_SECURE
        // and has both contexts.
        fixture.manager.addPersonality("domain[1]", "Domain 1", "protection_domain-1.0", domain("D1", "", true, false));
        fixture.manager.addPersonality("domain[2]", "Domain 2", "protection_domain-1.0",
                                       domain("D2", "NON_SECURE", true, true));
        fixture.manager.instanceIds.insert("domain[2]", "dom_b");
        // The regKey values match the PPC_REGISTER keys in the editor's custom data (see the lines
        // removed in NoPpcDataShowsNoColumnsAndTheChooserRebuilds). That is how register 0 at 0x40
        // comes to be given to D1 for uart0.
        QHash<QString, QString> ppc{{"reg0_valid", "true"}, {"reg0", "D1"}, {"regKey0", "ppc_uart0"},
                                    {"reg0_locationKey", "uart0"}};
        if (withSpi)
            ppc.insert({{"reg1_valid", "true"}, {"reg1", "D2"}, {"regKey1", "ppc_spi0"}, {"reg1_locationKey", "spi0"}});
        fixture.manager.addPersonality("ppc[0]", "PPC 0", "protection_ppc-1.0", ppc);
        addLocation("uart[0]", "UART 0");
        // Markup in a display text must come out verbatim, as plain text, in the Locations column.
        addLocation("uart[0].tx", "tx <b>pin</b>");
        addLocation("spi[0]", "spi 0");
    }
};

// Makes buildColumns public so the tests can call it.
class PeripheralMapView : public ZelPeripheralAddressSummaryWidget
{
public:
    using ZelPeripheralAddressSummaryWidget::buildColumns;
};

} // namespace peripheralmaptest

using namespace peripheralmaptest;

// "a;b;a" splits on ';' into a and b, with the duplicate dropped. "x;;x" yields an empty key and
// x. An unknown location key yields nothing. The keys are sorted before comparing, so their order
// is not checked.
TEST(PpcLocationKeys, SplitsTheAssociatedLocationsOnce)
{
    ZelPpcData data;
    data.locations.insert("L", ZelPpcLocation{"L", "uart[0]", "a;b;a"});
    data.locations.insert("E", ZelPpcLocation{"E", "spi[0]", "x;;x"});
    struct Case
    {
        const char *locationKey;
        QStringList expected;
    };
    const Case cases[] = {{"L", {"a", "b"}}, {"E", {"", "x"}}, {"missing", {}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.locationKey);
        QStringList keys = ZelPeripheralAddressSummaryWidget::ppcLocationKeys(
            data, ZelPpcRegister{"r", 0x0, 0x4, QString::fromLatin1(c.locationKey)});
        keys.sort();
        EXPECT_EQ(keys, c.expected);
    }
}

// The end is address + size - 1 with no wrap-around. Size 0 at address 0 keeps the end at 0, and
// size 0 at 0x4000 gives 0x3FFF. kTop - 0xF plus 0x100 would overflow, so the end clamps to kTop.
TEST(PeripheralMapColumns, BoxEndsNeverWrap)
{
    constexpr std::uint64_t kTop = std::numeric_limits<std::uint64_t>::max();
    struct Case
    {
        std::uint64_t address;
        std::uint64_t size;
        std::uint64_t end;
    };
    const Case cases[] = {{0x4000, 0x100, 0x40FF}, {0, 0, 0}, {0x4000, 0, 0x3FFF}, {kTop - 0xF, 0x100, kTop}};
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1+%2").arg(c.address, 0, 16).arg(c.size, 0, 16).toStdString());
        ZelPpcData data;
        data.registers.insert(QStringLiteral("r"), ZelPpcRegister{QStringLiteral("r"), c.address, c.size, QString()});
        data.registerKeys = {QStringLiteral("r")};
        ZelPeripheralAccessItem item;
        item.registerKey = QStringLiteral("r");
        item.address = c.address;
        item.size = c.size;
        ZelRegionContexts contexts;
        const ZelTextBoxColumns columns{ZelPeripheralAddressSummaryWidget::regionsColumnOf(data),
                                        ZelPeripheralAddressSummaryWidget::ppcColumnOf({item}, KvDcCore(), contexts)};
        for (const ZelTextBoxColumn &column : columns) {
            ASSERT_EQ(column.size(), 1);
            EXPECT_EQ(column.first()->startAddress(), c.address);
            EXPECT_EQ(column.first()->endAddress(), c.end);
            // The columns built here own no parent, so the test deletes the boxes itself.
            qDeleteAll(column);
        }
    }
}

// Both the plain core and its secure twin get the same four columns. The address starts 0, 0x10,
// 0x14 and 0x40 show a gap box, spi0 at 0x10-0x13, a gap up to 0x3F, and uart0 at 0x40-0x43.
TEST_F(PeripheralMap, ColumnsOfTheCoreAndItsSecureTwin)
{
    addProtection(true);
    for (const char *name : {"CORE_NAME_CM33_0", "CORE_NAME_CM33_0_S"}) {
        SCOPED_TRACE(name);
        PeripheralMapView map;
        const KvDcCore cm33 = core(name);
        map.setCurrentCore(cm33);
        map.rebuild(*model, {});
        EXPECT_EQ(kvtest::headerTitles(map), (QStringList{"Address", "Regions", "PPC", "Locations"}));
        const ZelTextBoxColumns &columns = map.columns();
        ASSERT_EQ(columns.size(), 4);
        QStringList starts;
        for (const ZelMemoryTextBox *box : columns.at(0))
            starts.append(box->topText());
        EXPECT_EQ(starts, (QStringList{"0x00000000", "0x00000010", "0x00000014", "0x00000040"}));

        EXPECT_EQ(boxTexts(columns.at(1)), (QStringList{"10-13 ||ppc_spi0 (4 Bytes)", "40-43 ||ppc_uart0 (4 Bytes)"}));
        EXPECT_EQ(fills(columns.at(1)), (QList<QColor>{kLightBlue, kDarkBlue}));
        EXPECT_EQ(columns.at(1).at(1)->textColor(), QColor(Qt::black)); // the hidden gap box comes first
        const QStringList ppc = boxTexts(columns.at(2));
        ASSERT_EQ(ppc.size(), 2);
        EXPECT_TRUE(ppc.at(0).startsWith("10-13 ")) << ppc.at(0).toStdString();
        // The PPC note lists the contexts of the box's domain: D2 has contexts 0 and 1, D1 only
        // context 0.
        EXPECT_TRUE(ppc.at(0).endsWith("|PC0, PC1|")) << ppc.at(0).toStdString();
        EXPECT_TRUE(ppc.at(1).endsWith("|PC0|")) << ppc.at(1).toStdString();
        // D1 is secure: green for the secure twin, grey otherwise; D2 non-secure: orange.
        EXPECT_EQ(fills(columns.at(2)),
                  (QList<QColor>{QColor(197, 90, 17), cm33.secure ? QColor(84, 130, 53) : kGrey}));
        // Both regions are reached by some context; the texts sorted, capitals first, as plain text.
        EXPECT_EQ(boxTexts(columns.at(3)), (QStringList{"10-13 ||spi 0", "40-43 ||UART 0,tx <b>pin</b>"}));
        EXPECT_EQ(fills(columns.at(3)), (QList<QColor>{kLightBlue, kDarkBlue}));
        // No column adds a box past the last register, so every column ends at 0x43.
        for (const ZelTextBoxColumn &column : columns)
            EXPECT_EQ(column.last()->endAddress(), 0x43u);
    }
}

// Without spi0's register, the Locations fill depends on the core: light grey where nothing
// reaches a location, and grey in place of dark blue.
TEST_F(PeripheralMap, LocationsAreGreyWhereNoContextReaches)
{
    // Only uart0 is guarded; the CM0+'s context 4 reaches nothing.
    addProtection(false);
    struct Case
    {
        const char *core;
        QList<QColor> expected;
    };
    const Case cases[] = {
        {"CORE_NAME_CM33_0", {kLightGrey, kDarkBlue}},  // spi0 has no item: grey on the plain core
        {"CORE_NAME_CM33_0_S", {kLightBlue, kDarkBlue}}, // and blue on the secure twin
        {"CORE_NAME_CM0P_1", {kLightGrey, kGrey}},      // uart0's item has no context: grey
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.core);
        // The stale entry checks that buildPpcColumn clears the contexts map before filling it.
        ZelRegionContexts contexts{{"stale", {"7"}}};
        PeripheralMapView map;
        const KvDcCore chosen = core(c.core);
        ZelTextBoxColumn ppc = ZelPeripheralAddressSummaryWidget::buildPpcColumn(*model, chosen, contexts);
        EXPECT_FALSE(contexts.contains("stale"));
        ZelTextBoxColumn locations = map.buildLocationsColumn(*model, contexts, chosen);
        EXPECT_EQ(fills(locations), c.expected);
        // On the CM0+ no context applies, so uart0's PPC box keeps only the domain's display name
        // as its title, with an empty note.
        if (QString::fromLatin1(c.core) == QLatin1String("CORE_NAME_CM0P_1"))
            EXPECT_EQ(boxTexts(ppc), QStringList{"40-43 Domain 1||"});
        qDeleteAll(ppc);
        qDeleteAll(locations);
    }
}

// With both PPC_REGISTER entries removed from the device data, the model has no PPC data. The view
// then shows a single empty column and no headers.
TEST_F(PeripheralMap, NoPpcDataShowsNoColumnsAndTheChooserRebuilds)
{
    QByteArray customData = memtest::kEditorCustomData;
    for (const char *line : {R"(<PPC_REGISTER key="ppc_uart0" address="0x40" size="0x4" locationKey="uart0"/>)",
                             R"(<PPC_REGISTER key="ppc_spi0" address="16" size="4" locationKey="spi0"/>)"})
        customData.replace(line, "");
    std::unique_ptr<velden::config_toolkit::devicedb::KvDcDevice> device = fixture.deviceWith(customData);
    fixture.catalog.device = device.get();
    std::unique_ptr<ZelMemoryEditorModel> bare = fixture.newModel();
    PeripheralMapView map;
    map.setCurrentCore(core("CORE_NAME_CM33_0"));
    map.rebuild(*bare, {});
    ASSERT_EQ(map.columns().size(), 1);
    EXPECT_TRUE(map.columns().at(0).isEmpty());
    EXPECT_TRUE(kvtest::headerTitles(map).isEmpty());

    // With PPC data, choosing another core in the search bar rebuilds for it.
    fixture.catalog.device = fixture.device.get();
    map.rebuild(*model, {});
    EXPECT_EQ(kvtest::headerTitles(map), (QStringList{"Address", "Regions", "Locations"}));
    auto *chooser = map.searchBar()->findChild<QComboBox *>();
    ASSERT_NE(chooser, nullptr);
    // Choosing the secure core's text in the search bar's combo box switches the current core and
    // rebuilds. On the secure twin both locations are reached, so they turn light and dark blue.
    chooser->setCurrentText(QStringLiteral("Cortex-M33 (secure)"));
    EXPECT_EQ(map.currentCore()->name, QStringLiteral("CORE_NAME_CM33_0_S"));
    EXPECT_EQ(fills(map.columns().at(2)), (QList<QColor>{kLightBlue, kDarkBlue}));
}
