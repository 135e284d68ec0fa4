#include "query/api/queryapierrorlist.h"
#include "query/api/zelcanceltoken.h"
#include "query/core/content/gitcmdcheckoutjob.h"
#include "query/core/content/gitcmdclonejob.h"
#include "query/core/content/gitcmdfetchjob.h"
#include "query/core/content/gitcmdsubmoduleupdatejob.h"
#include "query/core/content/gitjobenvironment.h"
#include "query/core/content/gitoperations.h"
#include "query/core/gitjobcmdmgr.h"
#include "query/core/logger.h"
#include "tests/common/qtprinters.h"
#include "tests/common/scopedenv.h"
#include "tests/common/testutils.h"
#include "tests/query/gitfixture.h"

#include <gtest/gtest.h>

#include <QNetworkProxy>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include <signal.h>

using namespace tessaly::zel::zelqueryapi;

namespace {

// A stand-in for git: "fakegit -C <dir> fetch --recurse-submodules=no <name> ..." notes its
// start, environment and process id under FAKE_GIT_DIR, prints one line on each channel and
// waits for "<name>.go", whose text is its exit code.
const char kFakeGit[] = R"SH(#!/bin/bash
name="$5"
d="$FAKE_GIT_DIR"
echo "start $name" >> "$d/log"
echo $$ > "$d/$name.pid"
printf '%s\n' "GIT_CONFIG_GLOBAL=$GIT_CONFIG_GLOBAL" "PATH=$PATH" "GIT_TERMINAL_PROMPT=$GIT_TERMINAL_PROMPT" \
    "SHELLOPTS=$(case ":$SHELLOPTS:" in *:xtrace:*) echo xtrace;; *) echo plain;; esac)" \
    > "$d/$name.env"
echo "out $name"
echo "err $name" >&2
while [ ! -e "$d/$name.go" ]; do sleep 0.02; done
exit "$(< "$d/$name.go")"
)SH";

class GitJobCmdMgrTest : public querytest::GitFixture
{
protected:
    void SetUp() override
    {
        GitFixture::SetUp();
        // The suite's shell: bash, and the one tool the stand-in needs.
        const QString bin = path("tools/velden-shell/bin");
        ASSERT_TRUE(QDir().mkpath(bin));
        ASSERT_TRUE(QFile::link("/bin/bash", bin + "/bash"));
        ASSERT_TRUE(QFile::link(QStandardPaths::findExecutable("sleep"), bin + "/sleep"));
        kvtest::writeFile(path("fakegit"), kFakeGit);
        QFile::setPermissions(path("fakegit"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir().mkpath(path("state"));
        settings->values[SettingCustomGitPath] = path("fakegit");
        manager = std::make_unique<GitJobCmdMgr>(logger);
        manager->setToolsDirectory(path("tools"));
        manager->setMaxParallelJobs(4);
    }

    void TearDown() override
    {
        // Ends whatever still waits, so that no process outlives the test.
        for (const QString &name : QDir(path("state")).entryList({"*.pid"}))
            release(name.chopped(4), 0);
        manager.reset();
    }

    /// A fetch job named by its one argument; its ends are counted in the test.
    GitCmdFetchJob *job(const QString &name, ZelCancelToken::ptr_t token = nullptr, int level = 1)
    {
        auto *created = new GitCmdFetchJob(QDir(path("work")), {name}, level, std::move(token), settings);
        QObject::connect(created, &GitCmdJob::jobStarted, [this, name] { started.append(name); });
        QObject::connect(created, &GitCmdJob::jobComplete, [this, name, created](bool success) {
            completed.append(name + (success ? ":ok" : ":failed"));
            outputs[name] = created->outputText();
            exitCodes[name] = created->exitCode();
        });
        return created;
    }

    void release(const QString &name, int code)
    {
        kvtest::writeFile(path("state/" + name + ".go"), QByteArray::number(code));
    }

    bool waitForCompleted(qsizetype count)
    {
        return QTest::qWaitFor([&] { return completed.size() >= count; }, 20000);
    }

    QStringList log() const
    {
        return QString::fromUtf8(kvtest::readFile(path("state/log"))).split('\n', Qt::SkipEmptyParts);
    }

    QString environmentOf(const QString &name) const
    {
        return QString::fromUtf8(kvtest::readFile(path("state/" + name + ".env")));
    }

    kvtest::ScopedEnv state{"FAKE_GIT_DIR", QFile::encodeName(path("state"))};
    kvtest::ScopedEnv logFile{"ZEL_QUERY_API_LOG_FILE", QFile::encodeName(path("query.log"))};
    kvtest::ScopedEnv shellOptions{"SHELLOPTS", nullptr};
    std::shared_ptr<querytest::GitSettings> settings = std::make_shared<querytest::GitSettings>();
    Logger logger;
    std::unique_ptr<GitJobCmdMgr> manager;
    QStringList started;
    QStringList completed;
    QMap<QString, QString> outputs;
    QMap<QString, int> exitCodes;
};

} // namespace

TEST(GitJobCmdMgrLimit, IdealThreadCountLimitedToOneToFour)
{
    const std::pair<int, int> cases[] = {{-1, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {16, 4}};
    for (const auto &[ideal, limit] : cases)
        EXPECT_EQ(GitJobCmdMgr::parallelJobLimit(ideal), limit) << ideal;
}

// Five jobs with room for four: four start at once, the fifth when the first ends, in order.
TEST_F(GitJobCmdMgrTest, FiveJobsRunFourAtATimeFirstInFirstOut)
{
    QSignalSpy steps(manager.get(), &GitJobCmdMgr::startStep);
    QSignalSpy ends(manager.get(), &GitJobCmdMgr::finishStep);
    GitCmdFetchJob *first = job("j1");
    QSignalSpy starting(first, &GitCmdJob::startingGitCommand);
    QSignalSpy errors(first, &GitCmdJob::standardErrorReady);
    QSignalSpy output(first, &GitCmdJob::standardOutReady);
    const QString tag = QStringLiteral(" (Git#%1)").arg(first->jobId());
    const QString shown = path("fakegit") + " -C " + path("work") + " fetch --recurse-submodules=no j1 --progress";
    manager->enqueue(first);
    manager->enqueue(first);
    for (const char *name : {"j2", "j3", "j4", "j5"})
        manager->enqueue(job(name));

    EXPECT_EQ(started, QStringList({"j1", "j2", "j3", "j4"}));
    EXPECT_EQ(manager->runningCount(), 4);
    EXPECT_EQ(manager->pendingCount(), 1);
    ASSERT_EQ(starting.size(), 1);
    EXPECT_EQ(starting.at(0).at(0).toString(), shown + tag);
    EXPECT_EQ(steps.at(0).at(1).toString(), "Running Git job '" + shown + "'.");
    // The working folder was made for the jobs.
    EXPECT_TRUE(QFileInfo(path("work")).isDir());

    ASSERT_TRUE(QTest::qWaitFor([&] { return log().size() == 4; }, 20000));
    release("j1", 0);
    ASSERT_TRUE(waitForCompleted(1));
    EXPECT_EQ(completed, QStringList{"j1:ok"});
    EXPECT_EQ(started.size(), 5);
    EXPECT_EQ(started.last(), "j5");
    EXPECT_EQ(exitCodes["j1"], 0);
    EXPECT_TRUE(outputs["j1"].contains("out j1\n"));
    EXPECT_TRUE(outputs["j1"].contains("err j1\n"));
    EXPECT_EQ(errors.at(0).at(0).toString(), "err j1" + tag);
    EXPECT_EQ(output.at(0).at(0).toString(), "out j1\n" + tag);
    EXPECT_EQ(ends.at(0).at(1).toString(), "Successfully processed Git job '" + shown + "'");

    release("j3", 7);
    for (const char *name : {"j2", "j4", "j5"})
        release(name, 0);
    ASSERT_TRUE(waitForCompleted(5));
    EXPECT_TRUE(completed.contains("j3:failed"));
    EXPECT_EQ(exitCodes["j3"], 7);
    EXPECT_TRUE(outputs["j3"].endsWith("child process exited with error code 7"));
    // The processes run side by side: the order of their own notes is theirs.
    QStringList notes = log();
    notes.sort();
    EXPECT_EQ(notes, QStringList({"start j1", "start j2", "start j3", "start j4", "start j5"}));
    EXPECT_EQ(manager->runningCount(), 0);
}

// Quiet jobs keep their standard output to themselves; errors are always relayed.
TEST_F(GitJobCmdMgrTest, QuietJobsRelayOnlyErrors)
{
    GitCmdFetchJob *quiet = job("q", nullptr, 0);
    QSignalSpy output(quiet, &GitCmdJob::standardOutReady);
    QSignalSpy errors(quiet, &GitCmdJob::standardErrorReady);
    manager->enqueue(quiet);
    release("q", 0);
    ASSERT_TRUE(waitForCompleted(1));
    EXPECT_TRUE(output.isEmpty());
    EXPECT_FALSE(errors.isEmpty());
    EXPECT_TRUE(outputs["q"].contains("out q"));
}

TEST_F(GitJobCmdMgrTest, JobCanceledWhilePendingNeverStarts)
{
    manager->setMaxParallelJobs(1);
    const auto token = std::make_shared<ZelCancelToken>();
    QSignalSpy ends(manager.get(), &GitJobCmdMgr::finishStep);
    manager->enqueue(job("running"));
    GitCmdFetchJob *waiting = job("waiting", token);
    QSignalSpy waitingStarted(waiting, &GitCmdJob::jobStarted);
    manager->enqueue(waiting);
    manager->enqueue(job("after"));
    token->cancel();
    EXPECT_TRUE(completed.isEmpty()); // noticed only when the queue moves
    release("running", 0);
    release("after", 0);
    ASSERT_TRUE(waitForCompleted(3));
    EXPECT_EQ(completed, QStringList({"running:ok", "waiting:failed", "after:ok"}));
    EXPECT_TRUE(outputs["waiting"].endsWith("Operation canceled"));
    EXPECT_EQ(exitCodes["waiting"], -1);
    EXPECT_TRUE(waitingStarted.isEmpty());
    EXPECT_EQ(log(), QStringList({"start running", "start after"}));
    int canceledSteps = 0;
    for (const QList<QVariant> &end : ends)
        canceledSteps += end.at(1).toString().startsWith("Git job '") ? 1 : 0;
    EXPECT_EQ(canceledSteps, 1);
}

// A running job stops on its token only when jobs are interruptible; then its whole group
// gets the quit signal.
TEST_F(GitJobCmdMgrTest, JobCanceledWhileRunning)
{
    for (const bool interruptible : {true, false}) {
        SCOPED_TRACE(interruptible);
        completed.clear();
        manager->setQuitOnCancel(interruptible);
        const auto token = std::make_shared<ZelCancelToken>();
        const QString name = interruptible ? "stopped" : "kept";
        manager->enqueue(job(name, token));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(path("state/" + name + ".pid")); }, 20000));
        token->cancel();
        if (interruptible) {
            ASSERT_TRUE(waitForCompleted(1));
            EXPECT_EQ(completed, QStringList{name + ":failed"});
            EXPECT_FALSE(outputs[name].isEmpty());
        } else {
            QTest::qWait(300);
            EXPECT_TRUE(completed.isEmpty());
            release(name, 0);
            ASSERT_TRUE(waitForCompleted(1));
            EXPECT_EQ(completed, QStringList{name + ":ok"});
        }
        QFile::remove(path("state/" + name + ".pid"));
    }
}

// The forced failure hits the job started while exactly that many others run.
TEST_F(GitJobCmdMgrTest, ForcedFailureCount)
{
    EXPECT_EQ(manager->failCount(), -1);
    manager->setFailCount(0);
    manager->enqueue(job("forced"));
    manager->enqueue(job("second"));
    ASSERT_TRUE(waitForCompleted(1));
    EXPECT_EQ(completed, QStringList{"forced:failed"});
    EXPECT_TRUE(outputs["forced"].contains("FORCED-FAIL-COMMAND"));
    EXPECT_NE(exitCodes["forced"], 0);
    release("second", 0);
    ASSERT_TRUE(waitForCompleted(2));
    EXPECT_EQ(completed.last(), "second:ok");
    EXPECT_EQ(log(), QStringList{"start second"});
}

// The process environment: the temporary configuration, no prompts, no SHELLOPTS, and PATH
// only the suite's shell.
TEST_F(GitJobCmdMgrTest, JobsGetTheirEnvironment)
{
    kvtest::ScopedEnv options("SHELLOPTS", "xtrace");
    QueryAPIErrorList errors;
    ASSERT_TRUE(manager->setupTemporaryGlobalGitConfig({path("repo")}, errors));
    const QString config = manager->temporaryGlobalConfigPath();
    ASSERT_FALSE(config.isEmpty());
    manager->enqueue(job("env"));
    release("env", 0);
    ASSERT_TRUE(waitForCompleted(1));
    EXPECT_EQ(environmentOf("env").split('\n', Qt::SkipEmptyParts),
              QStringList({"GIT_CONFIG_GLOBAL=" + config, "PATH=" + QFileInfo(path("tools/velden-shell/bin")).absoluteFilePath(),
                           "GIT_TERMINAL_PROMPT=0", "SHELLOPTS=plain"}));
    EXPECT_TRUE(QFile::exists(config));
    manager.reset();
    EXPECT_FALSE(QFile::exists(config)); // lives as long as the manager
}

TEST(GitJobEnvironment, VariablesFromTheSystemAndTheProxy)
{
    QTemporaryDir tools;
    QDir(tools.path()).mkpath("velden-shell/bin");
    QNetworkProxy proxy(QNetworkProxy::HttpProxy, "proxy.example", 3128, "me", "p@ss word");
    const QString proxyText = "http://me:p%40ss%20word@proxy.example:3128";
    struct Case
    {
        const char *name;
        QStringList given;
        QString toolsDirectory;
        QString config;
        QStringList expected;
    };
    const Case cases[] = {
        {"all added", {"PATH=/usr/bin", "SHELLOPTS=x"}, tools.path(), "/tmp/c",
         {"GIT_CONFIG_GLOBAL=/tmp/c", "GIT_TERMINAL_PROMPT=0", "PATH=" + tools.path() + "/velden-shell/bin",
          "http_proxy=" + proxyText, "https_proxy=" + proxyText}},
        {"an http proxy of the user keeps both unset",
         {"http_proxy=http://mine", "GIT_TERMINAL_PROMPT=1", "GIT_CONFIG_GLOBAL=/home/u/.gitconfig", "PATH=/usr/bin"},
         "/nonexistent-tools", QString(),
         {"GIT_CONFIG_GLOBAL=/home/u/.gitconfig", "GIT_TERMINAL_PROMPT=1", "PATH=/usr/bin", "http_proxy=http://mine"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment given;
        for (const QString &entry : c.given)
            given.insert(entry.section('=', 0, 0), entry.section('=', 1));
        const QStringList result = gitJobEnvironment(given, c.toolsDirectory, c.config, proxy).toStringList();
        QStringList sorted = result;
        sorted.sort();
        EXPECT_EQ(sorted, c.expected);
    }
    EXPECT_EQ(proxyUrl(QNetworkProxy(QNetworkProxy::Socks5Proxy, "s", 1080)), "socks5://s:1080");
    EXPECT_EQ(proxyUrl(QNetworkProxy(QNetworkProxy::NoProxy)), "");
    EXPECT_EQ(proxyUrl(QNetworkProxy(QNetworkProxy::FtpCachingProxy, "f", 21)), "");
}

// A clone source that git would read as an option never reaches a process.
TEST_F(GitJobCmdMgrTest, OptionLikeCloneSourceFailsWithoutAProcess)
{
    auto *clone = new GitCmdCloneJob(QDir(path("work")), "--upload-pack=x", "repo", 1, nullptr, settings);
    QSignalSpy complete(clone, &GitCmdJob::jobComplete);
    QSignalSpy jobStarted(clone, &GitCmdJob::jobStarted);
    QString output;
    int code = 0;
    QObject::connect(clone, &GitCmdJob::jobComplete, [&] {
        output = clone->outputText();
        code = clone->exitCode();
    });
    manager->enqueue(clone);
    ASSERT_EQ(complete.size(), 1);
    EXPECT_FALSE(complete.at(0).at(0).toBool());
    EXPECT_TRUE(jobStarted.isEmpty());
    EXPECT_EQ(code, -1);
    EXPECT_TRUE(output.contains("starts with '-' and is refused"));
    EXPECT_EQ(manager->runningCount(), 0);
}

TEST_F(GitJobCmdMgrTest, UncreatableWorkingFolderFailsTheJob)
{
    kvtest::writeFile(path("blocker"), "file");
    auto *blocked = new GitCmdFetchJob(QDir(path("blocker/work")), {"x"}, 1, nullptr, settings);
    QString output;
    int code = 0;
    QObject::connect(blocked, &GitCmdJob::jobComplete, [&] {
        output = blocked->outputText();
        code = blocked->exitCode();
    });
    manager->enqueue(blocked);
    EXPECT_EQ(output, "could not create git target directory '" + path("blocker/work") + "'");
    EXPECT_EQ(code, -1);
    EXPECT_EQ(manager->runningCount(), 0);
}

// Destroyed with a job running: its process group is stopped and the job says nothing more.
TEST_F(GitJobCmdMgrTest, DestroyedManagerStopsItsJobs)
{
    manager->enqueue(job("other"));
    manager->enqueue(job("orphan"));
    // The script creates the id file before it writes the id: wait for the number.
    pid_t pid = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            pid = QString::fromUtf8(kvtest::readFile(path("state/orphan.pid"))).trimmed().toInt();
            return pid > 0;
        },
        20000));
    manager.reset();
    QTest::qWait(100);
    EXPECT_TRUE(completed.isEmpty());
    EXPECT_NE(::kill(pid, 0), 0);
    QFile::remove(path("state/orphan.pid"));
    QFile::remove(path("state/other.pid"));
}

TEST_F(GitJobCmdMgrTest, NothingToMarkSafeCreatesNoFile)
{
    // A temporary folder of the test's own: other processes write to the shared one.
    const QString tmp = path("tmp");
    ASSERT_TRUE(QDir().mkpath(tmp));
    const kvtest::ScopedEnv temporary("TMPDIR", QFile::encodeName(tmp).constData());
    QueryAPIErrorList errors;
    EXPECT_TRUE(manager->setupTemporaryGlobalGitConfig({}, errors));
    EXPECT_TRUE(manager->temporaryGlobalConfigPath().isEmpty());
    EXPECT_EQ(QDir(tmp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    EXPECT_TRUE(errors.isEmpty());
}

// A library that cannot be initialised stops the manager with one fatal error.
TEST(GitOperationsInit, FailedInitialisationThrowsFatal)
{
    const GitLibraryInit previous = setGitLibraryInit([] { return -3; });
    try {
        createGitOperations();
        ADD_FAILURE() << "no exception";
    } catch (const QueryAPIError &error) {
        EXPECT_EQ(error.severity(), 5);
        EXPECT_EQ(error.message(), "Failed to initialize Git library (-3)");
    }
    setGitLibraryInit(previous);
}

// The real git through the suite's shell: an https URL mapped onto local mirrors by
// git_insteadof, a clone, a submodule update and a checkout; submodules come over the file
// protocol only when the job names the mirror root.
TEST_F(GitJobCmdMgrTest, RealGitClonesFromMirrors)
{
    const QString bin = path("tools/velden-shell/bin");
    for (const char *tool : {"git", "sh", "sed", "basename", "dirname", "cat", "mkdir", "rm", "ls"}) {
        const QString found = QStandardPaths::findExecutable(tool);
        ASSERT_FALSE(found.isEmpty()) << tool;
        QFile::link(found, bin + "/" + tool);
    }
    const QString mirror = path("mirror");
    QDir().mkpath(mirror);
    const QString lib = makeBare("lib-source");
    git(dir.path(), {"clone", "-q", "--bare", lib, mirror + "/lib.git"});
    const QString app = makeRepository("app-source");
    git(app, {"submodule", "add", "-q", mirror + "/lib.git", "lib"});
    git(app, {"commit", "-q", "-m", "lib"});
    git(dir.path(), {"clone", "-q", "--bare", app, mirror + "/app.git"});

    settings->values.clear();
    settings->values[SettingGitInsteadOf] = "manifest|https://user:secret@example.com/org/|" + mirror + "/";
    const QDir work(path("work"));
    auto run = [&](GitCmdJob *gitJob) {
        QString command;
        QObject::connect(gitJob, &GitCmdJob::startingGitCommand, [&command](const QString &t) { command = t; });
        bool success = false;
        QString output;
        QObject::connect(gitJob, &GitCmdJob::jobComplete, [&, gitJob](bool ok) {
            success = ok;
            output = gitJob->outputText();
            completed.append(QString());
        });
        const qsizetype before = completed.size();
        manager->enqueue(gitJob);
        EXPECT_TRUE(waitForCompleted(before + 1));
        EXPECT_FALSE(command.contains("secret")) << command.toStdString();
        return std::make_pair(success, output);
    };

    const auto cloned = run(new GitCmdCloneJob(work, "https://user:secret@example.com/org/app.git", "app", 1,
                                               nullptr, settings));
    ASSERT_TRUE(cloned.first) << cloned.second.toStdString();
    const QDir clone(work.filePath("app"));
    EXPECT_EQ(git(clone.path(), {"remote"}), "halvern");

    const auto refused = run(new GitCmdSubmoduleUpdateJob(clone, 1, nullptr, settings));
    EXPECT_FALSE(refused.first);
    EXPECT_TRUE(refused.second.contains("transport 'file' not allowed")) << refused.second.toStdString();

    auto *update = new GitCmdSubmoduleUpdateJob(clone, 1, nullptr, settings);
    update->setMirrorRoot(mirror);
    const auto updated = run(update);
    ASSERT_TRUE(updated.first) << updated.second.toStdString();
    EXPECT_EQ(git(clone.filePath("lib"), {"rev-parse", "HEAD"}), git(lib, {"rev-parse", "HEAD"}));

    const auto fetched = run(new GitCmdFetchJob(clone, {"halvern"}, 0, nullptr, settings));
    EXPECT_TRUE(fetched.first) << fetched.second.toStdString();
    const auto checkedOut = run(new GitCmdCheckoutJob(clone, "HEAD~1", 0, nullptr, settings));
    EXPECT_TRUE(checkedOut.first) << checkedOut.second.toStdString();
    EXPECT_EQ(git(clone.path(), {"rev-parse", "HEAD"}), git(app, {"rev-parse", "HEAD~1"}));
}
