// Creating applications from template folders and BSP folders through an environment of
// createOrvaneEnv, loaded with real make; the structure of existing applications.
#include "query/core/projects/applicationcreator.h"

#include "query/api/manifestdb.h"
#include "query/api/queryapierror.h"
#include "query/api/zelcanceltoken.h"
#include "query/core/gitjobcmdmgr.h"
#include "query/core/orvaneenv.h"
#include "query/core/projects/appsources.h"
#include "tests/common/kvhttpserver.h"
#include "tests/common/scopedenv.h"
#include "tests/common/testutils.h"
#include "tests/query/appfixture.h"
#include "tests/query/gitfixture.h"
#include "tests/query/manifestmodel.h"
#include "tests/query/orvaneenvloadfakes.h"
#include "tests/query/querytestutils.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace tessaly::zel::zelqueryapi;
using querytest::AppTree;
using querytest::entries;

namespace {

/// The texts of the step signals of a spy (level:text).
QStringList stepTexts(const QSignalSpy &spy)
{
    // Each spied signal carries the level as its first argument and the text as its second, so a
    // level-1 step "Loading the application." becomes "1:Loading the application.". The tests
    // compare these strings directly.
    QStringList texts;
    for (const QList<QVariant> &signal : spy)
        texts.append(QString::number(signal.at(0).toInt()) + ":" + signal.at(1).toString());
    return texts;
}

/// An environment of createOrvaneEnv over a tools folder with the suite's shell programs, its
/// tools and (empty) manifests loaded; a template application and a BSP folder on disk.
class CreatorTest : public querytest::OrvaneEnvLoadTest
{
protected:
    // The order matters. The base set-up runs first. The server must be running before its URL
    // goes into KvRemoteManifestOverride, and the BSP folder and the target parent must exist
    // before any test calls createApplication.
    void SetUp() override
    {
        OrvaneEnvLoadTest::SetUp();
        // An ASSERT failing inside SetUp returns from SetUp at once, so none of the later steps
        // run.
        ASSERT_TRUE(server.start());
        // A super-manifest with three empty lists, so loading MANIFEST_DATA succeeds with nothing
        // in it. GitCreatorTest scripts the same path again with real lists.
        server.script("/content/sm.xml",
                      {{200, "<super-manifest version=\"2.0\"><app-manifest-list/><board-manifest-list/>"
                             "<middleware-manifest-list/></super-manifest>"}});
        // Held in a member, so the override stays set for as long as the fixture exists.
        manifests = std::make_unique<kvtest::ScopedEnv>("KvRemoteManifestOverride",
                                                         server.url("/content/sm.xml").toEncoded());
        writeSettings("\"operating_mode\": \"online\"");
        // bsp.mk and props.json make up the folder BSP. Its folder name TARGET_ABC is what later
        // shows up as target "ABC" and as "TARGET=ABC" in the new Makefile.
        kvtest::writeFile(bspPath("bsp.mk"), "");
        kvtest::writeFile(bspPath("props.json"), "{}");
        // Only the parent is created; createApplication makes the "made" folder inside it itself.
        QDir().mkpath(target());
    }

    // Releases the creator first, then the environment that created it, both before the base class
    // tears down.
    void TearDown() override
    {
        creator.reset();
        env.reset();
        OrvaneEnvLoadTest::TearDown();
    }

    // For example, bspPath("bsp.mk") gives "<root>/bsps/TARGET_ABC/bsp.mk", and an empty argument
    // gives the folder itself.
    QString bspPath(const QString &relative = QString()) const
    {
        const QString base = tree.root.filePath("bsps/TARGET_ABC");
        return relative.isEmpty() ? base : base + "/" + relative;
    }
    // The parent passed to createApplication. Every test names the application "made", so made()
    // is "<root>/new/made" and made("main.c") is a file inside it.
    QString target() const { return tree.root.filePath("new"); }
    QString made(const QString &relative = QString()) const
    {
        return relative.isEmpty() ? target() + "/made" : target() + "/made/" + relative;
    }

    /// An untyped template at the tree's application folder with a library and launch configurations.
    void untypedTemplate(const QByteArray &libsLine = "ZEL_LIBS=libs")
    {
        // projectLines with an empty type leaves out ZEL_TYPE and ZEL_QUERY, so the template reads
        // as untyped.
        QStringList lines = AppTree::projectLines({});
        // Replaces only the library line. Passing "ZEL_LIBS=" gives an empty value, and
        // "ZEL_LIBS=../.." names a folder above the project.
        lines.replaceInStrings("ZEL_LIBS=libs", QString::fromUtf8(libsLine));
        lines << "ZEL_FLOW_VERSION=2";
        // "TARGET=B" goes before the recipe as a plain make assignment. The recipe prints it
        // through $(value TARGET) as ZEL_TARGET=B, and a successful creation rewrites the line to
        // the BSP's target.
        tree.makefile({}, lines, "TARGET=B\n");
        // libs/old and libs/keep.txt together show which library content a creation removes and
        // which it keeps. The tests expect old/ to be gone from the copy and keep.txt to survive.
        kvtest::writeFile(tree.path("libs/old/a.c"), "old");
        kvtest::writeFile(tree.path("libs/keep.txt"), "keep");
        kvtest::writeFile(tree.path(".zelLaunchConfigs/run.launch"), "x");
        kvtest::writeFile(tree.path("main.c"), "int main(void) { return 0; }\n");
    }

    /// The environment with tools and manifests loaded, and its creator.
    void makeCreator(bool synchronous, std::shared_ptr<ZelCancelToken> token = nullptr)
    {
        // A fresh environment over the fixture's tools folder. Tests that loop call this again
        // after resetting env and creator.
        env = makeSuiteEnvironment(tree.tools);
        ASSERT_TRUE(env);
        // TOOLS and MANIFEST_DATA are loaded synchronously, so the environment is ready when this
        // returns. On failure the message lists every error entry.
        ASSERT_TRUE(env->loadEnvironmentData(LoadFlags::TOOLS | LoadFlags::MANIFEST_DATA | LoadFlags::SYNCHRONOUS))
            << entries(env->errors()).join('\n').toStdString();
        // With synchronous true, applicationCreated has already fired once when createApplication
        // returns. With false it arrives later through the event loop, as the second test shows.
        creator = env->createApplicationCreator(synchronous, std::move(token), 0);
        // The tests later read state(), which only the concrete ApplicationCreator offers. A
        // failed ASSERT here returns only from this helper, leaving the test already marked
        // failed.
        ASSERT_TRUE(std::dynamic_pointer_cast<ApplicationCreator>(creator));
    }

    bool createFromFolders(const QString &bspName = QString())
    {
        // The folder overload: the template is the tree's application folder, the BSP is the
        // TARGET_ABC folder, and the new application is target()/made. The BSP name is passed
        // through, and the last argument stays empty.
        return creator->createApplication(QDir(tree.app), QDir(bspPath()), QDir(target()), "made", bspName,
                                          std::nullopt);
    }

    // The error list as "level:text" lines, for gtest failure messages.
    std::string errorText() const { return entries(env->errors()).join('\n').toStdString(); }

    /// A template version at release-v1.0.0 of the repository, as the manifests describe one.
    static IApplicationCreator::ItemPtr templateItem(const QUrl &url)
    {
        // Only id, name and uri are set; every other field of the group spec keeps its default.
        querytest::GroupSpec group;
        group.id = "blinky";
        group.name = "Blinky";
        group.uri = url;
        return querytest::appItem(querytest::appGroup(group));
    }

    // Members are destroyed in reverse order: creator, env, the scoped variables, the server, and
    // the tree last. This keeps the temporary folder alive while anything that uses it is torn
    // down.
    AppTree tree;
    kvtest::HttpServer server;
    std::unique_ptr<kvtest::ScopedEnv> manifests;
    // Held for the fixture's whole life, like manifests. TARGET and TOOLCHAIN are the names the
    // makefiles print through $(value ...).
    kvtest::ScopedEnv invalid{"ZEL__GAI_CACHE_INVALID", nullptr};
    kvtest::ScopedEnv targetVariable{"TARGET", nullptr};
    kvtest::ScopedEnv toolchain{"TOOLCHAIN", nullptr};
    OrvaneEnvPtr env;
    std::shared_ptr<IApplicationCreator> creator;
};

TEST_F(CreatorTest, FolderTemplateAndFolderBspGiveALoadableApplication)
{
    // A synchronous creator, so the spies must exist before the call. Every signal is emitted
    // during createApplication.
    untypedTemplate();
    makeCreator(true);
    QSignalSpy created(creator.get(), &IApplicationCreator::applicationCreated);
    QSignalSpy starts(creator.get(), &IApplicationCreator::startStep);
    QSignalSpy finishes(creator.get(), &IApplicationCreator::finishStep);
    QSignalSpy output(creator.get(), &IApplicationCreator::streamStdout);

    // Because the creator is synchronous, the returned true already reflects the whole creation,
    // and the created signal has fired exactly once.
    ASSERT_TRUE(createFromFolders()) << errorText();
    ASSERT_EQ(created.size(), 1);
    EXPECT_TRUE(created.first().at(0).toBool());
    // The template was copied without its launch configurations and libraries; the BSP is the
    // project's active one and the project has an id.
    EXPECT_TRUE(QFileInfo(made("main.c")).isFile());
    EXPECT_FALSE(QFileInfo::exists(made(".zelLaunchConfigs")));
    EXPECT_FALSE(QFileInfo::exists(made("libs/old")));
    EXPECT_TRUE(QFileInfo(made("libs/keep.txt")).isFile());
    EXPECT_TRUE(QFileInfo(made("TARGET_ABC/bsp.mk")).isFile());
    // The template's "TARGET=B" line now reads "TARGET=ABC", which is the BSP folder name
    // TARGET_ABC without its prefix.
    EXPECT_TRUE(kvtest::readFile(made("Makefile")).startsWith("TARGET=ABC\n"));
    EXPECT_TRUE(QFileInfo(made("project_info.json")).isFile());
    // The template itself is untouched.
    EXPECT_TRUE(QFileInfo(tree.path("libs/old/a.c")).isFile());
    // The environment holds the new application.
    ASSERT_TRUE(env->appInfo());
    EXPECT_EQ(env->appInfo()->directory().absolutePath(), made());
    // The loaded application's first project reports the new target, not the template's B.
    EXPECT_EQ(env->appInfo()->projects().value(0)->target(), "ABC");

    const QStringList started = stepTexts(starts);
    // Only the first four start steps are fixed. Level 0 is the overall creation and level 1 its
    // sub-steps. Later steps may vary.
    EXPECT_EQ(started.mid(0, 4), (QStringList{"0:Starting application creation for '" + made() + "'.",
                                              "1:Acquiring the application source '" + tree.app + "'.",
                                              "1:Loading the application.", "1:Processing project 'made'."}));
    const QStringList finished = stepTexts(finishes);
    EXPECT_TRUE(finished.contains("1:Acquired application source successfully."));
    EXPECT_TRUE(finished.contains("1:Project \"made\" created successfully.")) << finished.join('\n').toStdString();
    // The overall level-0 finish is the last finish step, after all the level-1 ones.
    EXPECT_EQ(finished.last(), "0:Successfully created \"made\" application.");
    ASSERT_GE(output.size(), 2);
    EXPECT_EQ(output.at(0).at(0).toString(), "Copying " + tree.app + " to " + made() + ".");
    EXPECT_EQ(output.at(1).at(0).toString(), "Copied " + tree.app + " to " + made() + ".");
    // A successful run leaves the creator in Succeeded. The failure cases expect Idle.
    EXPECT_EQ(std::dynamic_pointer_cast<ApplicationCreator>(creator)->state(), ApplicationCreator::Succeeded);
}

TEST_F(CreatorTest, ASecondCreationWhileOneRunsIsRefusedAndOldErrorsDoNotCount)
{
    untypedTemplate();
    // An asynchronous creator, so the first call only starts the creation and returns true.
    makeCreator(false);
    // An entry from before the creation is not the creation's failure.
    env->errors().add(QueryAPIError(4, "an older failure"));
    QSignalSpy created(creator.get(), &IApplicationCreator::applicationCreated);
    ASSERT_TRUE(createFromFolders()) << errorText();
    // Nothing has been delivered yet, because the event loop has not run since the call.
    EXPECT_TRUE(created.isEmpty());
    // The second call comes while the first is still running. It is refused at once and records
    // its own level-4 entry.
    EXPECT_FALSE(createFromFolders());
    EXPECT_TRUE(entries(env->errors())
                    .contains("4:Unable to create application because an application is already being created"));
    // waitFor spins the event loop until the first creation reports.
    ASSERT_TRUE(querytest::waitFor(created)) << errorText();
    // Delivers any queued further emission before the count is checked, so the check proves a
    // single report.
    QCoreApplication::processEvents();
    ASSERT_EQ(created.size(), 1);
    EXPECT_TRUE(created.first().at(0).toBool()) << errorText();
    EXPECT_TRUE(QFileInfo(made("TARGET_ABC/bsp.mk")).isFile());
}

TEST_F(CreatorTest, EveryFailureEndsTheCreationOnceAsAFailure)
{
    // The last two members have defaults, so most rows give eight values. Only "clone failing"
    // sets the repository and the prefix match.
    struct Case
    {
        const char *name;
        QString appDir;              // the template; empty: the tree's application
        QString bspDir;              // the BSP; empty: the BSP folder
        QByteArray makeExtra;        // extra make text of the template
        QString cancelAtStep;        // the step whose start cancels
        bool returnsAtOnce;          // the call's own result is false before any event loop
        QString expected;            // an entry of the error list
        QString lastStep;            // the step that ended the run before the overall one
        QString appRepository = {};  // a git template cloned from this repository instead
        bool expectedIsStart = false; // the entry only starts with the expected text
    };
    // A path under the temporary root that is never created, used as a missing template folder
    // and, as a file URL, as a missing git repository.
    const QString missing = tree.root.filePath("nothere");
    const QString missingUrl = QUrl::fromLocalFile(missing).toString();
    // Every row runs on a synchronous creator. Only "template missing" fails during the call
    // before any signal, so that row alone checks the created count right after the call. The
    // cancel rows match the start of a step's text, so "Acquiring the application source" matches
    // the step that ends with the source path.
    const QList<Case> cases{
        {"template missing", missing, {}, {}, {}, true,
         "4:Error copying " + missing + " to " + made() + ". Cannot copy " + missing + ": No such file or directory.",
         "1:Application acquisition failed."},
        {"BSP refused", {}, missing, {}, {}, false, "4:Processing project failed for 'made'.",
         "1:Processing project failed for 'made'."},
        {"commit failing", {}, {}, "$(if $(wildcard project_info.json),$(error broken))\n", {}, false,
         "4:Project 'made' in application directory '" + made() + "' - the fetchlibs operation failed",
         "1:Failed to process project 'made'."},
        {"canceled while acquiring", {}, {}, {}, "Acquiring the application source", false, "5:Operation canceled",
         {}},
        {"canceled while loading", {}, {}, {}, "Loading the application.", false, "5:Operation canceled", {}},
        {"canceled before the BSP", {}, {}, {}, "Processing project 'made'.", false, "4:made: Operation canceled",
         "1:Processing project failed for 'made'."},
        {"canceled while committing", {}, {}, {}, "Starting to commit changes", false, "4:made: Operation canceled",
         {}},
        {"clone failing", {}, {}, {}, {}, false, "4:error cloning git asset '" + missingUrl + "'-fatal: ",
         "1:Application acquisition failed.", missing, true},
    };
    // Each row starts over: the old result is removed, the template makefile is rewritten (undoing
    // a previous row's make extra), and a new token, environment and creator are made.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(made()).removeRecursively();
        untypedTemplate();
        if (!c.makeExtra.isEmpty()) {
            // The same lines untypedTemplate writes, now with the row's make text placed after
            // TARGET=B and before the recipe.
            QStringList lines = AppTree::projectLines({}) << "ZEL_FLOW_VERSION=2";
            tree.makefile({}, lines, "TARGET=B\n" + c.makeExtra);
        }
        auto token = std::make_shared<ZelCancelToken>();
        makeCreator(true, token);
        QSignalSpy created(creator.get(), &IApplicationCreator::applicationCreated);
        QSignalSpy finishes(creator.get(), &IApplicationCreator::finishStep);
        if (!c.cancelAtStep.isEmpty()) {
            // The token is the connection's context object, so the lambda is dropped together with
            // the token. It cancels the token the creator was given as soon as a matching step
            // starts.
            QObject::connect(creator.get(), &IApplicationCreator::startStep, token.get(),
                             [&](int, const QString &text) {
                                 if (text.startsWith(c.cancelAtStep))
                                     token->cancel();
                             });
        }
        const QDir bsp(c.bspDir.isEmpty() ? bspPath() : c.bspDir);
        // A row with a repository takes the item overload with a template whose git URL points at
        // the missing folder. Every other row takes the folder overload.
        const bool result =
            c.appRepository.isEmpty()
                ? creator->createApplication(QDir(c.appDir.isEmpty() ? tree.app : c.appDir), bsp, QDir(target()),
                                             "made", QString(), std::nullopt)
                : creator->createApplication(templateItem(QUrl::fromLocalFile(c.appRepository)), bsp,
                                             QDir(target()), "made", QString(), std::nullopt);
        // Every row must return false, including those that fail only after acquisition, because
        // the synchronous creator returns the whole outcome.
        EXPECT_FALSE(result) << stepTexts(finishes).join("\n").toStdString();
        if (c.returnsAtOnce)
            EXPECT_EQ(created.size(), 1);
        // Its result is ignored, because the count check that follows decides.
        querytest::waitFor(created);
        // Nothing more arrives later.
        for (int i = 0; i < 5; ++i)
            QTest::qWait(20);
        // Checked after about a hundred more milliseconds of waiting, so a second report from any
        // later step would show here.
        ASSERT_EQ(created.size(), 1) << errorText();
        EXPECT_FALSE(created.first().at(0).toBool());
        const QStringList got = entries(env->errors());
        // Git's text after "fatal: " is not fixed, so that row only checks the start of an entry.
        // The other rows need an exact entry.
        EXPECT_TRUE(c.expectedIsStart ? std::any_of(got.cbegin(), got.cend(),
                                                    [&](const QString &entry) { return entry.startsWith(c.expected); })
                                      : got.contains(c.expected))
            << errorText();
        const QStringList finished = stepTexts(finishes);
        // Exactly one overall failure, whichever step failed, and it comes last. The step before
        // it is the one the row names.
        EXPECT_EQ(finished.count("0:Application creation failed."), 1) << finished.join('\n').toStdString();
        EXPECT_EQ(finished.last(), "0:Application creation failed.");
        if (!c.lastStep.isEmpty()) {
            ASSERT_GE(finished.size(), 2);
            EXPECT_EQ(finished.at(finished.size() - 2), c.lastStep) << finished.join('\n').toStdString();
        }
        // A failed run returns the creator to Idle rather than leaving it in a failed state.
        EXPECT_EQ(std::dynamic_pointer_cast<ApplicationCreator>(creator)->state(), ApplicationCreator::Idle);
        // Released before the next row so that row's makeCreator builds a fresh environment.
        creator.reset();
        env.reset();
    }
}

TEST_F(CreatorTest, LibrariesOutsideTheNewApplicationAreNeverRemoved)
{
    // The folder the libraries name: "../.." leads two levels above the new application.
    kvtest::writeFile(tree.root.filePath("outside/keep.txt"), "keep");
    // made is <root>/new/made, so "../.." from it is <root> itself. That folder holds
    // outside/keep.txt, the tools and the template. The empty value is refused too.
    for (const QByteArray &libs : {QByteArray("ZEL_LIBS="), QByteArray("ZEL_LIBS=../..")}) {
        SCOPED_TRACE(libs.constData());
        QDir(made()).removeRecursively();
        untypedTemplate(libs);
        makeCreator(true);
        QSignalSpy created(creator.get(), &IApplicationCreator::applicationCreated);
        // The creator is synchronous, so the false result and the single failed report are both in
        // place when the call returns.
        EXPECT_FALSE(createFromFolders());
        ASSERT_EQ(created.size(), 1);
        EXPECT_FALSE(created.first().at(0).toBool());
        // filter matches a part of an entry. Exactly one entry about the library folder is
        // expected.
        EXPECT_EQ(entries(env->errors()).filter("must name a folder inside the project").size(), 1) << errorText();
        // Nothing above or beside the project's sub-folders went away.
        EXPECT_TRUE(QFileInfo(tree.root.filePath("outside/keep.txt")).isFile());
        EXPECT_TRUE(QFileInfo(made("main.c")).isFile());
        // The copy had already been made, but with the library setting refused, libs/old stays in
        // it. A successful run removes it.
        EXPECT_TRUE(QFileInfo(made("libs/old/a.c")).isFile());
        EXPECT_TRUE(QFileInfo(tree.path("libs/old/a.c")).isFile());
        // The tools folder sits under <root> as well, which "../.." would have reached.
        EXPECT_TRUE(QFileInfo(tree.tools).isDir());
        creator.reset();
        env.reset();
    }
}

TEST_F(CreatorTest, ATemplateWhoseLibrariesAreALinkOutOfTheApplicationTouchesNothingThere)
{
    // "libs" of the new application would lead to root/victim, the user's own folder.
    kvtest::writeFile(tree.root.filePath("victim/old/a.c"), "mine");
    kvtest::writeFile(tree.root.filePath("victim/keep.txt"), "mine");
    untypedTemplate();
    // libs becomes a relative link. In the new application at <root>/new/made, "../../victim"
    // resolves to <root>/victim.
    ASSERT_TRUE(QDir(tree.path("libs")).removeRecursively());
    ASSERT_TRUE(QFile::link("../../victim", tree.path("libs")));
    querytest::GitVariables gitVariables;
    // The template becomes a repository tagged release-v1.0.0, the version templateItem asks for.
    // Its .git is kept, so the same folder serves both as a repository and as a folder template.
    querytest::runGit(tree.app, {"init", "-q", "-b", "main"});
    querytest::runGit(tree.app, {"add", "-A"});
    querytest::runGit(tree.app, {"commit", "-q", "-m", "first"});
    querytest::runGit(tree.app, {"tag", "release-v1.0.0"});
    const struct
    {
        const char *name;
        bool git;
        QString expected; // an entry of the error list
    } cases[] = {
        // Git keeps the link: the creator must not write or remove through it.
        {"git template", true,
         "4:Refusing to write to '" + made("libs") + "' for 'made': through a link it leads outside the new "
         "application '" + made() + "'."},
        // A folder template is not copied with a link out of it.
        {"folder template", false,
         "4:Error copying " + tree.app + " to " + made() + ". Cannot copy the link " + tree.path("libs")
             + ": only a relative link to a file or folder inside " + tree.app + " is copied."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(made()).removeRecursively();
        makeCreator(true);
        QSignalSpy created(creator.get(), &IApplicationCreator::applicationCreated);
        // The git row clones the template repository itself through a file URL. The folder row
        // copies the folder.
        const bool result =
            c.git ? creator->createApplication(templateItem(QUrl::fromLocalFile(tree.app)), QDir(bspPath()),
                                               QDir(target()), "made", QString(), std::nullopt)
                  : createFromFolders();
        EXPECT_FALSE(result);
        querytest::waitFor(created);
        ASSERT_EQ(created.size(), 1) << errorText();
        EXPECT_FALSE(created.first().at(0).toBool());
        EXPECT_TRUE(entries(env->errors()).contains(c.expected)) << errorText();
        // Both victim files keep their contents, and the folder holds exactly these two entries,
        // hidden ones included, so nothing was written, removed or added there.
        EXPECT_EQ(kvtest::readFile(tree.root.filePath("victim/old/a.c")), "mine");
        EXPECT_EQ(kvtest::readFile(tree.root.filePath("victim/keep.txt")), "mine");
        EXPECT_EQ(QDir(tree.root.filePath("victim")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  (QStringList{"keep.txt", "old"}));
        creator.reset();
        env.reset();
    }
}

TEST_F(CreatorTest, TheStructureOfTypedAndUntypedApplications)
{
    // Asynchronous: loadAppStructure only starts the read, and the result comes through
    // appStructureReady.
    makeCreator(false);
    struct Case
    {
        const char *name;
        std::function<void(const AppTree &)> make;
        bool success;
        AppStructure structure;
    };
    const QList<Case> cases{
        {"untyped",
         [](const AppTree &t) { t.makefile({}, AppTree::projectLines({}), "TARGET=B\n"); }, true,
         AppStructure::Untyped},
        {"typed", [](const AppTree &t) { t.typedApplication({"p1", "p2"}); }, true, AppStructure::Typed},
        {"failing make", [](const AppTree &t) { t.makefile({}, {}, "$(error broken)\n"); }, false,
         AppStructure::None},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own AppTree with its own temporary root, independent of the fixture's
        // tree and its tools.
        AppTree application;
        c.make(application);
        QSignalSpy ready(creator.get(), &IApplicationCreator::appStructureReady);
        // The call returns true even for the failing make. That failure arrives as false in the
        // signal, with AppStructure::None.
        ASSERT_TRUE(creator->loadAppStructure(QDir(application.app)));
        ASSERT_TRUE(querytest::waitFor(ready)) << errorText();
        QCoreApplication::processEvents();
        ASSERT_EQ(ready.size(), 1);
        // The signal carries a success flag first and the structure second.
        EXPECT_EQ(ready.first().at(0).toBool(), c.success) << errorText();
        EXPECT_EQ(ready.first().at(1).value<AppStructure>(), c.structure);
    }
}

TEST_F(CreatorTest, TheStructureIsReadWithTheToolsOfTheEnvironment)
{
    tree.makefile({}, AppTree::projectLines({}), "TARGET=B\n");
    env = makeSuiteEnvironment(tree.tools);
    ASSERT_TRUE(env);
    // The creator is taken before any environment data is loaded.
    creator = env->createApplicationCreator(false, nullptr, 0);
    ASSERT_TRUE(creator);
    QSignalSpy ready(creator.get(), &IApplicationCreator::appStructureReady);
    // Before the tools are known make is not looked for in the current folder.
    EXPECT_FALSE(creator->loadAppStructure(QDir(tree.app)));
    EXPECT_TRUE(entries(env->errors())
                    .contains("4:Unable to read the structure of the application '" + tree.app
                              + "': the tools directory is not known."))
        << errorText();
    // Loading TOOLS alone, without manifests, is enough for the structure read to start.
    ASSERT_TRUE(env->loadEnvironmentData(LoadFlags::TOOLS | LoadFlags::SYNCHRONOUS)) << errorText();
    ASSERT_TRUE(creator->loadAppStructure(QDir(tree.app))) << errorText();
    ASSERT_TRUE(querytest::waitFor(ready)) << errorText();
    EXPECT_TRUE(ready.first().at(0).toBool());
    EXPECT_EQ(ready.first().at(1).value<AppStructure>(), AppStructure::Untyped);
}

TEST_F(CreatorTest, ATypedTemplateLosesItsBspsAndGetsItsCacheFile)
{
    // A typed application with one project p1, at flow version 2.
    tree.makefile(QString(), AppTree::applicationLines("p1") << "ZEL_FLOW_VERSION=2");
    QStringList lines = AppTree::projectLines("PROJECT", "p1") << "ZEL_FLOW_VERSION=2";
    // A typed application keeps the target in the application's common make file.
    kvtest::writeFile(tree.path("common.mk"), "TARGET=B\n");
    // The project's makefile pulls in the shared common.mk. The test expects the target rewritten
    // there, and the whole file becomes "TARGET=ABC".
    tree.makefile("p1", lines, "include ../common.mk\n");
    // A BSP inside the template. The copy must lose it while the template keeps it.
    kvtest::writeFile(tree.path("bsps/TARGET_OLD/bsp.mk"), "");
    makeCreator(true);
    ASSERT_TRUE(createFromFolders()) << errorText();
    EXPECT_FALSE(QFileInfo::exists(made("bsps/TARGET_OLD")));
    EXPECT_TRUE(QFileInfo(tree.path("bsps/TARGET_OLD/bsp.mk")).isFile());
    EXPECT_TRUE(QFileInfo(made("p1/project_info.json")).isFile());
    // .zelqueryapi at the application root is expected as a file.
    EXPECT_TRUE(QFileInfo(made(".zelqueryapi")).isFile());
    EXPECT_EQ(kvtest::readFile(made("common.mk")), "TARGET=ABC\n");
}

/// Manifest data naming a template and BSPs whose repositories are local bare ones, reached
/// through https URLs that git_insteadof maps onto them, as the asset manager fetches them.
class GitCreatorTest : public CreatorTest
{
protected:
    void SetUp() override
    {
        // The base set-up has started the server and written online settings. The template files
        // exist only after untypedTemplate, so publish must follow it.
        CreatorTest::SetUp();
        // The template: the untyped application of the tree with its libraries.
        untypedTemplate();
        publish(tree.app, "blinky");
        const QString kit = tree.root.filePath("work/TARGET_KIT");
        kvtest::writeFile(kit + "/bsp.mk", "");
        kvtest::writeFile(kit + "/props.json", "{}");
        // TARGET_KIT matches the repository name board("kit") builds. No repository is published
        // for "gone".
        publish(kit, "TARGET_KIT");
        // "gone" names a repository that does not exist.
        server.script("/content/sm.xml",
                      {{200, "<super-manifest version=\"2.0\"><app-manifest-list><app-manifest><uri>apps.xml</uri>"
                             "</app-manifest></app-manifest-list><board-manifest-list><board-manifest>"
                             "<uri>boards.xml</uri></board-manifest></board-manifest-list>"
                             "<middleware-manifest-list/></super-manifest>"}});
        server.script("/content/apps.xml", {{200, "<apps version=\"2.0\">" + app("blinky") + "</apps>"}});
        server.script("/content/boards.xml", {{200, "<boards>" + board("kit") + board("gone") + "</boards>"}});
        // The settings are written again, now with git_insteadof taking kUrlBase onto the file URL
        // of the remotes folder. So kUrlBase + "blinky.git" is fetched from remotes/blinky.git.
        writeSettings("\"operating_mode\": \"online\", \"git_insteadof\": \"x|" + kUrlBase + "|"
                      + QUrl::fromLocalFile(remotes()).toEncoded() + "/\"");
    }

    QString remotes() const { return tree.root.filePath("remotes"); }

    /// Commits everything in the folder, tags it release-v1.0.0 and keeps a bare copy in the
    /// remotes; the folder is left as it was.
    void publish(const QString &folder, const QString &name)
    {
        querytest::runGit(folder, {"init", "-q", "-b", "main"});
        querytest::runGit(folder, {"add", "-A"});
        querytest::runGit(folder, {"commit", "-q", "-m", "first"});
        querytest::runGit(folder, {"tag", "release-v1.0.0"});
        // The bare copy is named "<name>.git", matching the repository names app() and board()
        // build from kUrlBase.
        querytest::runGit(tree.root.path(), {"clone", "-q", "--bare", folder, remotes() + "/" + name + ".git"});
        // Removing .git leaves a plain folder, which is why later tests can still use tree.app as
        // a folder template.
        QDir(folder + "/.git").removeRecursively();
    }

    static QByteArray version()
    {
        // One version whose number and commit are both the tag publish creates.
        return "<versions><version flow_version=\"2.0\" default_location_per_version=\"local\"><num>release-v1.0.0"
               "</num><commit>release-v1.0.0</commit></version></versions>";
    }
    static QByteArray app(const QByteArray &id)
    {
        // For example, app("blinky") names kUrlBase + "blinky.git", the bare repository publish
        // made from the template.
        return "<app><name>App " + id + "</name><id>" + id + "</id><uri>" + kUrlBase + id + ".git</uri>" + version()
               + "</app>";
    }
    static QByteArray board(const QByteArray &id)
    {
        // The id is upper-cased, so board("kit") names TARGET_KIT.git and board("gone") names
        // TARGET_GONE.git, which was never published.
        return "<board><id>" + id + "</id><board_uri>" + kUrlBase + "TARGET_" + id.toUpper() + ".git</board_uri><name>"
               + id + "</name><chips><mcu>M1</mcu></chips>" + version() + "</board>";
    }

    /// The manifest database's version of the group.
    IApplicationCreator::ItemPtr item(const QString &id) const
    {
        // Looks the item up by its id and the release-v1.0.0 version from version().
        return env->manifestDb()->findItem(ItemKey(id, "release-v1.0.0"));
    }

    static inline const QByteArray kUrlBase = "https://example.invalid/org/";
    querytest::GitVariables gitVariables;
};

TEST_F(GitCreatorTest, AGitTemplateAndAManifestBspGiveALoadableApplication)
{
    // Synchronous, with tools and the manifests scripted in SetUp loaded.
    makeCreator(true);
    ASSERT_TRUE(item("blinky") && item("kit")) << errorText();
    QSignalSpy created(creator.get(), &IApplicationCreator::applicationCreated);
    QSignalSpy gitCommands(creator.get(), &IApplicationCreator::startingGitCommand);
    ASSERT_TRUE(creator->createApplication(item("blinky"), item("kit"), QDir(target()), "made", QString(),
                                           std::nullopt))
        << errorText();
    ASSERT_EQ(created.size(), 1);
    EXPECT_TRUE(created.first().at(0).toBool());
    // The template was cloned without its git folder and its libraries; the BSP was fetched into
    // the project and is its target.
    EXPECT_TRUE(QFileInfo(made("main.c")).isFile());
    EXPECT_FALSE(QFileInfo::exists(made(".git")));
    EXPECT_FALSE(QFileInfo::exists(made("libs/old")));
    EXPECT_TRUE(QFileInfo(made("libs/keep.txt")).isFile());
    // The BSP is fetched into libs/TARGET_KIT and recorded in deps/TARGET_KIT.zel, unlike the
    // folder BSP, which was copied to the project root.
    EXPECT_TRUE(QFileInfo(made("libs/TARGET_KIT/bsp.mk")).isFile());
    EXPECT_TRUE(QFileInfo(made("deps/TARGET_KIT.zel")).isFile());
    // The target comes from the board repository name TARGET_KIT, so the template's TARGET=B
    // becomes TARGET=KIT.
    EXPECT_TRUE(kvtest::readFile(made("Makefile")).startsWith("TARGET=KIT\n"));
    EXPECT_FALSE(gitCommands.isEmpty());
    ASSERT_TRUE(env->appInfo());
    EXPECT_EQ(env->appInfo()->directory().absolutePath(), made());
    EXPECT_EQ(env->appInfo()->projects().value(0)->target(), "KIT");
    EXPECT_EQ(std::dynamic_pointer_cast<ApplicationCreator>(creator)->state(), ApplicationCreator::Succeeded);
}

TEST_F(GitCreatorTest, TheTemplatesFetcherTakesTheEnvironmentsMessageLevel)
{
    // The git jobs report three levels below their fetcher: the template's clone comes first,
    // the BSP's (the project's fetcher) after it.
    for (const int level : {0, 4}) {
        SCOPED_TRACE(level);
        QDir(made()).removeRecursively();
        makeCreator(true);
        // Each new environment starts at level 0, whatever the previous iteration set.
        EXPECT_EQ(env->assetMgrLevel(), 0);
        env->setAssetMgrLevel(level);
        EXPECT_EQ(env->assetMgrLevel(), level);
        // The git job manager is reached only through the concrete OrvaneEnv.
        auto *orvane = dynamic_cast<OrvaneEnv *>(env.get());
        ASSERT_TRUE(orvane);
        QSignalSpy gitSteps(orvane->gitJobCmdMgr().get(), &GitJobCmdMgr::startStep);
        ASSERT_TRUE(creator->createApplication(item("blinky"), item("kit"), QDir(target()), "made", QString(),
                                               std::nullopt))
            << errorText();
        const QStringList steps = stepTexts(gitSteps);
        ASSERT_FALSE(steps.isEmpty());
        // The first git step is the template's clone, three levels below the set level. Level 0
        // gives "3:Running Git job" and level 4 gives "7:Running Git job".
        EXPECT_TRUE(steps.first().startsWith(QString::number(level + 3) + ":Running Git job"))
            << steps.first().toStdString();
        EXPECT_TRUE(steps.first().contains("blinky")) << steps.first().toStdString();
    }
}

TEST_F(GitCreatorTest, AManifestBspThatCannotBeHadFailsTheCreationOnce)
{
    struct Case
    {
        const char *name;
        std::function<IApplicationCreator::ItemPtr()> bsp;
        QString expected; // an entry of the error list
    };
    const QList<Case> cases{
        {"BSP naming no location",
         [] {
             querytest::GroupSpec group;
             group.id = "nowhere";
             group.uri = QUrl();
             return querytest::bspItem(querytest::bspGroup(group));
         },
         "4:The BSP '' names no valid location."},
        {"BSP unknown to the manifests",
         [] {
             querytest::GroupSpec group;
             group.id = "unknown";
             // The URL lies under kUrlBase, so git_insteadof maps it to
             // remotes/TARGET_UNKNOWN.git, which does not exist. The creation fails in fetchlibs.
             group.uri = QUrl(QString::fromUtf8(kUrlBase) + "TARGET_UNKNOWN.git");
             return querytest::bspItem(querytest::bspGroup(group));
         },
         "4:Project 'made' in application directory '" + made() + "' - the fetchlibs operation failed"},
        {"fetch failing", [this] { return item("gone"); },
         "4:Project 'made' in application directory '" + made() + "' - the fetchlibs operation failed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(made()).removeRecursively();
        makeCreator(true);
        QSignalSpy created(creator.get(), &IApplicationCreator::applicationCreated);
        // The folder template is used, so only the BSP can fail. tree.app is a plain folder again
        // after publish.
        EXPECT_FALSE(creator->createApplication(QDir(tree.app), c.bsp(), QDir(target()), "made", QString(),
                                                std::nullopt));
        querytest::waitFor(created);
        for (int i = 0; i < 5; ++i)
            QTest::qWait(20);
        ASSERT_EQ(created.size(), 1) << errorText();
        EXPECT_FALSE(created.first().at(0).toBool());
        EXPECT_TRUE(entries(env->errors()).contains(c.expected)) << errorText();
        // No row names the kit BSP, so its folder in the new application's libraries must not
        // appear.
        EXPECT_FALSE(QFileInfo::exists(made("libs/TARGET_KIT")));
        creator.reset();
        env.reset();
    }
}

} // namespace
