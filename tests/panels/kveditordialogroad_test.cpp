// The route editor over the real design-file manager, served by the stand-in back end with
// the sample design.

#include "panels/kveditordialog.h"
#include "panels/kveditorgraphicsview.h"
#include "panels/kveditorjsondiagram.h"
#include "tests/design/kvstandinroadtest.h"
#include "tests/panels/kvdiagramwidgettestsupport.h"
#include "tests/panels/kvroutestandinlog.h"
#include "toolkit/core/kvappsettings.h"
#include "toolkit/core/kverrorinfo.h"
#include "toolkit/design/kvdesignfilemanager.h"
#include "toolkit/design/kvroutedata.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace kvtest;
using namespace velden::base_configurator;
using namespace velden::config_toolkit;

namespace {

// Device and route names of the sample design. The first two are the ADC routes, which share a
// bus; the third is held and cannot be changed from the tree.
const QString kDevice = QStringLiteral("dev0");
const QString kFirst = QStringLiteral("amux[0]");
const QString kSecond = QStringLiteral("amux[1]");
const QString kReserved = QStringLiteral("amux[2]");

// Opens the sample design through KvDesignFileManager and builds the route dialog on it. The
// helpers read the back end's locks and the route updates it logged, so each test checks both the
// widgets and what reached the back end.
class RouteEditorRoad : public StandInRoadTest
{
protected:
    void SetUp() override
    {
        StandInRoadTest::SetUp();
        // A skipped or already failed base setup leaves nothing to prepare.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Stored dialog settings are removed before and after each test, so one test's saved state
        // cannot shape the next test's dialog.
        KvAppSettings::nativeStore()->remove(QStringLiteral("KvEditorDialog"));
        ASSERT_TRUE(m_logDir.isValid());
        // Each fixture gets its own temporary log file, so updatesLogged lists only this test's
        // calls.
        qputenv("TARNHOLD_STANDIN_LOG", m_logDir.filePath(QStringLiteral("server.log")).toUtf8());
    }

    void TearDown() override
    {
        // The dialog was given the manager as a raw pointer, so it is destroyed before the base
        // tear-down.
        m_dialog.reset();
        StandInRoadTest::TearDown();
        qunsetenv("TARNHOLD_STANDIN_LOG");
        // Cleared so that one test's injected fault does not reach the next.
        qunsetenv("TARNHOLD_STANDIN_FAULTS");
        KvAppSettings::nativeStore()->remove(QStringLiteral("KvEditorDialog"));
    }

    void open()
    {
        makeManager();
        ASSERT_TRUE(m_manager->openFile(m_suite->designPath()));
        // Undo is enabled before the dialog exists, so the route changes the dialog makes are
        // recorded as commands.
        m_manager->enableUndo();
        // A failing ASSERT above returns only from this helper and leaves m_dialog null, which
        // tests then check.
        m_dialog = std::make_unique<KvEditorDialog>(m_manager.get(), kDevice, m_manager->getRouteData(kDevice).error,
                                                    QStringLiteral("analog"));
    }

    // Matches the route name stored with the item, not its shown text, which is a description such
    // as "P1.0 to ADC 0". Returns null when no route has that name.
    QTreeWidgetItem *netItem(const QString &name) const
    {
        for (int i = 0; i < m_dialog->tree()->topLevelItemCount(); ++i) {
            if (m_dialog->tree()->topLevelItem(i)->data(0, Qt::UserRole).toString() == name)
                return m_dialog->tree()->topLevelItem(i);
        }
        return nullptr;
    }

    /// The back end's locked switches of the route.
    QStringList lockedSwitches(const QString &route) const { return lockedRouteSwitches(*m_manager, kDevice, route); }

    QStringList updatesLogged() const
    {
        // The log is read whole each time, so the list grows with every update since SetUp.
        return routeUpdatesLogged(m_logDir.filePath(QStringLiteral("server.log")));
    }

    /// Whether the switch's body shows it closed with the lock given.
    void expectSwitchDrawn(const char *name, bool locked) const
    {
        SCOPED_TRACE(name);
        const KvEditorElementPtr element = m_dialog->elements()->element(QLatin1String(name));
        EXPECT_EQ(element->kind, KvEditorElementKind::Switch);
        EXPECT_EQ(element->inRoute, 1);
        EXPECT_EQ(element->locked, locked);
        QAbstractGraphicsShapeItem *body =
            diagramShapeItem(m_dialog->view()->scene(), QLatin1String(name) + QStringLiteral("_body"));
        ASSERT_NE(body, nullptr);
        // The expected colour uses the element's own selected-net flag, so the check holds whether
        // or not the route is selected.
        EXPECT_EQ(body->brush().color(), KvEditorJsonDiagram::closedSwitchColor(locked, element->inSelectedNet));
    }

    QTemporaryDir m_logDir;
    std::unique_ptr<KvEditorDialog> m_dialog;
};

TEST_F(RouteEditorRoad, TheSampleRoutesAreListedWithTheirLocks)
{
    // The first ADC route is locked in the sample design; the second is not.
    open();
    ASSERT_NE(m_dialog, nullptr);
    EXPECT_TRUE(m_dialog->routingWarningBar()->isHidden());
    // Exactly three routes, the held one included.
    ASSERT_EQ(m_dialog->tree()->topLevelItemCount(), 3);
    EXPECT_EQ(netItem(kFirst)->text(0), QStringLiteral("P1.0 to ADC 0"));
    EXPECT_EQ(netItem(kFirst)->checkState(1), Qt::Checked);
    EXPECT_EQ(netItem(kSecond)->checkState(1), Qt::Unchecked);
    // The reserved route has one terminal, no box to change and its reason as tool tip.
    QTreeWidgetItem *reserved = netItem(kReserved);
    ASSERT_NE(reserved, nullptr);
    EXPECT_FALSE(reserved->flags().testFlag(Qt::ItemIsUserCheckable));
    EXPECT_EQ(reserved->toolTip(0), QStringLiteral("Held by the reference buffer."));
    // The bus shared by both ADC routes is locked by the first.
    EXPECT_TRUE(m_dialog->elements()->element(QStringLiteral("amuxbus_a"))->inRoute);
    // The shared switch shows as locked by the first route. The second route's own switch is in a
    // route but unlocked.
    expectSwitchDrawn("sw_amuxa_sar0", true);
    expectSwitchDrawn("sw_p11_amuxa", false);
    // No prompt may have appeared; if one did, its text is printed.
    EXPECT_TRUE(m_prompts->shown.empty()) << m_prompts->shownText();
}

TEST_F(RouteEditorRoad, CheckingANetLocksItsSwitchesAsOneUndoableChange)
{
    open();
    ASSERT_NE(netItem(kSecond), nullptr);
    int changes = 0;
    // Counts signals so that one check is shown to cause one change, not one per switch.
    QObject::connect(m_dialog.get(), &KvEditorDialog::analogDataChanged, [&] { ++changes; });
    const int commands = m_manager->undoStack()->count();
    netItem(kSecond)->setCheckState(1, Qt::Checked);
    EXPECT_EQ(changes, 1);
    // One update carries every switch of the route, including the one the first route already
    // locks.
    EXPECT_EQ(updatesLogged(),
              QStringList{QStringLiteral(
                  "performRouteUpdate dev0 amux[1] switches=[sw_amuxa_sar0;sw_p11_amuxa] wires=[]")});
    EXPECT_EQ(lockedSwitches(kSecond), (QStringList{QStringLiteral("sw_amuxa_sar0"), QStringLiteral("sw_p11_amuxa")}));
    // Locking both switches is a single undo command, labelled Routing Changed.
    ASSERT_EQ(m_manager->undoStack()->count(), commands + 1);
    EXPECT_EQ(m_manager->undoStack()->text(commands), QStringLiteral("Routing Changed"));
    EXPECT_EQ(netItem(kSecond)->checkState(1), Qt::Checked);
    expectSwitchDrawn("sw_p11_amuxa", true);

    m_manager->undoStack()->undo();
    EXPECT_TRUE(lockedSwitches(kSecond).isEmpty());
    // Undo changes the back end only; the tree and the drawing catch up after reloadRoutes.
    m_dialog->reloadRoutes(true);
    EXPECT_EQ(netItem(kSecond)->checkState(1), Qt::Unchecked);
    expectSwitchDrawn("sw_p11_amuxa", false);

    m_manager->undoStack()->redo();
    m_dialog->reloadRoutes(true);
    EXPECT_EQ(netItem(kSecond)->checkState(1), Qt::Checked);
    expectSwitchDrawn("sw_p11_amuxa", true);
    EXPECT_TRUE(m_prompts->shown.empty()) << m_prompts->shownText();
}

TEST_F(RouteEditorRoad, AClickInEditModeTakesASwitchOutOfTheRoute)
{
    open();
    netItem(kFirst)->setSelected(true);
    // Edit mode makes the route's switch groups selectable, and selecting one takes that switch
    // out of the route.
    m_dialog->editRoute()->trigger();
    ASSERT_EQ(m_dialog->editorMode(), KvEditorDialog::EditingRoute);
    // The switch group is reached as the parent group of its body shape.
    QGraphicsItemGroup *sw = diagramShapeItem(m_dialog->view()->scene(), QStringLiteral("sw_p10_amuxa_body"))->group();
    ASSERT_NE(sw, nullptr);
    EXPECT_TRUE(sw->flags().testFlag(QGraphicsItem::ItemIsSelectable));
    sw->setSelected(true);
    // The update lists only the switch that remains.
    EXPECT_EQ(updatesLogged(),
              QStringList{QStringLiteral("performRouteUpdate dev0 amux[0] switches=[sw_amuxa_sar0] wires=[]")});
    EXPECT_EQ(lockedSwitches(kFirst), QStringList{QStringLiteral("sw_amuxa_sar0")});
    EXPECT_EQ(m_dialog->currentNet(), kFirst);
    // A route with some of its switches removed shows as partially checked and stays the current
    // net.
    EXPECT_EQ(netItem(kFirst)->checkState(1), Qt::PartiallyChecked);
    EXPECT_TRUE(m_prompts->shown.empty()) << m_prompts->shownText();
}

TEST_F(RouteEditorRoad, ARefusedUpdateShowsTheErrorAndKeepsTheRoute)
{
    // Set before open so that every route update in this test is refused.
    qputenv("TARNHOLD_STANDIN_FAULTS", "performRouteUpdate=error");
    open();
    netItem(kFirst)->setCheckState(1, Qt::Unchecked);
    ASSERT_FALSE(m_prompts->shown.empty());
    EXPECT_EQ(m_prompts->shown.front().text, QStringLiteral("Error updating route."));
    // The change, then the two updates that put the locks back.
    EXPECT_EQ(updatesLogged(),
              (QStringList{QStringLiteral("performRouteUpdate dev0 amux[0] switches=[] wires=[]"),
                           QStringLiteral("performRouteUpdate dev0 amux[0] switches=[] wires=[]"),
                           QStringLiteral("performRouteUpdate dev0 amux[0] switches=[sw_p10_amuxa;sw_amuxa_sar0] "
                                          "wires=[]")}));
    // The locks come back in the route's original order, and the box is checked again.
    EXPECT_EQ(lockedSwitches(kFirst), (QStringList{QStringLiteral("sw_p10_amuxa"), QStringLiteral("sw_amuxa_sar0")}));
    EXPECT_EQ(netItem(kFirst)->checkState(1), Qt::Checked);
    expectSwitchDrawn("sw_p10_amuxa", true);
    // Still usable.
    m_dialog->tree()->clearSelection();
    netItem(kSecond)->setSelected(true);
    EXPECT_EQ(m_dialog->currentNet(), kSecond);
}

TEST_F(RouteEditorRoad, LocksSurviveSavingAndReopening)
{
    open();
    netItem(kSecond)->setCheckState(1, Qt::Checked);
    ASSERT_TRUE(m_manager->save(false));
    // The dialog goes before the manager closes, because it holds the manager's pointer; the
    // design is then reopened with a fresh manager and dialog.
    m_dialog.reset();
    m_manager->closeWithPrompt(true, true);
    m_manager.reset();

    open();
    // After reopening, the tree, the back end and the drawing all show the lock made before
    // saving.
    EXPECT_EQ(netItem(kSecond)->checkState(1), Qt::Checked);
    EXPECT_EQ(lockedSwitches(kSecond), (QStringList{QStringLiteral("sw_amuxa_sar0"), QStringLiteral("sw_p11_amuxa")}));
    expectSwitchDrawn("sw_p11_amuxa", true);
}

} // namespace
