// The device page makes and fills a tab's panel when the tab is first shown: over the sample
// design, the stand-in back end and the program's own panel makers, a panel made late shows
// what a panel made at once shows, also after the design changed while its tab was hidden.

#include "panels/kvhwresourceswidget.h"
#include "panels/kvjsondiagramwidget.h"
#include "panels/kvpanelregistration.h"
#include "panels/zellocationinfotree.h"
#include "panels/zellocationinfowidgetwithdiagram.h"
#include "panels/zelmemorycontroller.h"
#include "panels/zelmemoryreadmewidget.h"
#include "tests/app/kvmodalwatcher.h"
#include "tests/core/kvcoretestsupport.h"
#include "tests/design/kvstandinroadtest.h"
#include "tests/panels/kvpanelstestsupport.h"
#include "tests/panels/kvdevicepagetestsupport.h"
#include "toolkit/design/kvdesignfilemanager.h"
#include "toolkit/design/kvdevicecores.h"
#include "toolkit/devicedb/kvdevicedbregistration.h"
#include "toolkit/notices/kvlocationinfolocation.h"
#include "toolkit/windows/ikvdccatalog.h"

#include <QAbstractGraphicsShapeItem>
#include <QGraphicsScene>
#include <QSettings>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

using namespace kvtest;
using namespace velden::base_configurator;
using namespace velden::config_toolkit;

namespace {

const QString kDevice = QStringLiteral("dev0");

void settle()
{
    for (int i = 0; i < 3; ++i)
        kvtest::runPendingZeroTimers();
}

/// What a panel shows, as text: its tree rows with their state and editors, its pages, and
/// for a diagram panel the shown diagram's visible shapes with their fills; for the memory
/// panel which pages are shown.
QStringList panelContent(IKvLocationInfoWidget *interface)
{
    QStringList lines;
    auto *panel = dynamic_cast<ZelLocationInfoWidget *>(interface);
    if (!panel)
        return {QStringLiteral("no panel")};
    for (QTreeWidgetItemIterator it(panel->tree()); *it; ++it) {
        QTreeWidgetItem *row = *it;
        lines << QStringLiteral("row %1|%2|check %3|expanded %4|hidden %5|icon %6|tip %7|alias %8|personality %9")
                     .arg(row->data(0, Qt::DisplayRole).toString(), row->text(1))
                     .arg(int(row->checkState(0)))
                     .arg(row->isExpanded())
                     .arg(row->isHidden())
                     .arg(row->data(0, Qt::DecorationRole).isValid())
                     .arg(row->data(0, Qt::ToolTipRole).toString())
                     .arg(panel->tree()->itemWidget(row, 1) != nullptr)
                     .arg(panel->tree()->itemWidget(row, 2) != nullptr);
    }
    for (int i = 0; i < panel->infoTabs()->count(); ++i)
        lines << QStringLiteral("page %1|%2").arg(panel->infoTabs()->tabText(i)).arg(panel->infoTabs()->isTabVisible(i));
    if (auto *diagram = dynamic_cast<ZelLocationInfoWidgetWithDiagram *>(panel)) {
        lines << QStringLiteral("diagram %1").arg(diagram->diagramName().value_or(QString()));
        QStringList shapes;
        for (QGraphicsItem *item : diagram->diagramWidget()->scene()->items()) {
            auto *shape = dynamic_cast<QAbstractGraphicsShapeItem *>(item);
            if (shape && item->isVisible())
                shapes << QStringLiteral("shape %1|%2").arg(item->data(256).toString(), shape->brush().color().name());
        }
        shapes.sort();
        lines << shapes;
    }
    if (auto *memory = dynamic_cast<ZelMemoryController *>(panel))
        lines << QStringLiteral("memory stale %1").arg(memory->isStale());
    return lines;
}

class DeferredPanels : public StandInRoadTest
{
protected:
    void SetUp() override
    {
        devicedb::registerDeviceDatabase();
        registerPanelMakers();
        StandInRoadTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        makeManager();
        ASSERT_TRUE(m_manager->openFile(m_suite->designPath())) << m_prompts->shownText();
        m_manager->enableUndo();
    }

    void TearDown() override
    {
        m_pages.clear();
        kvtest::clearPanelMakers();
        StandInRoadTest::TearDown();
        setDeviceCatalogFactory({});
        setDeviceCoresFunction({});
    }

    /// A new page of the device, wired as the window wires it, with the design's notices.
    KvHwResourcesWidget &makePage(QSettings *settings = nullptr)
    {
        KvLocationInfoModel::LocationsByCategory input;
        for (const KvLocationInfo &location : m_manager->getAvailableLocations(kDevice))
            input[kvtest::category(location.categoryName())].push_back(location);
        auto *model = new KvLocationInfoModel(m_manager.get(), kDevice, input);
        auto page = std::make_unique<KvHwResourcesWidget>(m_manager.get(), kDevice, model, settings);
        KvHwResourcesWidget *raw = page.get();
        QObject::connect(m_manager.get(), &IZelDesignFileManager::locationChanged, raw,
                         [raw](const QString &device, const std::set<QString> &ids) {
                             if (device == kDevice)
                                 raw->locationsChanged(ids);
                         });
        raw->setNotices(m_manager->notices());
        raw->resize(1200, 800);
        m_pages.push_back(std::move(page));
        return *raw;
    }

    static int tabIndex(const KvHwResourcesWidget &page, const QString &text)
    {
        for (int i = 0; i < page.tabWidget()->count(); ++i) {
            if (page.tabWidget()->tabText(i) == text)
                return i;
        }
        return -1;
    }

    /// Shows the tab; what its panel shows then.
    static QStringList show(KvHwResourcesWidget &page, const QString &tab)
    {
        const int index = tabIndex(page, tab);
        EXPECT_GE(index, 0) << tab.toStdString();
        if (index < 0)
            return {};
        page.tabWidget()->setCurrentIndex(index);
        settle();
        return panelContent(page.panel(size_t(index)));
    }

    /// Enables a pin and gives a UART an alias, as another page would, then what the window
    /// does after a change: the back end's report, then the new notices to every page.
    void changeDesign()
    {
        auto location = [](const QString &id) {
            return std::make_unique<KvLocationInfoLocation>(kDevice, id, QString(), QString(), QString());
        };
        const QString pin = QStringLiteral("port[0].pin[2]");
        ASSERT_EQ(m_manager->enablePersonality(kDevice, location(pin), pin, QStringLiteral("P0.2")).code(), 0);
        const QString uart = QStringLiteral("uart[0]");
        ASSERT_EQ(m_manager->setAliases(kDevice, location(uart), uart, QStringLiteral("UART0"),
                                        {QStringLiteral("CONSOLE")})
                      .code(),
                  0);
        m_manager->processServerMessages();
        for (const auto &page : m_pages)
            page->setNotices(m_manager->notices());
        settle();
    }

    kvcoretest::FakeAppEnvironment m_appEnvironment;
    std::vector<std::unique_ptr<KvHwResourcesWidget>> m_pages;
};

TEST_F(DeferredPanels, OnlyTheShownTabIsFilledAndGotoFillsTheTabItNeeds)
{
    KvHwResourcesWidget &page = makePage();
    ASSERT_GE(page.tabWidget()->count(), 4);
    EXPECT_EQ(page.currentTabText(), QStringLiteral("Clocks"));
    EXPECT_TRUE(page.hasPanel(0));
    for (size_t i = 1; i < page.panelCount(); ++i)
        EXPECT_FALSE(page.hasPanel(i)) << page.tabWidget()->tabText(int(i)).toStdString();

    // A location no tab holds fills nothing; one of the Communication tab fills only that.
    EXPECT_FALSE(page.gotoLocation(QStringLiteral("no-such-location")));
    const size_t communication = size_t(tabIndex(page, QStringLiteral("Communication")));
    EXPECT_FALSE(page.hasPanel(communication));
    EXPECT_TRUE(page.gotoLocation(QStringLiteral("uart[0]")));
    EXPECT_EQ(page.currentTabText(), QStringLiteral("Communication"));
    EXPECT_EQ(page.currentSelection().id, QStringLiteral("uart[0]"));
    for (size_t i = 1; i < page.panelCount(); ++i)
        EXPECT_EQ(page.hasPanel(i), i == communication) << page.tabWidget()->tabText(int(i)).toStdString();
}

TEST_F(DeferredPanels, ALateFilledTabShowsWhatAnEarlyFilledOneShowsAfterAChangeWhileHidden)
{
    const QStringList tabs{QStringLiteral("Pins"), QStringLiteral("Communication"), QStringLiteral("Analog"),
                           QStringLiteral("Memory")};
    // Early: every tab filled (shown once) before the change. Late: never shown before.
    KvHwResourcesWidget &early = makePage();
    for (const QString &tab : tabs)
        show(early, tab);
    show(early, QStringLiteral("Clocks"));
    KvHwResourcesWidget &late = makePage();

    changeDesign();
    if (HasFatalFailure())
        return;
    // A page built after the change, for the design as it is now.
    KvHwResourcesWidget &fresh = makePage();

    for (const QString &tab : tabs) {
        const QStringList shown = show(late, tab);
        ASSERT_FALSE(shown.isEmpty()) << tab.toStdString();
        EXPECT_EQ(shown, show(early, tab)) << tab.toStdString();
        EXPECT_EQ(shown, show(fresh, tab)) << tab.toStdString();
    }
    // The change is in what the tabs show.
    const QStringList pins = show(late, QStringLiteral("Pins"));
    EXPECT_TRUE(std::any_of(pins.begin(), pins.end(), [](const QString &line) {
        return line.startsWith(QStringLiteral("row P0.2|")) && line.contains(QStringLiteral("|check 2|"));
    })) << pins.join('\n').toStdString();
}

TEST_F(DeferredPanels, AHiddenTabKeepsItsSavedStateUntilShownAndWhenSavedUnshown)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QSettings store(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    const QString pins = QStringLiteral("KvHwResourcesWidget/Pins/KvLocationInfoWidget/");
    {
        // Pins shown with its ports expanded, saved with Clocks current.
        KvHwResourcesWidget &page = makePage();
        show(page, QStringLiteral("Pins"));
        auto *panel = dynamic_cast<ZelLocationInfoWidget *>(page.panel(size_t(tabIndex(page, QStringLiteral("Pins")))));
        ASSERT_NE(panel, nullptr);
        panel->tree()->expandAll();
        show(page, QStringLiteral("Clocks"));
        page.saveSettings(&store);
    }
    const QStringList expanded = store.value(pins + QStringLiteral("expanded")).toStringList();
    ASSERT_FALSE(expanded.isEmpty());

    // Built from the settings, the Pins tab waits; saved again unshown, its state stays.
    {
        KvHwResourcesWidget &page = makePage(&store);
        EXPECT_EQ(page.currentTabText(), QStringLiteral("Clocks"));
        EXPECT_FALSE(page.hasPanel(size_t(tabIndex(page, QStringLiteral("Pins")))));
        page.saveSettings(&store);
        EXPECT_EQ(store.value(pins + QStringLiteral("expanded")).toStringList(), expanded);
        // Saved into another store, the hidden tab's state goes with it.
        QSettings other(folder.filePath(QStringLiteral("other.ini")), QSettings::IniFormat);
        other.beginGroup(QStringLiteral("device"));
        page.saveSettings(&other);
        EXPECT_EQ(other.value(pins + QStringLiteral("expanded")).toStringList(), expanded);
        other.endGroup();
    }

    // Shown at last, it restores what was saved.
    KvHwResourcesWidget &page = makePage(&store);
    show(page, QStringLiteral("Pins"));
    auto *panel = dynamic_cast<ZelLocationInfoWidget *>(page.panel(size_t(tabIndex(page, QStringLiteral("Pins")))));
    ASSERT_NE(panel, nullptr);
    QStringList shown;
    for (QTreeWidgetItemIterator it(panel->tree()); *it; ++it) {
        if ((*it)->isExpanded())
            shown << (*it)->data(0, ItemPathRole).toString();
    }
    EXPECT_EQ(shown, expanded);
}

} // namespace
