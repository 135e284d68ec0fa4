// The region dialog on the protected sample design, served by the stand-in back end: every
// region of the Memory Regions page opened for editing shows its addresses in the views of its
// memory as its domain's core sees them, none struck through, and so do the page's view cells.
#include "panels/kvhwresourceswidget.h"
#include "panels/kvpanelregistration.h"
#include "panels/zeleditmemoryregiondialog.h"
#include "panels/zelmemorycontroller.h"
#include "panels/zelmemoryregionswidget.h"
#include "panels/zelregionstree.h"
#include "tests/common/testutils.h"
#include "tests/memory/memoryroadsupport.h"
#include "tests/panels/kvdevicepagetestsupport.h"

#include <QApplication>
#include <QLabel>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace velden::config_toolkit;
using namespace velden::base_configurator;

namespace {

/// "DIALOG <region>|<title>|<domain>|<addresses table>" of the edit dialog of the row; the
/// dialog is cancelled.
void printEditDialog(ZelRegionsTree &tree, QTreeWidgetItem *row)
{
    // Runs as the child-process role "region-dialog-road": it opens the design, shows device dev0
    // at memory[0], and for each region row of the flash0 and sram0 trees prints the row's view
    // cells, then opens and cancels its edit dialog, printing the title, domain and address table.
    // The test in the parent runs the role on protection.velden and searches the captured output
    // for the expected lines, for no struck markers and for the final DONE. The edit dialog is
    // modal, so a timer armed beforehand finds it as the active modal widget, prints it and
    // rejects it, and only then does control return to the loop over the rows.
    tree.setCurrentItem(row);
    QTimer driver;
    // Ticks every 5 ms and does nothing until the edit dialog is the active modal widget.
    QObject::connect(&driver, &QTimer::timeout, [&driver, &tree, row] {
        auto *dialog = dynamic_cast<ZelEditMemoryRegionDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before rejecting, so each dialog is printed once.
        driver.stop();
        const auto *addresses = dialog->findChild<QLabel *>(QStringLiteral("addressesLabel"));
        std::printf("DIALOG %s|%s|%s|%s\n", qPrintable(tree.regionName(row)), qPrintable(dialog->windowTitle()),
                    qPrintable(dialog->domainText()), addresses ? qPrintable(addresses->text()) : "no table");
        // Rejecting closes the dialog without changing the region.
        dialog->reject();
    });
    driver.start(5);
    // The timer is started first so it can act while the dialog that this action opens is still
    // open.
    tree.editAction()->trigger();
}

/// "VIEWS <region> <address>[ struck] ..." of the row's view cells.
void printViewCells(const ZelRegionsTree &tree, const QTreeWidgetItem *row)
{
    QStringList cells;
    // Covers the view columns inclusively; a negative first column skips the loop.
    for (int column = tree.firstViewColumn(); column >= 0 && column <= tree.lastViewColumn(); ++column)
        cells << row->text(column) + (row->font(column).strikeOut() ? QStringLiteral(" struck") : QString());
    std::printf("VIEWS %s %s\n", qPrintable(tree.regionName(row)), qPrintable(cells.join(QLatin1Char(' '))));
}

// argv: ... <design> <tools folder> <unused>.
int regionDialogRole(int argc, char **argv)
{
    memorytest::SuiteRoleChild role(argc, argv);
    role.endAfter(90000);
    registerPanelMakers();
    {
        const std::unique_ptr<KvDesignFileManager> opened = role.openDesign();
        // Each failing step returns its own exit code (20 to 23), so the parent can tell which
        // step failed.
        if (!opened)
            return 20;
        KvDesignFileManager &manager = *opened;
        const std::unique_ptr<KvHwResourcesWidget> shown = kvtest::showDevicePage(manager, QStringLiteral("dev0"));
        if (!shown->gotoLocation(QStringLiteral("memory[0]")))
            return 21;
        // gotoLocation switched tabs, so the current tab index selects the memory panel.
        auto *panel = dynamic_cast<ZelMemoryController *>(shown->panel(size_t(shown->tabWidget()->currentIndex())));
        if (!panel)
            return 22;
        const auto &trees = panel->regionsWidget()->regionsTrees();
        for (const QString &memoryId : {QStringLiteral("flash0"), QStringLiteral("sram0")}) {
            ZelRegionsTree *tree = trees.value(memoryId);
            if (!tree)
                return 23;
            for (int i = 0; i < tree->topLevelItemCount(); ++i) {
                QTreeWidgetItem *row = tree->topLevelItem(i);
                if (!tree->isRegionRow(row))
                    continue;
                printViewCells(*tree, row);
                printEditDialog(*tree, row);
            }
        }
        // The design is closed inside the scope, so DONE is printed only after the page and the
        // manager are gone.
        manager.close();
    }
    std::printf("DONE\n");
    // Flushed so the parent captures every printed line.
    std::fflush(stdout);
    return 0;
}

// Registered during static initialisation; the test asserts the flag before running the role.
const bool regionDialogRoleRegistered = kvtest::registerChildRole("region-dialog-road", regionDialogRole);

} // namespace

TEST(RegionDialogRoad, TheProtectedSampleShowsEachRegionsAddressesAsItsDomainsCoreSeesThem)
{
    // The role needs the back-end executable, so the test is skipped without it.
    if (KVTEST_SERVER_EXE.isEmpty())
        GTEST_SKIP() << "the stand-in back end is not built";
    ASSERT_TRUE(regionDialogRoleRegistered);
    const QString out = memorytest::runSuiteRole(QStringLiteral("region-dialog-road"), QString(), QString(),
                                                 QStringLiteral("protection.velden"));
    const std::string text = out.toStdString();
    // Every expected dialog has a single view column, so one Start cell and one End cell.
    const auto table = [](const char *view, const char *start, const char *end) {
        return QStringLiteral("<table border=\"1\" cellpadding=\"2\"><tr><th align=\"left\"></th>"
                              "<th align=\"left\">%1</th></tr><tr><th align=\"left\">Start</th>"
                              "<td align=\"left\">%2</td></tr><tr><th align=\"left\">End</th>"
                              "<td align=\"left\">%3</td></tr></table>")
            .arg(QLatin1String(view), QLatin1String(start), QLatin1String(end));
    };
    const QStringList expected = {
        QStringLiteral("VIEWS code 0x00000000"),
        QStringLiteral("DIALOG code|Edit Memory Region|Domain 0 (Secure code)|")
            + table("flash0_code", "0x00000000", "0x00006FFF"),
        QStringLiteral("VIEWS nvm_data 0x00007000"),
        QStringLiteral("DIALOG nvm_data|Edit Memory Region|Domain 1 (Shared data)|")
            + table("flash0_code", "0x00007000", "0x00007FFF"),
        QStringLiteral("VIEWS ram 0x20000000"),
        QStringLiteral("DIALOG ram|Edit Memory Region|Domain 1 (Shared data)|")
            + table("sram0_data", "0x20000000", "0x20000FFF"),
    };
    for (const QString &line : expected)
        EXPECT_TRUE(out.contains(line + QLatin1Char('\n'))) << line.toStdString() << "\n" << text;
    EXPECT_FALSE(out.contains(QStringLiteral("<s>"))) << text;
    EXPECT_FALSE(out.contains(QStringLiteral(" struck"))) << text;
    // The leading newline requires DONE to be a whole line on its own.
    EXPECT_TRUE(out.contains(QStringLiteral("\nDONE\n"))) << text;
}
