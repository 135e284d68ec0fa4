/*
 * Tests AppCreatorWrapper against the mock environment and creator from envwrappermocks.h.
 * create() asks the environment for a creator and keeps or drops it depending on the severity of
 * errors reported meanwhile. createApplication and loadAppStructure forward to the creator and
 * emit errorsOccurred tagged with the app name, and the creator's signals are relayed. The
 * fixture's make() sets a one-shot expectation for createApplicationCreator and returns the
 * wrapper; record() connects the wrapper's signals to lambdas that append text to order, so a test
 * compares one ordered list of events.
 */
#include "shared/widgets/appcreatorwrapper.h"

#include "query/api/isettings.h"
#include "tests/shared/envwrappermocks.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace tessaly::zel::shared_toolkit;
using sharedtest::MockCreator;
using sharedtest::MockEnv;
using tessaly::zel::zelqueryapi::SettingInformationLevel;
using ::testing::_;
using ::testing::Return;

namespace {

class AppCreatorWrapperTest : public ::testing::Test
{
protected:
    // The ASSERT ends the test at once if the environment cannot be wrapped.
    void SetUp() override
    {
        env = sharedtest::niceEnv();
        envWrapper = sharedtest::wrap(env);
        ASSERT_TRUE(envWrapper);
    }

    /// A wrapper over a new mock creator at the level.
    std::shared_ptr<AppCreatorWrapper> make(int level)
    {
        creator = std::make_shared<MockCreator>();
        EXPECT_CALL(*env, createApplicationCreator(_, _, _)).WillOnce(Return(creator));
        QueryAPIErrorList errors;
        return AppCreatorWrapper::create(envWrapper->sharedEnv(), level, errors, false, nullptr);
    }

    /// Records errorsOccurred and the ends as texts, in order.
    void record(AppCreatorWrapper *wrapper)
    {
        QObject::connect(wrapper, &AppCreatorWrapper::errorsOccurred,
                         [this](const QueryAPIErrorList &errors, const std::optional<QString> &name) {
                             order.append(QString("errors %1 %2")
                                              .arg(name ? "'" + *name + "'" : "none", sharedtest::entries(errors).join(' ')));
                         });
        QObject::connect(wrapper, &AppCreatorWrapper::applicationCreated,
                         [this](bool success) { order.append(QString("created %1").arg(success)); });
        QObject::connect(wrapper, &AppCreatorWrapper::appStructureReady, [this](bool success, AppStructure structure) {
            order.append(QString("structure %1 %2").arg(success).arg(int(structure)));
        });
    }

    MockEnv *env = nullptr;
    std::shared_ptr<EnvWrapper> envWrapper;
    std::shared_ptr<MockCreator> creator;
    QStringList order;
};

} // namespace

TEST_F(AppCreatorWrapperTest, CreateAsksTheEnvironmentAndDropsTheCreatorOnErrors)
{
    struct Case
    {
        const char *name;
        // Only ERROR and FATAL make create() return null; a WARNING still yields a wrapper.
        int reported; // severity the environment reports while making the creator; 0 none
        bool made;
    };
    const QList<Case> cases{{"clean", 0, true}, {"warning", WARNING, true}, {"error", ERROR, false},
                            {"fatal", FATAL, false}};
    // With the setting at HIGH, the environment is expected to receive 2 as its third argument.
    env->fakeSettings->values.insert(SettingInformationLevel, "HIGH");
    const auto token = std::make_shared<ZelCancelToken>();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Reported before create(), so it must be cleared first; the expected list holds only the
        // caller's own error and the one made during the call.
        env->report(INFO, "from before"); // emptied first
        EXPECT_CALL(*env, createApplicationCreator(true, token, 2)).WillOnce([this, &c](bool, auto, int) {
            if (c.reported)
                env->report(c.reported, "while making");
            return std::make_shared<MockCreator>();
        });
        // The list already holds "given" (INFO, shown as 2:given); create() appends to it rather
        // than replacing it.
        QueryAPIErrorList errors{QueryAPIError(INFO, "given")};
        const auto wrapper = AppCreatorWrapper::create(envWrapper->sharedEnv(), WARNING, errors, true, token);
        EXPECT_EQ(bool(wrapper), c.made);
        QStringList expected{"2:given"};
        if (c.reported)
            expected.append(QString("%1:while making").arg(c.reported));
        EXPECT_EQ(sharedtest::entries(errors), expected);
    }
    QueryAPIErrorList errors;
    // An empty EnvHolder gives a null wrapper and leaves errors untouched.
    EXPECT_FALSE(AppCreatorWrapper::create(EnvHolder(), WARNING, errors, true, token));
    EXPECT_TRUE(errors.isEmpty());
}

// The four overloads take a folder or an item for the template and for the BSP. The "stale" report
// comes before the first call, so no call claims it. D returns false with nothing reported, so no
// signal is emitted for it.
TEST_F(AppCreatorWrapperTest, EachOverloadForwardsAndReportsTheCallsErrorsWithTheAppName)
{
    const auto wrapper = make(WARNING);
    ASSERT_TRUE(wrapper);
    record(wrapper.get());
    const QDir folder("/templates/app"), bspFolder("/bsps/TARGET_X"), target("/work");
    const AppCreatorWrapper::ItemPtr item;
    const std::optional<SdkIdentity> sdk;
    EXPECT_CALL(*creator, createApplication(folder, bspFolder, target, QString("A"), QString("b"), _))
        .WillOnce([this](auto &&...) {
            env->report(ERROR, "e");
            return false;
        });
    EXPECT_CALL(*creator, createApplication(item, bspFolder, target, QString("B"), QString("b"), _))
        .WillOnce(Return(true));
    EXPECT_CALL(*creator, createApplication(folder, item, target, QString("C"), QString("b"), _))
        .WillOnce([this](auto &&...) {
            env->report(WARNING, "w");
            return true;
        });
    EXPECT_CALL(*creator, createApplication(item, item, target, QString("D"), QString("b"), _)).WillOnce(Return(false));

    env->report(ERROR, "stale");
    EXPECT_FALSE(wrapper->createApplication(folder, bspFolder, target, "A", "b", sdk));
    EXPECT_TRUE(wrapper->createApplication(item, bspFolder, target, "B", "b", sdk));
    EXPECT_TRUE(wrapper->createApplication(folder, item, target, "C", "b", sdk));
    EXPECT_FALSE(wrapper->createApplication(item, item, target, "D", "b", sdk)); // false, no errors: nothing
    EXPECT_EQ(order, QStringList({"errors 'A' 4:e", "errors 'C' 3:w"}));

    // The end of the last creation carries its name, the errors first.
    order.clear();
    // Reported after D's call, and then claimed by the creator's applicationCreated: the errors
    // are emitted with D's name, before "created 1".
    env->report(WARNING, "late");
    emit creator->applicationCreated(true);
    EXPECT_EQ(order, QStringList({"errors 'D' 3:late", "created 1"}));
}

// The warning from loading "one" is emitted with the call and again, still named 'one', before its
// appStructureReady. The second load passes no name, so the error that comes before its ready
// signal is tagged "none"; Typed and None show as 2 and 0.
TEST_F(AppCreatorWrapperTest, StructureLoadReportsWithTheNameGivenOrNone)
{
    const auto wrapper = make(WARNING);
    ASSERT_TRUE(wrapper);
    record(wrapper.get());
    EXPECT_CALL(*creator, loadAppStructure(QDir("/apps/one"))).WillOnce([this](const QDir &) {
        env->report(WARNING, "w");
        return true;
    });
    EXPECT_CALL(*creator, loadAppStructure(QDir("/apps/two"))).WillOnce(Return(false));
    EXPECT_TRUE(wrapper->loadAppStructure("/apps/one", QString("one")));
    emit creator->appStructureReady(true, AppStructure::Typed);
    EXPECT_FALSE(wrapper->loadAppStructure("/apps/two"));
    env->report(ERROR, "e");
    emit creator->appStructureReady(false, AppStructure::None);
    EXPECT_EQ(order, QStringList({"errors 'one' 3:w", "errors 'one' 3:w", "structure 1 2", "errors none 4:e",
                                  "structure 0 0"}));
}

// Runs at INFO and at WARNING. At both levels stdout and stderr are relayed exactly once, and
// appCreator() returns the creator the environment handed out.
TEST_F(AppCreatorWrapperTest, RelaysStepsUpToItsLevelAndGitCommandsFromWarningUp)
{
    for (const int level : {INFO, WARNING}) {
        SCOPED_TRACE(level);
        const auto wrapper = make(level);
        ASSERT_TRUE(wrapper);
        sharedtest::checkStepAndGitRelays(creator.get(), wrapper.get(), level);
        QSignalSpy out(wrapper.get(), &AppCreatorWrapper::streamStdout);
        QSignalSpy err(wrapper.get(), &AppCreatorWrapper::streamStderr);
        emit creator->streamStdout("o");
        emit creator->streamStderr("e");
        EXPECT_EQ(out.size(), 1);
        EXPECT_EQ(err.size(), 1);
        EXPECT_EQ(wrapper->appCreator(), creator);
    }
}
