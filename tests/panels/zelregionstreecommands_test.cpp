// The editing commands of a regions tree over the memory editor's test device: what each
// command does to the rows and the region lists it sends (delete, delete all, move up and
// down, move to another memory, edit, copy, cut and paste, the overlap correction), the
// enabled states of the actions, the undo step of a deletion and the 64-bit edges.
#include "panels/zeleditmemoryregiondialog.h"
#include "panels/offsetinputdialog.h"
#include "panels/zelmemoryregionswidget.h"
#include "panels/zelregionclipboard.h"
#include "panels/zelregionstree.h"
#include "tests/panels/zelregionstreetestsupport.h"
#include "toolkit/memory/zelmemoryeditormodel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>

using namespace velden::base_configurator;
using namespace velden::config_toolkit;
using regiontest::regionsText;
using regiontest::rowsText;
using regiontest::storedRegion;
using regiontest::updatesOf;

namespace {

// Memory ids of the test device; tree and region texts print regions of any memory other than the
// tree's own with an "id:" prefix, as in "flash:m@1000".
const QString kSram = QStringLiteral("sram");
const QString kFlash = QStringLiteral("flash");
// Every defined flag bit set, so every field of the region is editable.
constexpr int kAll = ZelMemoryRegion::kDefinedFlagBits;
// Only the name is editable; the cases below call such a region fixed, since none of the commands
// may move it.
constexpr int kNameOnly = int(ZelEditableFlag::Name);
// The last address of the 64-bit range; the edge cases build regions that end exactly at 2^64 or
// would pass it.
constexpr std::uint64_t kTop64 = 0xFFFFFFFFFFFFFFFFu;

// Location text of a stored region; a region given one exists in the design, and tests compare
// sent locations against it.
QString regionLoc(int i)
{
    return QStringLiteral("memory[0].region[%1]").arg(i);
}

/// The signals of one tree, recorded.
struct TreeSpies
{
    // The spies connect on construction, so they count only signals emitted afterwards; tests
    // create them after copyRow so the copy's own signals are not counted.
    explicit TreeSpies(ZelRegionsTree *tree)
        : updates(tree, &ZelRegionsTree::updateMemoryRegions)
        , removals(tree, &ZelRegionsTree::removeMemoryRegions)
        , changed(tree, &ZelRegionsTree::regionsChanged)
        , expands(tree, &ZelRegionsTree::expandMemory)
    {
    }

    // One string per removeMemoryRegions emission, its locations joined by spaces, so an emission
    // with an empty list still yields one empty string.
    QStringList removed() const
    {
        QStringList lists;
        for (const QList<QVariant> &arguments : removals)
            lists << arguments.at(0).toStringList().join(QLatin1Char(' '));
        return lists;
    }

    QSignalSpy updates;
    QSignalSpy removals;
    QSignalSpy changed;
    QSignalSpy expands;
};

/// Runs the action on the first modal dialog of the type that comes up.
template <typename Dialog>
class ModalDriver
{
public:
    // The timer polls every 5 ms; a modal exec runs its own event loop, so the timeout fires while
    // the dialog is open and the test can drive it.
    explicit ModalDriver(std::function<void(Dialog *)> action) : m_action(std::move(action))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // Null when no modal is up or the modal is of another type, so the driver keeps
            // waiting for its own dialog.
            auto *dialog = dynamic_cast<Dialog *>(QApplication::activeModalWidget());
            if (!dialog || !m_action)
                return;
            titles << dialog->windowTitle();
            // The action is moved out and cleared before it runs, so a timeout during a nested
            // loop inside the action cannot run it a second time.
            std::function<void(Dialog *)> run = std::move(m_action);
            m_action = nullptr;
            run(dialog);
        });
        // Polling starts here, so the driver must exist before the trigger that opens the dialog.
        m_timer.start(5);
    }

    QStringList titles;

private:
    // Lives only as long as the driver, so polling ends with the driver's scope.
    QTimer m_timer;
    std::function<void(Dialog *)> m_action;
};

// Each test starts from a fixture whose stored regions it sets through makeTree, then builds one
// or more trees over them.
class RegionsTreeCommands : public ::testing::Test
{
protected:
    // The clipboard is cleared on both sides of each test, so a region copied in one test cannot
    // enable pasting in another.
    void SetUp() override { QApplication::clipboard()->clear(); }
    void TearDown() override { QApplication::clipboard()->clear(); }

    // Replaces every stored region of the fixture, then builds a tree; a second call gives a
    // second tree over the new regions.
    std::unique_ptr<ZelRegionsTree> makeTree(const QList<ZelMemoryRegion> &regions, const QString &memoryId = kSram)
    {
        fixture.manager.regions = regions;
        return populatedTree(memoryId);
    }

    std::unique_ptr<ZelRegionsTree> populatedTree(const QString &memoryId)
    {
        // The cache is cleared before each lookup, as every tree built here follows a change of
        // the stored regions.
        model->clearCache();
        const auto *memory = model->findMemory(memoryId);
        // EXPECT rather than ASSERT, since gtest's ASSERT macros compile only in functions
        // returning void.
        EXPECT_NE(memory, nullptr);
        auto tree = std::make_unique<ZelRegionsTree>(*memory, model.get(), &fixture.manager);
        // Fills the rows: regions, gap rows (shown as U in rowsText) and the END row.
        tree->populate(model.get());
        return tree;
    }

    /// Gives the design a domain "cm33" of the CM33 core, so that names are checked per core.
    void addCm33Domain()
    {
        // The position of the CM33 core in the core names becomes the suffix of the accessibility
        // key; if it were third, the key would be coreIsAccessible2.
        const std::vector<QString> names = model->coreNames();
        const int index = int(std::find(names.cbegin(), names.cend(), QStringLiteral("CORE_NAME_CM33_0")) - names.cbegin());
        fixture.manager.addPersonality(QStringLiteral("domain[0]"), QStringLiteral("Domain 0"),
                                       QStringLiteral("protection_domain-1.0"),
                                       {{QStringLiteral("domainId"), QStringLiteral("cm33")},
                                        {QStringLiteral("coreIsAccessible%1").arg(index), QStringLiteral("true")}});
    }

    // Searches top-level rows only, skips gap and end rows, returns the first region row with that
    // name, or null.
    static QTreeWidgetItem *rowNamed(const ZelRegionsTree &tree, const QString &name)
    {
        for (int i = 0; i < tree.topLevelItemCount(); ++i) {
            if (tree.isRegionRow(tree.topLevelItem(i)) && tree.regionName(tree.topLevelItem(i)) == name)
                return tree.topLevelItem(i);
        }
        return nullptr;
    }

    // With an unknown name the current item becomes null and copy is disabled, so nothing reaches
    // the clipboard.
    static void copyRow(ZelRegionsTree &tree, const QString &name)
    {
        tree.setCurrentItem(rowNamed(tree, name));
        tree.copyAction()->trigger();
    }

    // Declared before model, which it initialises, since members are built in declaration order.
    memtest::MemoryEditorFixture fixture{regiontest::largerSramMemories()};
    std::unique_ptr<ZelMemoryEditorModel> model = fixture.newModel();
};

} // namespace

TEST_F(RegionsTreeCommands, DeletingAGapMovesTheRegionsBelowUpToAFixedOne)
{
    // sent is regionsText of the one update; rows is rowsText after the command.
    struct Case
    {
        const char *name;
        QList<ZelMemoryRegion> regions;
        int row;
        QString sent;
        QString rows;
    };
    // Case 1 rows are a@0 U@100 b@200 c@300: deleting the 0x100 gap at row 1 moves b to 0x100 and
    // c to 0x200, leaving U@300.
    const Case cases[] = {
        {"a 0x100 gap at 0x100",
         {storedRegion(kSram, "a", 0, 0x100, regionLoc(0)), storedRegion(kSram, "b", 0x200, 0x100, regionLoc(1)),
          storedRegion(kSram, "c", 0x300, 0x100, regionLoc(2))},
         1,
         "b@100 c@200",
         "a@0 b@100 c@200 U@300 END"},
        {"shifting stops at a fixed region",
         {storedRegion(kSram, "a", 0, 0x100, regionLoc(0)), storedRegion(kSram, "b", 0x200, 0x100, regionLoc(1)),
          storedRegion(kSram, "f", 0x300, 0x100, regionLoc(2), kNameOnly), storedRegion(kSram, "c", 0x400, 0x100, regionLoc(3))},
         1,
         "b@100",
         "a@0 b@100 f@300 c@400 U@500 END"},
        {"a shift below 0 moves nothing",
         {storedRegion(kSram, "x", 0x1000, 0x10, regionLoc(0)), storedRegion(kSram, "y", 0, 0x10, regionLoc(1))},
         0,
         "",
         "x@1000 y@0 U@1010 END"},
    };
    // In case 2 the same gap moves b only; f is fixed, so f and everything after it keep their
    // offsets. In case 3 removing row 0 would take y, at 0, below zero, so no region moves, one
    // empty update still goes out and the row itself goes.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto tree = makeTree(c.regions);
        TreeSpies spies(tree.get());
        tree->setCurrentItem(tree->topLevelItem(c.row));
        ASSERT_TRUE(tree->deleteAction()->isEnabled());
        tree->deleteAction()->trigger();
        // A gap deletion is sent as one update and never as a removal.
        EXPECT_EQ(updatesOf(spies.updates), QStringList{c.sent});
        EXPECT_EQ(spies.removals.count(), 0);
        EXPECT_EQ(spies.changed.count(), 1);
        EXPECT_EQ(rowsText(*tree), c.rows);
    }
}

TEST_F(RegionsTreeCommands, DeletingARegionIsOneUndoStepWhenUndoIsOn)
{
    // As the memory panel will: each non-empty change becomes one command on the stack.
    QUndoStack *stack = fixture.manager.undoStack();
    // Runs twice on one stack, without and with the manager's undo, so both paths are compared on
    // the same deletion.
    for (const bool undo : {false, true}) {
        SCOPED_TRACE(undo);
        stack->clear();
        if (undo)
            fixture.manager.enableUndo();
        const auto tree = makeTree({storedRegion(kSram, "a", 0, 0x100, regionLoc(0)), storedRegion(kSram, "b", 0x100, 0x100, regionLoc(1))});
        // Like the panel: an update pushes a command only when its list is non-empty, each removal
        // always pushes one.
        QObject::connect(tree.get(), &ZelRegionsTree::updateMemoryRegions, [stack](const QList<ZelMemoryRegion> &list) {
            if (!list.isEmpty())
                stack->push(new QUndoCommand(QStringLiteral("update")));
        });
        QObject::connect(tree.get(), &ZelRegionsTree::removeMemoryRegions,
                         [stack](const QStringList &) { stack->push(new QUndoCommand(QStringLiteral("remove"))); });
        TreeSpies spies(tree.get());
        tree->setCurrentItem(rowNamed(*tree, QStringLiteral("a")));
        tree->deleteAction()->trigger();
        // Deleting region a sends one empty update and a removal of its location; b keeps its
        // offset 0x100.
        EXPECT_EQ(updatesOf(spies.updates), QStringList{QString()});
        EXPECT_EQ(spies.removed(), QStringList{regionLoc(0)});
        EXPECT_EQ(spies.changed.count(), 1);
        EXPECT_EQ(rowsText(*tree), QStringLiteral("b@100 U@200 END"));
        ASSERT_EQ(stack->count(), 1);
        // With undo on, the stack's one command is "Delete memory region" with one child, the
        // removal push; the empty update pushed none. Without undo the removal's push stands
        // alone.
        EXPECT_EQ(stack->command(0)->text(), undo ? QStringLiteral("Delete memory region") : QStringLiteral("remove"));
        EXPECT_EQ(stack->command(0)->childCount(), undo ? 1 : 0);

        // A deletion that changes nothing in the design leaves no step.
        tree->setCurrentItem(tree->topLevelItem(1));
        // Invoked by name, so the slot runs whatever the action's state; the trailing gap row goes
        // and the empty update it sends pushes nothing.
        QMetaObject::invokeMethod(tree.get(), "deleteCurrentItem");
        EXPECT_EQ(rowsText(*tree), QStringLiteral("b@100 END"));
        EXPECT_EQ(stack->count(), 1);
    }
}

TEST_F(RegionsTreeCommands, DeleteAllRemovesOnlyUserDefinedRegionsBottomUp)
{
    // The "device" guid with a name-only flag makes a region the user did not create; delete all
    // must leave it.
    ZelMemoryRegion vendor = storedRegion(kSram, "v", 0x100, 0x100, regionLoc(1), kNameOnly);
    vendor.guid = QStringLiteral("device");
    const auto tree = makeTree({storedRegion(kSram, "a", 0, 0x100, regionLoc(0)), vendor,
                                storedRegion(kSram, "b", 0x200, 0x100, regionLoc(2))});
    TreeSpies spies(tree.get());
    tree->deleteAllAction()->trigger();
    // One emission with the user regions listed bottom-up: location 2 before location 0.
    EXPECT_EQ(spies.removed(), QStringList{regionLoc(2) + QLatin1Char(' ') + regionLoc(0)});
    EXPECT_EQ(spies.updates.count(), 0);
    EXPECT_EQ(spies.changed.count(), 1);
    EXPECT_EQ(rowsText(*tree), QStringLiteral("v@100 END"));

    // None left: an empty list still goes out.
    const auto vendorOnly = makeTree({vendor});
    TreeSpies none(vendorOnly.get());
    // Called directly: with no user region left the removal still goes out, with an empty list.
    vendorOnly->deleteAllMemoryRegions();
    EXPECT_EQ(none.removed(), QStringList{QString()});
}

TEST_F(RegionsTreeCommands, MoveUpAndDownTradePlacesWithEditableNeighboursOnly)
{
    // up picks move up or move down; with enabled false the slot must send nothing and leave the
    // rows.
    struct Case
    {
        const char *name;
        QList<ZelMemoryRegion> regions;
        int row;
        bool up;
        bool enabled;
        QString sent;
        QString rows;
    };
    // In case 1 rows are a@0 m@100; m moving up takes a's offset 0 and a follows it at 0 + 0x80,
    // both sent in that order.
    const Case cases[] = {
        {"up below an editable region",
         {storedRegion(kSram, "a", 0, 0x100, regionLoc(0)), storedRegion(kSram, "m", 0x100, 0x80, regionLoc(1))},
         1, true, true, "m@0 a@80", "a@80 m@0 U@180 END"},
        {"down above an editable region",
         {storedRegion(kSram, "a", 0, 0x100, regionLoc(0)), storedRegion(kSram, "m", 0x100, 0x80, regionLoc(1))},
         0, false, true, "m@0 a@80", "a@80 m@0 U@180 END"},
        {"up below a fixed region",
         {storedRegion(kSram, "a", 0, 0x100, regionLoc(0), kNameOnly), storedRegion(kSram, "m", 0x100, 0x80, regionLoc(1))},
         1, true, false, "", "a@0 m@100 U@180 END"},
        {"down above a fixed region",
         {storedRegion(kSram, "m", 0, 0x80, regionLoc(0)), storedRegion(kSram, "a", 0x80, 0x100, regionLoc(1), kNameOnly)},
         0, false, false, "", "m@0 a@80 U@180 END"},
        {"a fixed region itself",
         {storedRegion(kSram, "a", 0, 0x100, regionLoc(0)), storedRegion(kSram, "m", 0x100, 0x80, regionLoc(1), kNameOnly)},
         1, true, false, "", "a@0 m@100 U@180 END"},
        {"up below a gap sends the region alone",
         {storedRegion(kSram, "g", 0x200, 0x80, regionLoc(0))},
         1, true, true, "g@0", "U@80 g@0 U@280 END"},
    };
    // In the last case rows are U@0 g@200 U@280; g moving up over the gap goes to 0, only g is
    // sent, and the gap now starts at 0x80.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto tree = makeTree(c.regions);
        TreeSpies spies(tree.get());
        tree->setCurrentItem(tree->topLevelItem(c.row));
        QAction *action = c.up ? tree->moveUpAction() : tree->moveDownAction();
        EXPECT_EQ(action->isEnabled(), c.enabled);
        // The slot itself refuses too (a shortcut or a caller that skips the action).
        QMetaObject::invokeMethod(tree.get(), c.up ? "moveUpCurrentItem" : "moveDownCurrentItem");
        // An enabled move sends one update and one change; a refused one sends neither.
        EXPECT_EQ(updatesOf(spies.updates), c.enabled ? QStringList{c.sent} : QStringList());
        EXPECT_EQ(spies.changed.count(), c.enabled ? 1 : 0);
        EXPECT_EQ(rowsText(*tree), c.rows);
    }
}

TEST_F(RegionsTreeCommands, MoveToAnotherMemoryAfterItsRegionsOrAtATypedOffset)
{
    // In flash, f covers 0 to 0x1000 and g 0x200 to 0x400 lies inside it; after existing regions
    // means after the highest end, 0x1000, not after the last listed, g.
    const QList<ZelMemoryRegion> regions{storedRegion(kSram, "m", 0, 0x100, regionLoc(0)),
                                         storedRegion(kFlash, "f", 0, 0x1000, regionLoc(1)),
                                         storedRegion(kFlash, "g", 0x200, 0x200, regionLoc(2))};
    {
        const auto tree = makeTree(regions);
        TreeSpies spies(tree.get());
        QStringList order;
        QObject::connect(tree.get(), &ZelRegionsTree::expandMemory, [&order] { order << QStringLiteral("expand"); });
        QObject::connect(tree.get(), &ZelRegionsTree::updateMemoryRegions, [&order] { order << QStringLiteral("update"); });
        tree->setCurrentItem(rowNamed(*tree, QStringLiteral("m")));
        ASSERT_TRUE(tree->moveToAction()->isEnabled());
        // The first entry of the move-to menu is the flash memory, with its own submenu of the two
        // ways to place the region.
        QMenu *flash = tree->moveToMenu()->actions().first()->menu();
        ASSERT_NE(flash, nullptr);
        ASSERT_EQ(flash->actions().size(), 2);
        EXPECT_EQ(flash->actions().at(0)->text(), QStringLiteral("After existing regions"));
        EXPECT_EQ(flash->actions().at(1)->text(), QStringLiteral("Specify offset"));
        flash->actions().at(0)->trigger();
        // The target memory is expanded before the update goes out.
        EXPECT_EQ(order, (QStringList{"expand", "update"}));
        EXPECT_EQ(spies.expands.count(), 1);
        EXPECT_EQ(spies.expands.at(0).at(0).toString(), kFlash);
        EXPECT_EQ(updatesOf(spies.updates), QStringList{QStringLiteral("flash:m@1000")});
        EXPECT_EQ(spies.changed.count(), 1);
        // The moved region leaves a gap row over its old range in the sram tree.
        EXPECT_EQ(rowsText(*tree), QStringLiteral("U@100 END"));
    }
    {
        const auto tree = makeTree(regions);
        TreeSpies spies(tree.get());
        tree->setCurrentItem(rowNamed(*tree, QStringLiteral("m")));
        // Created before the trigger, so its timer is polling when the offset dialog opens; it
        // types 0x2400 and clicks Ok.
        ModalDriver<OffsetInputDialog> driver([](OffsetInputDialog *dialog) {
            dialog->findChild<QLineEdit *>()->setText(QStringLiteral("0x2400"));
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
        tree->moveToMenu()->actions().first()->menu()->actions().at(1)->trigger();
        EXPECT_EQ(driver.titles, QStringList{QStringLiteral("Move region to Flash")});
        EXPECT_EQ(updatesOf(spies.updates), QStringList{QStringLiteral("flash:m@2400")});
        ASSERT_EQ(spies.updates.count(), 1);
        // The moved region keeps its location, so the design changes the stored region rather than
        // adding one.
        const auto moved = spies.updates.at(0).at(0).value<QList<ZelMemoryRegion>>();
        ASSERT_TRUE(moved.at(0).location);
        EXPECT_EQ(moved.at(0).location->locationText(), regionLoc(0));
    }
    {
        // A region whose offset is fixed keeps it.
        const auto tree = makeTree({storedRegion(kSram, "m", 0x40, 0x100, regionLoc(0), kAll & ~int(ZelEditableFlag::Address))});
        TreeSpies spies(tree.get());
        tree->setCurrentItem(rowNamed(*tree, QStringLiteral("m")));
        QAction *target = tree->moveToMenu()->actions().first();
        EXPECT_EQ(target->menu(), nullptr);
        target->trigger();
        EXPECT_EQ(updatesOf(spies.updates), QStringList{QStringLiteral("flash:m@40")});
    }
}

TEST_F(RegionsTreeCommands, EditAndAddThroughTheRegionDialog)
{
    // The dialog titles itself by the domain: a region without one is "added".
    addCm33Domain();
    ZelMemoryRegion a = storedRegion(kSram, "a", 0, 0x100, regionLoc(0));
    a.protection = QStringLiteral("cm33");
    const auto tree = makeTree({a});
    {
        TreeSpies spies(tree.get());
        tree->setCurrentItem(rowNamed(*tree, QStringLiteral("a")));
        // Changes only the description, then accepts.
        ModalDriver<ZelEditMemoryRegionDialog> driver([](ZelEditMemoryRegionDialog *dialog) {
            dialog->setDescription(QStringLiteral("boot data"));
            dialog->accept();
        });
        tree->editAction()->trigger();
        EXPECT_EQ(driver.titles, QStringList{QStringLiteral("Edit Memory Region")});
        ASSERT_EQ(spies.updates.count(), 1);
        // One region is sent, with the new description and its own location.
        const auto sent = spies.updates.at(0).at(0).value<QList<ZelMemoryRegion>>();
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent.at(0).description, QStringLiteral("boot data"));
        ASSERT_TRUE(sent.at(0).location);
        EXPECT_EQ(sent.at(0).location->locationText(), regionLoc(0));
        EXPECT_EQ(spies.changed.count(), 1);
    }
    {
        // The gap row proposes a name, its offset and size; accepting them as they are sends nothing.
        TreeSpies spies(tree.get());
        // Row 1 is the gap after a, which ends at 0x100.
        tree->setCurrentItem(tree->topLevelItem(1));
        QString shownName;
        ModalDriver<ZelEditMemoryRegionDialog> driver([&shownName](ZelEditMemoryRegionDialog *dialog) {
            shownName = dialog->regionId();
            dialog->accept();
        });
        tree->addAction()->trigger();
        EXPECT_EQ(driver.titles, QStringList{QStringLiteral("Add New Memory Region")});
        // The proposed name is built from the memory id.
        EXPECT_EQ(shownName, QStringLiteral("sram_REGION"));
        EXPECT_EQ(spies.updates.count(), 0);
    }
    {
        // The end row opens nothing.
        TreeSpies spies(tree.get());
        tree->setCurrentItem(tree->topLevelItem(tree->topLevelItemCount() - 1));
        // The end row is the last row; the slot takes the model as an argument, passed through
        // Q_ARG, and opens no dialog there.
        QMetaObject::invokeMethod(tree.get(), "editCurrentItem", Q_ARG(ZelMemoryEditorModel *, model.get()));
        EXPECT_EQ(spies.updates.count(), 0);
    }
}

TEST_F(RegionsTreeCommands, CopyWritesTheRegionAndAText)
{
    addCm33Domain();
    ZelMemoryRegion a = storedRegion(kSram, "a", 0x100, 0x200, regionLoc(0));
    a.protection = QStringLiteral("cm33");
    a.description = QStringLiteral("data");
    const auto tree = makeTree({a});
    // Row 0 is the gap before a, which starts at 0x100.
    tree->setCurrentItem(tree->topLevelItem(0));
    EXPECT_FALSE(tree->copyAction()->isEnabled());
    tree->copyAction()->trigger();
    // Triggered while disabled: the clipboard, cleared in SetUp, still holds no region.
    EXPECT_FALSE(regionFromMimeData(QApplication::clipboard()->mimeData()));

    copyRow(*tree, QStringLiteral("a"));
    const QMimeData *data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    const std::optional<ZelClipboardRegion> copied = regionFromMimeData(data);
    ASSERT_TRUE(copied);
    // Name, size 0x200, kind, all flags, domain and description come back as written.
    EXPECT_EQ(*copied, (ZelClipboardRegion{"a", 0x200, "USER_DEFINED", ZelEditableFlags(kAll), {}, "cm33", "data"}));
    EXPECT_TRUE(data->text().startsWith(QStringLiteral("Region Id:a, Domain:"))) << data->text().toStdString();
    // Offset and size as eight hex digits, the size again in decimal: 0x200 is 512.
    EXPECT_TRUE(data->text().contains(QStringLiteral(", Offset:0x00000100, Size:0x00000200 (512 Bytes), ")))
        << data->text().toStdString();
    EXPECT_TRUE(data->text().endsWith(QStringLiteral(", Description:data"))) << data->text().toStdString();
}

TEST_F(RegionsTreeCommands, PasteAboveOverAndBelowPacksTheRowsThatFollow)
{
    addCm33Domain();
    auto inDomain = [](ZelMemoryRegion r) {
        r.protection = QStringLiteral("cm33");
        return r;
    };
    // Rows a@0 b@100 c@200 U@300: three packed regions of 0x100.
    const QList<ZelMemoryRegion> packed{inDomain(storedRegion(kSram, "a", 0, 0x100, regionLoc(0))),
                                        inDomain(storedRegion(kSram, "b", 0x100, 0x100, regionLoc(1))),
                                        inDomain(storedRegion(kSram, "c", 0x200, 0x100, regionLoc(2)))};
    // Rows a@0 U@100 b@500 U@600 f@800 c@900 U@a00, with f fixed.
    const QList<ZelMemoryRegion> withGap{inDomain(storedRegion(kSram, "a", 0, 0x100, regionLoc(0))),
                                         inDomain(storedRegion(kSram, "b", 0x500, 0x100, regionLoc(1))),
                                         inDomain(storedRegion(kSram, "f", 0x800, 0x100, regionLoc(2), kNameOnly)),
                                         inDomain(storedRegion(kSram, "c", 0x900, 0x100, regionLoc(3)))};
    struct Case
    {
        const char *name;
        QList<ZelMemoryRegion> regions;
        int row;
        const char *command;
        QString sent;
        QString rows;
        QString location; // of the pasted region
    };
    // The copy of a is pasted as a_1 since a exists in the domain; the regions after it shift by
    // its size, 0x100, so b goes to 0x200 and c to 0x300.
    const Case cases[] = {
        {"below a copy of itself", packed, 0, "pasteBelowCurrentItem", "a_1@100 b@200 c@300",
         "a@0 a_1@100 b@200 c@300 U@400 END", ""},
        {"above the next row", packed, 1, "pasteAboveCurrentItem", "a_1@100 b@200 c@300",
         "a@0 a_1@100 b@200 c@300 U@400 END", ""},
        {"above the first row", packed, 0, "pasteAboveCurrentItem", "a_1@0 a@100 b@200 c@300",
         "a_1@0 a@100 b@200 c@300 U@400 END", ""},
        {"over a region keeps its location", packed, 1, "pasteAtCurrentItem", "a_1@100 c@200",
         "a@0 a_1@100 c@200 U@300 END", regionLoc(1)},
        {"over a gap pulls the rows up to a fixed one", withGap, 1, "pasteAtCurrentItem", "a_1@100 b@200",
         "a@0 a_1@100 b@200 U@300 f@800 c@900 U@a00 END", ""},
    };
    // Over a region, a_1 takes b's place and location and c is sent again at 0x200. Over the 0x400
    // gap at 0x100, a_1 goes to 0x100, b is pulled from 0x500 to 0x200, and f stops the pull,
    // leaving a new gap at 0x300.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto tree = makeTree(c.regions);
        // Copied before the spies exist, so only the paste's signals are counted.
        copyRow(*tree, QStringLiteral("a"));
        TreeSpies spies(tree.get());
        tree->setCurrentItem(tree->topLevelItem(c.row));
        QMetaObject::invokeMethod(tree.get(), c.command);
        ASSERT_EQ(spies.updates.count(), 1);
        EXPECT_EQ(updatesOf(spies.updates), QStringList{c.sent});
        EXPECT_EQ(spies.changed.count(), 1);
        EXPECT_EQ(rowsText(*tree), c.rows);
        // The pasted region is first in the sent list; it keeps the copied domain and size.
        const ZelMemoryRegion pasted = spies.updates.at(0).at(0).value<QList<ZelMemoryRegion>>().first();
        EXPECT_EQ(pasted.location ? pasted.location->locationText() : QString(), c.location);
        EXPECT_EQ(pasted.protection, QStringLiteral("cm33"));
        EXPECT_EQ(pasted.size, 0x100u);
    }
}

TEST_F(RegionsTreeCommands, PasteOverALockedRegionWritesOnlyWhatItAllows)
{
    // Only cores editable: the copy has nothing it may write here.
    ZelMemoryRegion locked = storedRegion(kSram, "locked", 0x100, 0x80, regionLoc(1), int(ZelEditableFlag::Cores));
    locked.guid = QStringLiteral("device");
    // Only the name is editable, so only the name may be replaced.
    ZelMemoryRegion named = storedRegion(kSram, "named", 0x200, 0x80, regionLoc(2), kNameOnly);
    named.guid = QStringLiteral("device");
    named.requiredCapabilities = int(KvHwMemoryCapability::Readable);
    const auto tree = makeTree({storedRegion(kSram, "a", 0, 0x100, regionLoc(0)), locked, named});
    copyRow(*tree, QStringLiteral("a"));
    {
        TreeSpies spies(tree.get());
        const QString before = rowsText(*tree);
        tree->setCurrentItem(rowNamed(*tree, QStringLiteral("locked")));
        EXPECT_TRUE(tree->pasteOverAction()->isEnabled());
        // Enabled, but the paste over the locked region changes no row and sends nothing.
        tree->pasteOverAction()->trigger();
        EXPECT_EQ(spies.updates.count(), 0);
        EXPECT_EQ(spies.changed.count(), 0);
        EXPECT_EQ(rowsText(*tree), before);
    }
    {
        TreeSpies spies(tree.get());
        tree->setCurrentItem(rowNamed(*tree, QStringLiteral("named")));
        tree->pasteOverAction()->trigger();
        ASSERT_EQ(spies.updates.count(), 1);
        const ZelMemoryRegion sent = spies.updates.at(0).at(0).value<QList<ZelMemoryRegion>>().first();
        // The name is replaced; this test adds no cm33 domain, and the copy keeps the name a.
        // Offset, size, guid, flags, capabilities and location stay the target's.
        EXPECT_EQ(sent.name, QStringLiteral("a"));
        EXPECT_EQ(sent.address, 0x200u);
        EXPECT_EQ(sent.size, 0x80u);
        EXPECT_EQ(sent.guid, QStringLiteral("device"));
        EXPECT_EQ(sent.editableFields, kNameOnly);
        EXPECT_EQ(sent.requiredCapabilities, int(KvHwMemoryCapability::Readable));
        ASSERT_TRUE(sent.location);
        EXPECT_EQ(sent.location->locationText(), regionLoc(2));
    }
}

TEST_F(RegionsTreeCommands, UnreadableClipboardDataChangesNothing)
{
    const auto tree = makeTree({storedRegion(kSram, "a", 0, 0x100, regionLoc(0)), storedRegion(kSram, "b", 0x100, 0x100, regionLoc(1))});
    // Data under the region mime type that regionFromMimeData must refuse; setMimeData hands
    // ownership of it to the clipboard.
    auto *data = new QMimeData;
    data->setData(regionMimeType(), QByteArray::fromHex("00000001"));
    QApplication::clipboard()->setMimeData(data);
    const QString before = rowsText(*tree);
    TreeSpies spies(tree.get());
    for (const char *command : {"pasteAboveCurrentItem", "pasteAtCurrentItem", "pasteBelowCurrentItem"}) {
        SCOPED_TRACE(command);
        tree->setCurrentItem(rowNamed(*tree, QStringLiteral("b")));
        // The slots are invoked directly, so the failed read, not the action's state, is what
        // stops them.
        QMetaObject::invokeMethod(tree.get(), command);
        EXPECT_EQ(spies.updates.count(), 0);
        EXPECT_EQ(spies.changed.count(), 0);
        EXPECT_EQ(rowsText(*tree), before);
    }
}

TEST_F(RegionsTreeCommands, CutThenPasteInAnotherMemorysTree)
{
    const QList<ZelMemoryRegion> regions{storedRegion(kSram, "a", 0, 0x100, regionLoc(0)),
                                         storedRegion(kFlash, "f", 0, 0x1000, regionLoc(1))};
    const auto sram = makeTree(regions);
    const auto flash = populatedTree(kFlash);
    TreeSpies cut(sram.get());
    sram->setCurrentItem(rowNamed(*sram, QStringLiteral("a")));
    ASSERT_TRUE(sram->cutAction()->isEnabled());
    sram->cutAction()->trigger();
    // The cut removes a from the design at once, before any paste.
    EXPECT_EQ(cut.removed(), QStringList{regionLoc(0)});
    EXPECT_EQ(rowsText(*sram), QStringLiteral("U@100 END"));

    TreeSpies pasted(flash.get());
    flash->setCurrentItem(rowNamed(*flash, QStringLiteral("f")));
    ASSERT_TRUE(flash->pasteBelowAction()->isEnabled());
    // Below f, the region lands at f's end, 0x1000.
    flash->pasteBelowAction()->trigger();
    EXPECT_EQ(updatesOf(pasted.updates), QStringList{QStringLiteral("flash:a@1000")});
    const ZelMemoryRegion sent = pasted.updates.at(0).at(0).value<QList<ZelMemoryRegion>>().first();
    EXPECT_EQ(sent.memoryId, kFlash);
    // It belongs to flash now and has no location, so it is sent as a new region.
    EXPECT_FALSE(sent.location);
}

TEST_F(RegionsTreeCommands, AutoCorrectionMovesOverlapsBehindTheirPredecessor)
{
    const std::uint64_t k32 = 0x100000000u;
    // Makes a region fixed: only its name editable.
    auto fixed = [](ZelMemoryRegion r) {
        r.editableFields = kNameOnly;
        return r;
    };
    struct Case
    {
        const char *name;
        QList<ZelMemoryRegion> regions;
        QString sent;
    };
    // In the chain, B moves to A's end 0x200, then C to B's new end 0x300. With B fixed, B stays
    // inside A and C goes to B's end 0x200.
    const Case cases[] = {
        {"a chain of overlaps",
         {storedRegion(kSram, "A", 0, 0x200, regionLoc(0)), storedRegion(kSram, "B", 0x100, 0x100, regionLoc(1)),
          storedRegion(kSram, "C", 0x180, 0x80, regionLoc(2))},
         "B@200 C@300"},
        {"a fixed region stays and is the reference",
         {storedRegion(kSram, "A", 0, 0x200, regionLoc(0)), fixed(storedRegion(kSram, "B", 0x100, 0x100, regionLoc(1))),
          storedRegion(kSram, "C", 0x180, 0x80, regionLoc(2))},
         "C@200"},
        {"listed after a higher region", {storedRegion(kSram, "A", 0x1000, 0x100, regionLoc(0)), storedRegion(kSram, "B", 0, 0x100, regionLoc(1))},
         "B@1100"},
        {"a region not stored takes no part",
         {storedRegion(kSram, "A", 0, 0x200, regionLoc(0)), storedRegion(kSram, "N", 0x50, 0x400),
          storedRegion(kSram, "B", 0x100, 0x100, regionLoc(1))},
         "B@200"},
        {"no overlap", {storedRegion(kSram, "A", 0, 0x100, regionLoc(0)), storedRegion(kSram, "B", 0x100, 0x100, regionLoc(1))}, ""},
        {"just below 2^32",
         {storedRegion(kSram, "A", k32 - 0x100, 0x200, regionLoc(0)), storedRegion(kSram, "B", k32 - 0x80, 0x100, regionLoc(1))},
         "B@100000100"},
        {"across 2^32",
         {storedRegion(kSram, "A", k32 - 1, 2, regionLoc(0)), storedRegion(kSram, "B", k32, 0x10, regionLoc(1))},
         "B@100000001"},
        {"a predecessor ending at 2^64 - 1",
         {storedRegion(kSram, "A", kTop64 - 0xFF, 0xFF, regionLoc(0)), storedRegion(kSram, "B", kTop64 - 0x80, 1, regionLoc(1))},
         "B@ffffffffffffffff"},
        {"no room behind a predecessor ending at 2^64 - 1",
         {storedRegion(kSram, "A", kTop64 - 0xFF, 0xFF, regionLoc(0)), storedRegion(kSram, "B", kTop64 - 0x80, 2, regionLoc(1))},
         ""},
        {"a predecessor ending at 2^64",
         {storedRegion(kSram, "A", kTop64 - 0xFF, 0x100, regionLoc(0)), storedRegion(kSram, "B", kTop64 - 0x80, 1, regionLoc(1)),
          storedRegion(kSram, "C", kTop64 - 0x80, 0x10, regionLoc(2))},
         "C@ffffffffffffff80"},
    };
    // A change is signalled once even when nothing moves, as in the no-overlap and no-room cases.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto tree = makeTree(c.regions);
        TreeSpies spies(tree.get());
        EXPECT_EQ(regionsText(tree->autoCorrectOverlaps()), c.sent);
        EXPECT_EQ(updatesOf(spies.updates), QStringList{c.sent});
        EXPECT_EQ(spies.changed.count(), 1);
    }

    // A disabled tree corrects nothing and says nothing.
    const auto tree = makeTree(cases[0].regions);
    TreeSpies spies(tree.get());
    // A disabled tree returns an empty list and emits neither signal.
    tree->setEnabled(false);
    EXPECT_TRUE(tree->autoCorrectOverlaps().isEmpty());
    EXPECT_EQ(spies.updates.count() + spies.changed.count(), 0);
}

TEST_F(RegionsTreeCommands, OffsetShiftsStopAtTheEndsOfTheRange)
{
    // Packing after a paste would push the last region past 2^64: no row moves.
    const auto tree = makeTree({storedRegion(kSram, "a", 0, 0x400, regionLoc(0)),
                                storedRegion(kSram, "z", kTop64 - 0x7FF, 0x100, regionLoc(1)),
                                storedRegion(kSram, "y", kTop64 - 0xFF, 0x10, regionLoc(2))});
    copyRow(*tree, QStringLiteral("a"));
    TreeSpies spies(tree.get());
    tree->setCurrentItem(rowNamed(*tree, QStringLiteral("z")));
    // Pasting the 0x400 copy above z puts it at z's offset; packing would move z and y by 0x400,
    // which takes y past 2^64, so neither moves and the paste overlaps z.
    tree->pasteAboveAction()->trigger();
    EXPECT_EQ(updatesOf(spies.updates), QStringList{QStringLiteral("a@fffffffffffff800")});
    EXPECT_EQ(rowsText(*tree), QStringLiteral("a@0 U@400 a@fffffffffffff800 z@fffffffffffff800 y@ffffffffffffff00 END"));

    // A region that would reach past 2^64 is not pasted at all.
    const auto big = makeTree({storedRegion(kSram, "a", 0, 0x1000, regionLoc(0)), storedRegion(kSram, "z", kTop64 - 0x7FF, 0x100, regionLoc(1))});
    copyRow(*big, QStringLiteral("a"));
    TreeSpies refused(big.get());
    const QString before = rowsText(*big);
    big->setCurrentItem(rowNamed(*big, QStringLiteral("z")));
    big->pasteAboveAction()->trigger();
    EXPECT_EQ(refused.updates.count(), 0);
    EXPECT_EQ(rowsText(*big), before);
}

TEST_F(RegionsTreeCommands, EnabledStatesOfEveryActionByRow)
{
    ZelMemoryRegion vendor = storedRegion(kSram, "v", 0x200, 0x100, regionLoc(1), kNameOnly);
    vendor.guid = QStringLiteral("device");
    const auto tree = makeTree({storedRegion(kSram, "a", 0, 0x100, regionLoc(0)), vendor});
    // Rows 0 to 4 are a, the gap at 0x100, v, the trailing gap and the end row.
    ASSERT_EQ(rowsText(*tree), QStringLiteral("a@0 U@100 v@200 U@300 END"));
    // Edit and add visible, delete, copy, paste above, over and below, move up, down and to.
    auto states = [&tree] {
        // One character per action, in the order listed; 1 means visible for the first two and
        // enabled for the rest.
        QString bits;
        for (const bool on : {tree->editAction()->isVisible(), tree->addAction()->isVisible(),
                              tree->deleteAction()->isEnabled(), tree->copyAction()->isEnabled(),
                              tree->pasteAboveAction()->isEnabled(), tree->pasteOverAction()->isEnabled(),
                              tree->pasteBelowAction()->isEnabled(), tree->moveUpAction()->isEnabled(),
                              tree->moveDownAction()->isEnabled(), tree->moveToAction()->isEnabled()})
            bits += on ? QLatin1Char('1') : QLatin1Char('0');
        return bits;
    };
    struct Case
    {
        int row;
        bool clip;
        const char *states;
        bool cutEnabled;
    };
    // Row -1 selects nothing. Row 4, the end row, with a region copied reads 0000100000: only
    // paste above is on.
    const Case cases[] = {
        {-1, false, "0110000000", false}, {-1, true, "0110011000", false},
        {0, false, "1011000011", true},   {0, true, "1011111011", true},
        {1, false, "0110000100", false},  {1, true, "0110111100", false},
        {2, false, "1011000000", false},  {2, true, "1011111000", false},
        {3, false, "0100000000", false},  {3, true, "0100111000", false},
        {4, false, "0000000000", false},  {4, true, "0000100000", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " clip " << c.clip);
        QApplication::clipboard()->clear();
        if (c.clip)
            copyRow(*tree, QStringLiteral("a"));
        // A null current item clears the selection for the row -1 cases.
        tree->setCurrentItem(c.row < 0 ? nullptr : tree->topLevelItem(c.row));
        EXPECT_EQ(states(), QString::fromLatin1(c.states));
        EXPECT_EQ(tree->cutAction()->isEnabled(), c.cutEnabled);
    }
    EXPECT_TRUE(tree->deleteAllAction()->isEnabled());
    EXPECT_FALSE(tree->autoCorrectAction()->isEnabled());

    // Cut stays hidden from a region the user did not create to a gap row.
    tree->setCurrentItem(tree->topLevelItem(2));
    EXPECT_FALSE(tree->cutAction()->isVisible());
    tree->setCurrentItem(tree->topLevelItem(3));
    EXPECT_FALSE(tree->cutAction()->isVisible());
    tree->setCurrentItem(tree->topLevelItem(0));
    EXPECT_TRUE(tree->cutAction()->isVisible());
}

TEST_F(RegionsTreeCommands, WidgetWideCommandsSendOneChangeForAllMemories)
{
    // Each memory holds one overlap: B inside A in sram, G inside F in flash.
    fixture.manager.regions = QList<ZelMemoryRegion>{
        storedRegion(kSram, "A", 0, 0x200, regionLoc(0)), storedRegion(kSram, "B", 0x100, 0x100, regionLoc(1)),
        storedRegion(kFlash, "F", 0, 0x200, regionLoc(2)), storedRegion(kFlash, "G", 0x100, 0x100, regionLoc(3))};
    model->clearCache();
    ZelMemoryRegionsWidget widget(model.get(), &fixture.manager);
    widget.refresh(model.get());
    ASSERT_TRUE(widget.regionsTrees().contains(kSram));
    ASSERT_TRUE(widget.regionsTrees().contains(kFlash));
    QSignalSpy updates(&widget, &ZelMemoryRegionsWidget::updateMemoryRegions);
    QSignalSpy removals(&widget, &ZelMemoryRegionsWidget::removeMemoryRegions);
    QSignalSpy changed(&widget, &ZelMemoryRegionsWidget::regionsChanged);

    // One update covers both memories: B moves to 0x200 and G to 0x200.
    widget.autoCorrectAllAction()->trigger();
    ASSERT_EQ(updates.count(), 1);
    QStringList expected;
    // Built in the order the map yields its trees, as the widget's one list is expected in that
    // order.
    for (auto it = widget.regionsTrees().cbegin(); it != widget.regionsTrees().cend(); ++it) {
        if (it.key() == kSram)
            expected << QStringLiteral("B@200");
        else if (it.key() == kFlash)
            expected << QStringLiteral("flash:G@200");
    }
    EXPECT_EQ(regionsText(updates.at(0).at(0).value<QList<ZelMemoryRegion>>()), expected.join(QLatin1Char(' ')));
    EXPECT_EQ(changed.count(), 1);

    // Delete all sends one removal with all four locations, and no update.
    widget.deleteAllAction()->trigger();
    ASSERT_EQ(removals.count(), 1);
    EXPECT_EQ(removals.at(0).at(0).toStringList().size(), 4);
    EXPECT_EQ(updates.count(), 1);
    EXPECT_EQ(changed.count(), 2);
}
