/*
 * Tests the ZelEnv singleton with environments supplied by the factory passed to
 * installZelEnvWrappers, which hands out a mock environment or nullptr. resetEnvironment builds
 * the environment wrapper. From then on the singleton relays signals from the environment, the app
 * creators and the change managers. It keeps one change-manager wrapper per project until a reload
 * that includes both APP_INFO and ASSET_REFS. It files reported errors as new errors, either
 * general or keyed by app or project name, until they are acknowledged. A reset throws
 * runtime_error while a caller still holds a wrapper or the environment. Because the instance
 * outlives each test, the fixture restores its options and errors around every test.
 */
#include "shared/zelenv.h"

#include "query/api/iorvanepackdb.h"
#include "query/api/isettings.h"
#include "query/api/itooldb.h"
#include "shared/consoleoutput.h"
#include "shared/widgets/appcreatorwrapper.h"
#include "shared/widgets/projectchangemgrwrapper.h"
#include "shared/widgets/zelappsettings.h"
#include "shared/widgets/zelenvwrappers.h"
#include "tests/shared/envwrappermocks.h"
#include "tests/shared/recordingconsole.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include <limits>
#include <stdexcept>

using namespace tessaly::zel::shared_toolkit;
using sharedtest::FakeProject;
using sharedtest::MockChangeMgr;
using sharedtest::MockCreator;
using sharedtest::MockEnv;
using tessaly::zel::zelqueryapi::IOrvanePackDb;
using tessaly::zel::zelqueryapi::SettingEnabledEap;
using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;

namespace {

/// The singleton with wrappers over mock environments; everything it held is dropped after
/// each test.
class ZelEnvTest : public ::testing::Test
{
protected:
    // The factory lambda reads failCreation on every reset, so a test can set it before calling
    // resetEnvironment. Each successful call stores the new mock in env, so tests can emit its
    // signals and set expectations on it. By default the mock hands out fresh change managers and
    // app creators, and a null packs database.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        installZelEnvWrappers([this]() -> IOrvaneEnv * {
            if (failCreation)
                return nullptr;
            env = sharedtest::niceEnv();
            ON_CALL(*env, createProjectChangeMgr(_, _)).WillByDefault([](auto, int) {
                return std::make_shared<NiceMock<MockChangeMgr>>();
            });
            ON_CALL(*env, createApplicationCreator(_, _, _)).WillByDefault([](bool, auto, int) {
                return std::make_shared<NiceMock<MockCreator>>();
            });
            ON_CALL(*env, packDb()).WillByDefault(Return(nullptr));
            return env;
        });
        // Resetting here as well clears anything an earlier test left on the shared instance.
        reset();
    }
    void TearDown() override
    {
        // Removes any extension and restores the defaults, because ZelEnv::instance() returns the
        // same object in the next test.
        zel->setExtension(nullptr);
        reset();
    }
    void reset()
    {
        zel->clearAllErrors();
        zel->consoleOptions() = ZelEnv::defaultConsoleOptions();
        // At level WARNING, DEBUG entries are dropped; the error-filtering test relies on this.
        zel->setEnvOptions(false, WARNING);
        zel->setToolDb(nullptr);
        zel->setReportEnvErrors(true);
    }

    // Creates the folder inside the temporary directory so the FakeProject refers to a real
    // directory. The folder's last name is the key that its errors are filed under.
    std::shared_ptr<const ProjectInfo> project(const QString &relative)
    {
        QDir().mkpath(dir.filePath(relative));
        return std::make_shared<FakeProject>(dir.filePath(relative));
    }

    ZelEnv *zel = ZelEnv::instance();
    MockEnv *env = nullptr;
    bool failCreation = false;
    QTemporaryDir dir;
    /// Ends the test's own connections to the singleton.
    QObject context;
};

// Entries are rendered as "<severity number>:<text>". The tests show ERROR as 4, WARNING as 3 and
// DEBUG as 1, so QueryAPIError(ERROR, "load") becomes "4:load".
QStringList texts(const QueryAPIErrorList &errors)
{
    return sharedtest::entries(errors);
}

} // namespace

// No wrapper exists before the first reset. Afterwards, the wrapper holds exactly the environment
// that the factory just stored in env.
TEST_F(ZelEnvTest, ResetMakesTheEnvironmentAndRelaysItsSignals)
{
    EXPECT_TRUE(ZelEnv::isInstantiated());
    EXPECT_FALSE(zel->envWrapper());
    zel->resetEnvironment();
    ASSERT_TRUE(zel->envWrapper());
    EXPECT_EQ(zel->envWrapper()->env(), env);

    QSignalSpy ready(zel, &ZelEnv::envDataReady);
    QSignalSpy loadError(zel, &ZelEnv::envDataLoadError);
    QSignalSpy out(zel, &ZelEnv::envStreamStdout);
    QSignalSpy err(zel, &ZelEnv::envStreamStderr);
    QSignalSpy started(zel, &ZelEnv::envStartStep);
    QSignalSpy finished(zel, &ZelEnv::envFinishStep);
    QSignalSpy verbose(zel, &ZelEnv::envVerboseOutput);
    QSignalSpy mode(zel, &ZelEnv::operatingModeChanged);
    QSignalSpy status(zel, &ZelEnv::statusMessage);
    QSignalSpy settings(zel, &ZelEnv::settingsChanged);
    emit env->dataReady(LoadFlags::TOOLS);
    emit env->dataLoadError({QueryAPIError(ERROR, "load")});
    emit env->streamStdout("o");
    emit env->streamStderr("e");
    emit env->startStep(3, "s");
    // Only the step-3 emission reaches the spy; this test expects the step-4 emission not to be
    // relayed.
    emit env->startStep(4, "filtered");
    emit env->finishStep(1, "f", true);
    emit env->verboseOutput(0, "v");
    // setLocalContentMode(true, false) is expected to surface as operatingModeChanged(true, true).
    zel->envWrapper()->setLocalContentMode(true, false);
    emit env->statusMessage(QueryAPIError(INFO, "note"));
    emit env->fakeSettings->settingsChanged();
    EXPECT_EQ(ready.size(), 1);
    EXPECT_EQ(loadError.size(), 1);
    EXPECT_EQ(out.size(), 1);
    EXPECT_EQ(err.size(), 1);
    EXPECT_EQ(started.value(0).value(0), QVariant("s"));
    EXPECT_EQ(started.size(), 1);
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(verbose.size(), 1);
    EXPECT_EQ(mode.value(0), (QList<QVariant>{true, true}));
    EXPECT_EQ(status.size(), 1);
    EXPECT_EQ(settings.size(), 1);
    // The load's errors are filed as general errors.
    EXPECT_EQ(texts(zel->newErrors().general), QStringList{"4:load"});

    QSignalSpy manifest(zel, &ZelEnv::superManifestCheck);
    // Each of the two checks asks the environment for its manifest location manager once.
    EXPECT_CALL(*env, manifestDbLocMgr()).Times(2);
    zel->checkSuperManifest();
    emit env->superManifestCheck(true);
    emit env->superManifestCheck(false); // no second answer without a second check
    zel->checkSuperManifest();
    emit env->superManifestCheck(false);
    // Two checks give exactly two relayed answers, true and then false. The extra answer sent with
    // no check pending is dropped.
    EXPECT_EQ(QList<QList<QVariant>>(manifest), (QList<QList<QVariant>>{{true}, {false}}));
}

// A failed creation replaces the working wrapper with none and files "5:Failed to load Orvane
// environment." as a general error. After that, both app creators and change-manager wrappers come
// back null.
TEST_F(ZelEnvTest, FailedCreationLeavesNoEnvironmentAndFilesTheError)
{
    zel->resetEnvironment();
    ASSERT_TRUE(zel->envWrapper());
    failCreation = true;
    zel->resetEnvironment();
    EXPECT_FALSE(zel->envWrapper());
    EXPECT_EQ(texts(zel->newErrors().general), QStringList{"5:Failed to load Orvane environment."});
    EXPECT_FALSE(zel->createAppCreatorWrapper(false, nullptr));
    EXPECT_FALSE(zel->projectChangeMgrWrapper(project("p")));
}

// The cache is keyed by project, and a null project gives null. APP_INFO on its own keeps the
// cache; APP_INFO together with ASSET_REFS drops it.
TEST_F(ZelEnvTest, OneChangeManagerWrapperPerProjectUntilAnAppAndAssetReload)
{
    zel->resetEnvironment();
    const auto first = project("a/proj");
    std::weak_ptr<ProjectChangeMgrWrapper> made = zel->projectChangeMgrWrapper(first);
    // A weak_ptr is used so the test does not keep the wrapper alive itself. Its expiry below then
    // shows that the singleton released it.
    ASSERT_FALSE(made.expired());
    EXPECT_EQ(zel->projectChangeMgrWrapper(first), made.lock());
    EXPECT_NE(zel->projectChangeMgrWrapper(project("b/other")), made.lock());
    EXPECT_FALSE(zel->projectChangeMgrWrapper(nullptr));

    emit env->dataReady(LoadFlags::APP_INFO);
    EXPECT_EQ(zel->projectChangeMgrWrapper(first), made.lock());
    emit env->dataReady(LoadFlags::APP_INFO | LoadFlags::ASSET_REFS);
    EXPECT_TRUE(made.expired());
    EXPECT_TRUE(zel->projectChangeMgrWrapper(first));

    // A failed creation is not remembered.
    EXPECT_CALL(*env, createProjectChangeMgr(_, _)).WillOnce(Return(nullptr)).WillOnce([](auto, int) {
        return std::make_shared<NiceMock<MockChangeMgr>>();
    });
    const auto third = project("c/third");
    EXPECT_FALSE(zel->projectChangeMgrWrapper(third));
    EXPECT_TRUE(zel->projectChangeMgrWrapper(third));
}

// A wrapper held outside the singleton during a reload that drops the cache is expected to file
// one ERROR containing "pcmw.use_count() > 1". The cache is left unchanged, and envDataReady is
// still relayed.
TEST_F(ZelEnvTest, HeldChangeManagerWrapperDuringAReloadIsAnEntryNotAThrow)
{
    zel->resetEnvironment();
    const auto p = project("a/proj");
    const auto held = zel->projectChangeMgrWrapper(p);
    ASSERT_TRUE(held);
    QSignalSpy ready(zel, &ZelEnv::envDataReady);
    EXPECT_NO_THROW(emit env->dataReady(LoadFlags::APP_INFO | LoadFlags::ASSET_REFS));
    EXPECT_EQ(ready.size(), 1);
    EXPECT_EQ(zel->projectChangeMgrWrapper(p), held); // the map is left as it was
    ASSERT_EQ(zel->newErrors().general.size(), 1);
    EXPECT_EQ(zel->newErrors().general.first().severity(), ERROR);
    EXPECT_TRUE(QString::fromUtf8(zel->newErrors().general.first().what()).contains("pcmw.use_count() > 1"));
}

// While any of the four holders is alive, resetEnvironment throws. The environment, the wrapper
// and the filed "kept" warning all stay as they were. Once nothing is held, the reset succeeds and
// the general errors are empty.
TEST_F(ZelEnvTest, ResetThrowsWhileACallerHoldsWhatItGotAndChangesNothing)
{
    zel->resetEnvironment();
    const auto p = project("a/proj");
    zel->addError(QueryAPIError(WARNING, "kept"));
    struct Case
    {
        const char *name;
        std::function<std::shared_ptr<void>()> hold;
        const char *what;
    };
    const QList<Case> cases{
        {"change manager wrapper", [&] { return std::shared_ptr<void>(zel->projectChangeMgrWrapper(p)); },
         "pcmw.use_count() > 1"},
        {"environment wrapper", [&] { return std::shared_ptr<void>(zel->envWrapper()); }, "env.use_count() > 1"},
        {"environment holder",
         [&] { return std::shared_ptr<void>(std::const_pointer_cast<void>(std::shared_ptr<const void>(zel->envWrapper()->sharedEnv()))); },
         "env.use_count() > 1"},
        {"application creator wrapper", [&] { return std::shared_ptr<void>(zel->createAppCreatorWrapper(true, nullptr)); },
         "env.use_count() > 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MockEnv *before = env;
        // The holder is destroyed at the end of each iteration, so every case starts with only the
        // singleton's own references.
        std::shared_ptr<void> held = c.hold();
        ASSERT_TRUE(held);
        try {
            zel->resetEnvironment();
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error &e) {
            EXPECT_STREQ(e.what(), c.what);
        }
        EXPECT_EQ(env, before);
        EXPECT_EQ(zel->envWrapper()->env(), before);
        EXPECT_EQ(texts(zel->newErrors().general), QStringList{"3:kept"});
    }
    // Released, the reset goes through.
    zel->resetEnvironment();
    EXPECT_TRUE(zel->newErrors().general.isEmpty());
}

// The notice is an ERROR status message. It comes only from loads whose flags include ZEL_PACKS,
// and at most once until the next reset. The pack name is trimmed, so " eap-x " is reported as
// "eap-x". The packs database stays null by default here, and each load that includes ZEL_PACKS is
// expected to report the pack as missing.
TEST_F(ZelEnvTest, EarlyAccessPackNoticeOncePerEnvironment)
{
    zel->resetEnvironment();
    env->fakeSettings->values.insert(SettingEnabledEap, " eap-x ");
    QSignalSpy status(zel, &ZelEnv::statusMessage);
    emit env->dataReady(LoadFlags::TOOLS); // no packs loaded: no notice
    emit env->dataReady(LoadFlags::ZEL_PACKS | LoadFlags::TOOLS);
    // A second ZEL_PACKS load in the same environment adds no notice; the spy still holds one
    // entry.
    emit env->dataReady(LoadFlags::ZEL_PACKS);
    ASSERT_EQ(status.size(), 1);
    const auto notice = status.at(0).at(0).value<QueryAPIError>();
    EXPECT_EQ(notice.severity(), ERROR);
    EXPECT_STREQ(notice.what(), "Early Access Pack eap-x is enabled but not found on disk");

    // After a reset, the notice can be issued again, which brings the count to 2.
    zel->resetEnvironment();
    env->fakeSettings->values.insert(SettingEnabledEap, "eap-x");
    emit env->dataReady(LoadFlags::ZEL_PACKS);
    EXPECT_EQ(status.size(), 2);

    // A packs database that cannot answer is an entry, not an exception in the slot.
    zel->resetEnvironment();
    env->fakeSettings->values.insert(SettingEnabledEap, "eap-x");
    EXPECT_CALL(*env, packDb()).WillOnce([]() -> std::shared_ptr<IOrvanePackDb> {
        throw std::runtime_error("no packs database");
    });
    QSignalSpy ready(zel, &ZelEnv::envDataReady);
    EXPECT_NO_THROW(emit env->dataReady(LoadFlags::ZEL_PACKS));
    EXPECT_EQ(ready.size(), 1);
    EXPECT_EQ(texts(zel->newErrors().general), QStringList{"4:no packs database"});
}

// Errors reported while a wrapper call runs are filed under the project folder's last name, or
// under an app name when one is passed. Otherwise they go to the general list. errors(name)
// returns that name's entries plus the general ones, and errors() returns all of them.
TEST_F(ZelEnvTest, WrapperErrorsAreFiledByAppOrProjectName)
{
    zel->resetEnvironment();
    // Two projects in folders of the same name share one list.
    EXPECT_CALL(*env, createProjectChangeMgr(_, _)).Times(2).WillRepeatedly([this](auto project, int) {
        // The report happens inside the creation call, so the singleton must attribute it to the
        // project whose wrapper is being made.
        env->report(WARNING, project->directory().absolutePath());
        return std::make_shared<NiceMock<MockChangeMgr>>();
    });
    const auto first = zel->projectChangeMgrWrapper(project("a/proj"));
    const auto second = zel->projectChangeMgrWrapper(project("b/proj"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(texts(zel->newErrors().named.value("proj")),
              QStringList({"3:" + dir.filePath("a/proj"), "3:" + dir.filePath("b/proj")}));

    auto creator = std::make_shared<NiceMock<MockCreator>>();
    EXPECT_CALL(*env, createApplicationCreator(_, _, _)).WillOnce(Return(creator));
    const auto app = zel->createAppCreatorWrapper(false, nullptr);
    ASSERT_TRUE(app);
    EXPECT_CALL(*creator, loadAppStructure(_)).WillRepeatedly([this](const QDir &) {
        env->report(ERROR, "structure");
        return false;
    });
    app->loadAppStructure("/apps/one", QString("one"));
    // Without an app name, the same report is filed as a general error.
    app->loadAppStructure("/apps/two");
    EXPECT_EQ(texts(zel->newErrors().named.value("one")), QStringList{"4:structure"});
    EXPECT_EQ(texts(zel->newErrors().general), QStringList{"4:structure"});

    EXPECT_CALL(*std::static_pointer_cast<MockChangeMgr>(first->projectChangeMgr()), addAsset(_, _)).WillOnce([this](auto, int) {
        env->report(ERROR, "add");
        return false;
    });
    first->addAsset(nullptr, 0);
    // Worked numbers: "proj" now holds 3 entries (two creations plus "add"), "one" holds 1, and
    // the general list holds 1. errors("proj") is 3 + 1 = 4, errors() is 5, and errors("none") is
    // the single general entry.
    EXPECT_EQ(zel->newErrors().named.value("proj").size(), 3);
    EXPECT_EQ(zel->errors("proj").size(), 4);
    EXPECT_EQ(zel->errors().size(), 5);
    EXPECT_EQ(zel->errors("none").size(), 1);
}

// The connections use context, so they end together with the fixture and cannot fire into another
// test.
TEST_F(ZelEnvTest, RelaysTheWrappersSignals)
{
    zel->resetEnvironment();
    auto creator = std::make_shared<NiceMock<MockCreator>>();
    EXPECT_CALL(*env, createApplicationCreator(_, _, _)).WillOnce(Return(creator));
    const auto app = zel->createAppCreatorWrapper(false, nullptr);
    const auto pcm = zel->projectChangeMgrWrapper(project("p"));
    ASSERT_TRUE(app && pcm);
    auto *mgr = pcm->projectChangeMgr().get();
    QStringList seen;
    // note returns a variadic lambda, so one helper fits every signal signature and ignores the
    // arguments.
    auto note = [&seen](const char *name) { return [&seen, name](auto &&...) { seen.append(name); }; };
    QObject::connect(zel, &ZelEnv::acApplicationCreated, &context, note("acApplicationCreated"));
    QObject::connect(zel, &ZelEnv::acStreamStdout, &context, note("acStreamStdout"));
    QObject::connect(zel, &ZelEnv::acStreamStderr, &context, note("acStreamStderr"));
    QObject::connect(zel, &ZelEnv::acStartStep, &context, note("acStartStep"));
    QObject::connect(zel, &ZelEnv::acFinishStep, &context, note("acFinishStep"));
    QObject::connect(zel, &ZelEnv::acVerboseOutput, &context, note("acVerboseOutput"));
    QObject::connect(zel, &ZelEnv::acStartingGitCommand, &context, note("acStartingGitCommand"));
    QObject::connect(zel, &ZelEnv::acFinishedGitCommand, &context, note("acFinishedGitCommand"));
    QObject::connect(zel, &ZelEnv::acAppStructureReady, &context, note("acAppStructureReady"));
    QObject::connect(zel, &ZelEnv::pcmCommitDone, &context, note("pcmCommitDone"));
    QObject::connect(zel, &ZelEnv::pcmStandardOutReady, &context, note("pcmStandardOutReady"));
    QObject::connect(zel, &ZelEnv::pcmStandardErrorReady, &context, note("pcmStandardErrorReady"));
    QObject::connect(zel, &ZelEnv::pcmStartStep, &context, note("pcmStartStep"));
    QObject::connect(zel, &ZelEnv::pcmFinishStep, &context, note("pcmFinishStep"));
    QObject::connect(zel, &ZelEnv::pcmVerboseOutput, &context, note("pcmVerboseOutput"));
    QObject::connect(zel, &ZelEnv::pcmStartingGitCommand, &context, note("pcmStartingGitCommand"));
    QObject::connect(zel, &ZelEnv::pcmFinishedGitCommand, &context, note("pcmFinishedGitCommand"));
    QObject::connect(zel, &ZelEnv::pcmAssetComplete, &context, note("pcmAssetComplete"));
    emit creator->applicationCreated(true);
    emit creator->streamStdout("o");
    emit creator->streamStderr("e");
    emit creator->startStep(0, "s");
    emit creator->finishStep(0, "f", true);
    emit creator->verboseOutput(0, "v");
    emit creator->startingGitCommand("g");
    emit creator->finishedGitCommand("g", true);
    emit creator->appStructureReady(true, AppStructure::Untyped);
    emit mgr->commitDone(true);
    emit mgr->standardOutReady("o");
    emit mgr->standardErrorReady("e");
    emit mgr->startStep(0, "s");
    emit mgr->finishStep(0, "f", true);
    emit mgr->verboseOutput(0, "v");
    emit mgr->startingGitCommand("g");
    emit mgr->finishedGitCommand("g", true);
    emit mgr->assetComplete("a");
    // The recorded names follow the order of the emissions, so each relay is delivered directly
    // and under the matching name.
    EXPECT_EQ(seen, QStringList({"acApplicationCreated", "acStreamStdout", "acStreamStderr", "acStartStep",
                                 "acFinishStep", "acVerboseOutput", "acStartingGitCommand", "acFinishedGitCommand",
                                 "acAppStructureReady", "pcmCommitDone", "pcmStandardOutReady",
                                 "pcmStandardErrorReady", "pcmStartStep", "pcmFinishStep", "pcmVerboseOutput",
                                 "pcmStartingGitCommand", "pcmFinishedGitCommand", "pcmAssetComplete"}));
}

// Entries below the env level are dropped. A kept entry emits errorsOccurred only when console
// options are active or when it is added with its own options. Those own options are current while
// the signal runs and are restored afterwards.
TEST_F(ZelEnvTest, ErrorsAreFilteredEmittedWithTheirOptionsAndMovedOnAcknowledge)
{
    QList<ConsoleOptions> seenOptions;
    QSignalSpy emitted(zel, &ZelEnv::errorsOccurred);
    QObject::connect(zel, &ZelEnv::errorsOccurred, &context, [this, &seenOptions] { seenOptions.append(zel->consoleOptions()); });

    zel->addErrors({QueryAPIError(DEBUG, "dropped")});
    zel->addError(QueryAPIError(WARNING, "filed quietly"));
    EXPECT_TRUE(emitted.isEmpty());
    // The addFlags of 4 seen in the first emission proves these options were in place during that
    // emission.
    ConsoleOptions own{4, 2, true};
    zel->addError(QueryAPIError(ERROR, "with own options"), QString("app"), own);
    zel->setConsoleOptionsActive(true);
    zel->addError(QueryAPIError(ERROR, "active"));
    ASSERT_EQ(emitted.size(), 2);
    EXPECT_EQ(emitted.at(0).at(1).value<std::optional<QString>>(), std::optional<QString>("app"));
    EXPECT_EQ(seenOptions.at(0).addFlags, 4u);
    EXPECT_TRUE(seenOptions.at(1).active);
    EXPECT_EQ(seenOptions.at(1).addFlags, 0u);
    EXPECT_EQ(zel->consoleOptions().addFlags, 0u); // restored

    zel->setEnvOptions(false, std::numeric_limits<int>::max());
    zel->addError(QueryAPIError(DEBUG, "kept at the largest level"));
    // With the largest level, the DEBUG entry is kept. The general list is then "filed quietly",
    // "active" and this entry, while "with own options" sits under "app".
    EXPECT_EQ(zel->newErrors().general.size(), 3);

    // The console's summary counts the new errors only.
    kvtest::RecordingConsole console;
    // The summary counts ERROR and WARNING only: two errors ("with own options", "active") and one
    // warning ("filed quietly"). The kept DEBUG entry is not counted.
    printErrorWarningSummary(&console, 0);
    EXPECT_EQ(console.entries.value(0).text, "2 error(s), 1 warning(s)");

    const qsizetype permanentBefore = zel->permanentErrors().size();
    zel->addPermanentErrors(QueryAPIError(WARNING, "permanent"));
    // An empty list adds nothing to the permanent errors.
    zel->addPermanentErrors(QueryAPIErrorList());
    EXPECT_EQ(zel->permanentErrors().size(), permanentBefore + 1);
    zel->acknowledgeErrors();
    EXPECT_TRUE(zel->newErrors().general.isEmpty());
    EXPECT_TRUE(zel->newErrors().named.isEmpty());
    // Acknowledging moves the new errors to the earlier lists and empties both new lists. The
    // permanent entry is expected both first and after the acknowledged general ones.
    EXPECT_EQ(texts(zel->earlierErrors()), QStringList({"3:permanent", "3:filed quietly", "4:active",
                                                        "1:kept at the largest level", "3:permanent"}));
    EXPECT_EQ(texts(zel->earlierErrors("app")), QStringList{"4:with own options"});
    EXPECT_TRUE(zel->earlierErrors("none").isEmpty());
    console.entries.clear();
    printErrorWarningSummary(&console, 0);
    EXPECT_EQ(console.entries.value(0).text, "0 error(s), 0 warning(s)");

    zel->addError(QueryAPIError(ERROR, "again"), QString("app"));
    zel->acknowledgeErrors();
    EXPECT_EQ(zel->earlierErrors("app").size(), 2);
    // clearAllErrors empties the earlier errors but keeps the permanent ones.
    zel->clearAllErrors();
    EXPECT_TRUE(zel->earlierErrors().isEmpty());
    EXPECT_EQ(zel->permanentErrors().size(), permanentBefore + 1);
}

// An override set with setToolDb takes precedence. Otherwise the environment's database is used,
// and a throwing lookup yields null instead of an exception. A reset clears the override.
TEST_F(ZelEnvTest, ToolsDatabaseIsTheOverrideOrTheEnvironments)
{
    EXPECT_FALSE(zel->toolDb());
    zel->resetEnvironment();
    EXPECT_CALL(*env, toolDb()).WillOnce([]() -> std::shared_ptr<IToolDb> { throw std::runtime_error("not loaded"); });
    EXPECT_FALSE(zel->toolDb());
    const std::shared_ptr<IToolDb> own = std::make_shared<sharedtest::EmptyToolDb>();
    zel->setToolDb(own);
    EXPECT_EQ(zel->toolDb(), own);
    zel->resetEnvironment(); // clears the override
    EXPECT_CALL(*env, toolDb()).WillOnce(Return(nullptr));
    EXPECT_FALSE(zel->toolDb());
}

// A default-constructed ZelAppSettings has no parent object.
TEST(ZelAppSettings, IsAPlainObjectWithoutParent)
{
    ZelAppSettings settings;
    EXPECT_EQ(settings.parent(), nullptr);
}
