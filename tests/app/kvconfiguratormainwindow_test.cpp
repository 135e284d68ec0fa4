// The configurator window over the stand-in back end serving the sample design: the
// layout of a first start, the device tab of the open design, the Parameters dock's
// title and contents, the code preview fetched only while its dock shows, and the dock
// widths stored at close.

#include "tests/app/kvapptestsupport.h"
#include "tests/common/qtprinters.h"
#include "tests/common/scopedenv.h"
#include "toolkit/core/kvconditionalwidget.h"
#include "toolkit/notices/kvlocationinfolocation.h"
#include "toolkit/paramview/kvparamviewwidget.h"
#include "toolkit/windows/kvsearchabletextview.h"

#include <QAction>
#include <QDockWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace kvtest;
using namespace velden::base_configurator;
using namespace velden::config_toolkit;

namespace {

// Every location lookup in these tests goes through this device id of the sample design.
const QString kDevice = QStringLiteral("dev0");

// Builds on WindowRoadTest: the window runs over a CountingManager with quiet plain panels, and
// the stored window state is cleared first, so each test starts like a first run.
class ConfiguratorWindow : public WindowRoadTest
{
protected:
    /// Opens the sample design and selects the location in its device tab.
    void openAndSelect(const QString &locationId)
    {
        ASSERT_TRUE(m_window->loadFile(m_suite->designPath()));
        // gotoLocation only reports whether the location was found; comparing currentSelection
        // confirms the tab really selected it before the docks are read.
        ASSERT_TRUE(tabs()->gotoLocation(kDevice, locationId));
        ASSERT_EQ(tabs()->currentSelection().id, locationId);
    }

    QString title() const { return m_window->parameterDock()->windowTitle(); }

    /// The text of the dock-area tab in front.
    QString frontDockTab() const
    {
        // Qt puts the tab bar of tabified docks directly under the main window; the bar with
        // exactly two tabs is the Parameters and Code Preview pair. If no such bar exists, an
        // empty string comes back.
        for (QTabBar *bar : m_window->findChildren<QTabBar *>()) {
            if (bar->count() == 2 && bar->parent() == m_window.get())
                return bar->tabText(bar->currentIndex());
        }
        return QString();
    }
};

TEST_F(ConfiguratorWindow, FirstStartShowsPlaceholdersAndTabbedDocks)
{
    // The stored state was cleared, so no tab has a remembered dock width yet; both docks start on
    // the right, tabbed together.
    EXPECT_TRUE(m_window->paramWidths().isEmpty());
    EXPECT_EQ(m_window->dockWidgetArea(m_window->parameterDock()), Qt::RightDockWidgetArea);
    EXPECT_EQ(m_window->dockWidgetArea(m_window->codePreviewDock()), Qt::RightDockWidgetArea);
    EXPECT_EQ(m_window->tabifiedDockWidgets(m_window->parameterDock()),
              QList<QDockWidget *>{m_window->codePreviewDock()});
    EXPECT_EQ(m_window->parameterDock()->objectName(), QStringLiteral("Parameters"));
    EXPECT_EQ(m_window->codePreviewDock()->objectName(), QStringLiteral("Code Preview"));
    m_window->show();
    // The dock tab bar only reports a front tab once the window is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    EXPECT_EQ(frontDockTab(), QStringLiteral("Parameters"));

    // Without a design, both docks and the central area show placeholder labels instead of their
    // widgets, and the central label is empty until the command-line step sets it.
    EXPECT_FALSE(m_window->parameterPanel()->isWidgetShown());
    EXPECT_EQ(m_window->parameterPanel()->labelText(), QStringLiteral("Select an enabled resource to configure it."));
    EXPECT_FALSE(m_window->codePreviewPanel()->isWidgetShown());
    EXPECT_EQ(m_window->codePreviewPanel()->labelText(),
              QStringLiteral("Select an enabled resource to view its code preview."));
    EXPECT_TRUE(m_window->parameterPanel()->widget()->resetParametersAction()->isVisible());
    EXPECT_TRUE(m_window->parameterPanel()->widget()->toggleNonEditableParamsAction()->isVisible());
    EXPECT_FALSE(m_window->centralPanel()->isWidgetShown());
    EXPECT_EQ(m_window->centralPanel()->labelText(), QString());

    QAction *update = m_window->updateAllPersonalitiesMenuAction();
    // Without a design the update action is disabled. It must sit between two separators directly
    // above Exit, and the index checks keep at - 1 and at + 2 inside the menu.
    EXPECT_FALSE(update->isEnabled());
    EXPECT_EQ(update->statusTip(), QStringLiteral("Updates all personalities to use the latest versions."));
    const QList<QAction *> file = m_window->fileMenu->actions();
    const qsizetype at = file.indexOf(update);
    ASSERT_GT(at, 0);
    ASSERT_LT(at + 2, file.size());
    EXPECT_TRUE(file.at(at - 1)->isSeparator());
    EXPECT_TRUE(file.at(at + 1)->isSeparator());
    EXPECT_EQ(file.at(at + 2)->text(), QStringLiteral("E&xit"));

    QStringList view;
    for (QAction *action : m_window->viewMenu->actions())
        view << action->text();
    // The empty strings are the menu's separators.
    EXPECT_EQ(view, (QStringList{"&Notice List", "&Parameters", "&Code Preview", "", "&Toolbar", "", "&Reset View"}));
}

TEST_F(ConfiguratorWindow, OpeningBuildsTheDeviceTabAndSelectingFillsTheParameters)
{
    openAndSelect(QStringLiteral("port[0].pin[0]"));
    EXPECT_TRUE(m_window->updateAllPersonalitiesMenuAction()->isEnabled());
    ASSERT_EQ(tabs()->tabWidget()->count(), 1);
    // The tab takes the device's package name. Selecting an enabled pin titles the dock "name
    // (alias) - Parameters" and fills both the parameters and the code preview.
    EXPECT_EQ(tabs()->tabWidget()->tabText(0), QStringLiteral("VM0S32-QFN32"));
    EXPECT_TRUE(m_window->centralPanel()->isWidgetShown());

    EXPECT_EQ(title(), QStringLiteral("P0.0 (LED_RED) - Parameters"));
    EXPECT_EQ(m_window->parameterDock()->toggleViewAction()->text(), QStringLiteral("&Parameters"));
    EXPECT_TRUE(m_window->parameterPanel()->isWidgetShown());
    EXPECT_EQ(m_window->parameterPanel()->widget()->currentLocationId(), QStringLiteral("port[0].pin[0]"));
    EXPECT_TRUE(m_window->codePreviewPanel()->isWidgetShown());
    EXPECT_FALSE(m_window->codePreviewPanel()->widget()->findChild<QPlainTextEdit *>()->toPlainText().isEmpty());

    ASSERT_TRUE(tabs()->gotoLocation(kDevice, QStringLiteral("port[0].pin[2]")));
    // A disabled pin adds "[DISABLED]" and hides the preview, while the dock's menu action keeps
    // its plain "&Parameters" text.
    EXPECT_EQ(title(), QStringLiteral("P0.2 - Parameters [DISABLED]"));
    EXPECT_FALSE(m_window->codePreviewPanel()->isWidgetShown());
    EXPECT_EQ(m_window->parameterDock()->toggleViewAction()->text(), QStringLiteral("&Parameters"));
}

TEST_F(ConfiguratorWindow, ReadOnlyTabMarksTheTitleAfterDisabled)
{
    // Read-only panels must be chosen before the design opens, as the tab's panels are made while
    // it is built; "[READ ONLY]" follows "[DISABLED]" when both apply.
    usePanels(true);
    openAndSelect(QStringLiteral("port[0].pin[2]"));
    EXPECT_EQ(title(), QStringLiteral("P0.2 - Parameters [DISABLED] [READ ONLY]"));
    ASSERT_TRUE(tabs()->gotoLocation(kDevice, QStringLiteral("uart[0]")));
    EXPECT_EQ(title(), QStringLiteral("UART 0 (DEBUG_UART) - Parameters [READ ONLY]"));
}

TEST_F(ConfiguratorWindow, HiddenCodePreviewFetchesNothingAndShowingItFetchesOnce)
{
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    openAndSelect(QStringLiteral("clk_hf"));
    // With Parameters in front, the preview dock is covered, so selecting locations fetches no
    // previews at all.
    ASSERT_FALSE(m_window->codePreviewDock()->isVisible() && !m_window->codePreviewDock()->visibleRegion().isEmpty());
    EXPECT_EQ(m_counting->previews, 0);
    for (const char *id : {"uart[0]", "port[0].pin[0]", "sar[0]"})
        ASSERT_TRUE(tabs()->gotoLocation(kDevice, QString::fromLatin1(id)));
    EXPECT_EQ(m_counting->previews, 0);

    m_window->codePreviewDock()->raise();
    // Raising the preview dock and handling the events triggers exactly one fetch; raising it
    // again with no change in between must not fetch again.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_counting->previews, 1);
    EXPECT_TRUE(m_window->codePreviewPanel()->isWidgetShown());
    m_window->parameterDock()->raise();
    m_window->codePreviewDock()->raise();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_counting->previews, 1) << "nothing changed since the last preview";
}

TEST_F(ConfiguratorWindow, FailedParameterEditIsReportedThenTheViewRefills)
{
    openAndSelect(QStringLiteral("uart[0]"));
    // The failure text is prefixed and passed through foreignText, so its markup is shown escaped.
    // The busy count must be back at 0, and the title keeps no extra marks.
    m_window->reportSetParameterFailure(QStringLiteral("value <b>out</b> of range"));
    ASSERT_EQ(m_prompts->shown.size(), 1u) << m_prompts->shownText();
    const QString failure = QStringLiteral("Failed to set parameter: value <b>out</b> of range");
    EXPECT_EQ(m_prompts->shown.front().text, KvDesignFileUserPrompts::foreignText(failure));
    EXPECT_TRUE(m_prompts->shown.front().text.contains(QStringLiteral("&lt;b&gt;out"))) << "shown as written";
    EXPECT_EQ(m_prompts->busy, 0);
    EXPECT_EQ(title(), QStringLiteral("UART 0 (DEBUG_UART) - Parameters"));
}

TEST_F(ConfiguratorWindow, CloseStoresTheDockWidthUnderTheTabEvenWhenCancelled)
{
    openAndSelect(QStringLiteral("uart[0]"));
    const QString tab = tabs()->currentTabText();
    ASSERT_FALSE(tab.isEmpty());
    // The edit leaves the design modified, so closing asks to save; answering Cancel makes close
    // return false and keeps the design open.
    const KvErrorInfo edited = m_manager->setParameterValue(
        kDevice, std::make_unique<KvLocationInfoLocation>(kDevice, "uart[0]", QString(), "baudRate", "Baud rate"),
        QStringLiteral("uart[0]"), QStringLiteral("UART 0"), QStringLiteral("baudRate"), QStringLiteral("Baud rate"),
        QStringLiteral("9600"));
    ASSERT_TRUE(edited.isSuccess()) << edited.message().toStdString();
    m_prompts->saveAnswer = QMessageBox::Cancel;
    m_window->dockWidth = 321;

    EXPECT_FALSE(m_window->close());
    EXPECT_FALSE(m_manager->fileName().isEmpty());
    KvAppSettings::settings()->beginGroup(QStringLiteral("KvConfiguratorMainWindow"));
    const QByteArray stored = KvAppSettings::settings()->value(QStringLiteral("paramwidths")).toByteArray();
    KvAppSettings::settings()->endGroup();
    // The width is stored in the window's settings group under "paramwidths", keyed by tab text.
    // 321 is what currentParamDockWidth reported at close, and the default -2 tells a missing
    // entry from a stored -1.
    EXPECT_EQ(decodeParamWidths(stored).value(tab, -2), 321);
}

TEST_F(ConfiguratorWindow, ClosingTheDesignRestoresThePlaceholderAndDisablesTheUpdate)
{
    openAndSelect(QStringLiteral("uart[0]"));
    // Closing restores whatever text the central panel last held, not a fixed placeholder; the
    // tabs go away and the dock title drops back to plain "Parameters".
    m_window->centralPanel()->setText(QStringLiteral("<a href='#open'>Open</a> a design."));
    m_window->closeAction->trigger();
    ASSERT_TRUE(m_manager->fileName().isEmpty());
    EXPECT_FALSE(m_window->updateAllPersonalitiesMenuAction()->isEnabled());
    EXPECT_FALSE(m_window->centralPanel()->isWidgetShown());
    EXPECT_EQ(m_window->centralPanel()->labelText(), QStringLiteral("<a href='#open'>Open</a> a design."));
    EXPECT_EQ(tabs()->tabWidget()->count(), 0);
    EXPECT_EQ(title(), QStringLiteral("Parameters"));
    EXPECT_FALSE(m_window->parameterPanel()->isWidgetShown());
}

TEST_F(ConfiguratorWindow, SelectionRefreshesThePreviewFirstAndLocationChangesTheParametersFirst)
{
    openAndSelect(QStringLiteral("uart[0]"));
    m_counting->calls.clear();
    ASSERT_TRUE(tabs()->gotoLocation(kDevice, QStringLiteral("clk_hf")));
    ASSERT_GE(m_counting->calls.size(), 2);
    // A new selection fetches the preview before the parameters; the size check keeps mid from
    // reading past a shorter list.
    EXPECT_EQ(m_counting->calls.mid(0, 2), (QStringList{"preview", "parameters"}));

    // The manager's own handling of the message may refresh the preview first.
    m_counting->calls.clear();
    // When a location-changed signal arrives, the parameters must be refreshed before the
    // available locations are queried.
    emit m_manager->locationChanged(kDevice, {QStringLiteral("clk_hf")});
    const qsizetype parameters = m_counting->calls.indexOf(QStringLiteral("parameters"));
    ASSERT_GE(parameters, 0);
    EXPECT_GT(m_counting->calls.indexOf(QStringLiteral("locations")), parameters)
        << m_counting->calls.join(' ').toStdString();
}

TEST_F(ConfiguratorWindow, TabWidthIsRememberedOnceAnEnabledLocationIsSelected)
{
    openAndSelect(QStringLiteral("port[0].pin[2]"));
    const QString tab = tabs()->currentTabText();
    ASSERT_FALSE(tab.isEmpty());
    // A tab whose selected location is disabled stores -1, meaning it has no width yet. The first
    // enabled location stores the parameter widget's hinted width.
    EXPECT_EQ(m_window->paramWidths().value(tab), -1) << "no enabled location yet";
    ASSERT_TRUE(tabs()->gotoLocation(kDevice, QStringLiteral("port[0].pin[0]")));
    ASSERT_EQ(tabs()->currentTabText(), tab);
    EXPECT_EQ(m_window->paramWidths().value(tab), m_window->parameterPanel()->widget()->sizeHint().width());
    m_window->resizes.clear();
    ASSERT_TRUE(tabs()->gotoLocation(kDevice, QStringLiteral("port[0].pin[1]")));
    // Moving within the same tab when a width is already stored calls applyParamDockWidth no more
    // times.
    EXPECT_TRUE(m_window->resizes.empty()) << "the same tab with a width: no resize";
}

TEST_F(ConfiguratorWindow, CodeGenerationFailureIsShownOnlyWhileSaving)
{
    const ScopedEnv faults("TARNHOLD_STANDIN_FAULTS", "generateCode=error");
    ASSERT_TRUE(m_window->loadFile(m_suite->designPath()));
    emit m_manager->codeGenerationFailed("outside", "", "");
    EXPECT_TRUE(m_prompts->shown.empty()) << m_prompts->shownText();
    m_window->saveAction->trigger();
    ASSERT_EQ(m_prompts->shown.size(), 1u) << m_prompts->shownText();
    EXPECT_EQ(m_prompts->shown.front().kind, QStringLiteral("warning"));
    EXPECT_TRUE(m_prompts->shown.front().text.contains(QStringLiteral("errors generating the configuration code")));
    emit m_manager->codeGenerationFailed("after", "", "");
    EXPECT_EQ(m_prompts->shown.size(), 1u);
}

} // namespace
