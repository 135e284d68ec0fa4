// The analog tabs of the sample design's device page, their panels made by the program's own
// makers, over the real design-file manager and the stand-in back end: Edit Routes opens the
// Analog Route Editor, a lock made there reaches the back end and the tab follows it.
// Pictures of the tabs and the editor are kept under the build folder's test-artifacts.

#include "panels/kvanaloginfowidget.h"
#include "panels/kveditordialog.h"
#include "panels/kvhwresourceswidget.h"
#include "panels/kvjsondiagramwidget.h"
#include "panels/kvpanelregistration.h"
#include "panels/zelroutinglocationinfowidget.h"
#include "tests/app/kvmodalwatcher.h"
#include "tests/common/kvtestcategoryprovider.h"
#include "tests/core/kvcoretestsupport.h"
#include "tests/design/kvstandinroadtest.h"
#include "tests/panels/kvdiagramwidgettestsupport.h"
#include "tests/panels/kvroutestandinlog.h"
#include "tests/panels/kvdevicepagetestsupport.h"
#include "toolkit/core/kvappsettings.h"
#include "toolkit/design/kvdesignfilemanager.h"
#include "toolkit/design/kvdevicecores.h"
#include "toolkit/design/kvroutedata.h"
#include "toolkit/devicedb/kvdevicedbregistration.h"
#include "toolkit/windows/ikvdccatalog.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace kvtest;
using namespace velden::base_configurator;
using namespace velden::config_toolkit;

namespace {

// The device of the sample design, used for the page and for every lookup.
const QString kDevice = QStringLiteral("dev0");
// The route the tests lock in the editor; its switch shape starts with a different brush from that
// of the already locked amux[0].
const QString kSecondRoute = QStringLiteral("amux[1]");
const char *const kSecondSwitch = "sw_p11_amuxa_body"; // of amux[1], open in the sample
// The class name recorded for the editor dialog, compared against the dialogs a script has seen.
const QString kEditor = QStringLiteral("velden::base_configurator::KvEditorDialog");
const char *const kFirstSwitch = "sw_p10_amuxa_body";  // of amux[0], locked in the sample

// Zero-delay timers run in three rounds, since timers that run can start further ones, such as the
// diagram fit after the first paint.
void settle()
{
    for (int i = 0; i < 3; ++i)
        kvtest::runPendingZeroTimers();
}

/// Keeps a picture of the widget for review.
void keepPicture(QWidget *widget, const QString &name)
{
    // KV_BUILD_DIR is a compile-time string literal joined with the folder name; mkpath creates
    // the folder if needed.
    const QString folder = QStringLiteral(KV_BUILD_DIR "/test-artifacts");
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name);
    // A failed save fails the test and prints the path.
    EXPECT_TRUE(widget->grab().save(path)) << path.toStdString();
}

/// The categories of the sample device in the fixtures, and a routing category over the
/// analog diagram: there is no analog category among them.
std::vector<KvHwResourceCategory> withRoutingCategory(const IKvDcCatalog *catalog, const QString &mpn)
{
    // The routing category goes last, with a display priority equal to the number of categories
    // already present, and names "analog" as its default diagram through the "^$" entry.
    std::vector<KvHwResourceCategory> categories = testHwResourceCategories(catalog, mpn);
    KvHwResourceCategory routing;
    routing.displayName = QStringLiteral("Routing");
    routing.fileName = QStringLiteral("routing.xml");
    routing.purpose = velden::config_toolkit::devicedb::viewstudio::ROUTING;
    routing.displayPriority = int(categories.size());
    routing.diagrams.append({QRegularExpression(QStringLiteral("^$")), QStringLiteral("analog")});
    categories.push_back(routing);
    return categories;
}

class AnalogTabsRoad : public StandInRoadTest
{
protected:
    void SetUp() override
    {
        devicedb::registerDeviceDatabase();
        registerPanelMakers();
        StandInRoadTest::SetUp();
        // A skip or a fatal failure in the base setup ends this setup early.
        if (IsSkipped() || HasFatalFailure())
            return;
        KvAppSettings::nativeStore()->remove(QStringLiteral("KvEditorDialog"));
        ASSERT_TRUE(m_logDir.isValid());
        // The test back end writes its log to this path, which updatesLogged reads back.
        qputenv("TARNHOLD_STANDIN_LOG", m_logDir.filePath(QStringLiteral("server.log")).toUtf8());
    }

    void TearDown() override
    {
        // The page is destroyed before the makers are cleared and the base fixture tears down,
        // because it was built over the manager.
        m_page.reset();
        kvtest::clearPanelMakers();
        StandInRoadTest::TearDown();
        setDeviceCatalogFactory({});
        setDeviceCoresFunction({});
        // Both back-end variables are unset, so a fault injected in one test does not reach the
        // next.
        qunsetenv("TARNHOLD_STANDIN_LOG");
        qunsetenv("TARNHOLD_STANDIN_FAULTS");
        KvAppSettings::nativeStore()->remove(QStringLiteral("KvEditorDialog"));
    }

    /// Opens the sample design and shows its device page on the tab.
    void openPage(const QString &tab, const KvHwResourceCategoryProvider &provider = &defaultHwResourceCategories)
    {
        makeManager();
        // On failure, the prompts shown while opening are printed.
        ASSERT_TRUE(m_manager->openFile(m_suite->designPath())) << m_prompts->shownText();
        m_manager->enableUndo();
        KvLocationInfoModel::LocationsByCategory input;
        // The available locations are grouped by category name to form the model's input.
        for (const KvLocationInfo &location : m_manager->getAvailableLocations(kDevice))
            input[kvtest::category(location.categoryName())].push_back(location);
        auto *model = new KvLocationInfoModel(m_manager.get(), kDevice, input);
        m_page = std::make_unique<KvHwResourcesWidget>(m_manager.get(), kDevice, model, nullptr, provider);
        int index = -1;
        // The last tab with the wanted text is used; -1 means there is none, which fails the
        // assert below.
        for (int i = 0; i < m_page->tabWidget()->count(); ++i) {
            if (m_page->tabWidget()->tabText(i) == tab)
                index = i;
        }
        ASSERT_GE(index, 0) << tab.toStdString();
        m_page->tabWidget()->setCurrentIndex(index);
        // Panels are indexed in the same way as the tabs.
        m_panel = m_page->panel(size_t(index));
        m_page->resize(1200, 800);
        m_page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_page.get()));
        settle();
    }

    /// What the window does after a change: the back end's report, then the new notices.
    void poll()
    {
        // The server messages are processed first, so that notices() includes what they reported
        // before the page receives it.
        m_manager->processServerMessages();
        m_page->setNotices(m_manager->notices());
        settle();
    }

    QStringList lockedSwitches(const QString &route) const { return lockedRouteSwitches(*m_manager, kDevice, route); }

    QStringList updatesLogged() const
    {
        return routeUpdatesLogged(m_logDir.filePath(QStringLiteral("server.log")));
    }

    /// In the open editor: checks the route's box, which locks its switches, and keeps a picture.
    static std::function<void(QDialog *)> lockInEditor(const QString &route, const QString &picture)
    {
        // Nets are matched by the route id stored in column 0's user role, and the matching net's
        // box is in column 1; the picture is taken before any box changes.
        return [route, picture](QDialog *dialog) {
            auto *editor = qobject_cast<KvEditorDialog *>(dialog);
            ASSERT_NE(editor, nullptr);
            EXPECT_EQ(editor->windowTitle(), QStringLiteral("Analog Route Editor"));
            editor->resize(1000, 700);
            keepPicture(editor, picture);
            for (int i = 0; i < editor->tree()->topLevelItemCount(); ++i) {
                QTreeWidgetItem *net = editor->tree()->topLevelItem(i);
                if (net->data(0, Qt::UserRole).toString() == route)
                    net->setCheckState(1, Qt::Checked);
            }
        };
    }

    static QColor brushOf(QGraphicsScene *scene, const char *shape)
    {
        QAbstractGraphicsShapeItem *item = diagramShapeItem(scene, QLatin1String(shape));
        // Gives an invalid color when the shape is missing, which the callers check for.
        return item ? item->brush().color() : QColor();
    }

    kvcoretest::FakeAppEnvironment m_appEnvironment;
    QTemporaryDir m_logDir;
    std::unique_ptr<KvHwResourcesWidget> m_page;
    IKvLocationInfoWidget *m_panel = nullptr;
};

TEST_F(AnalogTabsRoad, TheAnalogTabOpensTheEditorAndFollowsItsLocks)
{
    openPage(QStringLiteral("Analog"));
    auto *panel = dynamic_cast<ZelRoutingLocationInfoWidget *>(m_panel);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->diagramName(), QStringLiteral("analog"));
    ASSERT_NE(panel->editRoutesAction(), nullptr);
    QGraphicsScene *scene = panel->diagramWidget()->scene();
    const QColor closed = brushOf(scene, kFirstSwitch);
    const QColor open = brushOf(scene, kSecondSwitch);
    ASSERT_TRUE(closed.isValid());
    // The two brushes must differ at the start, so a later match with the locked brush shows that
    // the lock arrived.
    ASSERT_NE(closed, open);
    keepPicture(m_page.get(), QStringLiteral("analog-tab.png"));

    QSignalSpy changed(m_page.get(), &KvHwResourcesWidget::analogDataChanged);
    ModalScript script({lockInEditor(kSecondRoute, QStringLiteral("analog-route-editor.png"))});
    panel->editRoutesAction()->trigger();
    // Exactly one dialog, the editor, opens: the route data has no error, so no question comes
    // first.
    EXPECT_EQ(script.seen, QStringList{kEditor});
    // The back end logged one route update, for amux[1], with its two switches and no wires.
    EXPECT_EQ(updatesLogged(),
              QStringList{QStringLiteral(
                  "performRouteUpdate dev0 amux[1] switches=[sw_amuxa_sar0;sw_p11_amuxa] wires=[]")});
    EXPECT_EQ(lockedSwitches(kSecondRoute),
              (QStringList{QStringLiteral("sw_amuxa_sar0"), QStringLiteral("sw_p11_amuxa")}));
    // The page passes on the editor's change exactly once.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(m_prompts->shown.empty()) << m_prompts->shownText();

    // The design's change messages bring the new lock into the tab's diagram.
    poll();
    EXPECT_EQ(brushOf(panel->diagramWidget()->scene(), kSecondSwitch), closed);
}

TEST_F(AnalogTabsRoad, TheRoutingTabOpensTheEditorAndFollowsItsLocks)
{
    // The Routing tab exists only because the category list adds it.
    openPage(QStringLiteral("Routing"), &withRoutingCategory);
    auto *panel = dynamic_cast<KvAnalogInfoWidget *>(m_panel);
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isEmpty(nullptr));
    EXPECT_TRUE(panel->routingWarningBar()->isHidden());
    QGraphicsScene *scene = panel->graphicsView()->scene();
    const QColor closed = brushOf(scene, kFirstSwitch);
    ASSERT_TRUE(closed.isValid());
    ASSERT_NE(brushOf(scene, kSecondSwitch), closed);
    // The routing shapes are drawn here.
    EXPECT_TRUE(diagramShapeItem(scene, QLatin1String(kSecondSwitch))->isVisible());
    keepPicture(m_page.get(), QStringLiteral("routing-tab.png"));

    QSignalSpy changed(m_page.get(), &KvHwResourcesWidget::analogDataChanged);
    ModalScript script({lockInEditor(kSecondRoute, QStringLiteral("routing-tab-route-editor.png"))});
    panel->routesAction()->trigger();
    EXPECT_EQ(script.seen, QStringList{kEditor});
    EXPECT_EQ(lockedSwitches(kSecondRoute),
              (QStringList{QStringLiteral("sw_amuxa_sar0"), QStringLiteral("sw_p11_amuxa")}));
    EXPECT_EQ(changed.count(), 1);

    poll();
    // After the poll the panel has already refreshed, so it is not stale and draws the new lock.
    EXPECT_FALSE(panel->isStale());
    EXPECT_EQ(brushOf(scene, kSecondSwitch), closed);
}

TEST_F(AnalogTabsRoad, RouteDataInErrorWarnsAndAsksBeforeTheEditor)
{
    // Makes the test back end answer getRouteData with an error, whose message is checked below.
    qputenv("TARNHOLD_STANDIN_FAULTS", "getRouteData=error");
    const QString message = QStringLiteral("injected error of getRouteData");

    // The analog tab asks through the design's prompts.
    openPage(QStringLiteral("Analog"));
    auto *routing = dynamic_cast<ZelRoutingLocationInfoWidget *>(m_panel);
    ASSERT_NE(routing, nullptr);
    bool askedBeforeEditor = false;
    {
        // The editor step records whether the question prompt had already been shown, and checks
        // that the editor shows its own warning bar.
        ModalScript script({[&](QDialog *dialog) {
            askedBeforeEditor = !m_prompts->shown.empty();
            auto *editor = qobject_cast<KvEditorDialog *>(dialog);
            ASSERT_NE(editor, nullptr);
            EXPECT_FALSE(editor->routingWarningBar()->isHidden());
        }});
        routing->editRoutesAction()->trigger();
        ASSERT_EQ(m_prompts->shown.size(), 1u) << m_prompts->shownText();
        EXPECT_EQ(m_prompts->shown.front().kind, QStringLiteral("question"));
        EXPECT_TRUE(m_prompts->shown.front().text.startsWith(message + QStringLiteral(" The diagram will only display")));
        EXPECT_TRUE(askedBeforeEditor);
        EXPECT_EQ(script.seen, QStringList{kEditor});
    }
    // The page is destroyed before the design closes, so the design can be opened again for the
    // second tab.
    m_page.reset();
    m_manager->closeWithPrompt(true, true);

    // The routing tab shows its warning bar and asks with a box of its own.
    openPage(QStringLiteral("Routing"), &withRoutingCategory);
    auto *analog = dynamic_cast<KvAnalogInfoWidget *>(m_panel);
    ASSERT_NE(analog, nullptr);
    EXPECT_FALSE(analog->routingWarningBar()->isHidden());
    keepPicture(m_page.get(), QStringLiteral("routing-tab-warning.png"));
    QString question;
    // The box is answered Yes; the second, empty step belongs to the editor that follows.
    ModalScript boxFirst({[&](QDialog *dialog) {
                              auto *box = qobject_cast<QMessageBox *>(dialog);
                              ASSERT_NE(box, nullptr);
                              question = box->text();
                              box->button(QMessageBox::Yes)->click();
                          },
                          {}});
    analog->routesAction()->trigger();
    // The question box comes first, then the editor.
    EXPECT_EQ(boxFirst.seen, (QStringList{QStringLiteral("QMessageBox"), kEditor}));
    EXPECT_TRUE(question.startsWith(message + QStringLiteral(" The diagram will only display")))
        << question.toStdString();
}

} // namespace
