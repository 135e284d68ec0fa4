#include "app/kvitemdelegate.h"
#include "app/kvpersonalityupdateresults.h"
#include "app/kvtreewidget.h"
#include "tests/app/kvmodalwatcher.h"
#include "tests/common/qtprinters.h"
#include "tests/design/kvstandinroadtest.h"
#include "toolkit/design/kvmigrationresult.h"

#include <QDialog>
#include <QHeaderView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QUndoStack>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

using velden::base_configurator::createPersonalityUpdateResultsDialog;
using velden::base_configurator::KvItemDelegate;
using velden::base_configurator::KvTreeWidget;
using velden::base_configurator::migrationStatusIcon;
using velden::base_configurator::migrationStatusText;
using velden::base_configurator::schedulePersonalityUpdateResults;
using velden::base_configurator::runPersonalityUpdate;
using velden::config_toolkit::KvMigrationResult;

const QString kLongMessage =
    QStringLiteral("The personality was moved to the newest template version, and the parameters that the new "
                   "version no longer offers were dropped while every other value was carried over unchanged; "
                   "check the clock and the pin settings of the resource before the next build of the project.");

// Assumes the dialog holds exactly one `KvTreeWidget`, since `findChild` returns the first one it
// finds, or null if there is none.
KvTreeWidget *resultsTree(QDialog *dialog)
{
    return dialog->findChild<KvTreeWidget *>();
}

TEST(KvPersonalityUpdateResults, StatusTextsAndIcons)
{
    // Statuses 0 to 5 have texts, and only 1, 3 and 4 have icons. The values 7 and -1 fall outside
    // the known range, so they get an empty text and a null icon.
    const struct
    {
        int status;
        QString text;
        bool icon;
    } cases[] = {
        {0, "Preview of Pending Changes", false}, {1, "Not Supported", true}, {2, "No Change Required", false},
        {3, "Failed", true}, {4, "Partial", true}, {5, "Complete", false}, {7, "", false}, {-1, "", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(migrationStatusText(c.status), c.text) << c.status;
        EXPECT_EQ(!migrationStatusIcon(c.status).isNull(), c.icon) << c.status;
    }
    // One error icon serves both error states; the warning icon is another.
    EXPECT_EQ(migrationStatusIcon(1).cacheKey(), migrationStatusIcon(3).cacheKey());
    // Partial (4) uses a different icon from Failed (3).
    EXPECT_NE(migrationStatusIcon(4).cacheKey(), migrationStatusIcon(3).cacheKey());
}

// The input order is shuffled on purpose. The groups must come out sorted by numeric status, while
// the rows inside a group keep their input order, so UART 0 stays ahead of ADC 0.
TEST(KvPersonalityUpdateResults, GroupsByAscendingStatusWithOnlyFailedExpanded)
{
    const QList<KvMigrationResult> results{
        {"UART 0", "updated", KvMigrationResult::COMPLETE},
        {"P0.1", "no template", KvMigrationResult::FAILED},
        {"ADC 0", "updated too", KvMigrationResult::COMPLETE},
        {"Clock", "up to date", KvMigrationResult::NO_CHANGE_REQUIRED},
        {"P0.0", "half done", KvMigrationResult::PARTIAL},
        {"SPI 0", "old library", KvMigrationResult::NOT_SUPPORTED},
    };
    QWidget window;
    std::unique_ptr<QDialog> dialog(createPersonalityUpdateResultsDialog(&window, results));
    EXPECT_EQ(dialog->parentWidget(), &window);
    EXPECT_EQ(dialog->windowTitle(), "Personality Update Results");
    EXPECT_EQ(dialog->minimumWidth(), 800);
    KvTreeWidget *tree = resultsTree(dialog.get());
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(tree->header()->isHidden());
    EXPECT_EQ(tree->selectionMode(), QAbstractItemView::NoSelection);
    EXPECT_TRUE(tree->wordWrap());
    EXPECT_TRUE(tree->alternatingRowColors());
    EXPECT_NE(dynamic_cast<KvItemDelegate *>(tree->itemDelegate()), nullptr);

    // No result has status 0, so no Preview group appears: a group exists only for a status that
    // is present. Each title is the status text plus the count in parentheses.
    const struct
    {
        QString title;
        bool expanded;
        bool icon;
        QStringList names;
    } groups[] = {
        {"Not Supported (1)", false, true, {"SPI 0"}},
        {"No Change Required (1)", false, false, {"Clock"}},
        {"Failed (1)", true, true, {"P0.1"}},
        {"Partial (1)", false, true, {"P0.0"}},
        {"Complete (2)", false, false, {"UART 0", "ADC 0"}},
    };
    // Five groups plus one trailing blank row make six top-level items.
    ASSERT_EQ(tree->topLevelItemCount(), 6);
    for (int i = 0; i < 5; ++i) {
        const QTreeWidgetItem *group = tree->topLevelItem(i);
        EXPECT_EQ(group->text(0), groups[i].title);
        EXPECT_EQ(group->text(1), QString());
        EXPECT_EQ(group->isExpanded(), groups[i].expanded) << groups[i].title.toStdString();
        EXPECT_EQ(!group->icon(0).isNull(), groups[i].icon) << groups[i].title.toStdString();
        QStringList names;
        for (int c = 0; c < group->childCount(); ++c)
            names << group->child(c)->text(0);
        EXPECT_EQ(names, groups[i].names);
    }
    // Column 1 of a child row holds that result's message.
    EXPECT_EQ(tree->topLevelItem(4)->child(1)->text(1), "updated too");
    const QTreeWidgetItem *last = tree->topLevelItem(5);
    EXPECT_EQ(last->text(0), QString());
    EXPECT_TRUE(last->icon(0).isNull());
    EXPECT_EQ(last->childCount(), 0);
}

// Even an empty list produces the trailing blank row, so the tree has one top-level item.
TEST(KvPersonalityUpdateResults, EmptyListAndUnknownStatus)
{
    std::unique_ptr<QDialog> empty(createPersonalityUpdateResultsDialog(nullptr, {}));
    ASSERT_EQ(resultsTree(empty.get())->topLevelItemCount(), 1);
    EXPECT_EQ(resultsTree(empty.get())->topLevelItem(0)->text(0), QString());

    std::unique_ptr<QDialog> unknown(createPersonalityUpdateResultsDialog(nullptr, {{"X", "odd", 7}}));
    KvTreeWidget *tree = resultsTree(unknown.get());
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    // With an empty status text, the title reduces to a space and the count, e.g. " (1)". The
    // group is collapsed because only Failed groups expand.
    EXPECT_EQ(tree->topLevelItem(0)->text(0), " (1)");
    EXPECT_TRUE(tree->topLevelItem(0)->icon(0).isNull());
    EXPECT_FALSE(tree->topLevelItem(0)->isExpanded());
}

// Only rows with text in column 1 get a `SizeHintRole` height, and that height is recomputed
// whenever the width changes.
TEST(KvPersonalityUpdateResults, WrappedRowsFollowTheDialogWidth)
{
    std::unique_ptr<QDialog> dialog(createPersonalityUpdateResultsDialog(
        nullptr, {{"UART 0", kLongMessage, KvMigrationResult::FAILED}, {"P0.0", "short", KvMigrationResult::FAILED}}));
    KvTreeWidget *tree = resultsTree(dialog.get());
    dialog->resize(1600, 400);
    dialog->show();
    // Lets the show and resize events run, so the delegate has measured the rows before their
    // hints are read.
    QApplication::processEvents();
    QTreeWidgetItem *group = tree->topLevelItem(0);
    QTreeWidgetItem *wrapped = group->child(0);
    const int wide = wrapped->sizeHint(1).height();
    ASSERT_GT(wide, 0);

    dialog->resize(800, 400);
    QApplication::processEvents();
    const int narrow = wrapped->sizeHint(1).height();
    // A narrower column wraps the long message onto more lines, so the row must grow taller.
    EXPECT_GT(narrow, wide);

    dialog->resize(1600, 400);
    QApplication::processEvents();
    // Going back to 1600 must give exactly the first height, which shows the hint is recomputed
    // from the width rather than adjusted step by step.
    EXPECT_EQ(wrapped->sizeHint(1).height(), wide);
    // Rows without a column-1 text keep the height the tree gives them.
    EXPECT_FALSE(group->data(1, Qt::SizeHintRole).isValid());
    // Top-level item 1 is the trailing blank row.
    EXPECT_FALSE(tree->topLevelItem(1)->data(1, Qt::SizeHintRole).isValid());
}

// With a plain `QStyledItemDelegate` in place of `KvItemDelegate`, resizing sets no size hints, so
// the height update depends on the delegate.
TEST(KvPersonalityUpdateResults, TreeWithAnotherDelegateKeepsItsHeights)
{
    KvTreeWidget tree;
    tree.setColumnCount(2);
    tree.setWordWrap(true);
    tree.setItemDelegate(new QStyledItemDelegate(&tree));
    auto *item = new QTreeWidgetItem(&tree, QStringList{"UART 0", kLongMessage});
    tree.resize(300, 300);
    tree.show();
    QApplication::processEvents();
    tree.resize(900, 300);
    QApplication::processEvents();
    EXPECT_FALSE(item->data(1, Qt::SizeHintRole).isValid());
}

TEST(KvPersonalityUpdateResults, DeferredReportShowsTheDialogOnlyWhileTheWindowLives)
{
    // The callback runs while each modal dialog is open, and `watcher.titles` collects the
    // dialogs' window titles.
    kvtest::ModalWatcher watcher([](QDialog *dialog) {
        EXPECT_EQ(dialog->findChild<KvTreeWidget *>()->topLevelItem(0)->text(0), "Complete (1)");
    });
    auto *window = new QWidget;
    schedulePersonalityUpdateResults(window, {{"UART 0", "updated", KvMigrationResult::COMPLETE}});
    // Scheduling only queues a zero timer, so nothing is shown until the timers run.
    EXPECT_TRUE(watcher.titles.isEmpty()) << "the report waits for the event loop";
    kvtest::runPendingZeroTimers();
    EXPECT_EQ(watcher.titles, QStringList{"Personality Update Results"});
    // Checks that the dialog was deleted after it ran.
    EXPECT_TRUE(window->findChildren<QDialog *>().isEmpty()) << "the dialog is destroyed after it ran";

    // Deleting the window before the timer fires must cancel the report, so the count of titles
    // stays at one.
    schedulePersonalityUpdateResults(window, {{"UART 0", "updated", KvMigrationResult::COMPLETE}});
    delete window;
    kvtest::runPendingZeroTimers();
    EXPECT_EQ(watcher.titles.size(), 1);
}

} // namespace

namespace {

/// The update of every personality of the sample design on the stand-in back end.
class PersonalityUpdateRoad : public kvtest::StandInRoadTest
{
protected:
    /// The texts of the report's rows, children indented, as the dialog showed them.
    QStringList runUpdate(QWidget *window)
    {
        // Builds each group row as its title, plus " +" when the group is expanded, and each child
        // row as an indented "name: message".
        QStringList rows;
        kvtest::ModalWatcher watcher([&rows](QDialog *dialog) {
            KvTreeWidget *tree = dialog->findChild<KvTreeWidget *>();
            for (int i = 0; i < tree->topLevelItemCount(); ++i) {
                const QTreeWidgetItem *group = tree->topLevelItem(i);
                rows << group->text(0) + (group->isExpanded() ? QStringLiteral(" +") : QString());
                for (int c = 0; c < group->childCount(); ++c)
                    rows << QStringLiteral("  ") + group->child(c)->text(0) + QStringLiteral(": ") +
                                group->child(c)->text(1);
            }
        });
        runPersonalityUpdate(window, m_manager.get());
        // The report is deferred, so it must not appear before the zero timers run.
        EXPECT_TRUE(watcher.titles.isEmpty());
        kvtest::runPendingZeroTimers();
        return rows;
    }
};

// Updating every personality must make exactly one undo command. Undoing it must bring back the
// template id that P0.1 had before.
TEST_F(PersonalityUpdateRoad, UpdatesAsOneUndoableChangeAndReportsByStatus)
{
    makeManager();
    ASSERT_TRUE(m_manager->openFile(m_suite->designPath())) << m_prompts->shownText();
    m_manager->enableUndo();
    QWidget window;
    // Six personalities are already current and only P0.1 moves from gpio-1.0 to gpio-1.1. The
    // final empty string is the trailing blank row.
    EXPECT_EQ(runUpdate(&window),
              (QStringList{"No Change Required (6)", "  High-frequency clock (dev0): clock-1.0 is up to date",
                           "  P0.0 (dev0): gpio-1.1 is up to date", "  UART 0 (dev0): uart-2.0 is up to date",
                           "  ADC 0 (dev0): sar-1.0 is up to date", "  Memory (dev0): memory-1.0 is up to date",
                           "  Bootloader (dev0): memory_ranges-1.0 is up to date", "Complete (1)",
                           "  P0.1 (dev0): gpio-1.0 updated to gpio-1.1", ""}));
    QUndoStack *stack = m_manager->undoStack();
    ASSERT_EQ(stack->count(), 1);
    EXPECT_EQ(stack->text(0), "Update Personalities");
    EXPECT_EQ(m_manager->getPersonalityTemplateId("dev0", "port[0].pin[1]"), "gpio-1.1");
    m_manager->trampolineUndo();
    // Server messages are processed before the id is read again, so the check sees the state after
    // the undo.
    m_manager->processServerMessages();
    EXPECT_EQ(m_manager->getPersonalityTemplateId("dev0", "port[0].pin[1]"), "gpio-1.0");
}

TEST_F(PersonalityUpdateRoad, AFailedUpdateIsOneExpandedFailedGroup)
{
    // The fault variable is set before `makeManager` and removed once the file is open, so it does
    // not reach later tests. The rest of this test expects the update to fail.
    qputenv("TARNHOLD_STANDIN_FAULTS", "updateAllPersonalities=error");
    makeManager();
    ASSERT_TRUE(m_manager->openFile(m_suite->designPath())) << m_prompts->shownText();
    qunsetenv("TARNHOLD_STANDIN_FAULTS");
    m_manager->enableUndo();
    QWidget window;
    const QStringList rows = runUpdate(&window);
    ASSERT_EQ(rows.size(), 3) << rows.join('|').toStdString();
    EXPECT_EQ(rows[0], "Failed (1) +");
    // A failure is reported as one Failed group holding a single "ALL" row, and it leaves the undo
    // stack empty.
    EXPECT_TRUE(rows[1].startsWith("  ALL: ")) << rows[1].toStdString();
    EXPECT_EQ(rows[2], "");
    EXPECT_EQ(m_manager->undoStack()->count(), 0);
}

} // namespace
