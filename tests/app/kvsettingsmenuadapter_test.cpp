// The configurator window's Settings menu with the suite's settings entry, registered as the
// program registers it: the entry starts the settings editor and the window's environment
// relays the settings changes.

#include "app/kvconfiguratormainwindow.h"
#include "app/kvsettingsmenuadapter.h"
#include "shared/widgets/settingsmenumanager.h"
#include "tests/environment/environmenttestsupport.h"
#include "tests/shared/recordingtool.h"
#include "toolkit/design/kvdesignfilemanager.h"
#include "toolkit/environment/kvappaccessors.h"
#include "toolkit/design/kvdesignfileuserprompts.h"
#include "toolkit/environment/kvzelenv.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
using velden::base_configurator::KvConfiguratorMainWindow;
using tessaly::zel::zelqueryapi::LoadFlags;
using tessaly::zel::zelqueryapi::QueryAPIError;

namespace {

QMenu *menuNamed(const KvConfiguratorMainWindow &window, const QString &title)
{
    for (QAction *action : window.menuBar()->actions()) {
        if (action->menu() && action->menu()->title() == title)
            return action->menu();
    }
    return nullptr;
}

/// The maker registered for the test's lifetime.
struct RegisteredMaker
{
    RegisteredMaker() { registerSettingsMenuManagerMaker(); }
    ~RegisteredMaker() { setSettingsMenuManagerMaker({}); }
};

} // namespace

TEST(SettingsMenuEntry, WindowEntryLaunchesTheSettingsEditorAndRelaysChanges)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    sharedtest::RecordingTool editor(root.path(), QStringLiteral("zel-settings"), QStringLiteral("zel-settings"));
    // Declared before the fixture and the window, so by C++ rules it is destroyed after them, and
    // the maker is in place before the window is built.
    const RegisteredMaker maker;
    envtest::EnvFixture fixture;
    envtest::FakeOrvaneEnv *env = fixture.fake();
    env->tools = editor.db;
    env->settingsStore = std::make_shared<envtest::FakeSettings>();

    KvDesignFileManager manager(std::nullopt, new KvDesignFileUserPrompts, new QUndoStack, nullptr, false);
    KvConfiguratorMainWindow window(&manager, nullptr);

    QMenu *settings = menuNamed(window, QStringLiteral("&Settings"));
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->menuAction()->isVisible());
    ASSERT_EQ(settings->actions().size(), 1);
    QAction *entry = settings->actions().first();
    EXPECT_EQ(entry->text(), QStringLiteral("&Orvane Settings..."));
    EXPECT_TRUE(entry->isEnabled());
    // Building the window must already have asked the environment for a synchronous tools load;
    // the fake records each load's flags.
    EXPECT_TRUE(env->loads.contains(LoadFlags::TOOLS | LoadFlags::SYNCHRONOUS));
    ASSERT_NE(dynamic_cast<KvSettingsMenuAdapter *>(fixture.env()->settingsMenuManager.get()), nullptr);

    entry->trigger();
    // Triggering the entry must start the recorded editor with its script as the only argument.
    EXPECT_EQ(editor.waitForArgv(), QStringList{editor.script});

    // The spies start only after the trigger, so they count just what the settings store's signals
    // bring about.
    QSignalSpy changed(fixture.env(), &KvZelEnv::settingsChanged);
    QSignalSpy messages(fixture.env(), &KvZelEnv::statusMessage);
    emit env->settingsStore->settingsChanged();
    EXPECT_EQ(changed.size(), 1);
    ASSERT_EQ(messages.size(), 1);
    // A single store change gives exactly one settingsChanged and one status message, and that
    // message carries severity 3.
    EXPECT_EQ(messages.first().first().value<QueryAPIError>().severity(), 3);

    // The flag the environment hands on holds settingsChanged back until it is released.
    appSettingsMenuFlag(true);
    emit env->settingsStore->settingsChanged();
    emit env->settingsStore->settingsChanged();
    // While the flag is held, two further store changes add no settingsChanged, but each still
    // sends a status message.
    EXPECT_EQ(changed.size(), 1);
    appSettingsMenuFlag(false);
    // Releasing the flag sends one settingsChanged for the two held changes, so the count goes
    // from 1 to 2 and the messages from 1 to 3.
    EXPECT_EQ(changed.size(), 2);
    EXPECT_EQ(messages.size(), 3);
}

TEST(SettingsMenuEntry, TheEnvironmentsSuperManifestMessageIsTheSharedOne)
{
    const QueryAPIError own = makeSuperManifestLoadError(false);
    const QueryAPIError shared =
        tessaly::zel::shared_toolkit::SettingsMenuManager::makeSuperManifestLoadError(false);
    // The environment's message must equal the shared manager's static one, both as a whole and in
    // its detail text, for the same false argument.
    EXPECT_EQ(own, shared);
    EXPECT_EQ(own.detail(), shared.detail());
}
