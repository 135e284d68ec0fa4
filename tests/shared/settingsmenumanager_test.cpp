#include "shared/widgets/settingsmenumanager.h"

#include "query/api/documentationlink.h"
#include "query/api/zelcanceltoken.h"
#include "tests/query/stuborvaneenv.h"
#include "tests/shared/envwrappermocks.h"
#include "tests/shared/recordingtool.h"
#include "tests/windows/kvboxcatcher.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace tessaly::zel::shared_toolkit;
using namespace tessaly::zel::zelqueryapi;

namespace {

const QString kChangedText =
    QStringLiteral("Orvane™ Settings have changed. To apply these changes, please restart the tool or reload its "
                   "environment as soon as possible.<lifetime>reset</lifetime>");
const QString kEditorBoxTitle = QStringLiteral("Starting Orvane™ Settings Editor");

/// An environment whose tools load as the test says and whose loads are recorded.
class MenuEnv : public querytest::StubOrvaneEnv
{
public:
    bool toolsLoaded = false;
    bool loadSucceeds = true;
    bool localContent = false;
    QList<LoadFlags> loads;
    std::shared_ptr<IToolDb> tools;
    std::shared_ptr<sharedtest::FakeSettings> store = std::make_shared<sharedtest::FakeSettings>();

    bool isLoaded(const LoadFlags &flags) const override
    {
        return flags == LoadFlags::TOOLS ? toolsLoaded : flags == LoadFlags::NONE;
    }
    bool loadEnvironmentData(const LoadFlags &flags, std::shared_ptr<ZelCancelToken> token) override
    {
        EXPECT_NE(token, nullptr);
        loads.append(flags);
        toolsLoaded = loadSucceeds;
        return loadSucceeds;
    }
    std::shared_ptr<IToolDb> toolDb() override
    {
        if (!tools)
            throw std::runtime_error("no tools database");
        return tools;
    }
    std::shared_ptr<ISettings> settings() override { return store; }
    bool hasLocalSuperManifest() override { return localContent; }
};

class SettingsMenu : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_root.isValid()); }

    /// The manager's entry added to the menu with a callback that answers env.
    QAction *addEntry(IOrvaneEnv *env)
    {
        m_manager.addSettingsMenu(&m_menu, nullptr, [env] { return env; });
        return m_manager.settingsAction();
    }

    QTemporaryDir m_root;
    QMenu m_menu;
    SettingsMenuManager m_manager;
};

} // namespace

TEST_F(SettingsMenu, EntryLoadsTheToolsAndLaunchesTheSettingsEditor)
{
    sharedtest::RecordingTool editor(m_root.path(), QStringLiteral("zel-settings"), QStringLiteral("zel-settings"));
    MenuEnv env;
    env.tools = editor.db;
    QAction *action = addEntry(&env);

    ASSERT_NE(action, nullptr);
    EXPECT_EQ(m_menu.actions(), QList<QAction *>{action});
    EXPECT_EQ(action->text(), QStringLiteral("&Orvane Settings..."));
    EXPECT_EQ(action->statusTip(), QStringLiteral("Change settings for the Orvane ecosystem."));
    EXPECT_FALSE(action->isCheckable());
    EXPECT_TRUE(action->isEnabled());
    EXPECT_EQ(env.loads, QList<LoadFlags>{LoadFlags::TOOLS | LoadFlags::SYNCHRONOUS});

    // Tools already loaded: no second load.
    m_manager.updateActionState();
    EXPECT_EQ(env.loads.size(), 1);

    kvtest::BoxCatcher boxes;
    action->trigger();
    EXPECT_EQ(editor.waitForArgv(), QStringList{editor.script});
    EXPECT_EQ(boxes.count, 0);
}

TEST_F(SettingsMenu, EditorThatCannotStartEndsInTheSameBox)
{
    struct Case
    {
        const char *name;
        bool withEnv;
        bool loadSucceeds;
        bool withEditor;
        bool enabled;
    };
    const Case cases[] = {
        {"no environment", false, true, true, true},
        {"tools that do not load", true, false, true, false},
        {"no settings editor among the tools", true, true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        sharedtest::RecordingTool other(root.path(), QStringLiteral("other"), QStringLiteral("other"));
        MenuEnv env;
        env.loadSucceeds = c.loadSucceeds;
        env.tools = c.withEditor ? std::shared_ptr<IToolDb>(
                                       sharedtest::RecordingTool(root.path(), "zel-settings", "zel-settings").db)
                                 : std::shared_ptr<IToolDb>(other.db);
        QMenu menu;
        SettingsMenuManager manager;
        IOrvaneEnv *given = c.withEnv ? &env : nullptr;
        manager.addSettingsMenu(&menu, nullptr, [given] { return given; });
        EXPECT_EQ(manager.settingsAction()->isEnabled(), c.enabled);

        kvtest::BoxCatcher boxes;
        if (manager.settingsAction()->isEnabled())
            manager.settingsAction()->trigger();
        else // A disabled entry cannot be chosen; the slot behind it answers the same way.
            QMetaObject::invokeMethod(&manager, "onSettingsEditorClicked");
        EXPECT_EQ(boxes.count, 1);
        EXPECT_EQ(boxes.title, kEditorBoxTitle);
        EXPECT_EQ(boxes.text, QStringLiteral("Unable to launch Orvane™ Settings Editor. Please resolve the "
                                             "encountered issues and manually run it."));
        EXPECT_EQ(boxes.icon, QMessageBox::Critical);
    }
}

TEST_F(SettingsMenu, SettingsObjectChangesBecomeAStatusMessageAndTheSignal)
{
    MenuEnv env;
    env.toolsLoaded = true;
    addEntry(&env);
    // Re-evaluating the entry does not multiply the messages per change.
    m_manager.updateActionState();
    QSignalSpy messages(&m_manager, &SettingsMenuManager::statusMessage);
    QSignalSpy changed(&m_manager, &SettingsMenuManager::settingsChanged);

    emit env.store->settingsChanged();

    ASSERT_EQ(messages.size(), 1);
    const auto message = messages.first().first().value<QueryAPIError>();
    EXPECT_EQ(message.severity(), 3);
    EXPECT_EQ(message.message(), kChangedText);
    EXPECT_TRUE(message.hasDetail());
    EXPECT_EQ(message.detail(), kChangedText);
    EXPECT_EQ(changed.size(), 1);
}

TEST_F(SettingsMenu, DeferringHoldsBackOneSettingsChanged)
{
    struct Case
    {
        const char *name;
        bool defer;
        int changes;
        int messagesBeforeRelease;
        int signalsBeforeRelease;
        int signalsAfterRelease;
    };
    const Case cases[] = {
        {"three changes while deferred", true, 3, 3, 0, 1},
        {"release with nothing pending", true, 0, 0, 0, 0},
        {"release while not deferring", false, 2, 2, 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SettingsMenuManager manager;
        QSignalSpy messages(&manager, &SettingsMenuManager::statusMessage);
        QSignalSpy changed(&manager, &SettingsMenuManager::settingsChanged);
        if (c.defer)
            manager.deferSettingsChanged(true);
        for (int i = 0; i < c.changes; ++i)
            manager.onSettingsChanged();
        EXPECT_EQ(messages.size(), c.messagesBeforeRelease);
        EXPECT_EQ(changed.size(), c.signalsBeforeRelease);
        manager.deferSettingsChanged(false);
        EXPECT_EQ(changed.size(), c.signalsAfterRelease);
        // A second release emits nothing more.
        manager.deferSettingsChanged(false);
        EXPECT_EQ(changed.size(), c.signalsAfterRelease);
    }
}

TEST_F(SettingsMenu, ChangeReportedFromAReceiverGivesNoNestedSignal)
{
    QSignalSpy messages(&m_manager, &SettingsMenuManager::statusMessage);
    int received = 0;
    QObject::connect(&m_manager, &SettingsMenuManager::settingsChanged, [&] {
        ++received;
        m_manager.onSettingsChanged();
    });
    m_manager.onSettingsChanged();
    EXPECT_EQ(messages.size(), 2);
    EXPECT_EQ(received, 1);
}

TEST_F(SettingsMenu, SuperManifestMessage)
{
    const QueryAPIError loaded = SettingsMenuManager::makeSuperManifestLoadError(true);
    EXPECT_EQ(loaded.severity(), 0);
    EXPECT_TRUE(loaded.message().isEmpty());
    EXPECT_FALSE(loaded.hasDetail());

    const QString text = QStringLiteral("Cannot load the super-manifest. Please check your Internet connection or "
                                        "switch to an alternate Manifest DB by using the Orvane Settings tool.");
    const QueryAPIError failed = SettingsMenuManager::makeSuperManifestLoadError(false);
    EXPECT_EQ(failed.severity(), 4);
    EXPECT_EQ(failed.message(), text);
    EXPECT_EQ(failed.detail(), text);
    EXPECT_TRUE(failed.file().isEmpty());
    EXPECT_EQ(failed.line(), 0);
}

TEST_F(SettingsMenu, LocalContentSwitch)
{
    const QString box = QStringLiteral(
        "You can't switch to Local Content Storage mode because there is no local content. Create local content "
        "using the stashel-cli tool and try switching again. Refer to the %1 for more details.");
    sharedtest::RecordingTool stashel(m_root.path(), QStringLiteral("stashel-cli"), QStringLiteral("stashel-cli"));
    const QString guide = stashel.folder + QStringLiteral("/docs/stashel-cli guide.html");
    struct Case
    {
        const char *name;
        bool withEnv;
        bool localContent;
        QList<DocumentationLink> docs;
        bool result;
        QString boxText; // empty: no box
    };
    const Case cases[] = {
        {"no environment", false, false, {}, false, QString()},
        {"local content present", true, true, {}, true, QString()},
        {"no help document", true, false, {}, false, box.arg(QStringLiteral("user guide"))},
        {"help document", true, false,
         {DocumentationLink(QStringLiteral("Guide"), guide, QStringLiteral("help"))}, false,
         box.arg(QStringLiteral("<a href =\"%1\">user guide</a>")
                     .arg(QUrl::fromLocalFile(guide).toString().toHtmlEscaped()))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        stashel.tool->setDocumentation(c.docs);
        MenuEnv env;
        env.localContent = c.localContent;
        env.tools = stashel.db;
        kvtest::BoxCatcher boxes;
        EXPECT_EQ(SettingsMenuManager::canSwitchToLocalContent(c.withEnv ? &env : nullptr), c.result);
        if (c.boxText.isEmpty()) {
            EXPECT_EQ(boxes.count, 0);
        } else {
            EXPECT_EQ(boxes.count, 1);
            EXPECT_EQ(boxes.title, QStringLiteral("Failed to switch to Local Content Storage mode"));
            EXPECT_EQ(boxes.text, c.boxText);
        }
    }
}

TEST(QueryApiErrorDetail, SetDetailFollowsTheTextAndCopiesCarryIt)
{
    QueryAPIError error(2, QStringLiteral("main"));
    error.setDetail(QStringLiteral("detail"));
    EXPECT_TRUE(error.hasDetail());
    error.setDetail(QString());
    EXPECT_FALSE(error.hasDetail());

    QueryAPIError source(4, QStringLiteral("source"));
    source.setDetail(QStringLiteral("source detail"));
    QueryAPIError target(1, QStringLiteral("target"));
    target = source;
    EXPECT_EQ(target.message(), QStringLiteral("source"));
    EXPECT_EQ(target.severity(), 4);
    EXPECT_TRUE(target.hasDetail());
    EXPECT_EQ(target.detail(), QStringLiteral("source detail"));
    const QueryAPIError &alias = target;
    target = alias;
    EXPECT_EQ(target.message(), QStringLiteral("source"));
}
