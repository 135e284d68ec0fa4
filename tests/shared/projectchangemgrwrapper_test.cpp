/*
 * Tests ProjectChangeMgrWrapper, built by create from a project and an environment holder: create
 * asks the environment for a project change manager, passes the level to setLevel and names the
 * wrapper after the project's canonical folder. Each forwarder calls the same manager method,
 * returns its result and, when the environment reported errors during the call, emits
 * errorsOccurred once with them and the project name; errors reported before the call are dropped.
 * Commit errors wait for the manager's commitDone, and output, asset and step signals are relayed.
 * Errors are compared as "level:text" entries.
 */
#include "shared/widgets/projectchangemgrwrapper.h"

#include "query/api/isettings.h"
#include "tests/shared/envwrappermocks.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>

using namespace tessaly::zel::shared_toolkit;
using sharedtest::FakeProject;
using sharedtest::MockChangeMgr;
using sharedtest::MockEnv;
using tessaly::zel::zelqueryapi::SettingInformationLevel;
using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;

namespace {

class ProjectChangeMgrWrapperTest : public ::testing::Test
{
protected:
    // The symlink "link" points at real/proj, so a project opened through it shows whether the
    // name comes from the resolved folder.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath("real/proj"));
        ASSERT_TRUE(QFile::link(dir.filePath("real/proj"), dir.filePath("link")));
        project = std::make_shared<FakeProject>(dir.filePath("real/proj"));
        env = sharedtest::niceEnv();
        envWrapper = sharedtest::wrap(env);
        ASSERT_TRUE(envWrapper);
    }

    // Builds a wrapper around a fresh mock manager, requiring that create asks the environment for
    // it exactly once and passes level to setLevel; creation errors are discarded here.
    std::shared_ptr<ProjectChangeMgrWrapper> make(int level)
    {
        mgr = std::make_shared<NiceMock<MockChangeMgr>>();
        EXPECT_CALL(*mgr, setLevel(level));
        EXPECT_CALL(*env, createProjectChangeMgr(_, _)).WillOnce(Return(mgr));
        QueryAPIErrorList errors;
        return ProjectChangeMgrWrapper::create(project, envWrapper->sharedEnv(), level, errors);
    }

    QTemporaryDir dir;
    std::shared_ptr<FakeProject> project;
    MockEnv *env = nullptr;
    std::shared_ptr<EnvWrapper> envWrapper;
    std::shared_ptr<NiceMock<MockChangeMgr>> mgr;
};

} // namespace

TEST_F(ProjectChangeMgrWrapperTest, CreateNamesTheProjectAfterItsCanonicalFolder)
{
    env->fakeSettings->values.insert(SettingInformationLevel, "low");
    const auto linked = std::make_shared<FakeProject>(dir.filePath("link"));
    auto made = std::make_shared<NiceMock<MockChangeMgr>>();
    // The manager is requested with the project as given, through the link, and 0; the warning
    // reported inside this call ends up in errors as "3:w", 3 being WARNING.
    EXPECT_CALL(*env, createProjectChangeMgr(std::static_pointer_cast<ProjectInfo>(linked), 0))
        .WillOnce([this, made](auto, int) {
            env->report(WARNING, "w");
            return made;
        });
    QueryAPIErrorList errors;
    const auto wrapper = ProjectChangeMgrWrapper::create(linked, envWrapper->sharedEnv(), WARNING, errors);
    ASSERT_TRUE(wrapper);
    // "proj" and not "link", because the name follows the canonical folder.
    EXPECT_EQ(wrapper->projectName(), "proj");
    EXPECT_EQ(wrapper->projectChangeMgr(), made);
    EXPECT_EQ(sharedtest::entries(errors), QStringList{"3:w"});
}

TEST_F(ProjectChangeMgrWrapperTest, CreateFailsWithoutProjectHolderOrOnErrors)
{
    QueryAPIErrorList errors;
    // A null project or an empty EnvHolder fails before the environment is asked, and adds no
    // errors.
    EXPECT_FALSE(ProjectChangeMgrWrapper::create(nullptr, envWrapper->sharedEnv(), WARNING, errors));
    EXPECT_FALSE(ProjectChangeMgrWrapper::create(project, EnvHolder(), WARNING, errors));
    EXPECT_TRUE(errors.isEmpty());
    // A null manager together with an ERROR report makes create fail, and the report reaches the
    // caller's list as "4:...".
    EXPECT_CALL(*env, createProjectChangeMgr(_, _)).WillOnce([this](auto, int) {
        env->report(ERROR, "The manifest db is not loaded");
        return nullptr;
    });
    EXPECT_FALSE(ProjectChangeMgrWrapper::create(project, envWrapper->sharedEnv(), WARNING, errors));
    EXPECT_EQ(sharedtest::entries(errors), QStringList{"4:The manifest db is not loaded"});
}

TEST_F(ProjectChangeMgrWrapperTest, ForwardersReportTheCallsErrorsWithTheProjectName)
{
    const auto wrapper = make(WARNING);
    ASSERT_TRUE(wrapper);
    QStringList reported;
    QObject::connect(wrapper.get(), &ProjectChangeMgrWrapper::errorsOccurred,
                     [&reported](const QueryAPIErrorList &errors, const QString &name) {
                         reported.append(name + " " + sharedtest::entries(errors).join(' '));
                     });
    const auto request = std::shared_ptr<AssetRequest>();
    const QDir folder(dir.filePath("real/proj/TARGET_A"));
    struct Case
    {
        const char *name;
        std::function<void()> expect;    // the manager's expectation, reporting "<name>" as a warning
        std::function<QVariant()> call;  // the forwarder; its result
        QVariant result;
    };
    // Builds a mock action that reports text as a warning and then returns result, so a
    // forwarder's return value and its errors are checked together.
    auto reporting = [this](const char *text, auto result) {
        return [this, text, result](auto &&...) {
            env->report(WARNING, text);
            return result;
        };
    };
    // The same for void methods, which only report.
    auto reportingVoid = [this](const char *text) { return [this, text](auto &&...) { env->report(WARNING, text); }; };
    const QList<Case> cases{
        {"addAsset", [&] { EXPECT_CALL(*mgr, addAsset(_, 1)).WillOnce(reporting("addAsset", true)); },
         [&] { return QVariant(wrapper->addAsset(request, 1)); }, true},
        {"addBspAsset", [&] { EXPECT_CALL(*mgr, addBspAsset(_, QString("X"), 0)).WillOnce(reporting("addBspAsset", false)); },
         [&] { return QVariant(wrapper->addBspAsset(request, "X", 0)); }, false},
        {"updateAsset", [&] { EXPECT_CALL(*mgr, updateAsset(_, 2)).WillOnce(reporting("updateAsset", true)); },
         [&] { return QVariant(wrapper->updateAsset(request, 2)); }, true},
        {"removeAsset", [&] { EXPECT_CALL(*mgr, removeAsset(_, 0)).WillOnce(reporting("removeAsset", true)); },
         [&] { return QVariant(wrapper->removeAsset(request, 0)); }, true},
        {"changeActiveTarget",
         [&] { EXPECT_CALL(*mgr, changeActiveTarget(QString("B"), 1)).WillOnce(reporting("changeActiveTarget", true)); },
         [&] { return QVariant(wrapper->changeActiveTarget("B", 1)); }, true},
        {"removeBsp", [&] { EXPECT_CALL(*mgr, removeBsp(folder)).WillOnce(reportingVoid("removeBsp")); },
         [&] {
             wrapper->removeBsp(folder);
             return QVariant();
         },
         QVariant()},
        {"renameBsp", [&] { EXPECT_CALL(*mgr, renameBsp(_, QString("C"))).WillOnce(reporting("renameBsp", false)); },
         [&] { return QVariant(wrapper->renameBsp(nullptr, "C")); }, false},
        {"importCustomBsp",
         [&] { EXPECT_CALL(*mgr, importCustomBsp(folder, QString("D"))).WillOnce(reporting("importCustomBsp", true)); },
         [&] { return QVariant(wrapper->importCustomBsp(folder, "D")); }, true},
        {"addCustomBspImport",
         [&] { EXPECT_CALL(*mgr, addCustomBspImport(folder, QString("E"))).WillOnce(reportingVoid("addCustomBspImport")); },
         [&] {
             wrapper->addCustomBspImport(folder, "E");
             return QVariant();
         },
         QVariant()},
        {"refreshDependencies",
         [&] { EXPECT_CALL(*mgr, refreshDependencies(1)).WillOnce(reporting("refreshDependencies", true)); },
         [&] { return QVariant(wrapper->refreshDependencies(1)); }, true},
        {"changeReport",
         [&] { EXPECT_CALL(*mgr, changeReport()).WillOnce(reporting("changeReport", QStringList{"line"})); },
         [&] { return QVariant(wrapper->changeReport()); }, QStringList{"line"}},
        {"activeTarget", [&] { EXPECT_CALL(*mgr, activeTarget()).WillOnce(reporting("activeTarget", QString("A"))); },
         [&] { return QVariant(wrapper->activeTarget()); }, QString("A")},
        {"assetList",
         [&] { EXPECT_CALL(*mgr, assetList()).WillOnce(reporting("assetList", QList<std::shared_ptr<BspInstance>>())); },
         [&] { return QVariant(int(wrapper->assetList().size())); }, 0},
        {"assetRequestsFlagSet",
         [&] {
             // assetRequestsFlagSet asks the manager with 0, and assetRequestsFlagClear asks it
             // with 1.
             EXPECT_CALL(*mgr, assetRequests(0))
                 .WillOnce(reporting("assetRequestsFlagSet", QList<std::shared_ptr<AssetRequest>>{nullptr}));
         },
         [&] { return QVariant(int(wrapper->assetRequestsFlagSet().size())); }, 1},
        {"assetRequestsFlagClear",
         [&] {
             EXPECT_CALL(*mgr, assetRequests(1))
                 .WillOnce(reporting("assetRequestsFlagClear", QList<std::shared_ptr<AssetRequest>>{}));
         },
         [&] { return QVariant(int(wrapper->assetRequestsFlagClear().size())); }, 0},
        {"customBspImports",
         [&] {
             EXPECT_CALL(*mgr, customBspImports())
                 .WillOnce(reporting("customBspImports", QList<BspImport>{{folder, "F"}}));
         },
         [&] { return QVariant(wrapper->customBspImports().value(0).name); }, QString("F")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reported.clear();
        // The stale error must not appear in the emission, so each forwarder clears what was
        // reported before it calls the manager.
        env->report(ERROR, "stale"); // emptied before the call
        c.expect();
        EXPECT_EQ(c.call(), c.result);
        // Exactly one emission per call, holding only that call's own warning, prefixed by the
        // project name.
        EXPECT_EQ(reported, QStringList{QString("proj 3:%1").arg(c.name)});
    }

    // Nothing to report: nothing emitted, whatever the result.
    reported.clear();
    // With no errors reported, nothing is emitted, even when the call returns false.
    EXPECT_CALL(*mgr, addAsset(_, 0)).WillOnce(Return(false));
    EXPECT_FALSE(wrapper->addAsset(request, 0));
    EXPECT_CALL(*mgr, setRequestOption(5));
    wrapper->setRequestOption(5);
    EXPECT_TRUE(reported.isEmpty());
}

TEST_F(ProjectChangeMgrWrapperTest, CommitReportsItsErrorsWithCommitDoneOnly)
{
    const auto wrapper = make(WARNING);
    ASSERT_TRUE(wrapper);
    QStringList order;
    QObject::connect(wrapper.get(), &ProjectChangeMgrWrapper::errorsOccurred,
                     [&order](const QueryAPIErrorList &errors, const QString &name) {
                         order.append("errors " + name + " " + sharedtest::entries(errors).join(' '));
                     });
    QObject::connect(wrapper.get(), &ProjectChangeMgrWrapper::commitDone,
                     [&order](bool success) { order.append(QString("done %1").arg(success)); });
    const auto token = std::make_shared<ZelCancelToken>();
    EXPECT_CALL(*mgr, commit(false, token)).WillOnce([this](bool, auto) {
        env->report(ERROR, "at once");
        return true;
    });
    env->report(WARNING, "stale");
    // Returning from commit emits nothing, even though an error was reported during the call.
    EXPECT_TRUE(wrapper->commit(false, token));
    EXPECT_TRUE(order.isEmpty());
    // The manager's commitDone releases the held errors first and then the wrapper's own
    // commitDone with the same success value; the warning reported before commit is gone.
    emit mgr->commitDone(false);
    EXPECT_EQ(order, QStringList({"errors proj 4:at once", "done 0"}));
}

TEST_F(ProjectChangeMgrWrapperTest, RelaysStepsUpToItsLevelAndGitCommandsFromWarningUp)
{
    // Both levels go through the same relay check; what each level lets through is decided inside
    // checkStepAndGitRelays.
    for (const int level : {INFO, WARNING}) {
        SCOPED_TRACE(level);
        const auto wrapper = make(level);
        ASSERT_TRUE(wrapper);
        sharedtest::checkStepAndGitRelays(mgr.get(), wrapper.get(), level);
        QSignalSpy out(wrapper.get(), &ProjectChangeMgrWrapper::standardOutReady);
        QSignalSpy err(wrapper.get(), &ProjectChangeMgrWrapper::standardErrorReady);
        QSignalSpy asset(wrapper.get(), &ProjectChangeMgrWrapper::assetComplete);
        // Output, error and asset signals are relayed once each at either level, and their
        // argument is carried over.
        emit mgr->standardOutReady("o");
        emit mgr->standardErrorReady("e");
        emit mgr->assetComplete("lib");
        EXPECT_EQ(out.size(), 1);
        EXPECT_EQ(err.size(), 1);
        EXPECT_EQ(asset.value(0).value(0), QVariant("lib"));
    }
}
