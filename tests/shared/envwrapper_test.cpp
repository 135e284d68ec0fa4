/*
 * Tests EnvWrapper, which creates an Orvane query environment through a factory, relays its
 * signals and drives loading. It also reads or writes the operating mode and information level
 * through the environment's settings. One fixture runs the real environment against a tools
 * directory from a fixture suite. The other tests give EnvWrapper::create a factory returning a
 * MockEnv, so failures, signal filtering and argument forwarding can be driven directly. A wrapper
 * shares its environment through EnvHolder copies, and destroying the wrapper leaves those copies
 * seeing null.
 */
#include "shared/widgets/envwrapper.h"

#include "query/api/isettings.h"
#include "query/api/itooldb.h"
#include "query/api/tool.h"
#include "tests/common/kvfixturesuite.h"
#include "tests/query/orvaneenvfixture.h"
#include "tests/query/orvaneenvloadfakes.h"
#include "tests/shared/envwrappermocks.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace tessaly::zel::shared_toolkit;
using sharedtest::MockEnv;
using tessaly::zel::zelqueryapi::SettingInformationLevel;
using tessaly::zel::zelqueryapi::SettingOperatingMode;
using ::testing::_;
using ::testing::Return;

namespace {

/// The real query environment, found through KV_TOOLS_PATHS in a fixture suite.
class EnvWrapperInSuite : public querytest::OrvaneEnvTest
{
protected:
    // The suite is checked first, and ASSERT_TRUE stops the setup before the suite is applied to
    // the process when the fixture data is unusable.
    void SetUp() override
    {
        OrvaneEnvTest::SetUp();
        ASSERT_TRUE(suite.isValid()) << suite.errorString().toStdString();
        suite.applyToProcess();
        querytest::linkShellPrograms(suite.toolsDir());
    }

    kvtest::KvFixtureSuite suite{KVTEST_FIXTURES_DIR, QString()};
    // This member is declared after suite because members are initialised in declaration order and
    // this one reads suite.toolsDir().
    kvtest::ScopedEnv toolsVariable{"KV_TOOLS_PATHS", QFile::encodeName(suite.toolsDir())};
};

} // namespace

TEST_F(EnvWrapperInSuite, CreatesLoadsAndReleasesTheEnvironmentThroughItsHolder)
{
    QueryAPIErrorList errors;
    // With no factory argument, create builds the real environment.
    auto wrapper = EnvWrapper::create(false, WARNING, errors);
    ASSERT_TRUE(wrapper) << sharedtest::entries(errors).join('\n').toStdString();
    EXPECT_EQ(errors.errorCount(), 0);
    EXPECT_FALSE(wrapper->isLoading());

    QSignalSpy ready(wrapper.get(), &EnvWrapper::dataReady);
    QSignalSpy failed(wrapper.get(), &EnvWrapper::dataLoadError);
    // SYNCHRONOUS makes loadData finish before it returns, so dataReady has already fired once at
    // the next line. failed.size() is printed to tell a load error apart from no signal at all.
    LoadFlags flags = LoadFlags::TOOLS | LoadFlags::SYNCHRONOUS;
    EXPECT_TRUE(wrapper->loadData(flags));
    ASSERT_EQ(ready.size(), 1) << failed.size();
    EXPECT_FALSE(wrapper->isLoading());
    EXPECT_TRUE(wrapper->env()->isLoaded(LoadFlags::TOOLS));
    EXPECT_EQ(wrapper->env()->toolsDir(), suite.toolsDir());
    EXPECT_TRUE(wrapper->env()->toolDb());

    // The content mode and the information level go through the suite settings.
    EXPECT_FALSE(wrapper->isLocalContentMode());
    EXPECT_TRUE(wrapper->isModeSwitchable());
    QSignalSpy modeChanged(wrapper.get(), &EnvWrapper::operatingModeChanged);
    // The setting is written as "local", and operatingModeChanged carries (true, true). Its second
    // value is true here because the suite's setting is writable.
    wrapper->setLocalContentMode(true, true);
    EXPECT_TRUE(wrapper->isLocalContentMode());
    EXPECT_EQ(wrapper->env()->settings()->value(SettingOperatingMode), QVariant("local"));
    ASSERT_EQ(modeChanged.size(), 1);
    EXPECT_EQ(modeChanged.at(0), (QList<QVariant>{true, true}));
    for (int level : {0, 2, 1}) {
        wrapper->setInformationLevel(level);
        EXPECT_EQ(wrapper->informationLevel(), level);
    }
    // Level 7 lies outside the levels tried above, and the value stored for it is "medium".
    wrapper->setInformationLevel(7);
    EXPECT_EQ(wrapper->env()->settings()->value(SettingInformationLevel), QVariant("medium"));

    // A holder copy outlives the wrapper but not the environment.
    const EnvHolder copy = wrapper->sharedEnv();
    // rawEnv reads through a holder copy. Once the wrapper is reset, the copy yields null, so
    // holders must check the pointer before using it.
    EXPECT_EQ(EnvWrapper::rawEnv(copy), wrapper->env());
    wrapper.reset();
    EXPECT_EQ(EnvWrapper::rawEnv(copy), nullptr);
}

TEST(EnvWrapperCreate, FailuresGiveNoWrapperAndTheirErrors)
{
    struct Case
    {
        const char *name;
        bool makesEnv;
        QList<QueryAPIError> reported;
        // given seeds the caller's list before create runs, while reported is filed in the mock
        // environment's own errors.
        QueryAPIErrorList given;
        bool wrapperMade;
        QStringList expected;
    };
    const QueryAPIError fatal(FATAL, "Failed to load Orvane environment.");
    // A factory returning null yields a single FATAL entry, even when that entry is already in the
    // list. A FATAL entry among the environment's errors stops creation, and all its errors are
    // copied in order. Warnings alone let the wrapper be made, and the two equal warnings end up
    // as one entry.
    const QList<Case> cases{
        {"no environment", false, {}, {}, false, {"5:Failed to load Orvane environment."}},
        {"no environment, entry filed", false, {}, {fatal}, false, {"5:Failed to load Orvane environment."}},
        {"fatal report", true, {QueryAPIError(WARNING, "w"), QueryAPIError(FATAL, "f")}, {}, false, {"3:w", "5:f"}},
        {"warnings only", true, {QueryAPIError(WARNING, "w"), QueryAPIError(WARNING, "w")}, {}, true, {"3:w"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = sharedtest::liveEnvironments();
        QueryAPIErrorList errors = c.given;
        auto wrapper = EnvWrapper::create(false, WARNING, errors, [&c]() -> IOrvaneEnv * {
            if (!c.makesEnv)
                return nullptr;
            MockEnv *env = sharedtest::niceEnv();
            for (const QueryAPIError &error : c.reported)
                env->errors().add(error, true);
            return env;
        });
        EXPECT_EQ(bool(wrapper), c.wrapperMade);
        EXPECT_EQ(sharedtest::entries(errors), c.expected);
        wrapper.reset();
        // The live count returning to its starting value shows that every environment made by the
        // factory is destroyed, whether or not a wrapper was built.
        EXPECT_EQ(sharedtest::liveEnvironments(), before);
    }
}

TEST(EnvWrapperCreate, DefaultOperatingModeChoosesTheGitCancelMode)
{
    for (const bool defaultMode : {true, false}) {
        MockEnv *env = sharedtest::niceEnv();
        // True selects Git cancel mode 0 and false mode 1. Shutdown is expected once, when the
        // wrapper leaves scope at the end of the pass.
        EXPECT_CALL(*env, setGitCancelMode(defaultMode ? 0 : 1));
        EXPECT_CALL(*env, shutdown()).WillOnce(Return(true));
        QueryAPIErrorList errors;
        auto wrapper = EnvWrapper::create(defaultMode, WARNING, errors, [env] { return env; });
        ASSERT_TRUE(wrapper);
    }
}

TEST(EnvWrapperRelays, StepsUpToTheLevelOtherSignalsAlways)
{
    MockEnv *env = sharedtest::niceEnv();
    auto wrapper = sharedtest::wrap(env, WARNING);
    ASSERT_TRUE(wrapper);
    QSignalSpy started(wrapper.get(), &EnvWrapper::startStep);
    QSignalSpy finished(wrapper.get(), &EnvWrapper::finishStep);
    QSignalSpy verbose(wrapper.get(), &EnvWrapper::verboseOutput);
    // Step and verbose signals pass only for levels up to WARNING, which here means -1, 0 and 3.
    // The relayed step signals drop the level and keep the text, plus the flag for finishStep.
    for (int level : {-1, 0, 3, 4, 100}) {
        emit env->startStep(level, QString("start %1").arg(level));
        emit env->finishStep(level, QString("finish %1").arg(level), level != 0);
        emit env->verboseOutput(level, QString("verbose %1").arg(level));
    }
    const QList<QList<QVariant>> expectedStarts{{"start -1"}, {"start 0"}, {"start 3"}};
    EXPECT_EQ(QList<QList<QVariant>>(started), expectedStarts);
    const QList<QList<QVariant>> expectedFinishes{{"finish -1", true}, {"finish 0", false}, {"finish 3", true}};
    EXPECT_EQ(QList<QList<QVariant>>(finished), expectedFinishes);
    EXPECT_EQ(verbose.size(), 3);

    QSignalSpy out(wrapper.get(), &EnvWrapper::streamStdout);
    QSignalSpy err(wrapper.get(), &EnvWrapper::streamStderr);
    QSignalSpy status(wrapper.get(), &EnvWrapper::statusMessage);
    QSignalSpy manifest(wrapper.get(), &EnvWrapper::superManifestCheck);
    // Stream, status and manifest signals pass through with their arguments unchanged and without
    // any level check.
    emit env->streamStdout("o");
    emit env->streamStderr("e");
    emit env->statusMessage(QueryAPIError(INFO, "s"));
    emit env->superManifestCheck(true);
    EXPECT_EQ(out.value(0).value(0), QVariant("o"));
    EXPECT_EQ(err.value(0).value(0), QVariant("e"));
    ASSERT_EQ(status.size(), 1);
    EXPECT_STREQ(status.at(0).at(0).value<QueryAPIError>().what(), "s");
    EXPECT_EQ(manifest.value(0).value(0), QVariant(true));
}

TEST(EnvWrapperRelays, ErrorsComeAheadOfTheLoadEndOnlyWhenThereAreAny)
{
    struct Case
    {
        const char *name;
        bool failure;
        QueryAPIErrorList errors;
        QStringList expected;
    };
    const QueryAPIErrorList someErrors{QueryAPIError(WARNING, "w"), QueryAPIError(ERROR, "e")};
    // errorsOccurred comes first, and only when the list is non-empty. On success the list is read
    // from the environment's errors; on failure it is taken from the dataLoadError argument.
    const QList<Case> cases{
        {"ready, no errors", false, {}, {"ready"}},
        {"ready with errors", false, someErrors, {"errors 3:w 4:e", "ready"}},
        {"failure, no errors", true, {}, {"error"}},
        {"failure with errors", true, someErrors, {"errors 3:w 4:e", "error"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MockEnv *env = sharedtest::niceEnv();
        auto wrapper = sharedtest::wrap(env);
        ASSERT_TRUE(wrapper);
        QStringList order;
        QObject::connect(wrapper.get(), &EnvWrapper::errorsOccurred, [&order](const QueryAPIErrorList &errors) {
            order.append("errors " + sharedtest::entries(errors).join(' '));
        });
        QObject::connect(wrapper.get(), &EnvWrapper::dataReady, [&order] { order.append("ready"); });
        QObject::connect(wrapper.get(), &EnvWrapper::dataLoadError, [&order] { order.append("error"); });
        EXPECT_CALL(*env, loadEnvironmentData(_)).WillOnce(Return(true));
        LoadFlags flags = LoadFlags::TOOLS;
        EXPECT_TRUE(wrapper->loadData(flags));
        // isLoading stays true from loadData until the ready or failure signal, and it is false
        // after either one.
        EXPECT_TRUE(wrapper->isLoading());
        if (c.failure) {
            emit env->dataLoadError(c.errors);
        } else {
            env->errors() = c.errors;
            emit env->dataReady(LoadFlags::TOOLS);
        }
        EXPECT_EQ(order, c.expected);
        EXPECT_FALSE(wrapper->isLoading());
    }
}

TEST(EnvWrapperLoad, EmptiesTheErrorsAndPicksTheFormOfTheArguments)
{
    MockEnv *env = sharedtest::niceEnv();
    auto wrapper = sharedtest::wrap(env);
    ASSERT_TRUE(wrapper);
    const QDir app("/apps/one");
    const auto token = std::make_shared<ZelCancelToken>();
    LoadFlags flags = LoadFlags::APP_INFO;
    // Each expectation matches one overload of loadEnvironmentData. loadData picks the overload
    // for the arguments it got, with a null application directory choosing the token-only form,
    // and it returns that overload's result.
    EXPECT_CALL(*env, loadEnvironmentData(LoadFlags::APP_INFO)).WillOnce(Return(false));
    EXPECT_CALL(*env, loadEnvironmentData(LoadFlags::APP_INFO, app)).WillOnce(Return(true));
    EXPECT_CALL(*env, loadEnvironmentData(LoadFlags::APP_INFO, token)).WillOnce(Return(false));
    EXPECT_CALL(*env, loadEnvironmentData(LoadFlags::APP_INFO, app, token)).WillOnce(Return(true));
    // The stale error shows that loadData empties the environment's errors before it asks for a
    // load.
    env->report(ERROR, "old");
    EXPECT_FALSE(wrapper->loadData(flags));
    EXPECT_TRUE(env->errors().isEmpty());
    EXPECT_TRUE(wrapper->isLoading()); // also when the environment refuses
    EXPECT_TRUE(wrapper->loadData(flags, app));
    EXPECT_FALSE(wrapper->loadData(flags, std::nullopt, token));
    EXPECT_TRUE(wrapper->loadData(flags, app, token));
}

TEST(EnvWrapperSettings, LocalContentModeSwitchesAndPersists)
{
    struct Case
    {
        const char *name;
        int startMode;
        bool readOnly;
        bool localContent;
        bool persist;
        QVariant written; // null: nothing written
        QList<QVariant> signal; // empty: no signal
    };
    // Mode 2 is local content and mode 1 is online, as the case names give. A write happens
    // whenever persist is set, even when the mode does not change, and "direct" is stored for
    // non-local. The signal fires only on an actual change, and its second value is false when the
    // setting is read-only.
    const QList<Case> cases{
        {"already local, not persisted", 2, false, true, false, {}, {}},
        {"local to direct, persisted", 2, false, false, true, "direct", {false, true}},
        {"online to local, read-only setting", 1, true, true, true, "local", {true, false}},
        {"online stays online, persisted", 1, false, false, true, "direct", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MockEnv *env = sharedtest::niceEnv();
        env->mode = c.startMode;
        env->fakeSettings->readOnly.insert(SettingOperatingMode, c.readOnly);
        auto wrapper = sharedtest::wrap(env);
        ASSERT_TRUE(wrapper);
        QSignalSpy changed(wrapper.get(), &EnvWrapper::operatingModeChanged);
        wrapper->setLocalContentMode(c.localContent, c.persist);
        EXPECT_EQ(env->mode, c.localContent ? 2 : 1);
        EXPECT_EQ(wrapper->isLocalContentMode(), c.localContent);
        if (c.written.isNull())
            EXPECT_TRUE(env->fakeSettings->writes.isEmpty());
        else
            EXPECT_EQ(env->fakeSettings->writes, (QList<QPair<int, QVariant>>{{SettingOperatingMode, c.written}}));
        if (c.signal.isEmpty())
            EXPECT_TRUE(changed.isEmpty());
        else
            EXPECT_EQ(QList<QList<QVariant>>(changed), QList<QList<QVariant>>{c.signal});
    }
}

TEST(EnvWrapperSettings, SuperManifestCheckAsksTheEnvironment)
{
    MockEnv *env = sharedtest::niceEnv();
    auto wrapper = sharedtest::wrap(env);
    ASSERT_TRUE(wrapper);
    // checkSuperManifest must consult the environment's manifest location manager.
    EXPECT_CALL(*env, manifestDbLocMgr());
    wrapper->checkSuperManifest();
}
