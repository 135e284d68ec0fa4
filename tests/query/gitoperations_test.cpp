/*
 * Checks the Git operations layer against real repositories that the fixture builds with the git
 * command line. It covers opening and cloning, references, revisions, tree entries and remotes,
 * working-tree cleanliness, reading and editing submodules, and writing a temporary global
 * configuration. Each test gets a fresh GitOperations from createGitOperations in SetUp and drops
 * it in TearDown. Failures collect in a QueryAPIErrorList and are compared as text through
 * querytest::entries, where each entry starts with a number and a colon. A second fixture counts
 * the git library initialisations held, so GitLibraryWarmUp and the operations can be checked to
 * give back each one they take, also when setGitLibraryInit makes initialisation fail.
 */
#include "query/api/queryapierror.h"
#include "query/api/queryapierrorlist.h"
#include "query/core/content/gitoperations.h"
#include "tests/common/qtprinters.h"
#include "tests/common/testutils.h"
#include "tests/query/gitfixture.h"
#include "tests/query/querytestutils.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <git2.h>

#include <atomic>
#include <memory>

using namespace tessaly::zel::zelqueryapi;

namespace {

class GitOperationsTest : public querytest::GitFixture
{
protected:
    void SetUp() override
    {
        GitFixture::SetUp();
        // Made after the fixture's own setup so each test starts with operations of its own.
        operations = createGitOperations();
    }

    void TearDown() override { operations.reset(); }

    // Opens through the shared operations and fails the test with every collected message if any
    // error was reported; the repository is returned anyway, so it may be null.
    std::unique_ptr<GitRepository> open(const QString &folder)
    {
        QueryAPIErrorList errors;
        std::unique_ptr<GitRepository> repository = operations->open(QDir(folder), errors);
        EXPECT_TRUE(errors.isEmpty()) << querytest::entries(errors).join('\n').toStdString();
        return repository;
    }

    /// "app" with "a.txt" (tag v1), then the submodule "libs/lib" from the bare "lib" (tag v2).
    void makeApplication()
    {
        lib = makeBare("lib");
        app = makeRepository("app");
        // The commit of "a.txt" alone: v1 and the annotated a1 point here, before the submodule
        // exists.
        first = git(app, {"rev-parse", "HEAD"});
        git(app, {"tag", "v1"});
        git(app, {"tag", "-a", "-m", "annotated", "a1"});
        git(app, {"submodule", "add", "-q", lib, "libs/lib"});
        git(app, {"commit", "-q", "-m", "submodule"});
        git(app, {"tag", "v2"});
        // The commit that adds "libs/lib"; its gitlink equals libHead, the bare repository's HEAD
        // that the submodule checked out.
        second = git(app, {"rev-parse", "HEAD"});
        libHead = git(lib, {"rev-parse", "HEAD"});
    }

    // Reads every value of key from the given file with "git config -f --get-all", one per line
    // and trimmed. Gives an empty string when the key is absent or git fails, and waits at most
    // ten seconds.
    QString configValue(const QString &file, const QString &key)
    {
        QProcess process;
        process.start("git", {"config", "-f", file, "--get-all", key});
        process.waitForFinished(10000);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    std::unique_ptr<GitOperations> operations;
    QString lib;
    QString app;
    // first, second and libHead are commit ids, filled only by makeApplication.
    QString first;
    QString second;
    QString libHead;
};

QStringList messages(const QueryAPIErrorList &errors)
{
    return querytest::entries(errors);
}

} // namespace

TEST_F(GitOperationsTest, ReferencesRevisionsAndRemotes)
{
    makeApplication();
    const std::unique_ptr<GitRepository> repository = open(app);
    ASSERT_TRUE(repository);

    const QList<GitReferenceInfo> references = repository->references();
    EXPECT_TRUE(references.contains(GitReferenceInfo{"refs/heads/main", second}));
    EXPECT_TRUE(references.contains(GitReferenceInfo{"refs/tags/v1", first}));
    // An annotated tag is listed with the commit it points to, not with the tag object's own id.
    EXPECT_TRUE(references.contains(GitReferenceInfo{"refs/tags/a1", first})); // peeled to its commit
    EXPECT_EQ(repository->head(), (GitReferenceInfo{"refs/heads/main", second}));

    EXPECT_EQ(repository->resolveCommit("v1"), first);
    EXPECT_EQ(repository->resolveCommit("a1"), first);
    EXPECT_EQ(repository->resolveCommit("HEAD~1"), first);
    // An unknown revision gives an empty id and no error.
    EXPECT_EQ(repository->resolveCommit("no-such-revision"), "");
    // For a file the entry id is its blob id. For a submodule path it is the recorded commit,
    // libHead. v1 predates the submodule, so the path is absent there.
    EXPECT_EQ(repository->treeEntryId("v2", "a.txt"), git(app, {"rev-parse", "v2:a.txt"}));
    EXPECT_EQ(repository->treeEntryId("v2", "libs/lib"), libHead);
    EXPECT_EQ(repository->treeEntryId("v1", "libs/lib"), "");

    // One list collects everything below; the successful calls must leave it empty, so the three
    // failures after them are the only entries.
    QueryAPIErrorList errors;
    EXPECT_FALSE(repository->hasRemote("halvern"));
    repository->addRemote("halvern", "https://example.com/app.git", errors);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(repository->hasRemote("halvern"));
    repository->setRemoteUrl("halvern", "https://example.com/moved.git", errors);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(git(app, {"config", "remote.halvern.url"}), "https://example.com/moved.git");

    // Repository errors are prefixed with the ".git" folder and a trailing slash.
    const QString gitDir = QDir(app).filePath(".git") + "/";
    // Three failures, one message each: adding a remote that exists, setting the URL of an unknown
    // remote, and a URL starting with '-', which is refused before any remote is made.
    repository->addRemote("halvern", "https://example.com/app.git", errors);
    repository->setRemoteUrl("bad..name", "https://example.com/x.git", errors);
    repository->addRemote("x", "--upload-pack=touch y", errors);
    const QStringList texts = messages(errors);
    ASSERT_EQ(texts.size(), 3);
    EXPECT_TRUE(texts.at(0).startsWith("4:" + gitDir + ": failed to add remote \"halvern\": ")) << texts.at(0).toStdString();
    EXPECT_TRUE(texts.at(1).startsWith("4:" + gitDir + ": remote not found: \"bad..name\"")) << texts.at(1).toStdString();
    EXPECT_TRUE(texts.at(2).contains("starts with '-' and is refused"));
    EXPECT_FALSE(repository->hasRemote("x"));
}

TEST_F(GitOperationsTest, OpenAndCloneFailuresAreReported)
{
    QueryAPIErrorList errors;
    // A folder that is no repository gives null and one message naming the folder.
    EXPECT_FALSE(operations->open(QDir(path("nothing")), errors));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(messages(errors).at(0).startsWith("4:" + path("nothing") + ": Failed to open Git repository: "));

    errors.clear();
    const QString bare = makeBare("source");
    const std::unique_ptr<GitRepository> cloned = operations->clone(bare, path("copy"), errors);
    ASSERT_TRUE(cloned);
    EXPECT_EQ(cloned->head().commitId, git(bare, {"rev-parse", "HEAD"}));
    // A missing source and a source that starts with '-' add one error each, and the refused clone
    // leaves no destination folder behind.
    EXPECT_FALSE(operations->clone(path("missing.git"), path("copy2"), errors));
    EXPECT_FALSE(operations->clone("--upload-pack=x", path("copy3"), errors));
    EXPECT_EQ(errors.size(), 2);
    EXPECT_FALSE(QFileInfo::exists(path("copy3")));
}

TEST_F(GitOperationsTest, CleanOnlyAtHeadWithTrackedFilesUnchanged)
{
    makeApplication();
    const std::unique_ptr<GitRepository> repository = open(app);
    // Clean means the revision resolves to HEAD's commit and no tracked file differs. v1 is an
    // older commit and an unknown revision is never clean. Untracked files do not count, a changed
    // tracked file does.
    EXPECT_TRUE(repository->isCleanAt("v2"));
    EXPECT_FALSE(repository->isCleanAt("v1"));
    EXPECT_FALSE(repository->isCleanAt("no-such-revision"));
    kvtest::writeFile(QDir(app).filePath("untracked.txt"), "x");
    EXPECT_TRUE(repository->isCleanAt("main"));
    kvtest::writeFile(QDir(app).filePath("a.txt"), "changed\n");
    EXPECT_FALSE(repository->isCleanAt("main"));

    // A forced checkout of HEAD puts tracked files back, also a deleted one.
    QFile::remove(QDir(app).filePath(".gitmodules"));
    QueryAPIErrorList errors;
    // With a path list only those paths are restored: "a.txt" gets back its committed "one\n",
    // while the deleted ".gitmodules" stays away until the empty list restores every tracked file.
    repository->checkoutHead({"a.txt"}, errors);
    EXPECT_EQ(kvtest::readFile(QDir(app).filePath("a.txt")), "one\n");
    EXPECT_FALSE(QFile::exists(QDir(app).filePath(".gitmodules")));
    repository->checkoutHead({}, errors);
    EXPECT_TRUE(QFile::exists(QDir(app).filePath(".gitmodules")));
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(repository->isCleanAt("main"));

    // A repository without commits has no HEAD.
    QDir().mkpath(path("empty"));
    git(path("empty"), {"init", "-q"});
    const std::unique_ptr<GitRepository> empty = open(path("empty"));
    // With no commit, head is a default-built GitReferenceInfo, nothing is clean and no reference
    // is listed.
    EXPECT_EQ(empty->head(), GitReferenceInfo{});
    EXPECT_FALSE(empty->isCleanAt("HEAD"));
    EXPECT_TRUE(empty->references().isEmpty());
}

TEST_F(GitOperationsTest, SubmodulesReadChangedAndDeinitialised)
{
    makeApplication();
    const std::unique_ptr<GitRepository> repository = open(app);
    // Fields in order: name, path, URL and the commit recorded for the path.
    const GitSubmoduleInfo expected{"libs/lib", "libs/lib", lib, libHead};
    // submodules reads the working tree, while submodulesAt below reads the ".gitmodules" stored
    // at a revision.
    EXPECT_EQ(repository->submodules(), QList<GitSubmoduleInfo>{expected});

    QueryAPIErrorList errors;
    EXPECT_EQ(repository->submodulesAt("v2", errors), QList<GitSubmoduleInfo>{expected});
    EXPECT_TRUE(repository->submodulesAt("v1", errors).isEmpty()); // no ".gitmodules" there
    EXPECT_TRUE(errors.isEmpty());
    // An unknown revision gives an empty list plus one error, unlike v1, which gives an empty list
    // and none.
    EXPECT_TRUE(repository->submodulesAt("no-such-revision", errors).isEmpty());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(messages(errors).at(0).contains(": rev not found: \"no-such-revision\""));

    errors.clear();
    const QString moved = path("moved/lib.git");
    git(dir.path(), {"clone", "-q", "--bare", lib, moved});
    // The new URL goes into both ".gitmodules" and the repository's own config.
    repository->setSubmoduleUrl("libs/lib", moved, errors);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(configValue(QDir(app).filePath(".gitmodules"), "submodule.libs/lib.url"), moved);
    EXPECT_EQ(git(app, {"config", "submodule.libs/lib.url"}), moved);
    // A URL starting with '-' is refused with one error and ".gitmodules" keeps the previous URL.
    repository->setSubmoduleUrl("libs/lib", "-u", errors);
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(configValue(QDir(app).filePath(".gitmodules"), "submodule.libs/lib.url"), moved);

    errors.clear();
    const QString modules = QDir(app).filePath(".git/modules/libs/lib");
    ASSERT_TRUE(QFileInfo(modules).isDir());
    // Deinitialising removes the submodule's folder under ".git/modules" but keeps ".git/modules"
    // itself. It also drops every "submodule." key from the repository config, as the empty git
    // output checks.
    repository->deinitSubmodule("libs/lib", errors);
    EXPECT_TRUE(errors.isEmpty()) << messages(errors).join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(modules));
    EXPECT_TRUE(QFileInfo(QDir(app).filePath(".git/modules")).isDir());
    QProcess entries;
    entries.start("git", {"-C", app, "config", "--get-regexp", "^submodule\\."});
    entries.waitForFinished(10000);
    EXPECT_EQ(entries.readAllStandardOutput(), "");
    // The update that follows brings it back.
    git(app, {"submodule", "update", "--init", "--force"});
    EXPECT_EQ(git(QDir(app).filePath("libs/lib"), {"rev-parse", "HEAD"}), libHead);

    // An unknown name adds one error and touches nothing.
    repository->deinitSubmodule("nothing", errors);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(messages(errors).at(0).contains(": submodule not found: \"nothing\""));
}

// ".gitmodules" of a manifest's repository is outside input: paths that leave the repository
// and URLs that git would read as options are refused; nothing outside is removed.
TEST_F(GitOperationsTest, HostileSubmodulesAreRefused)
{
    // The committed ".gitmodules" has five entries: a relative path leaving the repository, an
    // absolute path to the victim folder, a URL starting with '-', a name with a dot, and one
    // ordinary entry.
    const QString repo = makeRepository("hostile");
    const QString victim = path("victim");
    kvtest::writeFile(victim + "/keep.txt", "keep");
    commitFile(repo, ".gitmodules",
               "[submodule \"escape\"]\n\tpath = ../../victim\n\turl = /srv/a.git\n"
               "[submodule \"absolute\"]\n\tpath = " + QFile::encodeName(victim) + "\n\turl = /srv/a.git\n"
               "[submodule \"dash\"]\n\tpath = d\n\turl = -u=touch x\n"
               "[submodule \"a.b\"]\n\tpath = ab\n\turl = /srv/ab.git\n"
               "[submodule \"good\"]\n\tpath = g\n\turl = /srv/g.git\n");
    const std::unique_ptr<GitRepository> repository = open(repo);
    QueryAPIErrorList errors;
    // Only two entries come back. The dotted name appears as "a" with empty fields, and the three
    // refused entries give one message each, in the order absolute, dash, escape rather than the
    // file's order.
    const QList<GitSubmoduleInfo> found = repository->submodulesAt("HEAD", errors);
    EXPECT_EQ(found, QList<GitSubmoduleInfo>({{"a", "", "", ""}, {"good", "g", "/srv/g.git", ""}}));
    const QStringList texts = messages(errors);
    ASSERT_EQ(texts.size(), 3) << texts.join('\n').toStdString();
    EXPECT_TRUE(texts.at(0).contains("submodule \"absolute\" is refused"));
    EXPECT_TRUE(texts.at(1).contains("submodule \"dash\" is refused: its URL starts with '-'"));
    EXPECT_TRUE(texts.at(2).contains("submodule \"escape\" is refused"));

    // The working tree's view: no path out of the repository, no URL read as an option.
    for (const GitSubmoduleInfo &info : repository->submodules()) {
        SCOPED_TRACE(info.name.toStdString());
        EXPECT_FALSE(info.url.startsWith('-'));
        EXPECT_FALSE(info.path.startsWith('/') || info.path.contains(".."));
    }

    // A submodule name that climbs out of "modules".
    errors.clear();
    // The working-tree ".gitmodules" is rewritten with a name that would leave ".git/modules".
    // Both deinit calls must fail with one error each and leave the victim's file in place.
    kvtest::writeFile(repo + "/.gitmodules", "[submodule \"../../../victim\"]\n\tpath = v\n\turl = /srv/v.git\n");
    repository->deinitSubmodule("../../../victim", errors);
    repository->deinitSubmodule("escape", errors);
    EXPECT_EQ(errors.size(), 2);
    EXPECT_TRUE(QFile::exists(victim + "/keep.txt"));
}

TEST_F(GitOperationsTest, TemporaryConfigurationWithoutAGlobalOne)
{
    const QString repo = makeRepository("repo");
    // The temporary file starts empty; the fixture gives no global configuration here.
    const QString file = path("temporary.config");
    kvtest::writeFile(file, "");
    QueryAPIErrorList errors;
    // One existing repository and one path that does not exist are passed.
    EXPECT_TRUE(operations->createTemporaryGlobalConfig(file, {repo, path("missing/x")}, errors));
    const QStringList safe = configValue(file, "safe.directory").split('\n');
    // The existing folder is listed by its canonical path, the missing one as given; the stored
    // values come back sorted.
    QStringList expected{QFileInfo(repo).canonicalFilePath(), path("missing/x")};
    expected.sort();
    EXPECT_EQ(safe, expected);
    // With no global configuration found, no include.path is written.
    EXPECT_EQ(configValue(file, "include.path"), "");
    const QStringList texts = messages(errors);
    // Seven messages: the not-found note, a header, one line per listed directory, a note on
    // scope, then command lines. The first command names the first listed directory.
    ASSERT_EQ(texts.size(), 7);
    EXPECT_EQ(texts.at(0), "2:Current global Git configuration not found.");
    EXPECT_TRUE(texts.at(1).startsWith("2:We've detected that some local repositories"));
    EXPECT_EQ(texts.at(2), "2: - " + safe.at(0));
    EXPECT_EQ(texts.at(3), "2: - " + safe.at(1));
    EXPECT_TRUE(texts.at(4).startsWith("2:This temporary Git configuration will only apply"));
    EXPECT_EQ(texts.at(5), "2:git config --global --add safe.directory " + safe.at(0));

    // A second call lists each directory still once.
    EXPECT_TRUE(operations->createTemporaryGlobalConfig(file, {repo}, errors));
    // Passing the repository again adds nothing, so the file still lists two directories.
    EXPECT_EQ(configValue(file, "safe.directory").split('\n').size(), 2);
}

TEST_F(GitOperationsTest, TemporaryConfigurationKeepsTheUsersOwn)
{
    const QString known = makeRepository("known");
    const QString fresh = makeRepository("fresh");
    // The user's entry names the folder through a link; "*" is compared as a path.
    QFile::link(known, path("link"));
    const QString global = path("home/.gitconfig");
    // The user's file lists the link to "known" and a literal "*".
    kvtest::writeFile(global, "[safe]\n\tdirectory = " + QFile::encodeName(path("link")) + "\n\tdirectory = *\n");

    const QString file = path("temporary.config");
    kvtest::writeFile(file, "");
    QueryAPIErrorList errors;
    EXPECT_TRUE(operations->createTemporaryGlobalConfig(file, {known, fresh}, errors));
    // Only "fresh" is added. "known" is covered because the link entry resolves to it, and "*"
    // does not cover "fresh", since it is compared as a path.
    EXPECT_EQ(configValue(file, "safe.directory"), QFileInfo(fresh).canonicalFilePath());
    // The temporary file includes the user's own file by its path.
    EXPECT_EQ(configValue(file, "include.path"), global);
    EXPECT_TRUE(messages(errors).contains("2: - " + QFileInfo(fresh).canonicalFilePath()));
    EXPECT_FALSE(messages(errors).join('\n').contains("known"));

    // Everything listed already: no infos, and the file still includes the user's.
    kvtest::writeFile(file, "");
    errors.clear();
    // When every folder is listed already, no message is added and no safe.directory is written,
    // yet the include is still there.
    EXPECT_TRUE(operations->createTemporaryGlobalConfig(file, {known}, errors));
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(configValue(file, "safe.directory"), "");
    EXPECT_EQ(configValue(file, "include.path"), global);

    // What the jobs' git then sees through GIT_CONFIG_GLOBAL.
    kvtest::writeFile(global, "[user]\n\tname = Own Name\n");
    {
        kvtest::ScopedEnv config("GIT_CONFIG_GLOBAL", QFile::encodeName(file));
        EXPECT_EQ(git(dir.path(), {"config", "--includes", "--global", "user.name"}), "Own Name");
    }

    // An unreadable temporary file is an error, and nothing is claimed.
    errors.clear();
    // A file in a folder that does not exist cannot be written: the call returns false and reports
    // an error.
    EXPECT_FALSE(operations->createTemporaryGlobalConfig(path("no/such/folder/file"), {fresh}, errors));
    EXPECT_FALSE(errors.isEmpty());
}

namespace {

// Uses of the git library held now, without the look-up's own.
int libraryUses()
{
    // git_libgit2_init returns the count of initialisations held including this one, and shutdown
    // gives it back, so one is subtracted for the look-up itself.
    const int count = git_libgit2_init();
    git_libgit2_shutdown();
    return count - 1;
}

// Counts the initialisation calls still to fail. fetch_sub returns the old value, so a start of 1
// fails exactly the first call and lets the second reach the real init.
std::atomic<int> failuresLeft{0};
// The init function that was installed before failingInit, restored when each case ends.
GitLibraryInit realInit = nullptr;

int failingInit()
{
    if (failuresLeft.fetch_sub(1) > 0)
        return -3;
    return realInit();
}

class GitLibraryWarmUpTest : public querytest::GitFixture
{
protected:
    void SetUp() override
    {
        GitFixture::SetUp();
        folder = makeRepository("repo");
        headId = git(folder, {"rev-parse", "HEAD"});
        // Uses held before the test; TearDown requires the same count again, so every use taken is
        // given back.
        before = libraryUses();
    }

    void TearDown() override { EXPECT_EQ(libraryUses(), before); }

    void expectWorking(GitOperations &operations)
    {
        QueryAPIErrorList errors;
        const std::unique_ptr<GitRepository> repository = operations.open(QDir(folder), errors);
        ASSERT_TRUE(repository);
        EXPECT_EQ(repository->resolveCommit("HEAD"), headId);
    }

    QString folder;
    QString headId;
    int before = 0;
};

} // namespace

// Operations made after the warm-up work; the warm-up holds a use of its own until it ends,
// whichever of the two ends first.
TEST_F(GitLibraryWarmUpTest, OperationsAfterWarmUpWorkAndUsesBalance)
{
    for (const bool warmUpEndsFirst : {true, false}) {
        SCOPED_TRACE(warmUpEndsFirst);
        auto warmUp = std::make_unique<GitLibraryWarmUp>();
        std::unique_ptr<GitOperations> operations = createGitOperations();
        // Two more uses than before: one held by the warm-up, one by the operations.
        EXPECT_EQ(libraryUses(), before + 2);
        expectWorking(*operations);
        // Either the warm-up or the operations ends first, and the second reset of an already
        // empty warm-up does nothing.
        if (warmUpEndsFirst)
            warmUp.reset();
        operations.reset();
        warmUp.reset();
        EXPECT_EQ(libraryUses(), before);
    }
}

// A failed warm-up changes nothing: the operations' own initialisation reports its failure
// or, when it succeeds, gives working operations.
TEST_F(GitLibraryWarmUpTest, FailedWarmUpLeavesTheOperationsTheirOwnInitialisation)
{
    struct Case
    {
        int failures;
        bool operationsFail;
    };
    // With 1000 failures every initialisation fails, including the operations' own, which then
    // throws. With 1 failure only the warm-up, built first, fails, and the operations initialise
    // on their own.
    for (const Case c : {Case{1000, true}, Case{1, false}}) {
        SCOPED_TRACE(c.failures);
        failuresLeft = c.failures;
        // Installs the failing init and keeps the previous function for the restore at the end of
        // the case.
        realInit = setGitLibraryInit(&failingInit);
        {
            const GitLibraryWarmUp warmUp;
            try {
                const std::unique_ptr<GitOperations> operations = createGitOperations();
                EXPECT_FALSE(c.operationsFail);
                expectWorking(*operations);
            } catch (const QueryAPIError &error) {
                EXPECT_TRUE(c.operationsFail);
                EXPECT_EQ(error.severity(), 5);
                // The thrown error has severity 5 and carries the code -3 returned by failingInit.
                EXPECT_EQ(error.message(), "Failed to initialize Git library (-3)");
            }
        }
        // Puts the real init back and checks that no use leaked from the failed attempts.
        setGitLibraryInit(realInit);
        EXPECT_EQ(libraryUses(), before);
    }
}
