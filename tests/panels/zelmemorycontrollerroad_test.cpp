// The Memory tab of the sample design's device, served by the stand-in back end, on the
// device page that the start-up's panel makers fill: its pages and their pictures, a region
// added through a regions tree that reaches the design and goes again with undo, a deletion the
// back end refuses, a back end that dies during a deletion, and the open memories and the
// selection after an undo, for which the window builds its pages anew, and after a redo.
#include "panels/kvhwresourceswidget.h"
#include "panels/kvpanelregistration.h"
#include "panels/zeleditmemoryregiondialog.h"
#include "panels/zelmemorycontroller.h"
#include "panels/zelmemoryreadmewidget.h"
#include "panels/zelmemoryregionswidget.h"
#include "panels/zelmemoryusedtree.h"
#include "panels/zelregionstree.h"
#include "tests/common/testutils.h"
#include "tests/memory/memoryroadsupport.h"
#include "tests/panels/kvdevicepagetestsupport.h"
#include "toolkit/design/kvfatalexit.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace velden::config_toolkit;
using namespace velden::base_configurator;

namespace {

// Drives the memory panel on the dev0 device page inside child processes registered as named
// roles; the tests launch those roles, pass the mode and folders in the last argument, and search
// the tagged lines the roles print. panelRole opens the sample design, goes to memory[0] and then
// by mode saves a picture of each page, deletes a region and adds one through the tree before
// undoing the addition, deletes against a back end told to refuse, or deletes from inside the
// event loop while the back end exits. undoRole expands every memory, shows the detailed view,
// deletes a region, then undoes and redoes twice, building the page anew from saved settings on
// each complete refresh and printing the view after every step. Each role returns a distinct code
// from 20 upward for the step that failed.
const QString kDevice = QStringLiteral("dev0");
const QString kMemoryLocation = QStringLiteral("memory[0]");

/// "memory: name name ...; ..." of the region rows each regions tree shows.
QString shownRegions(const ZelMemoryController &panel)
{
    QStringList memories;
    const auto &trees = panel.regionsWidget()->regionsTrees();
    // Memory ids are sorted so the output has a fixed order.
    QStringList ids = trees.keys();
    ids.sort();
    for (const QString &id : ids) {
        const ZelRegionsTree *tree = trees.value(id);
        QStringList names;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            // Gap and end rows are skipped; only region rows add names.
            if (tree->isRegionRow(tree->topLevelItem(i)))
                names << tree->regionName(tree->topLevelItem(i));
        }
        // A memory with no region rows prints as its id and a colon with nothing after.
        memories << id + QStringLiteral(": ") + names.join(QLatin1Char(' '));
    }
    return memories.join(QStringLiteral("; "));
}

void printShown(const char *label, const ZelMemoryController &panel)
{
    std::printf("%s %s\n", label, qPrintable(shownRegions(panel)));
}

/// Adds "buffer" of 0x100 bytes at the offset through the first gap row of the memory's tree
/// and the region dialog; false without such a row.
bool addBufferThroughTheTree(ZelMemoryController &panel, const QString &memoryId, std::uint64_t offset)
{
    ZelRegionsTree *tree = panel.regionsWidget()->regionsTrees().value(memoryId);
    if (!tree)
        return false;
    QTreeWidgetItem *gap = nullptr;
    // The last top-level row is never chosen, and the loop stops at the first non-region row it
    // finds.
    for (int i = 0; i < tree->topLevelItemCount() - 1 && !gap; ++i) {
        if (!tree->isRegionRow(tree->topLevelItem(i)))
            gap = tree->topLevelItem(i);
    }
    if (!gap)
        return false;
    tree->setCurrentItem(gap);
    // The add action opens a modal dialog, so this timer checks every 5 ms for it; ticks that find
    // no region dialog do nothing, and the first that finds it stops the timer, fills in the
    // region and accepts.
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&driver, offset] {
        auto *dialog = dynamic_cast<ZelEditMemoryRegionDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        driver.stop();
        dialog->setRegionId(QStringLiteral("buffer"));
        dialog->setOffset(offset);
        dialog->setSize(0x100);
        dialog->accept();
    });
    driver.start(5);
    tree->addAction()->trigger();
    return true;
}

/// Deletes the region row of the name through the memory's tree; false without it.
bool deleteThroughTheTree(ZelMemoryController &panel, const QString &memoryId, const QString &name)
{
    ZelRegionsTree *tree = panel.regionsWidget()->regionsTrees().value(memoryId);
    // A null tree ends the loop at once, so an unknown memory id returns false.
    for (int i = 0; tree && i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = tree->topLevelItem(i);
        if (tree->isRegionRow(row) && tree->regionName(row) == name) {
            tree->setCurrentItem(row);
            tree->deleteAction()->trigger();
            return true;
        }
    }
    return false;
}

// One line per recorded prompt, with newlines in its text turned into '|' so the tests can match a
// prompt on a single output line.
void printPrompts(const kvtest::RecordingPrompts &prompts)
{
    for (const kvtest::RecordingPrompts::Shown &shown : prompts.shown)
        std::printf("PROMPT %s %s | %s\n", qPrintable(shown.kind), qPrintable(QString(shown.text).replace('\n', '|')),
                    qPrintable(shown.info));
}

// argv: ... <design> <tools folder> <mode "ok", "fault" or "kill">|<folder for the pictures>.
int panelRole(int argc, char **argv)
{
    memorytest::SuiteRoleChild role(argc, argv);
    // The last argument holds the mode and the pictures folder split at '|'; value() gives an
    // empty string for a missing part.
    const QStringList last = role.last().split(QLatin1Char('|'));
    const QString mode = last.value(0);
    const QString shots = last.value(1);
    role.endAfter(90000);
    // Panel makers are registered before the page is shown so the page can build its tabs.
    registerPanelMakers();
    int fatal = 0;
    // A fatal exit records its code in fatal instead of ending the process, which the kill mode
    // prints as its FATAL line.
    const KvFatalExitOverride fatalExit([&fatal](int code) { fatal = code; });
    {
        // Inner scope so the page and the manager are destroyed before DONE is printed.
        const std::unique_ptr<KvDesignFileManager> opened = role.openDesign();
        if (!opened)
            return 20;
        KvDesignFileManager &manager = *opened;
        const std::unique_ptr<KvHwResourcesWidget> shown = kvtest::showDevicePage(manager, kDevice);
        KvHwResourcesWidget &page = *shown;
        // As the window does: a design change marks every panel stale and refreshes the shown one.
        QObject::connect(&manager, &KvFileManager::fileModified, &page,
                         [&page, &manager] { page.setNotices(manager.notices()); });
        // After an undo the window builds its pages anew; this page refreshes instead.
        QObject::connect(&manager, &IKvDesignFileWindowManager::completeRefreshRequired, &page,
                         [&page, &manager] { page.setNotices(manager.notices()); });
        kvtest::printTabs(page);

        if (!page.gotoLocation(kMemoryLocation))
            return 21;
        // The panel of the device tab that gotoLocation made current.
        auto *panel = dynamic_cast<ZelMemoryController *>(page.panel(size_t(page.tabWidget()->currentIndex())));
        if (!panel)
            return 22;
        std::printf("CURRENT %s\n", qPrintable(page.currentTabText()));
        QStringList pages;
        for (int i = 0; i < panel->infoTabs()->count(); ++i)
            pages << panel->infoTabs()->tabText(i) + (panel->infoTabs()->isTabVisible(i) ? "" : " (hidden)");
        std::printf("PAGES %s\n", qPrintable(pages.join(QLatin1Char('|'))));
        printShown("SHOWN", *panel);

        if (mode == QLatin1String("ok")) {
            // Printed between markers so the test can cut out the read-me HTML; the appended
            // newline ends the last line before README-END.
            std::printf("README-BEGIN\n%sREADME-END\n",
                        qPrintable(ZelMemoryReadMeWidget::pageHtml(panel->memoryModel()) + QLatin1Char('\n')));
            for (int i = 0; i < panel->infoTabs()->count(); ++i) {
                // Each page is made current and pending events are processed so the grab shows it
                // laid out.
                panel->setCurrentInfoTab(i);
                QCoreApplication::processEvents();
                const QImage shot = panel->grab().toImage();
                const bool saved = shot.save(QDir(shots).filePath(QStringLiteral("memory-page-%1.png").arg(i)));
                // saved prints as 1 or 0, followed by the picture's size.
                std::printf("SHOT %d %d %dx%d\n", i, int(saved), shot.width(), shot.height());
            }
            // The sample's memories are full: a deletion makes room first.
            if (!deleteThroughTheTree(*panel, QStringLiteral("flash0"), QStringLiteral("nvm_data")))
                return 24;
            // The buffer goes at 0x7000, straight after code's 0x7000 bytes, as the expected
            // DESIGN line shows.
            if (!addBufferThroughTheTree(*panel, QStringLiteral("flash0"), 0x7000))
                return 23;
            printShown("ADDED", *panel);
            memorytest::printRegions("DESIGN", panel->memoryModel());
            // The deletion and the addition make two undo steps.
            std::printf("STEPS %d '%s'\n", int(manager.undoStack()->count()), qPrintable(manager.undoStack()->undoText()));
            // Only the addition is undone, so nvm_data stays gone; processing server messages lets
            // the back end's answer reach the panel before printing.
            manager.undoStack()->undo();
            manager.processServerMessages();
            printShown("UNDONE", *panel);
            memorytest::printRegions("DESIGN", panel->memoryModel());
            printPrompts(*role.prompts);
        } else if (mode == QLatin1String("fault")) {
            // Marker text that a refresh after the refused change replaces.
            panel->readMeWidget()->setPlainText(QStringLiteral("old"));
            if (!deleteThroughTheTree(*panel, QStringLiteral("flash0"), QStringLiteral("nvm_data")))
                return 23;
            printPrompts(*role.prompts);
            std::printf("REFRESHED %d\n", int(panel->readMeWidget()->toPlainText() != QLatin1String("old")));
            printShown("SHOWN", *panel);
            // A refused deletion leaves no undo step.
            std::printf("STEPS %d\n", int(manager.undoStack()->count()));
        } else {
            // The change runs in the event loop, as a click would.
            QTimer::singleShot(0, panel, [panel] {
                if (!deleteThroughTheTree(*panel, QStringLiteral("flash0"), QStringLiteral("nvm_data")))
                    std::printf("NO ROW\n");
                // Ending exec lets the role go on to print FATAL and the prompts.
                QCoreApplication::exit(0);
            });
            QCoreApplication::exec();
            std::printf("FATAL %d\n", fatal);
            printPrompts(*role.prompts);
        }
        manager.close();
    }
    std::printf("DONE\n");
    std::fflush(stdout);
    return 0;
}

// Registered during static initialisation; the tests assert the flag so the role is known by name
// before they run it.
const bool panelRoleRegistered = kvtest::registerChildRole("memory-panel-road", panelRole);

// Null when the current device tab is not a memory panel.
ZelMemoryController *currentMemoryPanel(KvHwResourcesWidget &page)
{
    return dynamic_cast<ZelMemoryController *>(page.panel(size_t(page.tabWidget()->currentIndex())));
}

/// "tab ...|location ...|page ...|open ...|selected ...|detailed ..." of the page's memory panel:
/// the device tab, the selected resource, the info page, the open memory rows, the selected
/// region rows and whether the view columns are hidden.
QString memoryView(KvHwResourcesWidget &page)
{
    // Pending events are processed first so the view includes queued updates.
    QCoreApplication::processEvents();
    ZelMemoryController *panel = currentMemoryPanel(page);
    if (!panel)
        return QStringLiteral("no memory panel");
    ZelMemoryRegionsWidget *regions = panel->regionsWidget();
    QStringList open;
    const ZelMemoryUsedTree *used = regions->memoryUsedTree();
    for (int i = 0; i < used->topLevelItemCount(); ++i) {
        if (used->topLevelItem(i)->isExpanded())
            open << used->topLevelItem(i)->data(0, ZelMemoryUsedTree::MemoryIdRole).toString();
    }
    QStringList selected;
    // Pairs of memory id and region name across all trees, sorted so the output has a fixed order.
    for (const ZelRegionsTree *tree : regions->regionsTrees()) {
        for (const QTreeWidgetItem *row : tree->selectedItems())
            selected << tree->memoryId() + QLatin1Char(':') + tree->regionName(row);
    }
    selected.sort();
    return QStringLiteral("tab %1|location %2|page %3|open %4|selected %5|detailed %6")
        .arg(page.currentTabText(), panel->currentLocationId(),
             panel->infoTabs()->tabText(panel->infoTabs()->currentIndex()), open.join(QLatin1Char(' ')),
             selected.join(QLatin1Char(' ')),
             regions->hideDetailedViewAction()->isChecked() ? QStringLiteral("hidden") : QStringLiteral("shown"));
}

// argv: ... <design> <tools folder> <folder for the page settings>.
int undoRole(int argc, char **argv)
{
    memorytest::SuiteRoleChild role(argc, argv);
    role.endAfter(90000);
    registerPanelMakers();
    {
        const std::unique_ptr<KvDesignFileManager> opened = role.openDesign();
        if (!opened)
            return 20;
        KvDesignFileManager &manager = *opened;
        // The settings file sits in the folder named by the last argument; each rebuild saves and
        // reads the dev0 group there.
        QSettings store(QDir(role.last()).filePath(QStringLiteral("pages.ini")), QSettings::IniFormat);
        std::unique_ptr<KvHwResourcesWidget> page = kvtest::showDevicePage(manager, kDevice);
        // Counts the pages built, the first one included.
        int builds = 1;
        // As the window does: a change refreshes the shown panel; a complete refresh, the back
        // end's answer to an undo, builds the page anew from the settings the old page saved.
        QObject::connect(&manager, &KvFileManager::fileModified, [&page, &manager] {
            page->setNotices(manager.notices());
        });
        // The old page saves under the dev0 group before it is destroyed, and the new page is
        // built from that same group, so the group closes only after both.
        QObject::connect(&manager, &IKvDesignFileWindowManager::completeRefreshRequired, [&] {
            store.beginGroup(kDevice);
            page->saveSettings(&store);
            page.reset();
            page = kvtest::showDevicePage(manager, kDevice, &store);
            store.endGroup();
            page->setNotices(manager.notices());
            ++builds;
        });

        if (!page->gotoLocation(kMemoryLocation))
            return 21;
        ZelMemoryController *panel = currentMemoryPanel(*page);
        if (!panel)
            return 22;
        // Finds the toolbar action by its text, mnemonic ampersand included.
        for (QAction *action : panel->regionsWidget()->topToolBar()->actions()) {
            if (action->text() == QLatin1String("&Expand All"))
                action->trigger();
        }
        // Triggered once, turning the detailed view to shown, as the expected lines with detailed
        // shown confirm.
        panel->regionsWidget()->hideDetailedViewAction()->trigger();
        std::printf("SHOWN %s\n", qPrintable(memoryView(*page)));
        if (!deleteThroughTheTree(*panel, QStringLiteral("flash0"), QStringLiteral("nvm_data")))
            return 23;
        // Lets the back end's answer to the deletion reach the page before it is printed.
        manager.processServerMessages();
        std::printf("DELETED %s\n", qPrintable(memoryView(*page)));

        // Each step prints the view with the build count, showing whether the step rebuilt the
        // page.
        const auto step = [&](const char *label, bool undo) {
            if (undo)
                manager.undoStack()->undo();
            else
                manager.undoStack()->redo();
            manager.processServerMessages();
            std::printf("%s %s|builds %d\n", label, qPrintable(memoryView(*page)), builds);
        };
        step("UNDONE", true);
        step("REDONE", false);
        // A memory the user closed stays closed either way.
        ZelMemoryUsedTree *used = currentMemoryPanel(*page)->regionsWidget()->memoryUsedTree();
        // Reached through currentMemoryPanel, because after the rebuild the panel pointer taken
        // earlier belongs to a destroyed page.
        for (int i = 0; i < used->topLevelItemCount(); ++i) {
            if (used->topLevelItem(i)->data(0, ZelMemoryUsedTree::MemoryIdRole).toString() == QLatin1String("sram0"))
                used->topLevelItem(i)->setExpanded(false);
        }
        step("UNDONE-AGAIN", true);
        step("REDONE-AGAIN", false);
        printPrompts(*role.prompts);
        // The page is released before the manager closes.
        page.reset();
        manager.close();
    }
    std::printf("DONE\n");
    std::fflush(stdout);
    return 0;
}

const bool undoRoleRegistered = kvtest::registerChildRole("memory-panel-undo-road", undoRole);

// Joins the mode and the pictures folder with '|', the form panelRole splits; faults goes to the
// back end as given.
QString runPanelRole(const QString &mode, const QString &faults, const QString &shots = QString())
{
    return memorytest::runSuiteRole(QStringLiteral("memory-panel-road"), faults, mode + QLatin1Char('|') + shots);
}

} // namespace

TEST(MemoryPanelRoad, TheSampleDesignShowsTheMemoryTabAndARegionAddedThroughTheTreeReachesTheDesign)
{
    // Skipped when no back end executable path is configured.
    if (KVTEST_SERVER_EXE.isEmpty())
        GTEST_SKIP() << "the stand-in back end is not built";
    ASSERT_TRUE(panelRoleRegistered);
    QTemporaryDir shots;
    const QString out = runPanelRole(QStringLiteral("ok"), QString(), shots.path());
    const std::string text = out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("TABS Clocks,Pins,Communication,Timers,Analog,Memory,Security\n"))) << text;
    EXPECT_TRUE(out.contains(QStringLiteral("CURRENT Memory\n"))) << text;
    EXPECT_TRUE(out.contains(
        QStringLiteral("PAGES Memory Regions|Memory Address View|Peripheral Address View|Read Me\n")))
        << text;
    EXPECT_TRUE(out.contains(QStringLiteral("SHOWN flash0: code nvm_data; sram0: ram\n"))) << text;

    // The read-me page of the sample device, its help links below the test program's folder.
    const int begin = out.indexOf(QStringLiteral("README-BEGIN\n"));
    const int end = out.indexOf(QStringLiteral("README-END\n"));
    ASSERT_TRUE(begin >= 0 && end > begin) << text;
    // 13 is the length of README-BEGIN and its newline, so mid takes exactly the text between the
    // markers.
    const QString page = out.mid(begin + 13, end - begin - 13);
    QString golden = QString::fromUtf8(
        kvtest::readFile(QDir(KVTEST_FIXTURES_DIR).filePath(QStringLiteral("memories/readme-VM0S32-QFN32.html"))));
    // @HELP_FOLDER@ in the expected file becomes the encoded file URL of the test program's
    // folder.
    golden.replace(QStringLiteral("@HELP_FOLDER@"),
                   QString::fromUtf8(QUrl::fromLocalFile(QCoreApplication::applicationDirPath()).toEncoded()));
    EXPECT_EQ(page.toStdString(), golden.toStdString());

    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const QImage shot(QDir(shots.path()).filePath(QStringLiteral("memory-page-%1.png").arg(i)));
        ASSERT_FALSE(shot.isNull()) << text;
        // Each page picture must be at least 400 by 300 pixels.
        EXPECT_GE(shot.width(), 400);
        EXPECT_GE(shot.height(), 300);
    }

    EXPECT_TRUE(out.contains(QStringLiteral("ADDED flash0: code buffer; sram0: ram\n"))) << text;
    // buffer sits at 0x7000 with 0x100 bytes and nvm_data is gone; the deletion and the addition
    // give two undo steps.
    EXPECT_TRUE(out.contains(QStringLiteral("DESIGN code@0+7000 ram@0+1000 buffer@7000+100\nSTEPS 2 ")))
        << text;
    EXPECT_TRUE(out.contains(QStringLiteral("UNDONE flash0: code; sram0: ram\n"))) << text;
    EXPECT_TRUE(out.contains(QStringLiteral("DESIGN code@0+7000 ram@0+1000\n"))) << text;
    EXPECT_FALSE(out.contains(QStringLiteral("PROMPT"))) << text;
    EXPECT_TRUE(out.contains(QStringLiteral("\nDONE\n"))) << text;
}

TEST(MemoryPanelRoad, AChangeTheBackEndRefusesIsShownAndThePanelRefreshed)
{
    if (KVTEST_SERVER_EXE.isEmpty())
        GTEST_SKIP() << "the stand-in back end is not built";
    ASSERT_TRUE(panelRoleRegistered);
    // The back end answers updateMemoryRegions with an error.
    const QString out = runPanelRole(QStringLiteral("fault"), QStringLiteral("updateMemoryRegions=error"));
    const std::string text = out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("PROMPT error Failed to complete memory region change. | "))) << text;
    EXPECT_EQ(out.count(QStringLiteral("PROMPT ")), 1) << text;
    // The pages were rebuilt, nvm_data is still shown and no undo step was added.
    EXPECT_TRUE(out.contains(QStringLiteral("REFRESHED 1\nSHOWN flash0: code nvm_data; sram0: ram\nSTEPS 0\n")))
        << text;
    EXPECT_TRUE(out.contains(QStringLiteral("\nDONE\n"))) << text;
}

TEST(MemoryPanelRoad, ABackEndThatDiesDuringAChangeTakesTheFatalRoad)
{
    if (KVTEST_SERVER_EXE.isEmpty())
        GTEST_SKIP() << "the stand-in back end is not built";
    ASSERT_TRUE(panelRoleRegistered);
    // The back end exits when it receives updateMemoryRegions, which must lead to fatal code 1 and
    // the fatal error prompt.
    const QString out = runPanelRole(QStringLiteral("kill"), QStringLiteral("updateMemoryRegions=exit"));
    const std::string text = out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("FATAL 1\n"))) << text;
    EXPECT_TRUE(out.contains(QStringLiteral("PROMPT error A fatal error has occurred.|The configurator will now exit.")))
        << text;
    EXPECT_TRUE(out.contains(QStringLiteral("\nDONE\n"))) << text;
}

TEST(MemoryPanelRoad, AnUndoKeepsTheOpenMemoriesAndTheSelectionAsARedoDoes)
{
    if (KVTEST_SERVER_EXE.isEmpty())
        GTEST_SKIP() << "the stand-in back end is not built";
    ASSERT_TRUE(undoRoleRegistered);
    QTemporaryDir settings;
    // The settings folder becomes undoRole's last argument.
    const QString out =
        memorytest::runSuiteRole(QStringLiteral("memory-panel-undo-road"), QString(), settings.path());
    const std::string text = out.toStdString();
    const QString shown = QStringLiteral("tab Memory|location memory[0]|page Memory Regions|open flash0 sram0|"
                                         "selected |detailed shown");
    const QString sramClosed = QStringLiteral("tab Memory|location memory[0]|page Memory Regions|open flash0|"
                                              "selected |detailed shown");
    EXPECT_TRUE(out.contains(QStringLiteral("SHOWN ") + shown + QLatin1Char('\n'))) << text;
    EXPECT_TRUE(out.contains(QStringLiteral("DELETED ") + shown + QLatin1Char('\n'))) << text;
    // The undo builds the page anew, the redo refreshes it: both show the same.
    EXPECT_TRUE(out.contains(QStringLiteral("UNDONE ") + shown + QStringLiteral("|builds 2\n"))) << text;
    EXPECT_TRUE(out.contains(QStringLiteral("REDONE ") + shown + QStringLiteral("|builds 2\n"))) << text;
    EXPECT_TRUE(out.contains(QStringLiteral("UNDONE-AGAIN ") + sramClosed + QStringLiteral("|builds 3\n"))) << text;
    EXPECT_TRUE(out.contains(QStringLiteral("REDONE-AGAIN ") + sramClosed + QStringLiteral("|builds 3\n"))) << text;
    EXPECT_FALSE(out.contains(QStringLiteral("PROMPT"))) << text;
    EXPECT_TRUE(out.contains(QStringLiteral("\nDONE\n"))) << text;
}
