// The dialog that adds or edits one memory region, over the memory editor's test device (cores
// CM33 with its secure twin and CM0P): its form, domain list, read-only fields, the addresses
// table with its view columns, and the check of the region when OK is pressed.
#include "panels/zeleditmemoryregiondialog.h"

#include "tests/memory/memoryeditortestsupport.h"
#include "tests/panels/kvbytesizemessages.h"
#include "tests/windows/kvdialoganswerer.h"
#include "toolkit/core/zellineedit.h"
#include "toolkit/design/zelregionnameregistry.h"
#include "toolkit/memory/zelmemoryeditormodel.h"
#include "toolkit/memory/zelregionrules.h"
#include "toolkit/paramview/kvcombobox.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QPalette>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

using namespace velden::base_configurator;
using namespace velden::config_toolkit;

namespace {

// Builds ZelEditMemoryRegionDialog instances over a model from the memory editor fixture and
// checks them through their public setters and getters and through child widgets looked up by
// objectName. Tests in the EditMemoryRegionDialog fixture get a fresh model and an empty name
// registry, while the RegionValidation tests build their own fixture, one of them from the custom
// memory XML below. The address-table tests drive the offset and size edits and compare the
// label's rich text with HTML assembled in the test. The validation tests feed raw field text and
// compare validationMessage() with the message of the first rule that fails, and the last test
// clicks OK and catches the resulting message box.
const QString kCm33 = QStringLiteral("CORE_NAME_CM33_0");
// The second core of the fixture device; dom_cm0 grants only this core, so with that domain only
// the views this core sees stay unstruck.
const QString kCm0 = QStringLiteral("CORE_NAME_CM0P_1");

// Fills only the id, label and accessible cores. An empty label makes the dialog list the domain
// under its id, which the natural-order test relies on.
ZelProtectionDomainParameterData domain(const QString &id, const QString &label, const QSet<QString> &cores)
{
    ZelProtectionDomainParameterData data;
    data.domainId = id;
    data.label = label;
    data.accessibleCores = cores;
    return data;
}

/// dom_both: CM33 and CM0P; dom_cm0: CM0P only.
ZelProtectionDomains testDomains()
{
    // Keys equal each domain's domainId, so lookups by key, such as the contains() check in the
    // validation loop, match the ids the combo carries.
    ZelProtectionDomains domains;
    domains.insert(QStringLiteral("dom_both"),
                   domain(QStringLiteral("dom_both"), QStringLiteral("Both"), {kCm33, kCm0}));
    domains.insert(QStringLiteral("dom_cm0"), domain(QStringLiteral("dom_cm0"), QStringLiteral("Small"), {kCm0}));
    return domains;
}

// The OR of the seven flags named in the editable-flags cases (1 NAME, 2 SIZE, 4 ADDRESS, 8 CORES,
// 16 MEMORY_ID, 32 DESCRIPTION, 64 PROTECTION): 1+2+4+8+16+32+64 = 127, so every field takes
// input.
constexpr int kAllFields = 127;

template <typename T>
T *child(const QWidget &dialog, const char *name)
{
    // The lookup is by objectName and exact type. A miss records a non-fatal failure naming the
    // object, and nullptr is still returned to the caller.
    T *found = dialog.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

class EditMemoryRegionDialog : public ::testing::Test
{
protected:
    std::unique_ptr<ZelEditMemoryRegionDialog> dialog(const ZelProtectionDomains &domains, int editable,
                                                      const QList<ZelMemoryViewRegion> &viewRegions)
    {
        // The model and registry are passed by pointer. The returned dialog lives in the test
        // body, so it is destroyed before these members are.
        return std::make_unique<ZelEditMemoryRegionDialog>(domains, editable, &registry, viewRegions, model.get());
    }

    memtest::MemoryEditorFixture fixture;
    // Initialised from fixture, so fixture must stay declared above this member; members are
    // initialised in declaration order.
    std::unique_ptr<ZelMemoryEditorModel> model = fixture.newModel();
    ZelRegionNameRegistry registry;
};

} // namespace

TEST_F(EditMemoryRegionDialog, FormFieldsAndDomainsInNaturalOrder)
{
    ZelProtectionDomains domains;
    domains.insert(QStringLiteral("a"), domain(QStringLiteral("a"), QStringLiteral("D2"), {}));
    domains.insert(QStringLiteral("b"), domain(QStringLiteral("b"), QStringLiteral("d10"), {}));
    domains.insert(QStringLiteral("c"), domain(QStringLiteral("c"), QStringLiteral("D1"), {}));
    domains.insert(QStringLiteral("d"), domain(QStringLiteral("d"), QString(), {})); // labelled by its id
    const auto d = dialog(domains, kAllFields, {});

    auto *form = qobject_cast<QFormLayout *>(d->layout());
    ASSERT_NE(form, nullptr);
    QStringList labels;
    for (int row = 0; row < form->rowCount(); ++row) {
        QLayoutItem *item = form->itemAt(row, QFormLayout::LabelRole);
        auto *label = item ? qobject_cast<QLabel *>(item->widget()) : nullptr;
        // A row without a QLabel in the label role is recorded as "-", which is what the last
        // expected row is.
        labels << (label ? label->text() : QStringLiteral("-"));
    }
    // "&" marks a mnemonic. "Domain:" has none but still gets the combo as its buddy, which the
    // next check confirms.
    EXPECT_EQ(labels, QStringList({"&Region id:", "&Description:", "Domain:", "&Offset:", "&Size (bytes):",
                                   "&Addresses:", "-"}));
    auto *combo = child<KvComboBox>(*d, "domainComboBox");
    // Row 2 is the Domain row in the order checked just above.
    EXPECT_EQ(qobject_cast<QLabel *>(form->itemAt(2, QFormLayout::LabelRole)->widget())->buddy(), combo);
    // This label is only created when the domain map is empty; see the next test.
    EXPECT_EQ(d->findChild<QLabel *>(QStringLiteral("noDomainsLabel")), nullptr);

    QStringList texts;
    QStringList ids;
    for (int i = 0; i < combo->count(); ++i) {
        texts << combo->itemText(i);
        // Each item carries its domain id under Qt::UserRole, and domainId() reports that id while
        // itemText shows the label.
        ids << combo->itemData(i, Qt::UserRole).toString();
    }
    // The order is case-insensitive and numeric-aware: "d" sorts before "D1" as the shorter
    // prefix, and "d10" comes after "D2" because 10 > 2 as a number.
    EXPECT_EQ(texts, QStringList({"d", "D1", "D2", "d10"}));
    EXPECT_EQ(ids, QStringList({"d", "c", "a", "b"}));

    d->setRegionId(QStringLiteral("boot"));
    d->setDescription(QStringLiteral("first stage"));
    d->setDomain(QStringLiteral("b"));
    d->setOffset(0x1000);
    // A size above 32 bits (9 hex digits) must round-trip without truncation.
    d->setSize(0x123456789);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Edit Memory Region"));
    EXPECT_EQ(d->regionId(), QStringLiteral("boot"));
    EXPECT_EQ(d->description(), QStringLiteral("first stage"));
    EXPECT_EQ(d->domainId(), QStringLiteral("b"));
    EXPECT_EQ(d->domainText(), QStringLiteral("d10"));
    // The offset is zero-padded to 8 hex digits; the size below keeps all 9 of its digits.
    EXPECT_EQ(child<ZelLineEdit>(*d, "offsetEdit")->text(), QStringLiteral("0x00001000"));
    EXPECT_EQ(child<ZelLineEdit>(*d, "sizeEdit")->text(), QStringLiteral("0x123456789"));
    EXPECT_EQ(d->offset().value(), 0x1000u);
    EXPECT_EQ(d->size().value(), 0x123456789u);
    for (const char *name : {"regionIdEdit", "descriptionEdit", "offsetEdit", "sizeEdit"})
        EXPECT_TRUE(child<ZelLineEdit>(*d, name)->selectAllOnFocus) << name;
    for (const char *name : {"offsetEdit", "sizeEdit"}) {
        const QFont font = child<ZelLineEdit>(*d, name)->font();
        // The offset and size edits use the system fixed-pitch family at the application's point
        // size, not the fixed font's own size.
        EXPECT_EQ(font.family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family()) << name;
        EXPECT_EQ(font.pointSizeF(), QApplication::font().pointSizeF()) << name;
    }

    // An id no item carries selects none; an empty one titles the dialog as a new region.
    d->setDomain(QStringLiteral("gone"));
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_TRUE(d->domainId().isEmpty());
    // The title follows whether the id passed to setDomain is empty, not whether an item matched,
    // so the unknown id still leaves it titled Edit.
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Edit Memory Region"));
    d->setDomain(QString());
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Add New Memory Region"));
}

TEST_F(EditMemoryRegionDialog, WithoutDomainsAnInformationRowAndAnEmptyList)
{
    const auto d = dialog({}, kAllFields, {});
    auto *combo = child<KvComboBox>(*d, "domainComboBox");
    // With no domains the combo is empty and has no current item, so domainId() stays empty.
    EXPECT_EQ(combo->count(), 0);
    EXPECT_EQ(combo->currentIndex(), -1);
    auto *text = child<QLabel>(*d, "noDomainsLabel");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("No domain resources enabled."));
    auto *icon = child<QLabel>(*d, "noDomainsIcon");
    ASSERT_NE(icon, nullptr);
    // The icon beside the information text is a 16x16 pixmap.
    EXPECT_EQ(icon->pixmap().size(), QSize(16, 16));
}

TEST_F(EditMemoryRegionDialog, EditableFlagsDecideWhichFieldsTakeInput)
{
    struct Case
    {
        int editable;
        bool id, description, offset, size, domain;
    };
    // Each flag enables one control. {1|2} opens only id and size, and {8|16} opens none because
    // neither flag maps to a control here.
    const Case cases[] = {
        {kAllFields, true, true, true, true, true},
        {0, false, false, false, false, false},
        {1 | 2, true, false, false, true, false},          // NAME, SIZE
        {4 | 32 | 64, false, true, true, false, true},     // ADDRESS, DESCRIPTION, PROTECTION
        {8 | 16, false, false, false, false, false},       // CORES, MEMORY_ID have no control
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.editable);
        const auto d = dialog(testDomains(), c.editable, {});
        const std::pair<const char *, bool> edits[] = {
            {"regionIdEdit", c.id}, {"descriptionEdit", c.description}, {"offsetEdit", c.offset}, {"sizeEdit", c.size}};
        for (const auto &[name, writable] : edits) {
            SCOPED_TRACE(name);
            auto *edit = child<ZelLineEdit>(*d, name);
            // A field that may not be edited is made read-only rather than disabled.
            EXPECT_EQ(edit->isReadOnly(), !writable);
            EXPECT_TRUE(edit->isEnabled()); // a read-only text can still be selected and copied
            const QPalette palette = edit->palette();
            // A writable edit keeps the application palette's Active colours. A read-only one
            // paints its Active colours with its own Disabled colours, so it looks disabled while
            // staying enabled.
            for (const QPalette::ColorRole role : {edit->backgroundRole(), edit->foregroundRole()}) {
                const QColor active = palette.color(QPalette::Active, role);
                if (writable)
                    EXPECT_EQ(active, QApplication::palette(edit).color(QPalette::Active, role));
                else
                    EXPECT_EQ(active, palette.color(QPalette::Disabled, role));
            }
        }
        // The combo has no read-only state, so the domain flag switches its enabled state instead.
        EXPECT_EQ(child<KvComboBox>(*d, "domainComboBox")->isEnabled(), c.domain);
    }
}

TEST_F(EditMemoryRegionDialog, RegionIdBecomesAnIdentifierWhenEditingEnds)
{
    const auto d = dialog(testDomains(), kAllFields, {});
    auto *edit = child<ZelLineEdit>(*d, "regionIdEdit");
    edit->setText(QStringLiteral("two words"));
    // Emitting editingFinished stands in for the edit losing focus. At that point the blank is
    // turned into an underscore.
    emit edit->editingFinished();
    EXPECT_EQ(d->regionId(), QStringLiteral("two_words"));
    edit->clear();
    // Clearing the field and ending the edit gives an empty id, with no placeholder put in its
    // place.
    emit edit->editingFinished();
    EXPECT_EQ(d->regionId(), QString());
}

TEST_F(EditMemoryRegionDialog, AddressesTableShowsEachViewRegionsStartAndEnd)
{
    // flash_ns and flash_part are seen by CM0P, flash_boot and flash_s only by CM33 and its twin.
    const QList<ZelMemoryViewRegion> views = model->memoryViewRegions(QStringLiteral("flash"));
    // Four view regions; their columns appear in the order the model returns them.
    ASSERT_EQ(views.size(), 4);
    const auto d = dialog(testDomains(), kAllFields, views);
    auto *label = child<QLabel>(*d, "addressesLabel");
    auto *sizeLabel = child<QLabel>(*d, "sizeLabel");
    EXPECT_EQ(label->textFormat(), Qt::RichText);
    const QString header = QStringLiteral("<tr><th align=\"left\"></th><th align=\"left\">flash_ns</th>"
                                          "<th align=\"left\">flash_part</th><th align=\"left\">flash_boot</th>"
                                          "<th align=\"left\">flash_s</th></tr>");
    // Header row first, then the Start and End rows, each with its cells appended after its row
    // header. Empty cells give a row that holds only its header.
    const auto table = [&header](const QString &start, const QString &end) {
        return QStringLiteral("<table border=\"1\" cellpadding=\"2\">") + header
               + QStringLiteral("<tr><th align=\"left\">Start</th>") + start
               + QStringLiteral("</tr><tr><th align=\"left\">End</th>") + end + QStringLiteral("</tr></table>");
    };
    const auto cell = [](const char *text) {
        return QStringLiteral("<td align=\"left\">%1</td>").arg(QLatin1String(text));
    };
    const auto struck = [](const char *text) {
        return QStringLiteral("<td align=\"left\"><s>%1</s></td>").arg(QLatin1String(text));
    };

    // Empty edits: no address cells, no size.
    EXPECT_EQ(label->text(), table(QString(), QString()));
    EXPECT_TRUE(sizeLabel->text().isEmpty());

    // dom_cm0 grants only CM0P, so the two views seen only by CM33 and its twin are struck.
    d->setDomain(QStringLiteral("dom_cm0"));
    d->setOffset(0x10);
    d->setSize(0x20);
    // 0x20 is 32 bytes; the label shows the decimal count.
    EXPECT_EQ(sizeLabel->text(), QStringLiteral("(32 Bytes)"));
    // Start is the view address of the offset and End that of offset + size - 1: 0x10 + 0x20 - 1 =
    // 0x2F.
    EXPECT_EQ(label->text(),
              table(cell("0x00000010") + cell("0x60000010") + struck("0x70000010") + struck("0x10000010"),
                    cell("0x0000002F") + cell("0x6000002F") + struck("0x7000002F") + struck("0x1000002F")));

    // Past the smaller windows: "Out of range". The domain of both plain cores strikes only
    // the window of the secure twin, once the offset or size changes.
    d->setDomain(QStringLiteral("dom_both"));
    // Changing only the domain redraws nothing, so the old struck cells are still there.
    EXPECT_TRUE(label->text().contains(QStringLiteral("<s>")));
    // Text is set directly so that "4k" goes through the size parser: 4 * 1024 = 0x1000, shown as
    // "(4 KB)".
    child<ZelLineEdit>(*d, "sizeEdit")->setText(QStringLiteral("4k"));
    EXPECT_EQ(sizeLabel->text(), QStringLiteral("(4 KB)"));
    d->setOffset(0x2F00);
    // End is 0x2F00 + 0x1000 - 1 = 0x3EFF. flash_s stays struck because dom_both lists only CM33
    // and CM0P, not the secure twin.
    EXPECT_EQ(label->text(), table(cell("0x00002F00") + cell("0x50002F00") + cell("0x70002F00") + struck("0x10002F00"),
                                   cell("0x00003EFF") + cell("Out of range") + cell("Out of range")
                                       + struck("0x10003EFF")));

    // An unreadable size drops the End cells and the size; an unreadable offset both rows.
    child<ZelLineEdit>(*d, "sizeEdit")->setText(QStringLiteral("lots"));
    EXPECT_TRUE(sizeLabel->text().isEmpty());
    // The Start row keeps its cells because the offset is still readable.
    EXPECT_EQ(label->text(), table(cell("0x00002F00") + cell("0x50002F00") + cell("0x70002F00") + struck("0x10002F00"),
                                   QString()));
    child<ZelLineEdit>(*d, "offsetEdit")->setText(QStringLiteral("where"));
    // Without an offset neither Start nor End can be placed, so both rows keep only their headers.
    EXPECT_EQ(label->text(), table(QString(), QString()));

    // A size of 0 shows the byte before the offset as the end.
    d->setOffset(0x10);
    d->setSize(0);
    EXPECT_EQ(sizeLabel->text(), QStringLiteral("(0 Bytes)"));
    // Only the tail is compared. The end is 0x10 + 0 - 1 = 0xF, placed in each view just like a
    // non-empty region's end.
    EXPECT_TRUE(label->text().endsWith(QStringLiteral("<th align=\"left\">End</th>") + cell("0x0000000F")
                                       + cell("0x6000000F") + cell("0x7000000F") + struck("0x1000000F")
                                       + QStringLiteral("</tr></table>")));
}

TEST_F(EditMemoryRegionDialog, AddressesTableWithoutViewsDeviceOrModel)
{
    const auto empty = dialog(testDomains(), kAllFields, {});
    empty->setOffset(0);
    empty->setSize(1);
    // With no views the header row holds only the empty corner cell, and each row holds only its
    // own header.
    EXPECT_EQ(child<QLabel>(*empty, "addressesLabel")->text(),
              QStringLiteral("<table border=\"1\" cellpadding=\"2\"><tr><th align=\"left\"></th></tr>"
                             "<tr><th align=\"left\">Start</th></tr><tr><th align=\"left\">End</th></tr></table>"));

    // No device in the catalog: the domain has no cores, so every cell is struck out.
    const QList<ZelMemoryViewRegion> views = model->memoryViewRegions(QStringLiteral("sram"));
    ASSERT_EQ(views.size(), 1);
    // The catalog's part number is changed after the model is built. The dialog made next finds no
    // device for it, so the domain resolves to no cores.
    fixture.catalog.mpn = QStringLiteral("other");
    const auto noDevice = dialog(testDomains(), kAllFields, views);
    noDevice->setDomain(QStringLiteral("dom_both"));
    noDevice->setOffset(0);
    noDevice->setSize(1);
    EXPECT_TRUE(child<QLabel>(*noDevice, "addressesLabel")
                    ->text()
                    .contains(QStringLiteral("<td align=\"left\"><s>0x20000000</s></td>")));

    // Without a model nothing maps.
    ZelEditMemoryRegionDialog noModel(testDomains(), kAllFields, &registry, views, nullptr);
    noModel.setOffset(0);
    noModel.setSize(1);
    // Without a model no view address can be computed, so the cell says "Out of range" and is
    // struck as well.
    EXPECT_TRUE(child<QLabel>(noModel, "addressesLabel")
                    ->text()
                    .contains(QStringLiteral("<td align=\"left\"><s>Out of range</s></td>")));
}

TEST_F(EditMemoryRegionDialog, ViewNamesAreShownAsText)
{
    QList<ZelMemoryViewRegion> views = model->memoryViewRegions(QStringLiteral("sram"));
    ASSERT_EQ(views.size(), 1);
    // Markup characters in the name must end up as entities in the header.
    views[0].name = QStringLiteral("<b>x</b>&");
    const auto d = dialog(testDomains(), kAllFields, views);
    auto *label = child<QLabel>(*d, "addressesLabel");
    EXPECT_TRUE(label->text().contains(QStringLiteral("<th align=\"left\">&lt;b&gt;x&lt;/b&gt;&amp;</th>")));
    // No raw tag of the name reaches the label's rich text.
    EXPECT_FALSE(label->text().contains(QStringLiteral("<b>")));
}

TEST(RegionHtmlBuilders, FillTheirTemplatesWithTheTextAsGiven)
{
    // The builders insert their text unescaped; escaping is left to the caller, as the view-name
    // test shows.
    EXPECT_EQ(htmlTable([] { return QStringLiteral("R"); }),
              QStringLiteral("<table border=\"1\" cellpadding=\"2\">R</table>"));
    EXPECT_EQ(htmlRow([] { return QStringLiteral("C"); }), QStringLiteral("<tr>C</tr>"));
    EXPECT_EQ(htmlHeaderCell(QStringLiteral("<i>h</i>")), QStringLiteral("<th align=\"left\"><i>h</i></th>"));
    // "%1" stays literal, so the cell text goes through no arg() substitution.
    EXPECT_EQ(htmlCell(QStringLiteral("%1")), QStringLiteral("<td align=\"left\">%1</td>"));
    EXPECT_EQ(htmlStrike(QStringLiteral("t")), QStringLiteral("<s>t</s>"));
    // htmlRow calls the function it is given, so an empty std::function throws instead of
    // producing an empty row.
    EXPECT_THROW(htmlRow(std::function<QString()>()), std::bad_function_call);
}

namespace {

/// The memories of the validation cases: sizes 0x10000, 2^33, 2^64 - 1 and 0.
const QByteArray kValidationMemories = R"(<?xml version="1.0" encoding="UTF-8"?>
<Memories xmlns="http://schemas.tessaly.example/xsd/kvdatamemories_v1" xml_version="1">
  <PhysicalMemories>
    <PhysicalMemory memoryId="m64k" displayName="M64K" description="" size="0x10000"/>
    <PhysicalMemory memoryId="m8g" displayName="M8G" description="" size="0x200000000"/>
    <PhysicalMemory memoryId="mmax" displayName="MMAX" description="" size="0xFFFFFFFFFFFFFFFF"/>
    <PhysicalMemory memoryId="mzero" displayName="MZERO" description="" size="0x0"/>
  </PhysicalMemories>
  <MemoryViews>
    <MemoryView viewId="cm33_view">
      <Map mapId="m64k_w" memoryId="m64k" offset="0x0" address="0x0" size="0x10000" suffix=""/>
    </MemoryView>
  </MemoryViews>
  <BusMasters>
    <Core type="CM33" index="0" viewId="cm33_view"/>
    <Core type="CM0P" index="1" viewId="cm33_view"/>
  </BusMasters>
</Memories>
)";

} // namespace

TEST(RegionValidation, FirstBrokenRuleOrAccept)
{
    memtest::MemoryEditorFixture fixture(kValidationMemories);
    const std::unique_ptr<ZelMemoryEditorModel> model = fixture.newModel();
    // The 64-bit maximum size must parse exactly, since the "mmax" cases measure against it.
    ASSERT_EQ(model->memorySize(QStringLiteral("mmax")), UINT64_MAX);
    ASSERT_EQ(model->memorySize(QStringLiteral("mzero")), 0u);
    // mzero exists with size 0, so its offset cases test a known empty memory rather than an
    // unknown one.
    ASSERT_NE(model->findMemory(QStringLiteral("mzero")), nullptr);
    ZelRegionNameRegistry registry;
    // "taken" is registered on both cores and "shared" on CM33 only. The clash rule compares ids
    // case-sensitively against these entries.
    registry.add(QStringLiteral("taken"), {kCm33, kCm0});
    registry.add(QStringLiteral("shared"), {kCm33});
    // The expected core list uses the system locale's list separators, with display names in the
    // order given.
    const QString bothCores =
        QLocale::system().createSeparatedList({QStringLiteral("Cortex-M0+"), QStringLiteral("Cortex-M33")});

    struct Case
    {
        const char *what;
        const char *memoryId; // "" for no view regions
        QString id;
        QString domain;       // a domain id not in the map is put into the list as it stands
        QString offset;
        QString size;
        QString message;      // empty: accepted
        // False builds the dialog with a null model, so the domain's cores cannot be resolved and
        // no id clash is found.
        bool withModel = true;
    };
    // An empty message means every rule passed.
    const QString ok;
    const QString d = QStringLiteral("dom_both");
    // The cases follow the rules in order. Worked limits: "end past the memory" has 0x10000 -
    // 0xFF00 = 0x100 bytes left; "size wrapping" has 0x10000 - 0x10 = 0xFFF0 left instead of a
    // wrapped end; "two bytes at the last" has (2^64 - 1) - 0xFFFFFFFFFFFFFFFE = 1 left; a 0-size
    // memory, no views or an unknown memory id are measured against a 2^32 space, so 0xFFFFFFF0
    // leaves 0x10.
    const std::vector<Case> cases = {
        // 1: the id is its own identifier form.
        {"underscore", "m64k", "_", d, "0", "1", ok},
        {"underscore digit letter", "m64k", "_1a", d, "0", "1", ok},
        {"letters digits underscores", "m64k", "boot_2nd", d, "0", "1", ok},
        {"empty id", "m64k", "", d, "0", "1", "ID must be a valid identifier."},
        {"doubled underscore", "m64k", "a__b", d, "0", "1", "ID must be a valid identifier."},
        {"leading digit", "m64k", "1a", d, "0", "1", "ID must be a valid identifier."},
        {"trailing underscore", "m64k", "a_", d, "0", "1", "ID must be a valid identifier."},
        {"blank", "m64k", "a b", d, "0", "1", "ID must be a valid identifier."},
        // 2, 3: a domain of the map.
        {"no domain", "m64k", "r", "", "0", "1", "Domain is required."},
        {"unknown domain", "m64k", "r", "ghost", "0", "1", "Domain not found: 'ghost'"},
        // 4: the id of another region on a core of the domain, all such cores listed.
        {"id on one shared core", "m64k", "shared", d, "0", "1",
         "ID is in use by another memory region that is allocated to the same core(s) (Cortex-M33)."},
        {"id on both cores", "m64k", "taken", d, "0", "1",
         QStringLiteral("ID is in use by another memory region that is allocated to the same core(s) (%1).")
             .arg(bothCores)},
        {"id on a core outside the domain", "m64k", "shared", "dom_cm0", "0", "1", ok},
        {"id in use, other letter case", "m64k", "Taken", d, "0", "1", ok},
        {"no model, no domain cores", "m64k", "taken", d, "0", "1", ok, false},
        // 5, 6: the size; its errors come before those of the offset.
        {"empty size", "m64k", "r", d, "0", "", "Invalid size data. " + kvtest::byteSizeFormatMessage("")},
        {"size 0", "m64k", "r", d, "0", "0", "Invalid size data. The size must be greater than 0."},
        {"size 0.5", "m64k", "r", d, "0", "0.5", "Invalid size data. The size must be greater than 0."},
        {"letters", "m64k", "r", d, "zz", "abc", "Invalid size data. " + kvtest::byteSizeFormatMessage("abc")},
        {"16 EB is 2^64", "m64k", "r", d, "0x10", "16 EB",
         "Invalid size data. Cannot parse '16 EB'. The size does not fit in 64 bits."},
        // 7, 8: the offset.
        {"letters offset", "m64k", "r", d, "zz", "1", "Invalid offset data. " + kvtest::byteSizeFormatMessage("zz")},
        {"offset past the memory", "m64k", "r", d, "0x10000", "1", "Offset must be between 0 and 0xffff"},
        {"last byte", "m64k", "r", d, "0xFFFF", "1", ok},
        // 9: the end, compared without wrapping.
        {"end past the memory", "m64k", "r", d, "0xFF00", "0x200", "Size must be between 1 and 0x100"},
        {"end at the memory's end", "m64k", "r", d, "0xFF00", "0x100", ok},
        {"1.5 KB", "m64k", "r", d, "0xFA00", "1.5 KB", ok},
        {"size wrapping past 2^64", "m64k", "r", d, "0x10", "0xFFFFFFFFFFFFFFFF", "Size must be between 1 and 0xfff0"},
        // Memories beyond 32 bits.
        {"offset at 4 GiB", "m8g", "r", d, "0x100000000", "0x1000", ok},
        {"end at 8 GiB", "m8g", "r", d, "0x1FFFFF000", "4k", ok},
        {"offset past 8 GiB", "m8g", "r", d, "8 GB", "1", "Offset must be between 0 and 0x1ffffffff"},
        {"last byte of 2^64 - 1", "mmax", "r", d, "0xFFFFFFFFFFFFFFFE", "1", ok},
        {"two bytes at the last", "mmax", "r", d, "0xFFFFFFFFFFFFFFFE", "2", "Size must be between 1 and 0x1"},
        {"all of 2^64 - 1", "mmax", "r", d, "0", "0xFFFFFFFFFFFFFFFF", ok},
        {"offset overflowing 64 bits", "mmax", "r", d, "0x10000000000000000", "1",
         "Invalid offset data. Cannot parse '0x10000000000000000'. The size does not fit in 64 bits."},
        // A memory of size 0, or no view regions: the highest offset is 0xFFFFFFFF.
        {"size 0 memory, last byte", "mzero", "r", d, "0xFFFFFFFF", "1", ok},
        {"size 0 memory, 4 GiB", "mzero", "r", d, "0x100000000", "1", "Offset must be between 0 and 0xffffffff"},
        {"size 0 memory, end", "mzero", "r", d, "0xFFFFFFF0", "0x20", "Size must be between 1 and 0x10"},
        {"no view regions", "", "r", d, "0x100000000", "1", "Offset must be between 0 and 0xffffffff"},
        {"unknown memory", "none", "r", d, "0xFFFFFFFF", "1", ok},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QList<ZelMemoryViewRegion> views;
        // "" gives no view regions. Any other id gives one view region that carries only that
        // memoryId.
        if (*c.memoryId) {
            ZelMemoryViewRegion view;
            view.memoryId = QString::fromLatin1(c.memoryId);
            views << view;
        }
        ZelEditMemoryRegionDialog dialog(testDomains(), kAllFields, &registry, views,
                                         c.withModel ? model.get() : nullptr);
        // An id outside the map is added as a combo item so setDomain can select it and the
        // "Domain not found" rule is reached instead of "Domain is required."
        if (!c.domain.isEmpty() && !testDomains().contains(c.domain))
            child<KvComboBox>(dialog, "domainComboBox")->addItem(c.domain, c.domain);
        dialog.setRegionId(c.id);
        dialog.setDomain(c.domain);
        // Text is set directly, not through setOffset/setSize, so unreadable input such as "zz" or
        // "16 EB" reaches validation.
        child<ZelLineEdit>(dialog, "offsetEdit")->setText(c.offset);
        child<ZelLineEdit>(dialog, "sizeEdit")->setText(c.size);
        // validationMessage() returns the message of the first failing rule, or an empty string
        // when all pass.
        EXPECT_EQ(dialog.validationMessage(), c.message);
    }
}

TEST(RegionValidation, WithoutDomainsOkEndsAtTheDomainRule)
{
    memtest::MemoryEditorFixture fixture;
    const std::unique_ptr<ZelMemoryEditorModel> model = fixture.newModel();
    ZelRegionNameRegistry registry;
    // With an empty map the combo has no items, so the domain selection finds nothing and the
    // check stops at the domain rule.
    ZelEditMemoryRegionDialog dialog({}, kAllFields, &registry, {}, model.get());
    dialog.setRegionId(QStringLiteral("r"));
    dialog.setDomain(QStringLiteral("dom_both"));
    dialog.setOffset(0);
    dialog.setSize(1);
    // "dom_both" is not in this dialog's list, so the domain stays empty even though the id is
    // otherwise valid.
    EXPECT_EQ(dialog.validationMessage(), QStringLiteral("Domain is required."));
}

TEST(RegionValidation, OkShowsTheMessageAndKeepsTheDialogOpenUntilTheRegionPasses)
{
    memtest::MemoryEditorFixture fixture;
    const std::unique_ptr<ZelMemoryEditorModel> model = fixture.newModel();
    ZelRegionNameRegistry registry;
    // The message box takes its title from the application display name.
    QApplication::setApplicationDisplayName(QStringLiteral("Pinwright"));
    ZelEditMemoryRegionDialog dialog(testDomains(), kAllFields, &registry,
                                     model->memoryViewRegions(QStringLiteral("flash")), model.get());
    dialog.setRegionId(QStringLiteral("r"));
    // "none" matches no item, so the domain is empty and that rule fails first.
    dialog.setDomain(QStringLiteral("none"));
    dialog.setOffset(0x100);
    // Markup in the size text checks that the box shows it as plain text.
    child<ZelLineEdit>(dialog, "sizeEdit")->setText(QStringLiteral("<i>big</i>"));
    // The dialog is shown so isVisible() can tell whether OK closed it.
    dialog.show();
    auto *buttons = dialog.findChild<QDialogButtonBox *>();
    ASSERT_NE(buttons, nullptr);
    QPushButton *okButton = buttons->button(QDialogButtonBox::Ok);

    {
        // The answerer presses Ok on each message box it sees and records it, for as long as it is
        // in scope.
        kvtest::DialogAnswerer answerer;
        answerer.box(QMessageBox::Ok);
        okButton->click();
        ASSERT_EQ(answerer.seen.size(), 1);
        EXPECT_EQ(answerer.seen[0].text, QStringLiteral("Domain is required."));
        EXPECT_EQ(answerer.seen[0].title, QStringLiteral("Pinwright"));
        EXPECT_EQ(answerer.seen[0].icon, QMessageBox::Critical);
        EXPECT_EQ(answerer.seen[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }
    EXPECT_TRUE(dialog.isVisible());
    // A failed check neither accepts the dialog nor clears the fields.
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.offset().value(), 0x100u); // the input stays
    EXPECT_EQ(child<ZelLineEdit>(dialog, "sizeEdit")->text(), QStringLiteral("<i>big</i>"));

    // With a valid domain, the next rule to fail is the unreadable size.
    dialog.setDomain(QStringLiteral("dom_both"));
    {
        kvtest::DialogAnswerer answerer;
        answerer.box(QMessageBox::Ok);
        okButton->click();
        ASSERT_EQ(answerer.seen.size(), 1);
        EXPECT_EQ(answerer.seen[0].text,
                  QStringLiteral("Invalid size data. ") + kvtest::byteSizeFormatMessage("<i>big</i>"));
        EXPECT_EQ(answerer.seen[0].format, Qt::PlainText); // the user's text is never markup
    }
    EXPECT_TRUE(dialog.isVisible());

    // Offset 0x100 with size 0x100 passes every rule, so no box appears and OK accepts and hides
    // the dialog.
    dialog.setSize(0x100);
    okButton->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}
