// Loading suite data on request: packs and tools over the fixture suite, and the request rules
// (one at a time, one end pair each, order of the steps, cancellation, failures) driven by
// fakes that answer from the event loop.
#include "query/api/isettings.h"
#include "query/api/itooldb.h"
#include "query/api/program.h"
#include "query/api/tool.h"
#include "query/api/zelcanceltoken.h"
#include "query/core/gitjobcmdmgr.h"
#include "query/core/projects/zelassetrequest.h"
#include "tests/common/kvfixturesuite.h"
#include "tests/common/scopedenv.h"
#include "tests/common/testutils.h"
#include "tests/query/orvaneenvloadfakes.h"
#include "tests/query/querytestutils.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QProcess>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>

using namespace tessaly::zel::zelqueryapi;

namespace {

using querytest::entries;
using querytest::EnvPtr;
using querytest::waitFor;

// Builds a content-pack registry entry. Only featureId and path vary; the guid and title are
// derived from featureId, and the early-access attribute is added on request.
QByteArray packRegistry(const QString &featureId, const QString &path, bool earlyAccess)
{
    QJsonObject pack{{"type", "content-pack"},  {"featureId", featureId},  {"guid", "g-" + featureId},
                     {"path", path},            {"title", featureId + " pack"}, {"version", "2.1.3"},
                     {"versionNumeric", 213},   {"tags", "t"},             {"description", "d"},
                     {"exePath", "bin/x"},      {"toolImage", "img.png"},  {"uninstallPath", "u.sh"},
                     {"help", "help.html"},     {"licenses", "LICENSE"},   {"release", "GA"}};
    if (earlyAccess)
        pack.insert("attributes", QJsonObject{{"pack-type", "early-access-pack"}});
    return QJsonDocument(pack).toJson();
}

QByteArray toolProps(const QString &name)
{
    // QString::arg fills every "%1", so id and name both receive the tool name.
    return QStringLiteral(R"({"core": {"id": "%1", "name": "%1", "version": "1.0.0"}})").arg(name).toUtf8();
}

// Tool names in the order the database lists them.
QStringList toolNames(const IToolDb &db)
{
    QStringList names;
    for (const auto &tool : db.tools())
        names.append(tool->name());
    return names;
}

/// Records the end signals of a request in the order they came.
struct EndSignals
{
    // Connecting the internal and public signals together lets tests check that the internal
    // signal comes before its public twin.
    explicit EndSignals(OrvaneEnv *env)
    {
        QObject::connect(env, &OrvaneEnv::internalDataReady, env, [this] { order.append("internalReady"); });
        QObject::connect(env, &IOrvaneEnv::dataReady, env, [this] { order.append("ready"); });
        QObject::connect(env, &OrvaneEnv::internalDataLoadError, env, [this] { order.append("internalError"); });
        QObject::connect(env, &IOrvaneEnv::dataLoadError, env, [this] { order.append("error"); });
    }
    QStringList order;
};

/// The start texts of the steps, in order.
QStringList startTexts(const QSignalSpy &spy)
{
    QStringList texts;
    // Index 1 of each emission holds the step's text.
    for (const QList<QVariant> &arguments : spy)
        texts.append(arguments.at(1).toString());
    return texts;
}

QStringList finishTexts(const QSignalSpy &spy)
{
    QStringList texts;
    // Index 1 of each finishStep emission holds the text, as for startStep.
    for (const QList<QVariant> &arguments : spy)
        texts.append(arguments.at(1).toString());
    return texts;
}

// Exact start texts of the packs and tools steps as startStep sends them.
const QString kPacksStep = "Loading the Orvane Technology Packs and Early Access Packs";
const QString kToolsStep = "Loading the tools information";

class SuiteLoadTest : public querytest::OrvaneEnvLoadTest
{
protected:
    void SetUp() override
    {
        OrvaneEnvLoadTest::SetUp();
        ASSERT_TRUE(suite.isValid()) << suite.errorString().toStdString();
        // Points the process at the fixture suite, then links shell programs into its tools
        // folder.
        suite.applyToProcess();
        querytest::linkShellPrograms(suite.toolsDir());
        // A usable pack with a tool, an enabled and a disabled early access pack, and an
        // external tool folder.
        const QString packs = QDir(suite.root()).filePath("packs");
        // The pack tool folders lie under packs/<name>/tools, while the external tool's registry
        // path points straight at its tool folder.
        ASSERT_TRUE(querytest::writeFile(packs + "/radio/tools/radiotool/props.json", toolProps("radiotool")));
        ASSERT_TRUE(querytest::writeFile(packs + "/eapon/tools/eaptool/props.json", toolProps("eaptool")));
        // The disabled pack's tools folder stays empty.
        QDir().mkpath(packs + "/eapoff/tools");
        ASSERT_TRUE(querytest::writeFile(packs + "/ext/exttool/props.json", toolProps("exttool")));
        // Judging by the calls, the first argument marks early-access registry files: true for
        // both early-access packs, false for the others.
        ASSERT_TRUE(suite.addRegistryFile(false, "radio.json", packRegistry("radio", packs + "/radio", false)));
        ASSERT_TRUE(suite.addRegistryFile(true, "eapon.json", packRegistry("eap-on", packs + "/eapon", true)));
        ASSERT_TRUE(suite.addRegistryFile(true, "eapoff.json", packRegistry("eap-off", packs + "/eapoff", true)));
        ASSERT_TRUE(suite.addRegistryFile(false, "ext.json", QJsonDocument(QJsonObject{{"path", packs + "/ext/exttool"}})
                                                                 .toJson()));
        // Only "eap-on" is enabled, so its tool is expected and the "eap-off" pack contributes
        // none.
        writeSettings(R"("enabled_eap": "eap-on")");
    }

    /// The environment as the configurator makes it: found from the program's folder.
    EnvPtr makeInSuite() { return make({"prog", "@TEST_APP_DIR=" + suite.programDir()}); }

    // The suite is built from the fixture folder and the server executable given at build time.
    kvtest::KvFixtureSuite suite{KVTEST_FIXTURES_DIR, KVTEST_SERVER_EXE};
};

TEST_F(SuiteLoadTest, SynchronousPacksAndToolsEndBeforeReturningWithoutALoop)
{
    const EnvPtr env = makeInSuite();
    EndSignals ends(env.get());
    QSignalSpy started(env.get(), &IOrvaneEnv::startStep);
    QSignalSpy finished(env.get(), &IOrvaneEnv::finishStep);
    bool loopRan = false;
    // Queued work runs only when the event loop runs, so loopRan reveals whether the synchronous
    // load spun a loop.
    QMetaObject::invokeMethod(env.get(), [&loopRan] { loopRan = true; }, Qt::QueuedConnection);

    EXPECT_TRUE(env->loadEnvironmentData(LoadFlags::ZEL_PACKS | LoadFlags::TOOLS | LoadFlags::SYNCHRONOUS));
    // Both steps and both end signals finished before the call returned, without running the
    // queued call.
    EXPECT_FALSE(loopRan);
    EXPECT_EQ(ends.order, QStringList({"internalReady", "ready"}));
    EXPECT_TRUE(env->isLoaded(LoadFlags::ZEL_PACKS | LoadFlags::TOOLS));
    EXPECT_EQ(startTexts(started), QStringList({kPacksStep, kToolsStep}));
    const QStringList finishes = finishTexts(finished);
    ASSERT_EQ(finishes.size(), 2);
    // Finish texts carry the elapsed time in milliseconds, so they are matched by pattern.
    EXPECT_TRUE(QRegularExpression("^Finished loading the Orvane Technology Packs and Early Access Packs \\(\\d+ ms\\)$")
                    .match(finishes.at(0))
                    .hasMatch());
    EXPECT_TRUE(QRegularExpression("^Finished loading the tools information \\(\\d+ ms\\)$").match(finishes.at(1)).hasMatch());
    EXPECT_EQ(env->toolsDir(), suite.toolsDir());
    EXPECT_EQ(env->toolsVersion(), Version(5, 50, 0, 0));
    // An informational (severity 1) entry names the executable path used to find the tools folder.
    EXPECT_TRUE(entries(env->errors()).contains("1:Using the executable path for the tools directory: " + suite.toolsDir()));

    // The design-file manager's way to the back end.
    const auto tool = env->toolDb()->findToolByName("tarnhold-server");
    ASSERT_TRUE(tool);
    const auto program = tool->findProgram("tarnhold-server");
    ASSERT_TRUE(program);
    // Canonical paths look through the links, so the server program's exe resolves to the suite's
    // server executable.
    EXPECT_EQ(QFileInfo(tool->directory().filePath(program->exe())).canonicalFilePath(),
              QFileInfo(suite.serverExecutable()).canonicalFilePath());

    // Pack, early access pack and external tools follow the base tools, with their sources.
    const QStringList names = toolNames(*env->toolDb());
    for (const char *name : {"radiotool", "eaptool", "exttool"})
        EXPECT_TRUE(names.contains(name)) << name;
    // Each added tool reports where it came from: pack, early-access pack or external folder.
    for (const auto &t : env->toolDb()->tools()) {
        if (t->name() == "radiotool")
            EXPECT_EQ(t->sourceKind(), Pack);
        if (t->name() == "eaptool")
            EXPECT_EQ(t->sourceKind(), EarlyAccessPack);
        if (t->name() == "exttool")
            EXPECT_EQ(t->sourceKind(), ExternalDirectory);
    }
    loopRan = false;
    // Running the loop now executes the queued call, showing that it was only waiting for the
    // loop.
    QCoreApplication::processEvents();
    EXPECT_TRUE(loopRan);
}

TEST_F(SuiteLoadTest, EarlyAccessChoicesAreTheInstalledPacks)
{
    const EnvPtr env = makeInSuite();
    ASSERT_TRUE(env->loadEnvironmentData(LoadFlags::ZEL_PACKS | LoadFlags::SYNCHRONOUS));
    // The choices list both installed early-access packs by featureId, the disabled one too, in
    // the order they were registered.
    EXPECT_EQ(env->settings()->choices(SettingEnabledEap), QStringList({"eap-on", "eap-off"}));
}

TEST_F(SuiteLoadTest, ToolsAloneLoadsThePacksFirst)
{
    const EnvPtr env = makeInSuite();
    QSignalSpy started(env.get(), &IOrvaneEnv::startStep);
    QSignalSpy ready(env.get(), &IOrvaneEnv::dataReady);
    // An asynchronous request for TOOLS alone runs the packs step first.
    EXPECT_TRUE(env->loadEnvironmentData(LoadFlags::TOOLS));
    ASSERT_TRUE(waitFor(ready));
    EXPECT_EQ(startTexts(started), QStringList({kPacksStep, kToolsStep}));
    // The ready signal carries everything loaded, packs included.
    EXPECT_EQ(ready.takeFirst().at(0).value<LoadFlags>(), LoadFlags::ZEL_PACKS | LoadFlags::TOOLS);
}

TEST_F(SuiteLoadTest, OneBadPropsFileDoesNotSinkTheLoad)
{
    // Adds a tool whose props.json is not valid JSON.
    ASSERT_TRUE(suite.addTool("broken", "{ this is not json"));
    const EnvPtr env = makeInSuite();
    EXPECT_TRUE(env->loadEnvironmentData(LoadFlags::TOOLS | LoadFlags::SYNCHRONOUS));
    EXPECT_TRUE(env->isLoaded(LoadFlags::TOOLS));
    const QStringList names = toolNames(*env->toolDb());
    for (const char *name : {"tarnhold-server", "radiotool", "eaptool", "exttool"})
        EXPECT_TRUE(names.contains(name)) << name;
    const QString brokenFile = QDir(suite.toolsDir()).filePath("broken/props.json");
    // The failure still appears as an entry that names the broken file.
    EXPECT_FALSE(entries(env->errors()).filter(brokenFile).isEmpty()) << entries(env->errors()).join('\n').toStdString();
}

TEST_F(SuiteLoadTest, UnresolvableToolsFolderEndsTheToolsRequest)
{
    // With a plain program folder and an empty HOME, no tools folder can be found.
    const EnvPtr env = make({"prog", "@TEST_APP_DIR=" + path("plain")});
    kvtest::ScopedEnv home("HOME", QFile::encodeName(path("emptyhome")));
    EndSignals ends(env.get());
    EXPECT_FALSE(env->loadEnvironmentData(LoadFlags::TOOLS | LoadFlags::SYNCHRONOUS));
    EXPECT_EQ(ends.order, QStringList({"internalError", "error"}));
    const QStringList got = entries(env->errors());
    EXPECT_TRUE(got.contains("4:A suitable tools directory could not be found."));
    EXPECT_TRUE(got.contains("4:Could not find the base tools directory"));
    // The packs step ran and stayed loaded before the tools step failed.
    EXPECT_TRUE(env->isLoaded(LoadFlags::ZEL_PACKS));
}

/// Requests driven by the fakes, over a bypassed tools folder of the test's own.
class RequestTest : public querytest::OrvaneEnvLoadTest
{
protected:
    EnvPtr makeWithFakes()
    {
        // TEST_TOOLS_DIR names the test's own tools folder, and setLoaders replaces the real
        // loaders with the fakes.
        EnvPtr env = make({"prog", "@TEST_BYPASS_TOOLS_CHECKS=TRUE", "@TEST_TOOLS_DIR=" + folder("tools_6.1")});
        env->setLoaders(loaders);
        return env;
    }

    std::shared_ptr<querytest::StepApp> application(int projects, int kind = 1)
    {
        // Registers the application on the loaders; the next APP_INFO request receives it.
        auto app = std::make_shared<querytest::StepApp>();
        app->path = folder("app");
        app->kind = kind;
        for (int i = 0; i < projects; ++i) {
            auto project = std::make_shared<querytest::FakeProject>();
            project->path = folder(QStringLiteral("app/p%1").arg(i));
            app->projectList.append(project);
        }
        loaders->app = app;
        return app;
    }

    // Cases replace this pointer before calling makeWithFakes, because setLoaders takes the
    // pointer current at that moment.
    std::shared_ptr<querytest::StepLoaders> loaders = std::make_shared<querytest::StepLoaders>();
};

TEST_F(RequestTest, SecondRequestWhileBusyIsRefusedWithoutASignal)
{
    const EnvPtr env = makeWithFakes();
    EndSignals ends(env.get());
    EXPECT_TRUE(env->loadEnvironmentData(LoadFlags::MANIFEST_DATA));
    // Both requests made while the first is running are refused with false, whether synchronous or
    // not, and neither emits an end signal.
    EXPECT_FALSE(env->loadEnvironmentData(LoadFlags::TOOLS));
    EXPECT_FALSE(env->loadEnvironmentData(LoadFlags::TOOLS | LoadFlags::SYNCHRONOUS));
    EXPECT_TRUE(ends.order.isEmpty());
    // The two refusals leave a single "Internal error" entry.
    EXPECT_EQ(entries(env->errors()).filter("Internal error").size(), 1);
    EXPECT_TRUE(entries(env->errors()).contains("4:Internal error: data loading is already in progress."));

    QSignalSpy ready(env.get(), &IOrvaneEnv::dataReady);
    ASSERT_TRUE(waitFor(ready));
    EXPECT_EQ(ends.order, QStringList({"internalReady", "ready"}));
    // Only the first request runs to its end; the refused TOOLS request left no trace.
    EXPECT_FALSE(env->isLoaded(LoadFlags::TOOLS));
}

TEST_F(RequestTest, ReadyReceiverMayStartTheNextRequest)
{
    const EnvPtr env = makeWithFakes();
    application(0);
    EndSignals ends(env.get());
    bool second = false;
    // Starts a second request from inside the ready slot of the first, which must be accepted
    // because the first has already ended.
    QObject::connect(env.get(), &IOrvaneEnv::dataReady, env.get(), [&](LoadFlags flags) {
        if (flags == LoadFlags::APP_INFO)
            second = env->loadEnvironmentData(LoadFlags::MANIFEST_DATA);
    });
    QSignalSpy ready(env.get(), &IOrvaneEnv::dataReady);
    EXPECT_TRUE(env->loadEnvironmentData(LoadFlags::APP_INFO, QDir(path("app"))));
    ASSERT_TRUE(waitFor(ready, 2));
    EXPECT_TRUE(second);
    EXPECT_EQ(ends.order, QStringList({"internalReady", "ready", "internalReady", "ready"}));
    // The manifest request also brought in the packs it depends on.
    EXPECT_TRUE(env->isLoaded(LoadFlags::APP_INFO | LoadFlags::ZEL_PACKS | LoadFlags::MANIFEST_DATA));
    EXPECT_FALSE(entries(env->errors()).join('\n').contains("Internal error"));
}

TEST_F(RequestTest, ApplicationThroughTheOverloadWithoutAToken)
{
    const EnvPtr env = makeWithFakes();
    const auto app = application(0);
    app->tools = path("tools_6.1");
    QSignalSpy started(env.get(), &IOrvaneEnv::startStep);
    QSignalSpy finished(env.get(), &IOrvaneEnv::finishStep);
    EXPECT_TRUE(env->loadEnvironmentData(LoadFlags::APP_INFO | LoadFlags::APP_INFO_SPECIAL | LoadFlags::SYNCHRONOUS,
                                         QDir(path("app"))));
    EXPECT_EQ(env->appInfo(), app);
    EXPECT_TRUE(env->isLoaded(LoadFlags::APP_INFO | LoadFlags::APP_INFO_SPECIAL));
    EXPECT_EQ(loaders->toolsGiven, path("tools_6.1"));
    // An environment no shared pointer owns still hands itself to its loaders.
    EXPECT_EQ(loaders->appLoaderEnvironment, env.get());
    // APP_INFO_SPECIAL changes the start text to the one for creating a new application.
    EXPECT_EQ(startTexts(started),
              QStringList({"Loading the application in directory '" + path("app") + "' for creating a new one"}));
    ASSERT_EQ(finished.size(), 1);
    EXPECT_TRUE(QRegularExpression("^Finished loading the application data \\(\\d+ ms total, 7 make\\)$")
                    .match(finished.at(0).at(1).toString())
                    .hasMatch());
}

TEST_F(RequestTest, ManifestsComeAfterThePacks)
{
    const EnvPtr env = makeWithFakes();
    QSignalSpy started(env.get(), &IOrvaneEnv::startStep);
    QSignalSpy finished(env.get(), &IOrvaneEnv::finishStep);
    // SDK_ONLY is a modifier that is loaded together with MANIFEST_DATA.
    EXPECT_TRUE(env->loadEnvironmentData(LoadFlags::MANIFEST_DATA | LoadFlags::MANIFEST_DATA_SDK_ONLY |
                                         LoadFlags::SYNCHRONOUS));
    EXPECT_EQ(startTexts(started), QStringList({kPacksStep, "Loading the manifest data"}));
    EXPECT_TRUE(env->isLoaded(LoadFlags::ZEL_PACKS | LoadFlags::MANIFEST_DATA | LoadFlags::MANIFEST_DATA_SDK_ONLY));
    // value(1) gives an empty string if there is no second finish, so the match fails instead of
    // reading out of range.
    EXPECT_TRUE(QRegularExpression("^Finished loading the manifest data \\(\\d+ ms\\)$")
                    .match(finishTexts(finished).value(1))
                    .hasMatch());
    EXPECT_TRUE(env->manifestDb());
}

// The installed packs' repositories are marked safe in a temporary global configuration
// that lives as long as the environment; only a configuration that cannot be made warns.
TEST_F(RequestTest, LocalRepositoriesAreMarkedSafe)
{
    const QString warning = "3:The temporary Git configuration was created with errors. Some Git commands might not "
                            "work correctly. If you run into problems, check Git-related error messages and update "
                            "your Git settings if needed.";
    // An empty HOME and no system configuration keep the user's and the system's Git settings out
    // of the result.
    kvtest::ScopedEnv home("HOME", QFile::encodeName(path("emptyhome")));
    kvtest::ScopedEnv noSystem("GIT_CONFIG_NOSYSTEM", "1");
    struct Case
    {
        const char *name;
        QByteArray settings;
        QStringList gitDirs;
        QString temporaryFolder;
        bool marked;
        bool warned;
    };
    // TMPDIR pointing at a file makes the temporary configuration impossible to create, which must
    // produce the warning and no configuration.
    const Case cases[] = {
        {"no local repositories", "", {}, {}, false, false},
        {"local repositories", "", {"/x/repo/.git", path("repo/.git")}, {}, true, false},
        {"setting turned off", R"("git_safe_directory": "turn off")", {"/x/repo/.git"}, {}, false, false},
        {"temporary folder is a file", "", {"/x/repo/.git"}, path("settings.json"), false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // nullptr leaves TMPDIR unset, the same way the fixture's ScopedEnv members are given
        // nullptr.
        kvtest::ScopedEnv temporary("TMPDIR", c.temporaryFolder.isEmpty() ? nullptr
                                                                          : QFile::encodeName(c.temporaryFolder).constData());
        // Each case starts from a settings file written for it alone.
        QFile::remove(path("settings.json"));
        writeSettings(c.settings);
        loaders = std::make_shared<querytest::StepLoaders>();
        loaders->localGitDirs = c.gitDirs;
        EnvPtr env = makeWithFakes();
        EXPECT_TRUE(env->loadEnvironmentData(LoadFlags::MANIFEST_DATA | LoadFlags::SYNCHRONOUS));
        EXPECT_EQ(entries(env->errors()).contains(warning), c.warned);
        // An empty path means no temporary configuration was made.
        const QString config = env->gitJobCmdMgr()->temporaryGlobalConfigPath();
        EXPECT_EQ(!config.isEmpty(), c.marked);
        if (c.marked) {
            const QByteArray text = kvtest::readFile(config);
            for (const QString &gitDir : c.gitDirs)
                EXPECT_TRUE(text.contains(QFile::encodeName(gitDir))) << text.toStdString();
            // Destroying the environment removes the temporary configuration file.
            env.reset();
            EXPECT_FALSE(QFile::exists(config));
        }
    }
}

TEST_F(RequestTest, AssetReferencesOfEveryProjectThenOneEndPair)
{
    const EnvPtr env = makeWithFakes();
    application(2);
    EndSignals ends(env.get());
    QSignalSpy finished(env.get(), &IOrvaneEnv::finishStep);
    EXPECT_TRUE(env->loadEnvironmentData(LoadFlags::APP_INFO | LoadFlags::ASSET_REFS | LoadFlags::SYNCHRONOUS,
                                         QDir(path("app")), std::make_shared<ZelCancelToken>()));
    // Asset references are stored once per project, and one end pair covers the whole request.
    EXPECT_EQ(loaders->referencesStored, 2);
    EXPECT_EQ(ends.order, QStringList({"internalReady", "ready"}));
    EXPECT_TRUE(QRegularExpression("^Finished loading the asset repository references \\(\\d+ ms\\)$")
                    .match(finishTexts(finished).value(1))
                    .hasMatch());

    // Without projects the step ends in place.
    ASSERT_TRUE(env->releaseApplication());
    application(0);
    finished.clear();
    EXPECT_TRUE(env->loadEnvironmentData(LoadFlags::APP_INFO | LoadFlags::ASSET_REFS | LoadFlags::SYNCHRONOUS,
                                         QDir(path("app"))));
    // Without projects the finish text has no timing and a slightly different wording.
    EXPECT_EQ(finishTexts(finished).value(1), "Finished loading asset repository references");
}

TEST_F(RequestTest, AssetReferencesOfTheQueryLayersLoaderReachTheProject)
{
    const EnvPtr env = makeWithFakes();
    const auto app = application(1);
    auto project = std::dynamic_pointer_cast<querytest::FakeProject>(app->projectList.at(0));
    ASSERT_TRUE(project);
    // One asset cloned into the project, one not there.
    const QString lib = folder("app/p0/libs/lib");
    for (const QStringList &arguments :
         {QStringList{"init", "-q", "-b", "main"}, QStringList{"-c", "user.name=T", "-c", "user.email=t@example.invalid",
                                                          "commit", "-q", "--allow-empty", "-m", "one"},
          QStringList{"tag", "release-v1.0.0"}}) {
        QProcess git;
        git.setWorkingDirectory(lib);
        // Builds a repository on branch main with one empty commit and one tag, whose references
        // must appear below.
        git.start("git", arguments);
        ASSERT_TRUE(git.waitForFinished(20000) && git.exitCode() == 0) << arguments.join(' ').toStdString();
    }
    project->targets = {QDir(project->path), QDir(project->path + "/libs"), QDir(), QDir()};
    // "lib" is cloned into the project, while "gone" has no folder.
    project->requests = {std::make_shared<ZelAssetRequest>(QUrl("https://example.invalid/org/lib.git"), "main", "lib",
                                                           ZelAssetRequest::Local, "lib", true),
                         std::make_shared<ZelAssetRequest>(QUrl("https://example.invalid/org/gone.git"), "main",
                                                           "gone", ZelAssetRequest::Local, "gone", true)};
    // Makes the fakes use the query layer's own asset-reference loader.
    loaders->realAssetRefs = true;
    EXPECT_TRUE(env->loadEnvironmentData(LoadFlags::APP_INFO | LoadFlags::ASSET_REFS | LoadFlags::SYNCHRONOUS,
                                         QDir(path("app")), std::make_shared<ZelCancelToken>()));
    const AssetReferenceTable table = project->assetReferences();
    // Only the asset that exists on disk gets an entry.
    EXPECT_EQ(table.keys(), QStringList{"lib"});
    QStringList names;
    for (const GitReferenceInfo &reference : table.value("lib"))
        names.append(reference.name);
    // Sorted because the order of references read from the repository is not fixed.
    names.sort();
    EXPECT_EQ(names, QStringList({"refs/heads/main", "refs/tags/release-v1.0.0"}));
    EXPECT_TRUE(env->isLoaded(LoadFlags::ASSET_REFS));
}

TEST_F(RequestTest, FailedAsynchronousStepStopsTheLaterSteps)
{
    struct Case
    {
        const char *name;
        std::function<void(querytest::StepLoaders &)> breakIt;
        LoadFlags flags;
        QString verbose;    // level-5 output expected, or
        QString entry;      // an error entry expected
        LoadFlags notLoaded;
    };
    // With each failure the later steps never run. A failed application leaves the packs unloaded,
    // because the manifests, which bring the packs, never start. A failed application or manifest
    // step writes a level-5 verbose line, and the manifest and device-database failures add an
    // error entry.
    const Case cases[] = {
        {"application", [](querytest::StepLoaders &l) { l.appSuccess = false; },
         LoadFlags::APP_INFO | LoadFlags::MANIFEST_DATA,
         "Error: The asyncStepComplete failed for LoadFlag APP_INFO.", "", LoadFlags::ZEL_PACKS},
        {"manifests", [](querytest::StepLoaders &l) { l.manifestSuccess = false; },
         LoadFlags::APP_INFO | LoadFlags::MANIFEST_DATA | LoadFlags::DEVICE_DB,
         "Error: The asyncStepComplete failed for LoadFlag MANIFEST_DATA.", "4:Manifest loading completed with error.",
         LoadFlags::DEVICE_DB},
        {"device database", [](querytest::StepLoaders &l) { l.downloadSuccess = false; },
         LoadFlags::APP_INFO | LoadFlags::MANIFEST_DATA | LoadFlags::DEVICE_DB, "",
         "4:The asyncStepComplete failed for LoadFlag DEVICE_DB.", LoadFlags::DEVICE_DB},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        loaders = std::make_shared<querytest::StepLoaders>();
        const EnvPtr env = makeWithFakes();
        // Gives the application a device database, so the device-database step has something to
        // fetch.
        application(0)->deviceDb = path("db/asset/commit");
        c.breakIt(*loaders);
        EndSignals ends(env.get());
        QSignalSpy verbose(env.get(), &IOrvaneEnv::verboseOutput);
        EXPECT_FALSE(env->loadEnvironmentData(c.flags | LoadFlags::SYNCHRONOUS, QDir(path("app"))));
        EXPECT_EQ(ends.order, QStringList({"internalError", "error"}));
        EXPECT_FALSE(env->isLoaded(c.notLoaded));
        if (!c.verbose.isEmpty()) {
            ASSERT_EQ(verbose.size(), 1);
            EXPECT_EQ(verbose.at(0).at(0).toInt(), 5);
            EXPECT_EQ(verbose.at(0).at(1).toString(), c.verbose);
        }
        if (!c.entry.isEmpty())
            EXPECT_TRUE(entries(env->errors()).contains(c.entry)) << entries(env->errors()).join('\n').toStdString();
        // Nothing more arrives later.
        QCoreApplication::processEvents();
        // Running the loop brings no further end signal.
        EXPECT_EQ(ends.order.size(), 2);
    }
}

TEST_F(RequestTest, LoaderAnsweringInsideItsStartEndsTheRequestOnce)
{
    struct Case
    {
        const char *name;
        bool success;
        LoadFlags extra; // a step after the manifests, or none
        bool synchronousRequest;
    };
    const Case cases[] = {
        {"ready", true, LoadFlags::NONE, false},
        {"ready, waited for", true, LoadFlags::NONE, true},
        {"ready after a later step", true, LoadFlags::DEVICE_DB, true},
        {"error", false, LoadFlags::NONE, false},
        {"error, waited for", false, LoadFlags::NONE, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        loaders = std::make_shared<querytest::StepLoaders>();
        // The fake manifest loader answers from inside its own start.
        loaders->manifestSynchronous = true;
        loaders->manifestSuccess = c.success;
        const EnvPtr env = makeWithFakes();
        if (c.extra != LoadFlags::NONE)
            application(0)->deviceDb = path("db/asset/commit");
        EndSignals ends(env.get());
        LoadFlags flags = LoadFlags::MANIFEST_DATA | c.extra;
        if (c.extra != LoadFlags::NONE)
            flags = flags | LoadFlags::APP_INFO;
        if (c.synchronousRequest)
            flags = flags | LoadFlags::SYNCHRONOUS;
        // Requests with a later step need an application to carry the device database, so they use
        // the overload with a folder.
        const bool answer = c.extra != LoadFlags::NONE ? env->loadEnvironmentData(flags, QDir(path("app")))
                                                       : env->loadEnvironmentData(flags);
        if (c.synchronousRequest)
            EXPECT_EQ(answer, c.success);
        // Whatever was queued arrives; nothing more may.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        const QStringList expected = c.success ? QStringList({"internalReady", "ready"})
                                               : QStringList({"internalError", "error"});
        EXPECT_EQ(ends.order, expected);
        EXPECT_EQ(env->isLoaded(LoadFlags::MANIFEST_DATA), c.success);
        // The request has ended: the next one is taken.
        EXPECT_TRUE(env->loadEnvironmentData(LoadFlags::ZEL_PACKS | LoadFlags::SYNCHRONOUS));
    }
}

TEST_F(RequestTest, DeviceDatabaseIsFetchedThroughTheGlobalContent)
{
    const EnvPtr env = makeWithFakes();
    application(0)->deviceDb = path("db/asset/commit");
    QSignalSpy finished(env.get(), &IOrvaneEnv::finishStep);
    EXPECT_TRUE(env->loadEnvironmentData(LoadFlags::APP_INFO | LoadFlags::MANIFEST_DATA | LoadFlags::DEVICE_DB |
                                             LoadFlags::SYNCHRONOUS,
                                         QDir(path("app"))));
    EXPECT_TRUE(env->isLoaded(LoadFlags::DEVICE_DB));
    ASSERT_TRUE(loaders->contentMgr);
    // The device database is requested through the global content manager, using the application's
    // path.
    EXPECT_EQ(loaders->contentMgr->requested, QStringList({path("db/asset/commit")}));
    EXPECT_TRUE(QRegularExpression("^Finished loading the device db \\(\\d+ ms\\)$")
                    .match(finishTexts(finished).last())
                    .hasMatch());
}

TEST_F(RequestTest, DeviceDatabaseWithoutADatabaseByTheDataKind)
{
    struct Case
    {
        const char *name;
        int appKind; // 0: no application
        bool ready;
        QString entry;
    };
    // Without a database, an application of kind 1 or no application at all gets a severity-2
    // entry and the request still ends ready. Kind 2 gets severity 4 and fails.
    const Case cases[] = {
        {"application of kind 1", 1, true, "2:Unable to identify a DeviceDb for the application."},
        {"application of kind 2", 2, false, "4:Unable to identify a DeviceDb for the application."},
        {"no application", 0, true, "2:Unable to find a default DeviceDb in the ManifestDb."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        loaders = std::make_shared<querytest::StepLoaders>();
        const EnvPtr env = makeWithFakes();
        LoadFlags flags = LoadFlags::DEVICE_DB | LoadFlags::SYNCHRONOUS;
        QSignalSpy ready(env.get(), &IOrvaneEnv::dataReady);
        bool result = false;
        if (c.appKind != 0) {
            application(0, c.appKind);
            result = env->loadEnvironmentData(flags | LoadFlags::APP_INFO, QDir(path("app")));
        } else {
            result = env->loadEnvironmentData(flags);
        }
        EXPECT_EQ(result, c.ready);
        EXPECT_EQ(ready.size(), c.ready ? 1 : 0);
        if (c.ready)
            EXPECT_FALSE(containsAll(ready.at(0).at(0).value<LoadFlags>(), LoadFlags::DEVICE_DB));
        EXPECT_TRUE(entries(env->errors()).contains(c.entry)) << entries(env->errors()).join('\n').toStdString();
        EXPECT_FALSE(env->isLoaded(LoadFlags::DEVICE_DB));
    }
}

TEST_F(RequestTest, CancelledTokenEndsTheRequestUnlessAllIsLoaded)
{
    const EnvPtr env = makeWithFakes();
    auto cancelled = std::make_shared<ZelCancelToken>();
    cancelled->cancel();
    EndSignals ends(env.get());
    // A token cancelled before the request fails it with a severity-5 entry when something is
    // still to load.
    EXPECT_FALSE(env->loadEnvironmentData(LoadFlags::ZEL_PACKS | LoadFlags::SYNCHRONOUS, cancelled));
    EXPECT_EQ(ends.order, QStringList({"internalError", "error"}));
    EXPECT_TRUE(entries(env->errors()).contains("5:Operation canceled"));
    EXPECT_FALSE(env->isLoaded(LoadFlags::ZEL_PACKS));

    ASSERT_TRUE(env->loadEnvironmentData(LoadFlags::ZEL_PACKS | LoadFlags::SYNCHRONOUS));
    ends.order.clear();
    // With the packs already loaded there is nothing to do, so the cancelled token does not matter
    // and the request ends ready.
    EXPECT_TRUE(env->loadEnvironmentData(LoadFlags::ZEL_PACKS | LoadFlags::SYNCHRONOUS, cancelled));
    EXPECT_EQ(ends.order, QStringList({"internalReady", "ready"}));

    // Cancelled while the application loads: the manifests never start.
    application(0);
    auto token = std::make_shared<ZelCancelToken>();
    QSignalSpy failed(env.get(), &IOrvaneEnv::dataLoadError);
    EXPECT_TRUE(env->loadEnvironmentData(LoadFlags::APP_INFO | LoadFlags::MANIFEST_DATA, QDir(path("app")), token));
    // Cancelling after the request started stops it between steps: the application stays loaded,
    // and the manifests never begin.
    token->cancel();
    ASSERT_TRUE(waitFor(failed));
    EXPECT_TRUE(env->isLoaded(LoadFlags::APP_INFO));
    EXPECT_FALSE(env->isLoaded(LoadFlags::MANIFEST_DATA));
}

TEST_F(RequestTest, SynchronousLoadThatNeverEndsIsCanceledAtTheLimit)
{
    const EnvPtr env = makeWithFakes();
    EXPECT_EQ(env->synchronousLoadLimit(), OrvaneEnv::kDefaultSynchronousLoadLimitMs);
    // Limit in milliseconds; the entry below renders 300 as "0.3 seconds".
    env->setSynchronousLoadLimit(300);
    // A silent manifest loader never answers on its own.
    loaders->manifestSilent = true;
    EndSignals ends(env.get());
    auto token = std::make_shared<ZelCancelToken>();
    // Without a limit the wait would end only when this answer came.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [this] {
        if (loaders->manifestLoader)
            emit loaders->manifestLoader->manifestLoadComplete(false);
    });
    // The watchdog answers after 10 seconds. Its still being active after the call shows the wait
    // ended at the 300 ms limit.
    watchdog.start(10000);
    EXPECT_FALSE(env->loadEnvironmentData(LoadFlags::MANIFEST_DATA | LoadFlags::SYNCHRONOUS, token));
    EXPECT_TRUE(watchdog.isActive()) << "the wait did not end at its limit";
    watchdog.stop();
    EXPECT_EQ(ends.order, QStringList({"internalError", "error"}));
    EXPECT_TRUE(entries(env->errors()).contains("4:The data load did not end within 0.3 seconds and was canceled."))
        << entries(env->errors()).join('\n').toStdString();
    // At the limit the request's token is cancelled as well.
    EXPECT_TRUE(token->isCanceled()) << "the steps still running are canceled";
    EXPECT_FALSE(env->isLoaded(LoadFlags::MANIFEST_DATA));

    // A late answer finds the request ended; the next one is accepted and ends as usual.
    ASSERT_TRUE(loaders->manifestLoader);
    // The answer arrives after the request has ended and adds no end signal.
    emit loaders->manifestLoader->manifestLoadComplete(true);
    EXPECT_EQ(ends.order.size(), 2);
    loaders->manifestSilent = false;
    EXPECT_TRUE(env->loadEnvironmentData(LoadFlags::MANIFEST_DATA | LoadFlags::SYNCHRONOUS));
    EXPECT_TRUE(env->isLoaded(LoadFlags::MANIFEST_DATA));
    // 0 restores the default limit.
    env->setSynchronousLoadLimit(0);
    EXPECT_EQ(env->synchronousLoadLimit(), OrvaneEnv::kDefaultSynchronousLoadLimitMs);
}

TEST_F(RequestTest, OfflineModeIsRefused)
{
    const EnvPtr env = makeWithFakes();
    // Mode 0 makes the manifest request fail with the offline message and one error signal.
    env->setOperatingMode(0);
    QSignalSpy failed(env.get(), &IOrvaneEnv::dataLoadError);
    EXPECT_FALSE(env->loadEnvironmentData(LoadFlags::MANIFEST_DATA | LoadFlags::SYNCHRONOUS));
    EXPECT_EQ(failed.size(), 1);
    EXPECT_TRUE(entries(env->errors()).contains("4:OFFLINE mode is no longer supported. Use Local Content instead."));
    EXPECT_FALSE(env->isLoaded(LoadFlags::MANIFEST_DATA));
}

TEST_F(RequestTest, ModifierWithoutItsKindEndsTheRequest)
{
    const EnvPtr env = makeWithFakes();
    QSignalSpy failed(env.get(), &IOrvaneEnv::dataLoadError);
    // The request without SYNCHRONOUS is accepted, yet its error signal has already come when the
    // call returns, because the modifier lacks its MANIFEST_DATA kind.
    EXPECT_TRUE(env->loadEnvironmentData(LoadFlags::MANIFEST_DATA_SDK_ONLY));
    EXPECT_EQ(failed.size(), 1);
    // The next request is accepted.
    EXPECT_TRUE(env->loadEnvironmentData(LoadFlags::ZEL_PACKS | LoadFlags::SYNCHRONOUS));
}

TEST_F(RequestTest, WithoutLoadersTheAsynchronousStepsFailWithAMessage)
{
    const EnvPtr env = makeWithFakes();
    // Without loaders each asynchronous step fails with its own message naming the missing loader.
    env->setLoaders(nullptr);
    EXPECT_FALSE(env->loadEnvironmentData(LoadFlags::APP_INFO | LoadFlags::SYNCHRONOUS, QDir(path("app"))));
    EXPECT_TRUE(entries(env->errors()).contains("4:The application loader is not available."));
    EXPECT_FALSE(env->loadEnvironmentData(LoadFlags::MANIFEST_DATA | LoadFlags::SYNCHRONOUS));
    EXPECT_TRUE(entries(env->errors()).contains("4:The manifest loader is not available."));
}

} // namespace
