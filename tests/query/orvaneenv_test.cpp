/*
 * Exercises the environment object built from an argument list through the fixture's make(). The
 * tests cover how it turns "@NAME=value" arguments into variables and logs them with
 * secret-looking values masked, and how each data accessor's error text depends on whether its
 * kind was requested and whether it loaded. They also check how load flags combine, the device
 * library override taken from "--library" or ZEL_DEVICE_LIBRARY_PATHS and restored on destroy, and
 * how settings behave once the environment shuts down or is gone.
 */
#include "query/core/orvaneenv.h"

#include "query/api/iorvanepackdb.h"
#include "query/api/isettings.h"
#include "query/api/tool.h"
#include "query/api/zelcanceltoken.h"
#include "query/core/gitjobcmdmgr.h"
#include "query/core/settings.h"
#include "tests/query/orvaneenvfixture.h"
#include "tests/query/querytestutils.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <functional>
#include <stdexcept>

using namespace tessaly::zel::zelqueryapi;
using querytest::thrownText;
using querytest::EnvPtr;
using querytest::OrvaneEnvTest;

namespace {

// The 51-character line that frames the "Command Line Arguments" block in the log.
const QString kRuler(51, QLatin1Char('='));

} // namespace

TEST_F(OrvaneEnvTest, UsesAGivenArgumentListAndLogsIt)
{
    // Only the first '=' splits name from value, so "@ALPHA=a=b " yields ALPHA with the value "a=b
    // ", trailing space included; entries without '@', such as "prog" and "plain", do not appear
    // in the variable block.
    const EnvPtr env = make({"prog", "@ZETA=last", "@ALPHA=a=b ", "plain"});
    const QStringList lines = logLines();
    // The override line joins the arguments with single spaces, so the trailing space of "a=b "
    // plus the separator gives two spaces before "plain".
    EXPECT_TRUE(lines.contains("zelqueryapi command line arguments overridden by unit test: prog @ZETA=last @ALPHA=a=b  plain"))
        << lines.join('\n').toStdString();
    const qsizetype start = lines.indexOf("Command Line Arguments");
    ASSERT_GE(start, 0);
    // The block is sorted by name, so ALPHA is listed before ZETA although ZETA was given first.
    EXPECT_EQ(lines.mid(start, 5), (QStringList{"Command Line Arguments", kRuler, "ALPHA = a=b ", "ZETA = last", kRuler}));
}

TEST_F(OrvaneEnvTest, EmptyListTakesTheProcessArguments)
{
    // An empty list makes the environment use the process arguments, so no override line is
    // logged.
    const EnvPtr env = make({});
    const QStringList lines = logLines();
    for (const QString &line : lines)
        EXPECT_FALSE(line.contains("overridden by unit test")) << line.toStdString();
    const qsizetype start = lines.indexOf("Command Line Arguments");
    ASSERT_GE(start, 0);
    // Nothing sits between the two rulers, matching the empty variable map checked next.
    EXPECT_EQ(lines.mid(start, 3), (QStringList{"Command Line Arguments", kRuler, kRuler}));
    EXPECT_TRUE(env->makeVariables().isEmpty());
}

TEST_F(OrvaneEnvTest, SecretLookingValuesStayOutOfTheLog)
{
    // Masking is chosen by name: TOKEN, PASSWORD and ZEL_GIT_CLONE_EXTRA_ARGS are hidden, while
    // BYPASS stays visible, so a name merely containing "PASS" is not enough.
    const EnvPtr env = make({"prog", "@GIT_TOKEN=s3cr3t", "@DB_PASSWORD=hunter2", "@PLAIN=shown", "@BYPASS=seen",
                             "@ZEL_GIT_CLONE_EXTRA_ARGS=-c http.extraHeader=Authorization: Basic dXNlcjpwdw=="});
    const QString log = QString::fromUtf8(kvtest::readFile(path("query.log")));
    EXPECT_FALSE(log.contains("s3cr3t"));
    EXPECT_FALSE(log.contains("hunter2"));
    EXPECT_FALSE(log.contains("dXNlcjpwdw=="));
    EXPECT_TRUE(log.contains("GIT_TOKEN = ********"));
    EXPECT_TRUE(log.contains("ZEL_GIT_CLONE_EXTRA_ARGS = ********"));
    // Masking covers both the sorted "NAME = value" listing and the raw argument echo in
    // "@NAME=value" form.
    EXPECT_TRUE(log.contains("@ZEL_GIT_CLONE_EXTRA_ARGS=********"));
    EXPECT_TRUE(log.contains("PLAIN = shown"));
    EXPECT_TRUE(log.contains("BYPASS = seen"));
    // The raw echo keeps the argument order, so the masked DB_PASSWORD is directly followed by
    // PLAIN.
    EXPECT_TRUE(log.contains("@DB_PASSWORD=******** @PLAIN=shown"));
    // Masking affects only the log; the variable map still holds the real value.
    EXPECT_EQ(env->makeVariables().value("GIT_TOKEN"), "s3cr3t");
}

TEST_F(OrvaneEnvTest, DataAccessorsThrowByWhetherTheKindWasRequested)
{
    // Pairs each accessor with the data kind it depends on and the two texts it throws: one before
    // any request, one after a request that did not load.
    struct Case
    {
        const char *name;
        std::function<void(OrvaneEnv &)> call;
        LoadFlags kind;
        const char *requestedText;
        const char *notRequestedText;
    };
    // setSdkFilter and useSdkFilter go through the manifest database, so they throw exactly the
    // manifestDb texts.
    const Case cases[] = {
        {"manifestDb", [](OrvaneEnv &e) { e.manifestDb(); }, LoadFlags::MANIFEST_DATA,
         "The manifest database was not loaded successfully",
         "Retrieving the manifest database, but it was not requested in the call to loadEnvironmentData()"},
        {"toolDb", [](OrvaneEnv &e) { e.toolDb(); }, LoadFlags::TOOLS, "The tools database was not loaded successfully",
         "Retrieving the tools database, but it was not requested in the call to loadEnvironmentData()"},
        {"packDb", [](OrvaneEnv &e) { e.packDb(); }, LoadFlags::ZEL_PACKS,
         "The Orvane Packs database was not loaded successfully",
         "Retrieving the Orvane database, but it was not requested in the call to loadEnvironmentData()"},
        {"appInfo", [](OrvaneEnv &e) { e.appInfo(); }, LoadFlags::APP_INFO,
         "The Application Information was not loaded successfully",
         "Retrieving the Application Information, but it was not requested in the call to loadEnvironmentData()"},
        {"setSdkFilter", [](OrvaneEnv &e) { e.setSdkFilter({}); }, LoadFlags::MANIFEST_DATA,
         "The manifest database was not loaded successfully",
         "Retrieving the manifest database, but it was not requested in the call to loadEnvironmentData()"},
        {"useSdkFilter", [](OrvaneEnv &e) { e.useSdkFilter(true); }, LoadFlags::MANIFEST_DATA,
         "The manifest database was not loaded successfully",
         "Retrieving the manifest database, but it was not requested in the call to loadEnvironmentData()"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh environment per case keeps an earlier case's request from changing the "not
        // requested" text.
        const EnvPtr env = make({"prog"});
        EXPECT_EQ(thrownText([&] { c.call(*env); }), c.notRequestedText);
        // A cancelled request records what it asked for and loads nothing.
        auto cancelled = std::make_shared<ZelCancelToken>();
        // Cancelling before the call makes loading stop before anything is loaded, while the
        // request itself is still recorded.
        cancelled->cancel();
        env->loadEnvironmentData(c.kind, QDir(dir.path()), cancelled);
        EXPECT_TRUE(env->isRequested(c.kind));
        EXPECT_FALSE(env->isLoaded(c.kind));
        // Once requested but not loaded, the error switches to the "not loaded successfully"
        // wording.
        EXPECT_EQ(thrownText([&] { c.call(*env); }), c.requestedText);
    }
}

TEST_F(OrvaneEnvTest, ToolsRequestAlsoRequestsThePacks)
{
    // TEST_TOOLS_DIR names a directory that does not exist, so the tools load must fail.
    const EnvPtr env = make({"prog", fill("@TEST_TOOLS_DIR=$/missing/tools_1.0")});
    QSignalSpy internal(env.get(), &OrvaneEnv::internalDataLoadError);
    QSignalSpy failed(env.get(), &IOrvaneEnv::dataLoadError);
    // SYNCHRONOUS makes loading finish before the call returns, so the false result and the flags
    // below can be checked at once.
    EXPECT_FALSE(env->loadEnvironmentData(LoadFlags::TOOLS | LoadFlags::SYNCHRONOUS));
    // Requesting TOOLS adds ZEL_PACKS to the requested set; SYNCHRONOUS is a mode and is not
    // recorded.
    EXPECT_TRUE(env->isRequested(LoadFlags::TOOLS | LoadFlags::ZEL_PACKS));
    EXPECT_FALSE(env->isRequested(LoadFlags::SYNCHRONOUS));
    // The packs load on their own even though the tools fail.
    EXPECT_TRUE(env->isLoaded(LoadFlags::ZEL_PACKS));
    EXPECT_FALSE(env->isLoaded(LoadFlags::TOOLS));
    EXPECT_EQ(thrownText([&] { env->toolDb(); }), "The tools database was not loaded successfully");
    // The single failure is reported once on the internal signal and once on the public
    // dataLoadError.
    EXPECT_EQ(internal.count(), 1);
    EXPECT_EQ(failed.count(), 1);
}

TEST_F(OrvaneEnvTest, ApplicationRequestWithoutAFolderIsRefused)
{
    const EnvPtr env = make({"prog"});
    QSignalSpy failed(env.get(), &IOrvaneEnv::dataLoadError);
    // APP_INFO through the overload that takes no application folder fails and emits dataLoadError
    // once.
    EXPECT_FALSE(env->loadEnvironmentData(LoadFlags::APP_INFO));
    ASSERT_EQ(failed.count(), 1);
    EXPECT_TRUE(querytest::entries(env->errors())
                    .contains("4:requested application data and used the incorrect API load call, must use one "
                              "that supplies an application path"));
    // A refused request still counts as requested.
    EXPECT_TRUE(env->isRequested(LoadFlags::APP_INFO));
}

TEST_F(OrvaneEnvTest, PlainAccessorsAnswerWithoutThrowing)
{
    const EnvPtr env = make({"prog"});
    // Before any load the tools version has -1 in all four parts.
    const Version &version = env->toolsVersion();
    EXPECT_EQ(version.major(), -1);
    EXPECT_EQ(version.minor(), -1);
    EXPECT_EQ(version.patch(), -1);
    EXPECT_EQ(version.build(), -1);
    // resolvedToolsDir() answers empty before loading, whereas toolsDir() throws.
    EXPECT_TRUE(env->resolvedToolsDir().isEmpty());
    EXPECT_EQ(thrownText([&] { env->toolsDir(); }), "the toolsDir() method is only valid after loading data");
    EXPECT_EQ(env->appLoadTimeout(), 600000);
    EXPECT_FALSE(env->alwaysFalse());
    EXPECT_TRUE(env->emptyText().isEmpty());
    // The expected name assumes the tests run on Linux.
    EXPECT_EQ(env->platformName(), "linux");
    EXPECT_EQ(env->userDataDirectory(), userDataDirectory());
    EXPECT_EQ(env->systemDataDirectory(), systemDataDirectory());
    EXPECT_TRUE(env->settings());
    EXPECT_FALSE(env->isLoaded(LoadFlags::TOOLS));
    // The empty flag set counts as loaded.
    EXPECT_TRUE(env->isLoaded(LoadFlags::NONE));
    EXPECT_FALSE(env->hasDevicePathOverrides());
    EXPECT_TRUE(env->errors().isEmpty());
    EXPECT_TRUE(env->docsDirectory().isEmpty());
    EXPECT_FALSE(env->docLandingPage().exists());
    EXPECT_TRUE(env->releaseApplication());
}

TEST_F(OrvaneEnvTest, ErrorsIsTheSameListEveryCall)
{
    const EnvPtr env = make({"prog"});
    // Cleared first so that anything recorded during construction does not affect the checks.
    env->clearErrors();
    EXPECT_TRUE(env->errors().isEmpty());
    // errors() hands back a reference to one stored list, so additions made through it stay.
    EXPECT_EQ(&env->errors(), &env->errors());
    env->errors().add(QueryAPIError(4, "one"));
    env->errors().add(QueryAPIError(2, "two"));
    // entries() renders each error as "severity:message" in insertion order.
    EXPECT_EQ(querytest::entries(env->errors()), (QStringList{"4:one", "2:two"}));
    env->clearErrors();
    EXPECT_TRUE(env->errors().isEmpty());
}

TEST_F(OrvaneEnvTest, SettersKeepTheirValues)
{
    const EnvPtr env = make({"prog"});
    env->setAppLoadTimeout(1234);
    EXPECT_EQ(env->appLoadTimeout(), 1234);
    // Any mode value is kept exactly as set, in any order.
    for (const OperatingMode mode : {0, 3, 2, 1}) {
        env->setOperatingMode(mode);
        EXPECT_EQ(env->operatingMode(), mode);
    }
    EXPECT_EQ(env->settings()->value(SettingOperatingMode).toString(), "direct"); // nothing written
    // Only cancel mode 1 turns on quitOnCancel in the git job manager; 0, 2 and -1 turn it off,
    // and the second 1 shows it switches back on after being cleared.
    const std::pair<int, bool> cancelModes[] = {{1, true}, {2, false}, {0, false}, {1, true}, {-1, false}};
    for (const auto &[mode, quits] : cancelModes) {
        env->setGitCancelMode(mode);
        EXPECT_EQ(env->gitCancelMode(), mode);
        EXPECT_EQ(env->gitJobCmdMgr()->quitOnCancel(), quits) << mode;
    }
}

TEST_F(OrvaneEnvTest, DownloadStepLevelIsThree)
{
    const EnvPtr env = make({"prog"});
    // The download tracker is expected to report a step level of 3.
    EXPECT_EQ(env->downloads().stepLevel(), 3);
}

TEST_F(OrvaneEnvTest, DevicePathOverridesFromArgumentsAndVariable)
{
    // The library file has to exist for the override to be taken.
    kvtest::writeFile(path("lib/devicesupport.xml"), "<library/>");
    const QString file = path("lib/devicesupport.xml");
    {
        const EnvPtr env = make({"prog", "--library", file});
        EXPECT_TRUE(env->hasDevicePathOverrides());
        // The device database path is the folder containing the given file, not the file itself.
        EXPECT_EQ(env->devicePathsOverrider().deviceDbPath(), path("lib"));
    }
    // The value the arguments exported stays for the processes started later.
    EXPECT_EQ(qEnvironmentVariable("ZEL_DEVICE_LIBRARY_PATHS"), file);
    {
        // The variable alone, without "--library", is enough to enable overrides.
        kvtest::ScopedEnv variable("ZEL_DEVICE_LIBRARY_PATHS", QFile::encodeName(file));
        const EnvPtr env = make({"prog"});
        EXPECT_TRUE(env->hasDevicePathOverrides());
    }
}

TEST_F(OrvaneEnvTest, ShutdownRestoresTheLibraryVariable)
{
    kvtest::writeFile(path("lib/devicesupport.xml"), "<library/>");
    const QString file = path("lib/devicesupport.xml");
    struct Case
    {
        const char *name;
        bool setBefore;        // the variable names the file before construction
        bool library;          // "--library" names the file
        const char *meanwhile; // set between construction and shutdown; null: removed
        bool setAfter;         // the value at the end of construction is back after shutdown
    };
    const Case cases[] = {
        {"unset stays unset", false, false, nullptr, false},
        {"unset, set meanwhile, removed", false, false, "/elsewhere", false},
        {"set is restored", true, false, "/elsewhere", true},
        {"set and removed meanwhile is restored", true, false, nullptr, true},
        {"library arguments restore the value they exported", false, true, "/elsewhere", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A null value leaves the variable removed for this case.
        kvtest::ScopedEnv variable("ZEL_DEVICE_LIBRARY_PATHS", c.setBefore ? QFile::encodeName(file).constData() : nullptr);
        // Built with plain new because destroyOrvaneEnv performs both shutdown and deletion.
        IOrvaneEnv *env = new OrvaneEnv(c.library ? QStringList{"prog", "-l", file} : QStringList{"prog"});
        // Captured right after construction; in the library case the constructor has exported the
        // file path by this point.
        const bool setAtEnd = qEnvironmentVariableIsSet("ZEL_DEVICE_LIBRARY_PATHS");
        const QString valueAtEnd = qEnvironmentVariable("ZEL_DEVICE_LIBRARY_PATHS");
        EXPECT_EQ(setAtEnd, c.setAfter);
        // Changing or removing the variable before destroy shows that destroy puts back the value
        // saved at construction instead of keeping the current one.
        if (c.meanwhile)
            qputenv("ZEL_DEVICE_LIBRARY_PATHS", c.meanwhile);
        else
            qunsetenv("ZEL_DEVICE_LIBRARY_PATHS");
        destroyOrvaneEnv(env);
        EXPECT_EQ(qEnvironmentVariableIsSet("ZEL_DEVICE_LIBRARY_PATHS"), c.setAfter);
        if (c.setAfter) {
            EXPECT_FALSE(valueAtEnd.isEmpty());
            EXPECT_EQ(qEnvironmentVariable("ZEL_DEVICE_LIBRARY_PATHS"), valueAtEnd);
        }
    }
    // A null pointer is accepted without effect.
    destroyOrvaneEnv(nullptr);
}

TEST_F(OrvaneEnvTest, ShutdownDisconnectsTheSettings)
{
    const EnvPtr env = make({"prog"});
    const std::shared_ptr<ISettings> settings = env->settings();
    int calls = 0;
    QObject::connect(settings.get(), &ISettings::settingsChanged, [&calls] { ++calls; });
    emit settings->settingsChanged();
    EXPECT_EQ(calls, 1);
    // After shutdown the test's own lambda is no longer called, so shutdown severs connections on
    // the settings' settingsChanged signal.
    EXPECT_TRUE(env->shutdown());
    emit settings->settingsChanged();
    EXPECT_EQ(calls, 1);
}

TEST_F(OrvaneEnvTest, SettingsOutliveTheEnvironment)
{
    std::shared_ptr<ISettings> settings;
    {
        const EnvPtr env = make({"prog"});
        settings = env->settings();
    }
    // A broken file makes the store report: no longer into the facade's gone list and log.
    writeSettings("\"proxy_mode\": ");
    // The settings object still answers, with the "direct" default, after the environment is gone
    // and its file is unreadable.
    EXPECT_EQ(settings->value(SettingProxyMode).toString(), "direct");
}

TEST_F(OrvaneEnvTest, LoadFlagsTravelInQueuedSignals)
{
    const EnvPtr env = make({"prog"});
    QList<LoadFlags> received;
    QList<int> errorCounts;
    QObject receiver;
    // Queued connections need LoadFlags and QueryAPIErrorList to be usable as queued signal
    // arguments; a failure there would show up as missing deliveries below.
    QObject::connect(env.get(), &IOrvaneEnv::dataReady, &receiver, [&](LoadFlags f) { received.append(f); },
                     Qt::QueuedConnection);
    QObject::connect(
        env.get(), &IOrvaneEnv::dataLoadError, &receiver,
        [&](const QueryAPIErrorList &errors) { errorCounts.append(int(errors.size())); }, Qt::QueuedConnection);
    emit env->dataReady(LoadFlags::TOOLS | LoadFlags::ZEL_PACKS);
    emit env->dataLoadError(QueryAPIErrorList{QueryAPIError(4, "x")});
    // Delivers the queued calls, so each list receives exactly one entry.
    QCoreApplication::processEvents();
    EXPECT_EQ(received, (QList<LoadFlags>{LoadFlags::TOOLS | LoadFlags::ZEL_PACKS}));
    EXPECT_EQ(errorCounts, (QList<int>{1}));
}

TEST_F(OrvaneEnvTest, ServicesNotYetAvailableReportInsteadOfThrowing)
{
    const EnvPtr env = make({"prog"});
    // Called twice, yet only one error is recorded.
    EXPECT_FALSE(env->globalContentMgr());
    EXPECT_FALSE(env->globalContentMgr());
    EXPECT_EQ(querytest::entries(env->errors()),
              (QStringList{"4:Unable to initialize global content directory because the manifest data is not loaded."}));
    env->clearErrors();
    // Without application data no project change manager is created, and an error is recorded
    // instead.
    EXPECT_FALSE(env->createProjectChangeMgr({}, 0));
    EXPECT_EQ(querytest::entries(env->errors()), (QStringList{"4:No application data has been loaded"}));

    QSignalSpy check(env.get(), &IOrvaneEnv::superManifestCheck);
    // Asking for the location manager emits superManifestCheck, here with false since no local
    // super manifest exists.
    env->manifestDbLocMgr();
    ASSERT_EQ(check.count(), 1);
    EXPECT_FALSE(check.first().first().toBool());
    EXPECT_FALSE(env->hasLocalSuperManifest());
}

TEST_F(OrvaneEnvTest, LocalSuperManifestOfTheLocalContentFolder)
{
    // TEST_LCS_DIR sets the local content directory used below.
    kvtest::ScopedEnv lcs("TEST_LCS_DIR", QFile::encodeName(path("lcs")));
    const EnvPtr env = make({"prog"});
    EXPECT_EQ(env->localContentDirectory(), QDir(path("lcs")));
    EXPECT_FALSE(env->hasLocalSuperManifest());
    // Writing the file after construction flips the answer, so the super manifest is looked up on
    // each call rather than at startup.
    kvtest::writeFile(path("lcs/manifests-v2.X/super-manifest-fv2.xml"), "<super-manifest/>");
    EXPECT_TRUE(env->hasLocalSuperManifest());
}

TEST_F(OrvaneEnvTest, EvaluatesMacrosWithoutAnApplication)
{
    const EnvPtr env = make({"prog"});
    QueryAPIErrorList errors;
    // Text without macros comes back unchanged and records no error.
    EXPECT_EQ(env->evaluateMacros(errors, {}, "plain text", QString()), "plain text");
    EXPECT_TRUE(errors.isEmpty());
    // $$PROJECT_DIR$$ cannot be resolved without an application, so the result is empty and one
    // severity 4 error is added, with no trailing newline in its message.
    EXPECT_TRUE(env->evaluateMacros(errors, {}, "$$PROJECT_DIR$$", QString()).isEmpty());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.first().severity(), 4);
    EXPECT_FALSE(errors.first().message().endsWith('\n'));
}
