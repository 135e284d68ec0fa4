// The Pins tab of the sample design with its diagram page, over the real design-file manager,
// the sample device database and the stand-in back end, its panels made by the program's own
// makers.

#include "panels/kvhwresourceswidget.h"
#include "panels/kvjsondiagramwidget.h"
#include "panels/kvpanelregistration.h"
#include "panels/zellocationinfotree.h"
#include "panels/zellocationinfowidgetwithdiagram.h"
#include "tests/app/kvmodalwatcher.h"
#include "tests/core/kvcoretestsupport.h"
#include "tests/design/kvstandinroadtest.h"
#include "tests/panels/kvdiagramwidgettestsupport.h"
#include "toolkit/core/kvfilterbox.h"
#include "toolkit/design/ikvdesignenvironment.h"
#include "toolkit/design/kvdesignfilemanager.h"
#include "toolkit/design/kvdevicecores.h"
#include "toolkit/devicedb/kvdevicedbregistration.h"
#include "toolkit/windows/ikvdccatalog.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGraphicsItemGroup>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

using namespace kvtest;
using namespace velden::base_configurator;
using namespace velden::config_toolkit;

namespace {

/// Runs the zero-delay timers, and those they start, a few rounds deep.
void settle()
{
    // Three rounds cover a timer that queues another, which in turn queues a third. Anything
    // queued deeper would still be pending afterwards.
    for (int i = 0; i < 3; ++i)
        kvtest::runPendingZeroTimers();
}

// Only location reports for this device are passed on to the page.
const QString kDevice = QStringLiteral("dev0");
// The brush colours the real diagram gives to an enabled and a disabled pad shape. The test
// compares them exactly after a toggle and its undo.
const QColor kEnabledPad(0x2E, 0x9E, 0x48);
const QColor kDisabledPad(0xC0, 0xC0, 0xC0);


class PinsDiagramRoad : public StandInRoadTest
{
protected:
    void SetUp() override
    {
        // The registrations come before the base SetUp, which may build panels or look up devices
        // through them.
        devicedb::registerDeviceDatabase();
        registerPanelMakers();
        StandInRoadTest::SetUp();
        // Stops early when the base skipped or failed, so nothing below runs without a suite or
        // its files.
        if (IsSkipped() || HasFatalFailure())
            return;
        makeManager();
        ASSERT_TRUE(m_manager->openFile(m_suite->designPath())) << m_prompts->shownText();
        // Undo has to be on before the changes the test later undoes with trampolineUndo.
        m_manager->enableUndo();
        KvLocationInfoModel::LocationsByCategory input;
        // The model takes the available locations grouped by category name.
        for (const KvLocationInfo &location : m_manager->getAvailableLocations(kDevice))
            input[kvtest::category(location.categoryName())].push_back(location);
        auto *model = new KvLocationInfoModel(m_manager.get(), kDevice, input);
        m_page = std::make_unique<KvHwResourcesWidget>(m_manager.get(), kDevice, model, nullptr);
        // The window's part: navigation requests come back as gotoLocation, changes as reports.
        QObject::connect(m_page.get(), &KvHwResourcesWidget::gotoLocationRequested, m_page.get(),
                         [this](const KvLocationInfoLocation &location) {
                             m_requests << location.locationId();
                             m_page->gotoLocation(location.locationId(), location.paramId());
                         });
        QObject::connect(m_manager.get(), &IZelDesignFileManager::locationChanged, m_page.get(),
                         [this](const QString &device, const std::set<QString> &ids) {
                             if (device == kDevice)
                                 m_page->locationsChanged(ids);
                         });
        // Selects the "Pins" tab; its panel must be the diagram kind.
        for (int i = 0; i < m_page->tabWidget()->count(); ++i) {
            if (m_page->tabWidget()->tabText(i) == QStringLiteral("Pins"))
                m_page->tabWidget()->setCurrentIndex(i);
        }
        m_panel = dynamic_cast<ZelLocationInfoWidgetWithDiagram *>(m_page->panel(
            size_t(m_page->tabWidget()->currentIndex())));
        ASSERT_NE(m_panel, nullptr) << m_page->currentTabText().toStdString();
        m_page->resize(1400, 900);
        m_page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_page.get()));
        settle();
    }

    // Destroys the page before the base tears down the manager. The diagram maker, catalog factory
    // and cores function are global settings, so they are cleared to keep later tests from
    // inheriting them.
    void TearDown() override
    {
        m_page.reset();
        KvPanelRegistry::setMaker(KvPanelKind::Diagram, {});
        StandInRoadTest::TearDown();
        setDeviceCatalogFactory({});
        setDeviceCoresFunction({});
    }

    KvJsonDiagramWidget *view() const { return m_panel->diagramWidget(); }

    /// The group of the pad shape in the shown diagram.
    QGraphicsItem *pad(const char *id) const
    {
        // This is null when the shown diagram has no such shape or the shape is not in a group.
        QAbstractGraphicsShapeItem *shape = diagramShapeItem(view()->scene(), QString::fromLatin1(id));
        return shape ? shape->group() : nullptr;
    }

    QColor padColour(const char *id) const
    {
        QAbstractGraphicsShapeItem *shape = diagramShapeItem(view()->scene(), QString::fromLatin1(id));
        return shape ? shape->brush().color() : QColor();
    }

    void click(QGraphicsItem *item)
    {
        ASSERT_NE(item, nullptr);
        // Scrolls first so that the mapped center of the pad falls inside the viewport, where the
        // click can reach it.
        view()->ensureVisible(item);
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {},
                          view()->mapFromScene(item->sceneBoundingRect().center()));
        settle();
    }

    void doubleClick(QGraphicsItem *item)
    {
        ASSERT_NE(item, nullptr);
        emit view()->selectableItemDoubleClicked(item);
        settle();
    }

    /// What the window does after a change: the back end's report, then the new notices.
    void poll()
    {
        // Takes in the back end's pending report before passing the manager's notices to the page.
        m_manager->processServerMessages();
        m_page->setNotices(m_manager->notices());
        settle();
    }

    // Libraries named by their devicesupport.xml are taken inside an application environment.
    kvcoretest::FakeAppEnvironment m_appEnvironment;
    std::unique_ptr<KvHwResourcesWidget> m_page;
    ZelLocationInfoWidgetWithDiagram *m_panel = nullptr;
    QStringList m_requests;
};

TEST_F(PinsDiagramRoad, PinsTabShowsThePackageAndFollowsTheDesign)
{
    EXPECT_EQ(m_panel->diagramName(), QStringLiteral("Package"));
    EXPECT_EQ(m_panel->infoTabs()->tabText(0), QStringLiteral("Package Diagram"));
    EXPECT_FALSE(m_panel->errorBar()->isVisibleTo(m_panel));

    // The bonded pad asks which of its two resources to toggle.
    QStringList offered;
    int dialogs = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        ++dialogs;
        auto *list = dialog->findChild<QListWidget *>();
        for (int i = 0; list && i < list->count(); ++i)
            offered << list->item(i)->text();
        // Row 1 is the second resource, "P1.1", which is the one expected to be enabled.
        list->setCurrentRow(1);
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    answer.start(5);
    doubleClick(pad("pad5"));
    answer.stop();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(offered, (QStringList{QStringLiteral("P1.0"), QStringLiteral("P1.1")}));
    EXPECT_TRUE(m_manager->isLocationEnabled(kDevice, QStringLiteral("port[1].pin[1]")));
    EXPECT_FALSE(m_manager->isLocationEnabled(kDevice, QStringLiteral("port[1].pin[0]")));
    poll();

    // Clicking P0.1's pad selects its row; the diagram of its port follows.
    const QString p01 = QStringLiteral("port[0].pin[1]");
    // A real click selects the pad. The fixture's connection records the request and sends it back
    // as gotoLocation, which switches to the port's diagram.
    click(pad("pad2"));
    EXPECT_EQ(m_requests.value(0), p01);
    EXPECT_EQ(m_panel->currentLocationId(), p01);
    EXPECT_EQ(m_panel->diagramName(), QStringLiteral("Port 0"));
    // The switch replaced the scene's items, so the pad is looked up again in the new diagram.
    ASSERT_NE(pad("pad2"), nullptr);
    EXPECT_TRUE(pad("pad2")->isSelected());

    // Double-clicking P0.2's pad enables it; undo disables it again, and the pad follows.
    const QString p02 = QStringLiteral("port[0].pin[2]");
    QTreeWidgetItem *row = m_panel->itemForLocation(p02);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->checkState(0), Qt::Unchecked);
    doubleClick(pad("pad3"));
    EXPECT_TRUE(m_manager->isLocationEnabled(kDevice, p02));
    // The tree's check box and the pad colour only change once the report has been polled.
    poll();
    EXPECT_EQ(row->checkState(0), Qt::Checked);
    EXPECT_EQ(padColour("pad3"), kEnabledPad);

    m_manager->trampolineUndo();
    poll();
    EXPECT_FALSE(m_manager->isLocationEnabled(kDevice, p02));
    // The undo is reported explicitly, so the page refreshes the row and the pad for this
    // location.
    m_page->locationsChanged({p02});
    poll();
    EXPECT_EQ(row->checkState(0), Qt::Unchecked);
    EXPECT_EQ(padColour("pad3"), kDisabledPad);

    // P0.3's pad is locked: a filter that matches it dims it.
    m_panel->filterBox()->lineEdit()->setText(QStringLiteral("P0.3"));
    settle();
    auto *dimmed = qobject_cast<QGraphicsOpacityEffect *>(pad("pad4")->graphicsEffect());
    ASSERT_NE(dimmed, nullptr);
    EXPECT_DOUBLE_EQ(dimmed->opacity(), 0.5);
    // P0.1 does not match the filter, so its pad gets an effect as well.
    EXPECT_NE(pad("pad2")->graphicsEffect(), nullptr);
    EXPECT_TRUE(m_prompts->shown.empty()) << m_prompts->shownText();
}

} // namespace
