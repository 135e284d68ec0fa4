// The sample design whose memories and peripherals are protected, served by the stand-in back
// end, on the device page the start-up's panel makers fill: the Security tab holds the
// protection locations, and the address maps of the Memory tab show what the domains, the
// core's SAU and the PPC registers give them.
#include "panels/kvhwresourceswidget.h"
#include "panels/kvpanelregistration.h"
#include "panels/zelmemoryaddresssummarywidget.h"
#include "panels/zelmemorycontroller.h"
#include "panels/zelmemorytextbox.h"
#include "panels/zelperipheraladdresssummarywidget.h"
#include "tests/common/testutils.h"
#include "tests/memory/memoryroadsupport.h"
#include "tests/panels/kvdevicepagetestsupport.h"
#include "tests/panels/kvaddressmaptestsupport.h"

#include <QApplication>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <cstdio>

using namespace velden::config_toolkit;
using namespace velden::base_configurator;

namespace {

const QString kDevice = QStringLiteral("dev0");

/// One line per titled column: "<label> <title>: <text>@<start>-<end> ...", the boxes that carry
/// a text, top to bottom.
void printColumns(const char *label, const ZelAddressSummaryWidget &map)
{
    const QStringList titles = kvtest::headerTitles(map);
    const ZelTextBoxColumns &columns = map.columns();
    for (qsizetype i = 0; i < columns.size() && i < titles.size(); ++i) {
        QStringList boxes;
        for (const ZelMemoryTextBox *box : columns.at(i)) {
            QStringList lines = box->titleLines() + box->detailLines();
            if (lines.isEmpty())
                continue;
            boxes << QStringLiteral("%1@%2-%3")
                         .arg(lines.join(QLatin1Char('/')))
                         .arg(box->startAddress(), 0, 16)
                         .arg(box->endAddress(), 0, 16);
        }
        std::printf("%s %s: %s\n", label, qPrintable(titles.at(i)), qPrintable(boxes.join(QLatin1Char(' '))));
    }
}

// argv: ... <design> <tools folder> <unused>.
int protectionViewsRole(int argc, char **argv)
{
    memorytest::SuiteRoleChild role(argc, argv);
    registerPanelMakers();
    {
        const std::unique_ptr<KvDesignFileManager> opened = role.openDesign();
        if (!opened)
            return 20;
        KvDesignFileManager &manager = *opened;
        const std::unique_ptr<KvHwResourcesWidget> shown = kvtest::showDevicePage(manager, kDevice);
        KvHwResourcesWidget &page = *shown;
        kvtest::printTabs(page);
        for (const char *location : {"domain[1]", "sau[0]", "ppc[0]"}) {
            if (!page.gotoLocation(QString::fromLatin1(location)))
                return 21;
            std::printf("AT %s %s\n", location, qPrintable(page.currentTabText()));
        }

        if (!page.gotoLocation(QStringLiteral("memory[0]")))
            return 22;
        auto *panel = dynamic_cast<ZelMemoryController *>(page.panel(size_t(page.tabWidget()->currentIndex())));
        if (!panel)
            return 23;
        for (int i = 0; i < panel->infoTabs()->count(); ++i) {
            panel->setCurrentInfoTab(i);
            QCoreApplication::processEvents();
        }
        printColumns("MEMORY", *panel->memoryAddressView());
        printColumns("PERIPHERAL", *panel->peripheralAddressView());
        manager.close();
    }
    std::printf("DONE\n");
    std::fflush(stdout);
    return 0;
}

const bool protectionViewsRoleRegistered = kvtest::registerChildRole("protection-views-road", protectionViewsRole);

} // namespace

TEST(ProtectionViewsRoad, TheProtectedSampleDesignFillsTheSecurityTabAndTheProtectionColumnsOfBothAddressMaps)
{
    if (KVTEST_SERVER_EXE.isEmpty())
        GTEST_SKIP() << "the stand-in back end is not built";
    ASSERT_TRUE(protectionViewsRoleRegistered);
    const QString out = memorytest::runSuiteRole(QStringLiteral("protection-views-road"), QString(), QString(),
                                                 QStringLiteral("protection.velden"));
    const std::string text = out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("TABS Clocks,Pins,Communication,Timers,Analog,Memory,Security\n"))) << text;
    EXPECT_TRUE(out.contains(QStringLiteral("AT domain[1] Security\nAT sau[0] Security\nAT ppc[0] Security\n"))) << text;
    // The Memory Address View: the core's SAU regions, their attribution with the IDAU's, and
    // the domains' regions behind the memories' protection controllers.
    const QStringList columns = {
        "MEMORY IDAU: NS@0-fffffff NS@20000000-2fffffff X@40000000-5fffffff",
        "MEMORY SAU: NS@4000-6fff NSC@7000-70ff",
        "MEMORY IDAU / SAU: S@0-3fff NS@4000-6fff NSC@7000-70ff S@7100-3fffffff X@40000000-5fffffff",
        "MEMORY MPC: Secure code@0-6fff Shared data@7000-7fff Shared data@20000000-20000fff",
        "MEMORY Regions: code (28 KB)@0-6fff nvm_data (4 KB)@7000-7fff ram (4 KB)@20000000-20000fff",
        // The Peripheral Address View: the PPC registers given to the domains.
        "PERIPHERAL PPC: Domain 1 (Shared data)@40100000-40100fff Domain 0 (Secure code)@40260000-40260fff",
    };
    for (const QString &line : columns)
        EXPECT_TRUE(out.contains(line + QLatin1Char('\n'))) << line.toStdString() << "\n" << text;
    EXPECT_TRUE(out.contains(QStringLiteral("\nDONE\n"))) << text;
}
