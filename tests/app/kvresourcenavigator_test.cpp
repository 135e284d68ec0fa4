#include "app/kvresourcenavigator.h"
#include "tests/common/qtprinters.h"
#include "tests/design/kvstandinroadtest.h"
#include "tests/windows/kvdialoganswerer.h"
#include "toolkit/notices/kvgenericlocation.h"
#include "toolkit/notices/kvlocationinfolocation.h"
#include "toolkit/paramview/kvparamviewwidget.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QTabBar>
#include <QUndoStack>

#include <gtest/gtest.h>

namespace {

using namespace velden::config_toolkit;
using velden::base_configurator::KvResourceNavigator;

// One recorded call of the selection callback.
struct Selection
{
    QString deviceId;
    QString locationId;
    QString paramId;
};

/// A window with a Parameters dock (hidden at first, or tabbed behind another dock) and
/// device tabs that hold only the locations the test names.
class ResourceNavigation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dock = new QDockWidget(QStringLiteral("Parameters"), &m_window);
        m_dock->setObjectName(QStringLiteral("Parameters"));
        m_view = new paramview::KvParamViewWidget(m_dock);
        m_dock->setWidget(m_view);
        m_window.addDockWidget(Qt::RightDockWidgetArea, m_dock);
        m_window.setCentralWidget(new QWidget(&m_window));
        m_window.resize(800, 600);
        m_window.show();
        // Hides the dock after the window is shown, so each test starts with the dock hidden; the
        // assertion below confirms it.
        m_dock->toggleViewAction()->trigger();
        ASSERT_FALSE(m_dock->isVisible());
        // The callback returns true only for a "device/location" key found in `m_known`.
        m_navigator = new KvResourceNavigator(
            &m_window, &m_manager,
            [this](const QString &d, const QString &l, const QString &p) {
                m_selections.push_back({d, l, p});
                return m_known.contains(d + QLatin1Char('/') + l);
            },
            m_dock, m_view);
    }

    // With `notify` false, a failure shows no message box.
    bool go(const KvLocation &location, bool notify = true) { return m_navigator->gotoLocation(&location, notify); }

    QMainWindow m_window;
    QDockWidget *m_dock = nullptr;
    paramview::KvParamViewWidget *m_view = nullptr;
    KvDesignFileManager m_manager{std::nullopt, new kvtest::RecordingPrompts, new QUndoStack, nullptr, false};
    KvResourceNavigator *m_navigator = nullptr;
    // The keys use the form "device/location".
    QStringList m_known{QStringLiteral("dev0/uart[0]"), QStringLiteral("dev0/port[0].pin[1]")};
    std::vector<Selection> m_selections;
};

// A three-part path is ignored without a message. Every four-part path reaches the callback,
// including one with an empty location id, and the message shown afterwards depends on whether
// that id was empty.
TEST_F(ResourceNavigation, NavigationTable)
{
    const struct
    {
        const char *what;
        QStringList path;
        bool notify;
        bool selects;
        bool dockShown;
        QString box;
    } cases[] = {
        {"three-part path is ignored", {"dev0", "uart[0]", ""}, true, false, false, ""},
        {"empty location id", {"dev0", "", "", ""}, true, false, false,
         "Cannot navigate. Resource location is not found."},
        {"unknown device", {"devX", "uart[0]", "", "baudRate"}, true, false, false,
         "Failed to navigate to 'uart[0]' for device 'devX'. The location does not exist in the design."},
        {"failure without notice", {"devX", "uart[0]", "", ""}, false, false, false, ""},
        {"no parameter id leaves the dock hidden", {"dev0", "uart[0]", "", ""}, true, true, false, ""},
        {"parameter id opens the dock", {"dev0", "uart[0]", "", "baudRate"}, true, true, true, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Resets the dock to hidden so each case sees the same starting state.
        if (m_dock->isVisible())
            m_dock->toggleViewAction()->trigger();
        m_selections.clear();
        // Created anew for each case, so `seen` holds only that case's boxes. Every expected box
        // is an Information box in plain text.
        kvtest::DialogAnswerer answers;
        EXPECT_EQ(go(KvGenericLocation(QStringLiteral("target"), c.path), c.notify), c.selects);
        EXPECT_EQ(m_selections.size(), c.path.size() < 4 ? 0u : 1u);
        EXPECT_EQ(m_dock->isVisible(), c.dockShown);
        if (c.box.isEmpty()) {
            EXPECT_TRUE(answers.seen.isEmpty());
        } else {
            ASSERT_EQ(answers.seen.size(), 1);
            EXPECT_EQ(answers.seen[0].text, c.box);
            EXPECT_EQ(answers.seen[0].icon, QMessageBox::Information);
            EXPECT_EQ(answers.seen[0].format, Qt::PlainText);
        }
    }
}

TEST_F(ResourceNavigation, ADockTabbedBehindAnotherIsBroughtToTheFront)
{
    auto *preview = new QDockWidget(QStringLiteral("Code Preview"), &m_window);
    preview->setWidget(new QWidget(preview));
    m_window.addDockWidget(Qt::RightDockWidgetArea, preview);
    // The dock must be visible before it can be tabified with the preview dock.
    m_dock->toggleViewAction()->trigger();
    m_window.tabifyDockWidget(m_dock, preview);
    QApplication::processEvents();
    QTabBar *tabs = m_window.findChild<QTabBar *>();
    ASSERT_NE(tabs, nullptr);
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->tabText(i) == "Code Preview")
            tabs->setCurrentIndex(i);
    }
    QApplication::processEvents();
    ASSERT_EQ(tabs->tabText(tabs->currentIndex()), "Code Preview");

    // A path that names a parameter must bring the Parameters tab in front of Code Preview.
    EXPECT_TRUE(go(KvLocationInfoLocation("dev0", "uart[0]", "", "baudRate", "")));
    QApplication::processEvents();
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()), "Parameters");
    EXPECT_TRUE(m_dock->toggleViewAction()->isChecked());
}

TEST_F(ResourceNavigation, HooksBuildTheirTargets)
{
    m_navigator->onGotoLocationRequested(QStringLiteral("dev0"), QStringLiteral("uart[0]"), QString());
    // In this case the last dotted segment, "tx[0]", becomes the parameter id and the rest becomes
    // the location id.
    m_navigator->gotoSignal(QStringLiteral("dev0"), QStringLiteral("port[0].pin[1].tx[0]"));
    ASSERT_EQ(m_selections.size(), 2u);
    EXPECT_EQ(m_selections[0].locationId, "uart[0]");
    EXPECT_EQ(m_selections[0].paramId, "");
    EXPECT_EQ(m_selections[1].deviceId, "dev0");
    EXPECT_EQ(m_selections[1].locationId, "port[0].pin[1]");
    EXPECT_EQ(m_selections[1].paramId, "tx[0]");
    // Only the second request names a parameter, and that alone opens the dock.
    EXPECT_TRUE(m_dock->isVisible()) << "the signal names a parameter";
}

TEST_F(ResourceNavigation, AMissingLinkTargetIsReportedOnce)
{
    kvtest::DialogAnswerer answers;
    // An unknown location with a parameter must give exactly one box, not one for the failure and
    // another for the parameter.
    m_navigator->onGotoLocationRequested(QStringLiteral("dev0"), QStringLiteral("spi[9]"), QStringLiteral("mode"));
    ASSERT_EQ(answers.seen.size(), 1);
    EXPECT_EQ(answers.seen[0].text,
              "Failed to navigate to 'spi[9]' for device 'dev0'. The location does not exist in the design.");
}

/// Resource names looked up in the sample design on the stand-in back end.
class ResourceNameNavigation : public kvtest::StandInRoadTest
{
};

TEST_F(ResourceNameNavigation, FindsTheResourceOrSaysItHasNone)
{
    makeManager();
    ASSERT_TRUE(m_manager->openFile(m_suite->designPath())) << m_prompts->shownText();
    QWidget window;
    std::vector<Selection> selections;
    // Passes null for the dock and the view, since this test checks only selection and messages.
    KvResourceNavigator navigator(
        &window, m_manager.get(),
        [&](const QString &d, const QString &l, const QString &p) {
            selections.push_back({d, l, p});
            return true;
        },
        nullptr, nullptr);

    kvtest::DialogAnswerer answers;
    navigator.onGotoResourceRequested(QStringLiteral("DEBUG_UART"));
    ASSERT_EQ(selections.size(), 1u);
    EXPECT_EQ(selections[0].deviceId, "dev0");
    EXPECT_EQ(selections[0].locationId, "uart[0]");
    EXPECT_TRUE(answers.seen.isEmpty());

    // An unknown name reaches no callback. The message quotes the name as typed and is plain text,
    // so the markup is shown as written rather than rendered.
    navigator.onGotoResourceRequested(QStringLiteral("<b>NO_SUCH</b>"));
    EXPECT_EQ(selections.size(), 1u);
    ASSERT_EQ(answers.seen.size(), 1);
    EXPECT_EQ(answers.seen[0].text, "Cannot find a resource with the name '<b>NO_SUCH</b>' to navigate to.");
    EXPECT_EQ(answers.seen[0].format, Qt::PlainText);
}

} // namespace
