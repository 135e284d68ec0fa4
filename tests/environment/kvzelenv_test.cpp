/*
 * Exercises KvZelEnv through its accessors and a fake query environment: which markers beside a
 * program suppress the query environment, how the library option is filtered from the command
 * line, and what every accessor answers once creation has failed. Other tests check that signals
 * from the fake environment are logged and relayed, that status notices come before the signals
 * they accompany, and that a re-initialisation creates a fresh fake that must be wired up again.
 * EnvFixture and FakeFactory count creations and destructions, and global makers and services are
 * reset at the end of the tests that install them.
 */
#include "tests/environment/environmenttestsupport.h"

#include "toolkit/environment/ikvsettingsmenumanager.h"
#include "toolkit/environment/kvappaccessors.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace envtest;
using namespace velden::config_toolkit;

namespace {

// Creates an empty file with any missing parent folders; nothing is written.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

} // namespace

// The climb starts at the program's folder and stops at the first folder holding props.json, as a
// file or a folder. The query environment is suppressed only when that same folder holds the
// program's name, minus its last suffix, plus ".config". For example, "t/tool.beta.exe" looks for
// "t/tool.beta.config".
TEST(KvZelEnv, MarkerDecisionClimbsToTheFirstPropsJson)
{
    struct Case
    {
        const char *name;
        QStringList entries; // below the temporary root; a trailing '/' makes a folder
        const char *program;
        bool suppressed;
    };
    const Case cases[] = {
        {"marker beside props.json", {"tools/prog/props.json", "tools/prog/prog.config"}, "tools/prog/prog", true},
        {"props.json as a folder", {"tools/prog/props.json/", "tools/prog/prog.config"}, "tools/prog/prog", true},
        {"marker below the props.json found higher up",
         {"tools/props.json", "tools/prog/prog.config"}, "tools/prog/prog", false},
        {"marker beside a props.json found higher up", {"tools/props.json", "tools/prog.config"}, "tools/prog/prog",
         true},
        {"no props.json up to the root", {"tools/prog/prog.config"}, "tools/prog/prog", false},
        {"other program's marker", {"tools/prog/props.json", "tools/prog/other.config"}, "tools/prog/prog", false},
        {"every dot but the last kept", {"t/props.json", "t/tool.beta.config"}, "t/tool.beta.exe", true},
        {"last dot dropped only", {"t/props.json", "t/tool.config"}, "t/tool.beta.exe", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        for (const QString &entry : c.entries) {
            // Entries ending in '/' become folders, which lets a folder named props.json stand in
            // for the file.
            if (entry.endsWith(QLatin1Char('/')))
                QDir().mkpath(root.filePath(entry));
            else
                touch(root.filePath(entry));
        }
        // Each case uses a fresh temporary root, so no entry leaks from one case into another.
        EXPECT_EQ(KvZelEnv::markerSuppressesQueryEnv(root.filePath(QString::fromUtf8(c.program))), c.suppressed);
    }
}

// When pass is false, "-l" and "--library" are dropped together with the value that follows, and a
// trailing "--library" with no value is dropped on its own. "--library=a", "-L" and "--Library"
// are kept, so only the exact spellings match. When pass is true, all arguments reach the factory.
TEST(KvZelEnv, LibraryOptionIsDroppedWithItsValueOnlyWhenAsked)
{
    struct Case
    {
        QList<QByteArray> argv;
        bool pass;
        QStringList expected;
    };
    const Case cases[] = {
        {{"prog", "-l", "a", "--library", "b", "c"}, false, {"prog", "c"}},
        {{"prog", "--library=a", "-L", "x", "--Library", "y"}, false, {"prog", "--library=a", "-L", "x", "--Library", "y"}},
        {{"prog", "c", "--library"}, false, {"prog", "c"}},
        {{"prog", "-l", "a", "--library", "b", "c"}, true, {"prog", "-l", "a", "--library", "b", "c"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.argv.join(' ').toStdString());
        // The copy gives argv writable char pointers that outlive the constructor call.
        QList<QByteArray> storage = c.argv;
        std::vector<char *> argv;
        for (QByteArray &a : storage)
            argv.push_back(a.data());
        FakeFactory factory;
        factory.next = [] { return new FakeOrvaneEnv; };
        KvZelEnv env(int(argv.size()), argv.data(), c.pass, factory.make());
        // The factory records the arguments it was handed, i.e. the filtered list.
        EXPECT_EQ(factory.arguments, c.expected);
        EXPECT_EQ(env.argumentCount, c.expected.size());
    }
}

TEST(KvZelEnv, FailedCreationLogsOneCriticalLineAndRunsOn)
{
    // The log is captured before the fixture so that the creation failure is recorded.
    LocalLog log;
    EnvFixture fixture(false);
    EXPECT_EQ(fixture.env()->queryEnv, nullptr);
    ASSERT_EQ(log.count(QtCriticalMsg), 1);
    EXPECT_EQ(log.lines().constFirst().text,
              QStringLiteral("A fatal internal error has occurred that cannot be recovered from. Failed to create the "
                             "IOrvaneEnv object. no reason"));

    // Every accessor answers from its fallback.
    EXPECT_EQ(appZelEnv(), fixture.env());
    EXPECT_EQ(appQueryEnv(), nullptr);
    EXPECT_TRUE(appQueryErrors().isEmpty());
    EXPECT_FALSE(appLoadEnvironmentData(LoadFlags::TOOLS));
    EXPECT_EQ(appToolDb(), nullptr);
    // With no query environment, the tools directory falls back to the executable's own folder.
    EXPECT_EQ(appToolsDirectory(), QDir(QCoreApplication::applicationDirPath()).absolutePath());
    const Version version = appQueryEnvVersion();
    // An unknown version reports -1 in all four parts.
    EXPECT_EQ(QList<qint64>({version.major(), version.minor(), version.patch(), version.build()}),
              QList<qint64>({-1, -1, -1, -1}));
    EXPECT_EQ(appManifestDb(), nullptr);
    EXPECT_EQ(appAnalyticsProjectId(), defaultAnalyticsProjectId());
    // The default analytics id is 36 characters long, the length of a hyphenated UUID string.
    EXPECT_EQ(appAnalyticsProjectId().size(), 36);
    EXPECT_EQ(appToolFolder("x").error().message(), QStringLiteral("Tool not found: x."));
    EXPECT_EQ(appToolExecutable("x").error().message(), QStringLiteral("Tool not found: x."));
    EXPECT_EQ(appProgramFolder("x").error().message(), QStringLiteral("Program not found: x."));
    EXPECT_FALSE(appProxyToolFile().has_value());
    // Running a program still reports success even though nothing can be run.
    EXPECT_TRUE(appRunProgram("x", {}).isSuccess());
    EXPECT_TRUE(appToolDisplayText("x").isEmpty());
    EXPECT_TRUE(appBspMpnList("/a/b").isEmpty());
    EXPECT_TRUE(appProjects().isEmpty());
    EXPECT_EQ(appProjectComponents().error().message(), QStringLiteral("Information about components not found."));
    EXPECT_EQ(fixture.env()->applicationInfo(), nullptr);
    // Without a query environment the design folder is not stored.
    appSetDesignFolder("/a/b/d.velden");
    EXPECT_TRUE(fixture.env()->designFolder.isEmpty());
}

TEST(KvZelEnv, RelaysLogStepsAndSignalTheirOwn)
{
    EnvFixture fixture;
    FakeOrvaneEnv *fake = fixture.fake();
    ASSERT_NE(fake, nullptr);
    KvZelEnv *env = fixture.env();
    LocalLog log;
    QSignalSpy started(env, &KvZelEnv::startStep);
    QSignalSpy finished(env, &KvZelEnv::finishStep);
    QSignalSpy verbose(env, &KvZelEnv::verboseOutput);
    QSignalSpy out(env, &KvZelEnv::streamStdout);
    QSignalSpy err(env, &KvZelEnv::streamStderr);
    QSignalSpy loadErrors(env, &KvZelEnv::dataLoadError);

    emit fake->startStep(1, "Loading tools");
    emit fake->finishStep(1, "Finished loading tools", true);
    emit fake->finishStep(2, "Loading packs", false);
    emit fake->verboseOutput(3, "detail");
    emit fake->streamStdout("out text");
    emit fake->streamStderr("err text");
    QueryAPIErrorList list;
    list.add(QueryAPIError(4, "load broke"));
    emit fake->dataLoadError(list);

    // Each relayed step, output and load error is logged once in this order: step lines end in
    // "succeeded" or "failed" from the boolean, and streamed text is logged quoted.
    EXPECT_EQ(log.texts(), QStringList({"1 \": started \" \"Loading tools\" \n",
                                        "1 \": finished \" \"Finished loading tools\" \" succeeded\" \n",
                                        "2 \": finished \" \"Loading packs\" \" failed\" \n",
                                        "3 \": \" \"detail\" \n", "\"out text\"", "\"err text\"", "load broke"}));
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started.at(0).at(1).toString(), QStringLiteral("Loading tools"));
    ASSERT_EQ(finished.size(), 2);
    // The third argument of finishStep carries the success flag; the second step failed.
    EXPECT_FALSE(finished.at(1).at(2).toBool());
    EXPECT_EQ(verbose.size(), 1);
    EXPECT_EQ(out.size(), 1);
    EXPECT_EQ(err.size(), 1);
    ASSERT_EQ(loadErrors.size(), 1);
    EXPECT_EQ(loadErrors.at(0).at(0).value<QueryAPIErrorList>(), list);
}

TEST(KvZelEnv, EarlyAccessNoticeOncePerInitialisation)
{
    EnvFixture fixture;
    auto settings = std::make_shared<FakeSettings>();
    // The settings answer is the feature name that the notice is expected to contain.
    settings->answer = QStringLiteral("eap.feature");
    fixture.fake()->settingsStore = settings;
    KvZelEnv *env = fixture.env();
    QSignalSpy ready(env, &KvZelEnv::dataReady);
    QSignalSpy status(env, &KvZelEnv::statusMessage);

    emit fixture.fake()->dataReady(LoadFlags::TOOLS);
    // A TOOLS-only load shows no notice; only loads that include ZEL_PACKS do.
    EXPECT_EQ(status.size(), 0);
    emit fixture.fake()->dataReady(LoadFlags::ZEL_PACKS | LoadFlags::TOOLS);
    ASSERT_EQ(status.size(), 1);
    const auto notice = status.at(0).at(0).value<QueryAPIError>();
    EXPECT_EQ(notice.severity(), 4);
    EXPECT_NE(QString::fromUtf8(notice.what()).indexOf("eap.feature"), -1);
    emit fixture.fake()->dataReady(LoadFlags::ZEL_PACKS);
    // A second ZEL_PACKS load adds no notice, yet every dataReady is still relayed, giving three.
    EXPECT_EQ(status.size(), 1);
    EXPECT_EQ(ready.size(), 3);

    // A re-initialisation makes a new environment, connected afresh, and shows it again.
    env->initialize();
    // initialize() replaced the fake, so the settings store must be set again on the new one that
    // fake() now returns.
    fixture.fake()->settingsStore = settings;
    emit fixture.fake()->dataReady(LoadFlags::ZEL_PACKS);
    EXPECT_EQ(status.size(), 2);
    EXPECT_EQ(ready.size(), 4);
    EXPECT_EQ(fixture.factory.creations, 2);
    // Two environments were made and the first was destroyed, leaving the new one live.
    EXPECT_EQ(fixture.factory.destructions, 1);
}

TEST(KvZelEnv, SuperManifestStatusComesBeforeTheCheck)
{
    EnvFixture fixture;
    KvZelEnv *env = fixture.env();
    QStringList order;
    QObject::connect(env, &KvZelEnv::statusMessage, [&](const QueryAPIError &error) {
        // Only the first 30 characters of the message are kept, which is enough to identify the
        // notice.
        order << QStringLiteral("status %1 %2").arg(error.severity()).arg(QString::fromUtf8(error.what()).left(30));
    });
    QObject::connect(env, &KvZelEnv::superManifestCheck,
                     [&](bool available) { order << QStringLiteral("check %1").arg(available); });
    emit fixture.fake()->superManifestCheck(false);
    emit fixture.fake()->superManifestCheck(true);
    // An unavailable super-manifest adds a severity-4 status before its check is relayed; an
    // available one is relayed with no status.
    EXPECT_EQ(order, QStringList({"status 4 Cannot load the super-manifest", "check 0", "check 1"}));
}

namespace {

// Adds one settings action and keeps the provider, so a test can check which environment the
// provider returns later; updates counts calls to updateActionState.
class FakeMenuManager : public IKvSettingsMenuManager
{
public:
    void addSettingsMenu(QMenu *menu, QStatusBar *, EnvironmentProvider provider) override
    {
        menu->addAction(QStringLiteral("&Orvane Settings..."));
        m_provider = provider;
    }
    void updateActionState() override { ++updates; }
    void setFlag(bool) override {}
    IOrvaneEnv *provided() const { return m_provider ? m_provider() : nullptr; }
    int updates = 0;

private:
    EnvironmentProvider m_provider;
};

} // namespace

TEST(KvZelEnv, SettingsMenuOnlyWithQueryEnvironment)
{
    // The maker is global and is cleared at the end of the test.
    setSettingsMenuManagerMaker([] { return std::make_unique<FakeMenuManager>(); });
    {
        EnvFixture fixture(false);
        QMenu menu("&Settings");
        addSettingsMenu(&menu, nullptr, {}, {}, {}, true, {});
        // With no query environment, nothing is added, the menu's action is hidden and no manager
        // is created.
        EXPECT_TRUE(menu.actions().isEmpty());
        EXPECT_FALSE(menu.menuAction()->isVisible());
        EXPECT_EQ(fixture.env()->settingsMenuManager, nullptr);
    }
    {
        EnvFixture fixture;
        QMenu menu("&Settings");
        addSettingsMenu(&menu, nullptr, {}, {}, {}, true, {});
        EXPECT_EQ(menu.actions().size(), 1);
        EXPECT_TRUE(menu.menuAction()->isVisible());
        auto *manager = static_cast<FakeMenuManager *>(fixture.env()->settingsMenuManager.get());
        ASSERT_NE(manager, nullptr);
        QSignalSpy changed(fixture.env(), &KvZelEnv::settingsChanged);
        // The manager's settingsChanged is relayed once by the environment.
        emit manager->settingsChanged();
        EXPECT_EQ(changed.size(), 1);
        // The provider follows re-initialisations.
        appReloadEnvironment();
        // After the reload, the stored provider returns the new query environment, and the action
        // state has been refreshed exactly once.
        EXPECT_EQ(manager->provided(), fixture.env()->queryEnv);
        EXPECT_EQ(manager->updates, 1);
    }
    setSettingsMenuManagerMaker({});
}

TEST(KvZelEnv, ClearAndForget)
{
    EnvFixture fixture;
    KvZelEnv *env = fixture.env();
    env->errors.add(QueryAPIError(4, "own"));
    fixture.fake()->errors().add(QueryAPIError(4, "query"));
    // One call clears both KvZelEnv's own errors and the query environment's errors.
    appClearErrors();
    EXPECT_TRUE(env->errors.isEmpty());
    EXPECT_TRUE(fixture.fake()->errors().isEmpty());

    env->designFolder = "/d/x.velden";
    env->applicationInfoStale = false;
    // Forgetting a set design folder empties it and marks the application info stale.
    appForgetDesignFolder();
    EXPECT_TRUE(env->applicationInfoStale);
    EXPECT_TRUE(env->designFolder.isEmpty());
    // The second call, made with the folder already empty, leaves the stale flag false.
    appForgetDesignFolder();
    EXPECT_FALSE(env->applicationInfoStale);
}
