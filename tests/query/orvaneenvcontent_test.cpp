/*
 * Tests how an environment hands out its content services: the global content manager, local
 * content storage, manifest locator, writers, creators, documentation folder, macro evaluation,
 * project change managers and application release. The fixture installs fake services for the
 * whole test and writes a settings file whose global and local content folders lie in the
 * temporary folder. Each test puts the environment into a loaded state through OrvaneEnvTestAccess
 * instead of running a real load. The fakes then record what they were given, and the tests check
 * those records together with the entries added to the error lists.
 */
#include "query/api/macroexpansion.h"
#include "query/api/zelcanceltoken.h"
#include "query/core/macroevaluator.h"
#include "tests/query/contentfakes.h"
#include "tests/query/orvaneenvfixture.h"
#include "tests/query/querytestutils.h"

#include <QSignalSpy>

#include <functional>
#include <stdexcept>

using namespace tessaly::zel::zelqueryapi;
using querytest::thrownText;

namespace {

// Expected entry in the "severity:message" form that querytest::entries produces; tests compare
// whole lists of these strings.
const QString kManifestsMissing =
    "4:Unable to initialize global content directory because the manifest data is not loaded.";

// Adds fake content services and helpers that build projects and applications on disk to the base
// environment fixture.
class OrvaneEnvContent : public querytest::OrvaneEnvTest
{
protected:
    void SetUp() override
    {
        // The base SetUp asserts that the temporary folder is valid, so it runs before anything is
        // written into that folder.
        OrvaneEnvTest::SetUp();
        // With these settings the expected folders are path("global") and path("lcs"), which later
        // assertions compare against.
        writeSettings(fill(R"("global_path": "$/global", "lcs_path": "$/lcs")").toUtf8());
    }

    /// A project folder (made on disk) of an application folder.
    std::shared_ptr<querytest::ContentProject> project(const QString &name)
    {
        // Every project lives under path("app"), so two projects in one application need distinct
        // names.
        auto made = std::make_shared<querytest::ContentProject>();
        made->path = path("app/" + name);
        QDir().mkpath(made->path);
        return made;
    }

    // All applications share the folder path("app"). Projects keep the order given, and the
    // first-project and project-choice tests depend on that order.
    std::shared_ptr<querytest::ContentApp> app(const QList<std::shared_ptr<querytest::ContentProject>> &projects)
    {
        auto made = std::make_shared<querytest::ContentApp>();
        made->path = path("app");
        QDir().mkpath(made->path);
        for (const auto &p : projects)
            made->projectList.append(p);
        return made;
    }

    // Members are initialised in declaration order, so services already exists when installed is
    // constructed from it.
    std::shared_ptr<querytest::FakeServices> services = std::make_shared<querytest::FakeServices>();
    querytest::ScopedServices installed{services};
};

} // namespace

TEST_F(OrvaneEnvContent, GlobalContentWaitsForTheManifestData)
{
    // The manifests are never loaded here, so every request must fail.
    const querytest::EnvPtr env = make({"prog"});
    QueryAPIErrorList own;
    // Three rounds of calls through both overloads show that a repeated failure does not add
    // repeated entries.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(env->globalContentMgr(), nullptr);
        EXPECT_EQ(env->globalContentMgr(own), nullptr);
    }
    // Three failing calls without a list left one entry in the environment's own list, and three
    // calls with a list left one entry there.
    EXPECT_EQ(querytest::entries(env->errors()), QStringList{kManifestsMissing});
    EXPECT_EQ(querytest::entries(own), QStringList{kManifestsMissing});
    // No manager was even attempted, because the missing manifests are detected before the service
    // is asked.
    EXPECT_EQ(services->globalMade, 0);
}

TEST_F(OrvaneEnvContent, GlobalContentIsMadeOnceAndRelaysItsOutput)
{
    const querytest::EnvPtr env = make({"prog"});
    // Loading manifests is the only precondition the previous test lacked.
    OrvaneEnvTestAccess::loadManifests(*env, std::make_shared<querytest::FakeManifestDb>());
    const auto first = env->globalContentMgr();
    ASSERT_NE(first, nullptr);
    // Changing the mode must not replace the manager, only inform it.
    env->setOperatingMode(2);
    EXPECT_EQ(env->globalContentMgr(), first);
    env->setOperatingMode(0);
    EXPECT_EQ(env->globalContentMgr(), first);
    EXPECT_EQ(services->globalMade, 1);
    // The settings' folder serves without an application; the mode reaches the manager every time.
    EXPECT_EQ(services->global->directories, QStringList{path("global")});
    // The list starts with 1, the mode of a fresh environment when the manager was made, followed
    // by each later setOperatingMode value in order.
    EXPECT_EQ(services->global->modes, (QList<int>{1, 2, 0}));
    EXPECT_TRUE(env->errors().isEmpty());

    // The manager's output signals are relayed one for one, with the text unchanged, as the
    // environment's stream signals.
    QSignalSpy out(env.get(), &IOrvaneEnv::streamStdout);
    QSignalSpy err(env.get(), &IOrvaneEnv::streamStderr);
    emit first->standardOutReady("cloning");
    emit first->standardErrorReady("warning: x");
    ASSERT_EQ(out.count(), 1);
    ASSERT_EQ(err.count(), 1);
    EXPECT_EQ(out.first().first().toString(), "cloning");
    EXPECT_EQ(err.first().first().toString(), "warning: x");
}

TEST_F(OrvaneEnvContent, GlobalContentFolderComesFromTheFirstProject)
{
    // Each case lists one global folder per project, where "" means the project has none. fill
    // expands "$" to the temporary folder.
    struct Case
    {
        const char *name;
        QStringList projectFolders; // global folder of each project ("" none)
        QString expected;
    };
    const Case cases[] = {
        {"first project's folder", {"$/first-global", "$/second-global"}, "$/first-global"},
        {"first project without one", {""}, "$/global"},
        {"no project at all", {}, "$/global"},
    };
    // Each case gets a fresh environment, because a manager once made is reused and would keep the
    // folder of the earlier case.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const querytest::EnvPtr env = make({"prog"});
        OrvaneEnvTestAccess::loadManifests(*env, std::make_shared<querytest::FakeManifestDb>());
        QList<std::shared_ptr<querytest::ContentProject>> projects;
        for (int i = 0; i < c.projectFolders.size(); ++i) {
            projects.append(project("p" + QString::number(i)));
            // fill("") stays "", so a project given "" has an empty global folder and falls back
            // to the settings' folder.
            projects.last()->globalDirectory = fill(c.projectFolders.at(i));
        }
        OrvaneEnvTestAccess::loadApp(*env, app(projects));
        ASSERT_NE(env->globalContentMgr(), nullptr);
        // Only one directory is reported. In the first case the second project's folder is
        // ignored, although it has one.
        EXPECT_EQ(services->global->directories, QStringList{fill(c.expected)});
    }
}

TEST_F(OrvaneEnvContent, FailedGlobalContentInitialisationIsRetried)
{
    const querytest::EnvPtr env = make({"prog"});
    OrvaneEnvTestAccess::loadManifests(*env, std::make_shared<querytest::FakeManifestDb>());
    // Makes the fake manager fail its initialisation, so the environment must report the failure
    // and not keep the manager.
    services->globalInitializes = false;
    QueryAPIErrorList errors;
    EXPECT_EQ(env->globalContentMgr(errors), nullptr);
    EXPECT_EQ(querytest::entries(errors),
              QStringList{"4:Failed to initialize global content directory at " + path("global")});
    EXPECT_TRUE(env->errors().isEmpty());

    // Nothing was cached after the failure, so this call makes a second manager (globalMade
    // becomes 2).
    services->globalInitializes = true;
    const auto made = env->globalContentMgr(errors);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(services->globalMade, 2);
    // Now the manager is cached: the third call returns the same one and adds no entry, so errors
    // still holds only the first failure.
    EXPECT_EQ(env->globalContentMgr(errors), made);
    EXPECT_EQ(errors.size(), 1);
}

TEST_F(OrvaneEnvContent, ServicesThatAreNotInstalledAreReported)
{
    // Removes every content service, so each factory method below finds nothing to call.
    setContentServices({});
    const querytest::EnvPtr env = make({"prog"});
    OrvaneEnvTestAccess::loadManifests(*env, std::make_shared<querytest::FakeManifestDb>());
    QSignalSpy check(env.get(), &IOrvaneEnv::superManifestCheck);
    EXPECT_EQ(env->globalContentMgr(), nullptr);
    EXPECT_EQ(env->localContentStorage(0), nullptr);
    EXPECT_EQ(env->createManifestWriter(), nullptr);
    EXPECT_EQ(env->createApplicationCreator(false, {}, 0), nullptr);
    // Without a locator service the check answers at once: the spy holds one false answer without
    // waiting for the event loop.
    env->manifestDbLocMgr();
    ASSERT_EQ(check.count(), 1);
    EXPECT_FALSE(check.first().first().toBool());
    // One entry per failed factory, in the order of the calls.
    EXPECT_EQ(querytest::entries(env->errors()),
              (QStringList{"4:The global content manager is not available in this version of the query layer",
                           "4:The local content storage is not available in this version of the query layer",
                           "4:The manifest writer is not available in this version of the query layer",
                           "4:The application creator is not available in this version of the query layer"}));
}

TEST_F(OrvaneEnvContent, LocalContentStorageKeepsTheFirstOne)
{
    // Creates the tools folder with a props.json file, so the folder that TEST_TOOLS_DIR names
    // exists on disk.
    kvtest::writeFile(path("suite/tools_3.2/props.json"), "{}");
    const querytest::EnvPtr env = make({"prog", "@TEST_TOOLS_DIR=" + path("suite/tools_3.2")});
    const auto first = env->localContentStorage(0);
    ASSERT_NE(first, nullptr);
    // The first storage is kept: asking again with level 2 returns it, and the level recorded
    // stays 0.
    EXPECT_EQ(env->localContentStorage(2), first);
    EXPECT_EQ(services->local->level, 0);
    EXPECT_EQ(services->local->directory, path("lcs"));
    // Before the tools folder is resolved the version comes from the name the search finds.
    EXPECT_EQ(services->local->version, Version(3, 2, 0, 0));
    // Asking for the storage did not resolve the tools folder; the version came only from the
    // found folder's name "tools_3.2", giving 3.2.0.0.
    EXPECT_TRUE(env->resolvedToolsDir().isEmpty());

    const querytest::EnvPtr resolved = make({"prog"});
    // With a resolved folder, its given version 4.1.7 is used instead of anything read from a
    // name.
    OrvaneEnvTestAccess::setToolsDirectory(*resolved, path("suite/tools_4.1.7"), Version(4, 1, 7, 0));
    ASSERT_NE(resolved->localContentStorage(1), nullptr);
    EXPECT_EQ(services->local->version, Version(4, 1, 7, 0));
    EXPECT_EQ(services->local->level, 1);
}

TEST_F(OrvaneEnvContent, SuperManifestLocatorIsReusedAndAnswersOncePerCheck)
{
    const querytest::EnvPtr env = make({"prog"});
    env->setOperatingMode(2);
    QSignalSpy check(env.get(), &IOrvaneEnv::superManifestCheck);
    env->manifestDbLocMgr();
    // The check answers asynchronously, so nothing has arrived when the call returns.
    EXPECT_EQ(check.count(), 0); // the answer comes later
    ASSERT_TRUE(check.wait(30000));
    env->setOperatingMode(1);
    // The second check answers false, because the same locator now reports itself unavailable.
    services->locator->available = false;
    env->manifestDbLocMgr();
    ASSERT_TRUE(check.wait(30000));
    // Lets any extra queued answer arrive, so the count of 2 shows that each check answered
    // exactly once.
    QCoreApplication::processEvents();
    EXPECT_EQ(services->locatorsMade, 1);
    EXPECT_EQ(services->locator->mode, 2); // made with the mode of the first call
    EXPECT_EQ(services->locator->checks, 2);
    ASSERT_EQ(check.count(), 2);
    EXPECT_TRUE(check.at(0).first().toBool());
    EXPECT_FALSE(check.at(1).first().toBool());

    // A check that cannot start answers during the call.
    services->locator->canStart = false;
    // When the check cannot start, the answer comes during the call, so the count is already 3
    // with no wait.
    env->manifestDbLocMgr();
    ASSERT_EQ(check.count(), 3);
    EXPECT_FALSE(check.at(2).first().toBool());
}

TEST_F(OrvaneEnvContent, SdkFilterNeedsTheManifestDatabase)
{
    const querytest::EnvPtr env = make({"prog"});
    const std::string notRequested =
        "Retrieving the manifest database, but it was not requested in the call to loadEnvironmentData()";
    EXPECT_EQ(thrownText([&] { env->setSdkFilter({}); }), notRequested);
    EXPECT_EQ(thrownText([&] { env->useSdkFilter(true); }), notRequested);
    OrvaneEnvTestAccess::request(*env, LoadFlags::MANIFEST_DATA);
    EXPECT_EQ(thrownText([&] { env->useSdkFilter(false); }), "The manifest database was not loaded successfully");

    const auto db = std::make_shared<querytest::FakeManifestDb>();
    OrvaneEnvTestAccess::loadManifests(*env, db);
    env->setSdkFilter({});
    env->useSdkFilter(true);
    env->useSdkFilter(false);
    // Once the database is loaded, both calls are forwarded: the filter is set once and the use
    // flags arrive in call order.
    EXPECT_EQ(db->filters.size(), 1);
    EXPECT_EQ(db->uses, (QList<bool>{true, false}));
}

TEST_F(OrvaneEnvContent, WritersAndCreatorsAreFreshEveryTime)
{
    const querytest::EnvPtr env = make({"prog"});
    const auto one = env->createManifestWriter();
    const auto two = env->createManifestWriter();
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    // Each call builds a new writer, not a shared one.
    EXPECT_NE(one.get(), two.get());

    const auto token = std::make_shared<ZelCancelToken>();
    // The creator receives the flag, token and level exactly as passed.
    const auto creator = std::dynamic_pointer_cast<querytest::FakeCreator>(env->createApplicationCreator(true, token, 3));
    ASSERT_NE(creator, nullptr);
    EXPECT_TRUE(creator->flag);
    EXPECT_EQ(creator->token, token);
    EXPECT_EQ(creator->level, 3);
    // A second creator is a new object as well.
    EXPECT_NE(env->createApplicationCreator(false, {}, 0), creator);
    EXPECT_TRUE(env->errors().isEmpty());
}

TEST_F(OrvaneEnvContent, DocumentationFolderLiesBesideTheToolsFolder)
{
    // resolved and searched give the two ways the tools folder can be known. folders are created,
    // and landingPage says whether doc_landing.html exists in the expected folder.
    struct Case
    {
        const char *name;
        QString resolved;      // the resolved tools folder ("" unresolved)
        QString searched;      // TEST_TOOLS_DIR ("" none)
        QStringList folders;   // made below the temporary folder
        QString expected;      // "" none
        bool landingPage;
    };
    // All cases share one temporary folder, so each uses its own letter subfolder. Expected
    // results, traced from the cases: docs_X.Y beside tools_X.Y in the same parent; a release
    // mismatch (3.1 against 3.2) finds none; tools_5.50.1 yields docs_5.50, so only major and
    // minor count, even with no tools folder on disk; a searched "mytools" with no version looks
    // for docs_-1.-1 but not docs_0.0; with nothing resolved or searched nothing is found; and "%1
    // %2" in the path is kept literally.
    const Case cases[] = {
        {"docs beside tools", "$/a/tools_3.2", "", {"a/tools_3.2", "a/docs_3.2"}, "$/a/docs_3.2", true},
        {"docs of another release", "$/b/tools_3.2", "", {"b/tools_3.2", "b/docs_3.1"}, "", false},
        {"no docs folder", "$/c/tools_3.2", "", {"c/tools_3.2"}, "", false},
        {"docs without a landing page", "$/d/tools_5.50.1", "", {"d/docs_5.50"}, "$/d/docs_5.50", false},
        {"unresolved search", "", "$/e/tools_2.7", {"e/tools_2.7", "e/docs_2.7"}, "$/e/docs_2.7", true},
        {"unresolved search without a version", "", "$/f/mytools", {"f/mytools", "f/docs_-1.-1"}, "$/f/docs_-1.-1",
         false},
        {"unresolved search without a version, no docs", "", "$/g/mytools", {"g/mytools", "g/docs_0.0"}, "", false},
        {"nothing found", "", "", {"h/docs_-1.-1"}, "", false},
        {"placeholders in the folder name", "$/i%1 %2/tools_3.2", "", {"i%1 %2/tools_3.2", "i%1 %2/docs_3.2"},
         "$/i%1 %2/docs_3.2", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &folder : c.folders)
            QDir().mkpath(path(folder));
        // The landing page is written only where the case expects it, so page.exists() must follow
        // c.landingPage.
        if (c.landingPage)
            kvtest::writeFile(fill(c.expected) + "/doc_landing.html", "<html/>");
        QStringList arguments{"prog"};
        if (!c.searched.isEmpty())
            arguments.append("@TEST_TOOLS_DIR=" + fill(c.searched));
        const querytest::EnvPtr env = make(arguments);
        if (!c.resolved.isEmpty()) {
            const QString resolved = fill(c.resolved);
            // mid(6) drops the six characters of "tools_", so "tools_5.50.1" becomes
            // Version("5.50.1").
            OrvaneEnvTestAccess::setToolsDirectory(*env, resolved, Version(QFileInfo(resolved).fileName().mid(6)));
        }
        EXPECT_EQ(env->docsDirectory(), fill(c.expected));
        const QFileInfo page = env->docLandingPage();
        EXPECT_EQ(page.exists(), c.landingPage);
        if (c.landingPage)
            EXPECT_EQ(page.absoluteFilePath(), fill(c.expected) + "/doc_landing.html");
        else
            EXPECT_TRUE(page.filePath().isEmpty());
    }
}

TEST_F(OrvaneEnvContent, EvaluateMacrosChoosesTheProject)
{
    installMacroEvaluator();
    struct Case
    {
        const char *name;
        // projects == -1 loads no application at all; 0 or more loads one with that many projects.
        int projects; // -1 no application
        QString projectName;
        QString text;
        // An expected "" means an empty result plus exactly one new error entry, as checked below.
        QString expected; // "" with one error entry
    };
    // $$PROJECT_DIR$$ resolves only when the project is unambiguous: the single project for an
    // empty name, or the named one. Two projects with an empty name, an unknown name, or no
    // application each give an error. Plain text passes through even without an application.
    const Case cases[] = {
        {"no application", -1, "", "$$PROJECT_DIR$$", ""},
        {"no application, plain text", -1, "", "plain", "plain"},
        {"one project, empty name", 1, "", "$$PROJECT_DIR$$", "$/app/p0"},
        {"two projects, empty name", 2, "", "$$PROJECT_DIR$$", ""},
        {"named project", 2, "p1", "$$PROJECT_DIR$$", "$/app/p1"},
        {"unknown name", 2, "p7", "$$PROJECT_DIR$$", ""},
        {"ignored expansion", 1, "", "x$$DEVICE_SUPPORT_LIB$$", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const querytest::EnvPtr env = make({"prog"});
        if (c.projects >= 0) {
            QList<std::shared_ptr<querytest::ContentProject>> projects;
            for (int i = 0; i < c.projects; ++i)
                projects.append(project("p" + QString::number(i)));
            OrvaneEnvTestAccess::loadApp(*env, app(projects));
        }
        QueryAPIErrorList errors;
        // A prior entry shows that evaluateMacros appends to the list, so any new entry is at
        // index 1.
        errors.add(QueryAPIError(2, "earlier"));
        EXPECT_EQ(env->evaluateMacros(errors, {}, c.text, c.projectName), fill(c.expected));
        const int added = c.expected.isEmpty() ? 1 : 0;
        ASSERT_EQ(errors.size(), 1 + added);
        if (added) {
            EXPECT_EQ(errors.at(1).severity(), 4);
            EXPECT_FALSE(errors.at(1).message().isEmpty());
            // The message is checked to be non-empty and without a trailing newline.
            EXPECT_FALSE(errors.at(1).message().endsWith('\n'));
        }
    }
    setMacroExpanders({}, {});
}

TEST_F(OrvaneEnvContent, ProjectChangeManagerNeedsApplicationManifestsAndTheNewFlow)
{
    // Expected entry prefixes. The cases show the conditions: the application must have been
    // requested and loaded, the manifests loaded, and the build flow not 1.
    const QString noApp = "4:No application data has been loaded";
    const QString failedApp = "4:The application information was not loaded successfully";
    const QString noManifests = "4:The manifest db is not loaded but it is needed for the ProjectChangeMgr. Unable "
                                "to create a ProjectChangeMgr for this project.";
    const QString oldFlow = "4:the application '" + path("app") +
                            "' uses a build flow that is not supported by this version of Orvane. ";
    struct Case
    {
        const char *name;
        bool requestApp, loadApp, loadManifests;
        int flow;
        QString entry; // "" when a manager is made
    };
    // Every failing case sets only one missing condition, except the first, which still loads
    // manifests, so a missing application request is reported even when manifests are there.
    const Case cases[] = {
        {"before any request", false, false, true, 2, noApp},
        {"after a failed application request", true, false, true, 2, failedApp},
        {"without manifests", true, true, false, 2, noManifests},
        {"build flow 1", true, true, true, 1, oldFlow},
        {"made", true, true, true, 2, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const querytest::EnvPtr env = make({"prog"});
        // Set before the manager is made, so the manager's recorded modes {2} show it received the
        // current mode.
        env->setOperatingMode(2);
        const auto target = project("target");
        // The target is the second project, so the request must name it, not just take the first.
        const auto application = app({project("other"), target});
        application->flow = c.flow;
        if (c.requestApp)
            OrvaneEnvTestAccess::request(*env, LoadFlags::APP_INFO);
        if (c.loadApp)
            OrvaneEnvTestAccess::loadApp(*env, application);
        if (c.loadManifests)
            OrvaneEnvTestAccess::loadManifests(*env, std::make_shared<querytest::FakeManifestDb>());

        const auto manager = env->createProjectChangeMgr(target, 5);
        const QStringList entries = querytest::entries(env->errors());
        if (c.entry.isEmpty()) {
            ASSERT_NE(manager, nullptr);
            EXPECT_TRUE(entries.isEmpty());
            // A made manager is also stored on the project it was made for.
            EXPECT_EQ(target->manager, manager);
            EXPECT_EQ(std::static_pointer_cast<querytest::FakeChangeMgr>(manager)->modes, QList<int>{2});
            ASSERT_EQ(application->requests.size(), 1);
            EXPECT_EQ(application->requests.first(), std::make_pair(QString("target"), 5));
        } else {
            EXPECT_EQ(manager, nullptr);
            ASSERT_EQ(entries.size(), 1);
            // startsWith because the flow-1 entry continues with an advice sentence after the
            // prefix.
            EXPECT_TRUE(entries.first().startsWith(c.entry)) << entries.first().toStdString();
            // On any failure the application is never asked for a manager.
            EXPECT_TRUE(application->requests.isEmpty());
        }
        if (c.flow == 1) {
            // The advice is a plain sentence of its own, without a link.
            const QString advice = entries.first().mid(oldFlow.size());
            EXPECT_TRUE(advice.endsWith('.'));
            EXPECT_FALSE(advice.contains("http"));
        }
    }
}

TEST_F(OrvaneEnvContent, ReleaseAsksEveryManagerBeforeAnyFlush)
{
    const querytest::EnvPtr env = make(
        {"prog", "@TEST_TOOLS_DIR=" + path("suite/tools_3.2/"), "@TEST_BYPASS_TOOLS_CHECKS=TRUE"});
    QStringList events;
    QList<std::shared_ptr<querytest::ContentProject>> projects{project("a"), project("plain"), project("b")};
    // Only the first and third projects get managers; "plain" has none and must be skipped without
    // a record.
    for (const auto &p : {projects.at(0), projects.at(2)}) {
        p->manager = std::make_shared<querytest::FakeChangeMgr>();
        const QString name = p->directory().dirName();
        // Each handler records its question or flush in events. Because Qt calls slots in
        // connection order, b's question is recorded before the refusing slot below runs.
        QObject::connect(p->manager.get(), &ProjectChangeMgr::checkOkToFlush, [&events, name](bool &) {
            events.append("ask " + name);
        });
        QObject::connect(p->manager.get(), &ProjectChangeMgr::flushing, [&events, name] {
            events.append("flush " + name);
        });
    }
    // The second manager refuses once.
    bool refuse = true;
    // Setting ret to false through the reference is how a manager refuses the flush.
    QObject::connect(projects.at(2)->manager.get(), &ProjectChangeMgr::checkOkToFlush, [&refuse](bool &ret) {
        if (refuse)
            ret = false;
    });
    auto application = app(projects);
    std::weak_ptr<AppInfo> watched = application;
    OrvaneEnvTestAccess::loadApp(*env, application);
    // Marks the tools as loaded, so the test can check that release keeps TOOLS loaded.
    OrvaneEnvTestAccess::loadTools(*env, {});
    // A resolved folder different from TEST_TOOLS_DIR makes the re-resolution after release
    // visible.
    OrvaneEnvTestAccess::setToolsDirectory(*env, path("old/tools_1.0"), Version(1, 0, 0, 0));
    application.reset();

    // A refusal makes release return false, and no flush happens. The application and the resolved
    // tools folder stay as they were.
    EXPECT_FALSE(env->releaseApplication());
    EXPECT_EQ(events, (QStringList{"ask a", "ask b"}));
    EXPECT_EQ(env->appInfo(), watched.lock());
    EXPECT_EQ(env->resolvedToolsDir(), path("old/tools_1.0"));

    events.clear();
    refuse = false;
    // With every manager agreeing, all questions come first and then all flushes, in project
    // order.
    EXPECT_TRUE(env->releaseApplication());
    EXPECT_EQ(events, (QStringList{"ask a", "ask b", "flush a", "flush b"}));
    // Expired means the environment dropped the last reference to the application.
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(OrvaneEnvTestAccess::loaded(*env), LoadFlags::TOOLS);
    EXPECT_EQ(thrownText([&] { env->appInfo(); }), "The Application Information was not loaded successfully");
    // The tools folder is resolved again, without its trailing "/".
    EXPECT_EQ(env->resolvedToolsDir(), path("suite/tools_3.2"));
    // The version comes from the re-resolved folder's name "tools_3.2".
    EXPECT_EQ(env->toolsVersion(), Version(3, 2, 0, 0));

    events.clear();
    // Releasing with no application loaded succeeds, asks nobody, and leaves only TOOLS loaded.
    EXPECT_TRUE(env->releaseApplication());
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(OrvaneEnvTestAccess::loaded(*env), LoadFlags::TOOLS);
}
