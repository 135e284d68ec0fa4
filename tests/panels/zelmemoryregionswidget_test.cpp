// The "Memory Regions" page over the memory editor's test device: its toolbar, a row per
// memory with views holding the memory's regions tree, the detailed-view toggle, navigation
// to a region and the colour-scheme icons.
#include "panels/zelmemoryregionswidget.h"

#include "panels/kvhwresourceswidget.h"
#include "panels/kvpanelregistration.h"
#include "panels/zelmemoryaddresssummarywidget.h"
#include "panels/zelmemorycontroller.h"
#include "panels/zelmemoryusedtree.h"
#include "panels/zelregionstree.h"
#include "tests/memory/memoryeditortestsupport.h"
#include "toolkit/memory/zelmemoryeditormodel.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QPalette>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <memory>

using namespace velden::base_configurator;
using namespace velden::config_toolkit;

namespace {

ZelMemoryRegion region(const QString &memoryId, const QString &name, std::uint64_t address, std::uint64_t size,
                       const QString &guid = QStringLiteral("USER_DEFINED"))
{
    ZelMemoryRegion r;
    r.memoryId = memoryId;
    r.name = name;
    r.address = address;
    r.size = size;
    r.guid = guid;
    return r;
}

// Members are built in declaration order, so the fixture exists before newModel() is called and
// the model exists before the widget is handed model.get(). Destruction runs in reverse, so the
// widget goes before the model it points at. Reordering these three members would give the widget
// a model that is not yet built.
class MemoryRegionsWidget : public ::testing::Test
{
protected:
    // Clears the model's cache before handing the model to the widget, so each refresh works from
    // the regions the test has just assigned to fixture.manager.
    void refresh()
    {
        model->clearCache();
        widget.refresh(model.get());
    }

    // Reads MemoryIdRole from column 0 of each top-level row, so the list gives the memories in
    // the order the tree shows them.
    QStringList memoryRows() const
    {
        QStringList ids;
        ZelMemoryUsedTree *tree = widget.memoryUsedTree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            ids << tree->topLevelItem(i)->data(0, ZelMemoryUsedTree::MemoryIdRole).toString();
        return ids;
    }

    memtest::MemoryEditorFixture fixture;
    std::unique_ptr<ZelMemoryEditorModel> model = fixture.newModel();
    ZelMemoryRegionsWidget widget{model.get(), nullptr};
};

} // namespace

TEST_F(MemoryRegionsWidget, ToolbarLegendAndLayout)
{
    QStringList items;
    for (QAction *action : widget.topToolBar()->actions())
        items << (action->isSeparator() ? QStringLiteral("|") : action->text());
    // Separators are recorded as "|" so the expected list also checks the grouping. Texts keep
    // their '&' mnemonic markers.
    EXPECT_EQ(items, QStringList({"&Collapse All", "&Expand All", "|", "&Hide Detailed View", "|", "&Delete All",
                                  "A&utocorrect All Overlaps"}));
    const QList<QAction *> actions = widget.topToolBar()->actions();
    // One tip per toolbar action, with empty strings at the separators' positions. The loop below
    // indexes this list by action index, so a new action needs a matching tip here.
    const QStringList tips{"Collapse all nodes.", "Expand all nodes.", "",
                           "Toggles between displaying all address aliases or hiding them.", "",
                           "Delete all user-defined memory regions.",
                           "Increase the Offset of regions that are overlapping in all memories to avoid the overlaps."};
    for (int i = 0; i < actions.size(); ++i)
        EXPECT_EQ(actions.at(i)->statusTip(), tips.at(i)) << i;
    EXPECT_EQ(widget.topToolBar()->iconSize(), QSize(16, 16));
    EXPECT_TRUE(widget.hideDetailedViewAction()->isCheckable());
    // Checked means the detailed view starts hidden.
    EXPECT_TRUE(widget.hideDetailedViewAction()->isChecked());
    // Until the first refresh both whole-view commands are offered.
    EXPECT_TRUE(widget.deleteAllAction()->isEnabled());
    EXPECT_TRUE(widget.autoCorrectAllAction()->isEnabled());

    // A model without protection domains: the legend holds only its label.
    const QList<QAction *> legend = widget.legendBar()->actions();
    // The single action is the widget action holding the "Legend:" label; no colour entries follow
    // it.
    ASSERT_EQ(legend.size(), 1);
    auto *label = qobject_cast<QLabel *>(widget.legendBar()->widgetForAction(legend.first()));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Legend:"));

    auto *layout = widget.layout();
    // Toolbar, memory tree and legend, stacked in that order.
    ASSERT_EQ(layout->count(), 3);
    EXPECT_EQ(layout->itemAt(0)->widget(), widget.topToolBar());
    EXPECT_EQ(layout->itemAt(1)->widget(), widget.memoryUsedTree());
    EXPECT_EQ(layout->itemAt(2)->widget(), widget.legendBar());
}

TEST_F(MemoryRegionsWidget, RefreshBuildsARegionsTreePerMemoryWithViews)
{
    // One user region in flash and one in sram, so both memories get a row.
    fixture.manager.regions = QList<ZelMemoryRegion>{region(QStringLiteral("flash"), "a", 0, 0x100),
                                                     region(QStringLiteral("sram"), "b", 0, 0x100)};
    refresh();
    QStringList expected;
    // The expected rows come from the model: every physical memory that has view regions, in the
    // model's order. The test therefore does not fix which memories the fixture device has.
    for (const auto *memory : model->physicalMemories()) {
        if (!model->memoryViewRegions(memory->memoryId).isEmpty())
            expected << memory->memoryId;
    }
    EXPECT_EQ(memoryRows(), expected);
    ASSERT_TRUE(expected.contains(QStringLiteral("flash")));
    ZelMemoryUsedTree *used = widget.memoryUsedTree();
    QTreeWidgetItem *flashRow = used->topLevelItem(int(expected.indexOf(QStringLiteral("flash"))));
    EXPECT_EQ(flashRow->data(0, ZelMemoryUsedTree::MemoryLabelRole).toString(), QStringLiteral("Flash"));
    // 0x10000 bytes is the fixture's flash size, 64 KB.
    EXPECT_EQ(flashRow->data(0, ZelMemoryUsedTree::MemorySizeRole).toULongLong(), 0x10000u);
    EXPECT_TRUE(flashRow->isFirstColumnSpanned());
    // Each memory row has one child, whose item widget is the page that parents that memory's
    // regions tree.
    ASSERT_EQ(flashRow->childCount(), 1);
    QWidget *page = used->itemWidget(flashRow->child(0), 0);
    ASSERT_NE(page, nullptr);
    ZelRegionsTree *tree = widget.regionsTrees().value(QStringLiteral("flash"));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->parentWidget(), page);
    EXPECT_EQ(widget.regionsTrees().size(), expected.size());

    // Open rows stay open across a refresh, and a memory named by a tree opens too.
    flashRow->setExpanded(true);
    refresh();
    QTreeWidgetItem *again = used->topLevelItem(int(expected.indexOf(QStringLiteral("flash"))));
    EXPECT_TRUE(again->isExpanded());
    for (int i = 0; i < used->topLevelItemCount(); ++i) {
        if (used->topLevelItem(i) != again)
            EXPECT_FALSE(used->topLevelItem(i)->isExpanded()) << i;
    }
    // Emitting expandMemory only records the id. The next refresh consumes it, leaving
    // memoryToExpand empty, and opens that row.
    emit widget.regionsTrees().value(QStringLiteral("sram"))->expandMemory(QStringLiteral("sram"));
    EXPECT_EQ(widget.memoryToExpand(), QStringLiteral("sram"));
    refresh();
    EXPECT_TRUE(widget.memoryToExpand().isEmpty());
    EXPECT_TRUE(used->topLevelItem(int(expected.indexOf(QStringLiteral("sram"))))->isExpanded());
}

TEST_F(MemoryRegionsWidget, WholeViewCommandsFollowTheRegions)
{
    const QString flash = QStringLiteral("flash");
    const QString sram = QStringLiteral("sram");
    // All defined editable flags except Address, so a region given these fields may not be moved.
    const int fixedAddress = ZelMemoryRegion::kDefinedFlagBits & ~int(ZelEditableFlag::Address);
    auto fixed = [&](ZelMemoryRegion r) {
        r.editableFields = fixedAddress;
        return r;
    };
    struct Case
    {
        const char *name;
        QList<ZelMemoryRegion> regions;
        bool deleteAll;
        bool autoCorrect;
    };
    // Delete All needs at least one region whose guid is USER_DEFINED; "dev" regions do not count.
    // Autocorrect needs two regions next to each other in the list that share a memory, overlap,
    // and whose later region may move. In the "only neighbours" case, flash a [0, 0x1000) overlaps
    // flash b at 0x80, but sram x sits between them in the list. In the last case a ends at
    // 0xFFFFFFFFFFFFF000 + 0x1000 = 2^64, which wraps to 0 in 64 bits, yet a is still found to
    // overlap b at 0xFFFFFFFFFFFFF800.
    const Case cases[] = {
        {"none", {}, false, false},
        {"device regions only", {region(flash, "a", 0, 0x100, "dev")}, false, false},
        {"a user region", {region(flash, "a", 0, 0x100, "dev"), region(sram, "b", 0, 0x100)}, true, false},
        {"an overlap that may move", {region(flash, "a", 0, 0x100), region(flash, "b", 0x80, 0x100)}, true, true},
        {"an overlap that may not move",
         {region(flash, "a", 0, 0x100), fixed(region(flash, "b", 0x80, 0x100))},
         true,
         false},
        {"neighbours in other memories", {region(flash, "a", 0, 0x100), region(sram, "b", 0x80, 0x100)}, true, false},
        {"only neighbours in the list are compared",
         {region(flash, "a", 0, 0x1000), region(sram, "x", 0, 0x10), region(flash, "b", 0x80, 0x100)},
         true,
         false},
        {"a region reaching 2^64 overlaps the next",
         {region(flash, "a", 0xFFFFFFFFFFFFF000u, 0x1000), region(flash, "b", 0xFFFFFFFFFFFFF800u, 0x10)},
         true,
         true},
    };
    // All cases reuse one widget, so each refresh must recompute both enabled states rather than
    // keep the previous case's.
    for (const Case &c : cases) {
        fixture.manager.regions = c.regions;
        refresh();
        EXPECT_EQ(widget.deleteAllAction()->isEnabled(), c.deleteAll) << c.name;
        EXPECT_EQ(widget.autoCorrectAllAction()->isEnabled(), c.autoCorrect) << c.name;
    }
}

TEST_F(MemoryRegionsWidget, DetailedViewToggleHidesAndShowsTheViewColumns)
{
    // Two triggers with no trees yet: the check goes off and back on, leaving the default hidden
    // state to be applied by the first refresh.
    widget.hideDetailedViewAction()->trigger(); // before any refresh: nothing to change
    widget.hideDetailedViewAction()->trigger();
    refresh();
    ASSERT_FALSE(widget.regionsTrees().isEmpty());
    // True when, in every tree, each column from firstViewColumn to lastViewColumn inclusive is
    // hidden exactly when `hidden` is set, and every other column is shown.
    auto viewColumnsHidden = [this](bool hidden) {
        for (ZelRegionsTree *tree : widget.regionsTrees()) {
            for (int column = 0; column < tree->columnCount(); ++column) {
                const bool view = column >= tree->firstViewColumn() && column <= tree->lastViewColumn();
                if (tree->header()->isSectionHidden(column) != (view && hidden))
                    return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(viewColumnsHidden(true));
    widget.hideDetailedViewAction()->trigger();
    EXPECT_FALSE(widget.hideDetailedViewAction()->isChecked());
    EXPECT_TRUE(viewColumnsHidden(false));
    refresh(); // the state holds across a refresh
    EXPECT_TRUE(viewColumnsHidden(false));
    widget.hideDetailedViewAction()->trigger();
    EXPECT_TRUE(viewColumnsHidden(true));
}

TEST_F(MemoryRegionsWidget, GotoRegionSelectsTheRowAndFocusesAfterTheTimer)
{
    fixture.manager.regions = QList<ZelMemoryRegion>{region(QStringLiteral("flash"), "a", 0, 0x100),
                                                     region(QStringLiteral("sram"), "b", 0, 0x100),
                                                     region(QStringLiteral("sram"), "c", 0x200, 0x100)};
    refresh();
    // The widget is shown and made active so the regions tree can take keyboard focus later.
    widget.resize(800, 600);
    widget.show();
    widget.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&widget));
    ZelRegionsTree *flash = widget.regionsTrees().value(QStringLiteral("flash"));
    ZelRegionsTree *sram = widget.regionsTrees().value(QStringLiteral("sram"));
    ASSERT_NE(flash, nullptr);
    ASSERT_NE(sram, nullptr);
    // A selection in flash beforehand shows that gotoRegion clears the selections in the other
    // trees.
    flash->topLevelItem(0)->setSelected(true);

    // Index 2 is the third region in the manager's list, c, which lies in sram.
    widget.gotoRegion(2);
    EXPECT_TRUE(flash->selectedItems().isEmpty());
    ASSERT_NE(sram->currentItem(), nullptr);
    EXPECT_EQ(sram->regionName(sram->currentItem()), QStringLiteral("c"));
    EXPECT_FALSE(sram->hasFocus()); // the focus comes with the zero-delay timer
    ZelMemoryUsedTree *used = widget.memoryUsedTree();
    // Only the row of the memory holding the target region is opened.
    for (int i = 0; i < used->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = used->topLevelItem(i);
        const bool isSram = row->data(0, ZelMemoryUsedTree::MemoryIdRole).toString() == QStringLiteral("sram");
        EXPECT_EQ(row->isExpanded(), isSram) << i;
    }
    // Spins the event loop for up to 1000 ms until the zero-delay timer has moved the focus.
    QTRY_VERIFY_WITH_TIMEOUT(sram->hasFocus(), 1000);
    EXPECT_TRUE(sram->hasFocus());

    // An index no tree shows leaves every selection empty.
    widget.gotoRegion(42);
    EXPECT_TRUE(sram->selectedItems().isEmpty());
    EXPECT_TRUE(flash->selectedItems().isEmpty());
}

TEST_F(MemoryRegionsWidget, APaletteChangeRenewsTheDeleteAllIconOnly)
{
    QAction *collapse = widget.topToolBar()->actions().first();
    // Both icons are cleared first, so a non-null icon afterwards can only come from the palette
    // change.
    widget.deleteAllAction()->setIcon(QIcon());
    collapse->setIcon(QIcon());
    widget.show();
    const QPalette original = QApplication::palette();
    QPalette dark = original;
    dark.setColor(QPalette::Window, Qt::black);
    // A black window colour stands for a dark theme; processEvents delivers the palette change to
    // the widget.
    QApplication::setPalette(dark);
    QCoreApplication::processEvents();
    const bool renewed = !widget.deleteAllAction()->icon().isNull();
    const bool collapseRenewed = !collapse->icon().isNull();
    // The application palette is restored before the checks, so later tests start from the
    // original palette.
    QApplication::setPalette(original);
    EXPECT_TRUE(renewed);
    EXPECT_FALSE(collapseRenewed);
}

TEST(ColorAction, MakesAToolButtonWithTheColourAndText)
{
    QWidget parent;
    ZelColorAction action(QStringLiteral("Secure world"), QColor(0x3B9B91), &parent);
    // The action's own text stays empty; the name is shown only on the tool button it creates.
    EXPECT_TRUE(action.text().isEmpty());
    QToolBar bar;
    bar.addAction(&action);
    auto *button = qobject_cast<QToolButton *>(bar.widgetForAction(&action));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Secure world"));
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_EQ(button->statusTip(), QStringLiteral("Change the color associated with the cores listed."));
    const QImage image = button->icon().pixmap(16, 16).toImage();
    // The icon's centre pixel at 16 x 16 carries the given colour.
    EXPECT_EQ(image.pixelColor(8, 8), QColor(0x3B9B91));
    int triggered = 0;
    QObject::connect(&action, &QAction::triggered, [&triggered] { ++triggered; });
    button->click();
    EXPECT_EQ(triggered, 1);
}

TEST(PanelRegistration, TheMemoryKindGetsThePanelWithTheMemoryRegionsPage)
{
    registerPanelMakers();
    memtest::MemoryEditorFixture fixture;
    IKvLocationInfoWidget *made = KvPanelRegistry::make(
        KvPanelKind::Memory, KvPanelRequest{{}, {}, &fixture.manager, QStringLiteral("dev0")});
    // Clearing the maker afterwards leaves no memory-panel maker registered for later tests.
    KvPanelRegistry::setMaker(KvPanelKind::Memory, {});
    // The panel's QObject is owned here, so it is deleted at the end of the test even when an
    // ASSERT returns early.
    std::unique_ptr<QObject> owner(made ? made->asObject() : nullptr);
    auto *panel = dynamic_cast<ZelMemoryController *>(made);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->infoTabs()->tabText(panel->regionsPageIndex()), QStringLiteral("Memory Regions"));
    EXPECT_EQ(panel->infoTabs()->widget(panel->regionsPageIndex()), panel->regionsWidget());
    QStringList titles;
    for (int i = 0; i < panel->infoTabs()->count(); ++i)
        titles << panel->infoTabs()->tabText(i);
    EXPECT_TRUE(titles.contains(QStringLiteral("Memory Address View"))) << titles.join(',').toStdString();
    EXPECT_TRUE(titles.contains(QStringLiteral("Peripheral Address View"))) << titles.join(',').toStdString();
    EXPECT_EQ(panel->infoTabs()->widget(titles.indexOf(QStringLiteral("Memory Address View"))),
              panel->memoryAddressView());
    // A new panel starts stale. refreshIfStale rebuilds it, markStale on a hidden panel only flags
    // it, and showing the panel rebuilds it.
    EXPECT_TRUE(panel->isStale());
    panel->refreshIfStale(nullptr);
    EXPECT_FALSE(panel->isStale());
    panel->markStale(); // hidden: rebuilt when next shown
    EXPECT_TRUE(panel->isStale());
    panel->show();
    EXPECT_FALSE(panel->isStale());
}
