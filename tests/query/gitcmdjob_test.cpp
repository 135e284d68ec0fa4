#include "query/core/content/gitcmdcheckoutjob.h"
#include "query/core/content/gitcmdclonejob.h"
#include "query/core/content/gitcmdfetchjob.h"
#include "query/core/content/gitcmdsubmoduleupdatejob.h"
#include "query/core/content/gitcommandtext.h"
#include "tests/common/qtprinters.h"
#include "tests/query/gitfixture.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QSignalSpy>

#include <functional>
#include <memory>

using namespace tessaly::zel::zelqueryapi;

namespace {

class GitCmdJobTest : public querytest::GitFixture
{
protected:
    std::shared_ptr<querytest::GitSettings> settings = std::make_shared<querytest::GitSettings>();
};

// What bash makes of the text: the words it passes to printf, each ended by a NUL.
QStringList wordsThroughBash(const QString &text)
{
    QProcess bash;
    bash.start(QStringLiteral("/bin/bash"), {"-c", "printf '%s\\0' " + text});
    if (!bash.waitForFinished(10000) || bash.exitCode() != 0)
        return {QStringLiteral("<bash failed>")};
    QStringList words = QString::fromUtf8(bash.readAllStandardOutput()).split(QChar(0));
    words.removeLast();
    return words;
}

} // namespace

TEST_F(GitCmdJobTest, CommandLinesOfEveryJob)
{
    const QDir work(path("work"));
    const QString wd = work.absolutePath();
    struct Case
    {
        const char *name;
        QString insteadOf;
        QString customGit;
        std::function<std::unique_ptr<GitCmdJob>(const std::shared_ptr<ISettings> &)> make;
        QStringList expected;
    };
    const auto clone = [&work](const QString &source, int level, const std::function<void(GitCmdCloneJob &)> &set) {
        return [&work, source, level, set](const std::shared_ptr<ISettings> &s) -> std::unique_ptr<GitCmdJob> {
            auto job = std::make_unique<GitCmdCloneJob>(work, source, "repo", level, nullptr, s);
            set(*job);
            return job;
        };
    };
    const auto none = [](GitCmdCloneJob &) {};
    const Case cases[] = {
        {"clone from a host",
         {},
         {},
         clone("https://example.com/org/repo.git", 1, none),
         {"git", "-C", wd, "clone", "--progress", "--origin", "halvern", "--", "https://example.com/org/repo.git",
          "repo"}},
        {"quiet clone of a local path without a host",
         {},
         {},
         clone("file:///srv/mirror/repo.git", 0, none),
         {"git", "-C", wd, "clone", "--quiet", "--origin", "halvern", "--", "/srv/mirror/repo.git", "repo"}},
        {"partial clone without checkout",
         {},
         {},
         clone("/srv/repo.git", 1,
               [](GitCmdCloneJob &j) {
                   j.setNoCheckout();
                   j.setFilterBlobNone();
               }),
         {"git", "-C", wd, "clone", "--progress", "--origin", "halvern", "--no-checkout", "--filter=blob:none", "--",
          "/srv/repo.git", "repo"}},
        {"a bare clone ignores the other flags",
         {},
         {},
         clone("/srv/repo.git", 1,
               [](GitCmdCloneJob &j) {
                   j.setBare();
                   j.setNoCheckout();
                   j.setFilterBlobNone();
               }),
         {"git", "-C", wd, "clone", "--progress", "--bare", "--", "/srv/repo.git", "repo"}},
        {"insteadOf of three parts and a custom git",
         "manifest.loc|https://example.com/|/srv/mirror/",
         "/opt/my git/git",
         clone("https://example.com/org/repo.git", 1, none),
         {"/opt/my git/git", "-C", wd, "-c", "url./srv/mirror/.insteadOf=https://example.com/", "clone", "--progress",
          "--origin", "halvern", "--", "https://example.com/org/repo.git", "repo"}},
        {"insteadOf of two parts adds nothing",
         "https://example.com/|/srv/mirror/",
         {},
         clone("/srv/repo.git", 1, none),
         {"git", "-C", wd, "clone", "--progress", "--origin", "halvern", "--", "/srv/repo.git", "repo"}},
        {"insteadOf of four parts adds nothing",
         "a|b|c|d",
         {},
         [&work](const std::shared_ptr<ISettings> &s) {
             return std::make_unique<GitCmdFetchJob>(work, QStringList{"halvern"}, 0, nullptr, s);
         },
         {"git", "-C", wd, "fetch", "--recurse-submodules=no", "halvern", "--quiet"}},
        {"fetch",
         "m|A|B",
         {},
         [&work](const std::shared_ptr<ISettings> &s) {
             return std::make_unique<GitCmdFetchJob>(work, QStringList{"halvern", "refs/heads/*:refs/heads/*"}, 1,
                                                     nullptr, s);
         },
         {"git", "-C", wd, "-c", "url.B.insteadOf=A", "fetch", "--recurse-submodules=no", "halvern",
          "refs/heads/*:refs/heads/*", "--progress"}},
        {"checkout at level 1 with an argument",
         "m|A|B",
         {},
         [&work](const std::shared_ptr<ISettings> &s) {
             auto job = std::make_unique<GitCmdCheckoutJob>(work, "v1.0", 1, nullptr, s);
             job->addArgument("--force");
             return job;
         },
         {"git", "-C", wd, "-c", "advice.detachedHead=false", "-c", "url.B.insteadOf=A", "checkout", "--progress",
          "v1.0", "--force", "--"}},
        {"checkout at level 2 keeps the detached-head advice",
         {},
         {},
         [&work](const std::shared_ptr<ISettings> &s) {
             return std::make_unique<GitCmdCheckoutJob>(work, "v1.0", 2, nullptr, s);
         },
         {"git", "-C", wd, "checkout", "--progress", "v1.0", "--"}},
        {"quiet checkout at level 0",
         {},
         {},
         [&work](const std::shared_ptr<ISettings> &s) {
             return std::make_unique<GitCmdCheckoutJob>(work, "main", 0, nullptr, s);
         },
         {"git", "-C", wd, "-c", "advice.detachedHead=false", "checkout", "--quiet", "main", "--"}},
        {"submodule update without a mirror keeps the file protocol out",
         "m|A|B",
         {},
         [&work](const std::shared_ptr<ISettings> &s) {
             return std::make_unique<GitCmdSubmoduleUpdateJob>(work, 1, nullptr, s);
         },
         {"git", "-C", wd, "-c", "url.B.insteadOf=A", "submodule", "update", "--init", "--force"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        settings->values.clear();
        if (!c.insteadOf.isEmpty())
            settings->values[SettingGitInsteadOf] = c.insteadOf;
        settings->values[SettingCustomGitPath] = c.customGit;
        const std::unique_ptr<GitCmdJob> job = c.make(settings);
        EXPECT_EQ(job->commandLine(), c.expected);
        EXPECT_EQ(job->exitCode(), -1);
        EXPECT_TRUE(job->refusal().isEmpty());
    }
}

// A manifest value that git would read as an option is refused before any process starts.
TEST_F(GitCmdJobTest, OptionLikeSourcesAndRevisionsAreRefused)
{
    const QDir work(path("work"));
    GitCmdCloneJob clone(work, "--upload-pack=touch /tmp/x", "repo", 1, nullptr, settings);
    EXPECT_EQ(clone.refusal(), "the clone source '--upload-pack=touch /tmp/x' starts with '-' and is refused");
    GitCmdCheckoutJob checkout(work, "--orphan=x", 1, nullptr, settings);
    EXPECT_FALSE(checkout.refusal().isEmpty());
    // The user part of a URL is not repeated in the message.
    GitCmdCloneJob secret(work, "-https://user:pw@example.com/r.git", "repo", 1, nullptr, settings);
    EXPECT_FALSE(secret.refusal().contains("pw"));
}

// Each argument comes back from bash byte for byte; only unsafe ones are quoted.
TEST_F(GitCmdJobTest, QuotedArgumentsSurviveBash)
{
    struct Case
    {
        QString argument;
        QString quoted;
    };
    const Case cases[] = {
        {"--filter=blob:none", "--filter=blob:none"},
        {"https://example.com/Org/Repo_1+2,3.git", "https://example.com/Org/Repo_1+2,3.git"},
        {"refs/heads/*:refs/heads/*", "\"refs/heads/*:refs/heads/*\""},
        {"a$HOME", "\"a\\$HOME\""},
        {"", "\"\""},
        {"C:\\Program Files\\git", "\"C:\\\\Program Files\\\\git\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"`id`", "\"\\`id\\`\""},
        {"$(id); rm -rf x", "\"\\$(id); rm -rf x\""},
        {"two\nlines", "\"two\nlines\""},
        {"main\n", "\"main\n\""},
        {"main\ntouch x", "\"main\ntouch x\""},
        {"it's !x ~ & | > <", "\"it's !x ~ & | > <\""},
        {"tab\there", "\"tab\there\""},
        {QString::fromUtf8("gr\xc3\xbc\xc3\x9f"), QString::fromUtf8("\"gr\xc3\xbc\xc3\x9f\"")},
    };
    QStringList all;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.argument.toStdString());
        EXPECT_EQ(quoteArguments({c.argument}), QStringList{c.quoted});
        EXPECT_EQ(wordsThroughBash(commandText({c.argument})), QStringList{c.argument});
        all.append(c.argument);
    }
    EXPECT_EQ(wordsThroughBash(commandText(all)), all);
}

TEST(GitCommandText, UrlCredentialsAreLeftOut)
{
    EXPECT_EQ(withoutUrlCredentials("clone https://user:secret@example.com/r.git x"),
              "clone https://example.com/r.git x");
    EXPECT_EQ(withoutUrlCredentials("ssh://git@host:22/r.git and http://a@b@c/d"), "ssh://host:22/r.git and http://c/d");
    EXPECT_EQ(withoutUrlCredentials("mail user@example.com"), "mail user@example.com");
    EXPECT_EQ(displayCommandText({"git", "clone", "https://u:p w@example.com/r.git"}),
              "git clone https://example.com/r.git");
}

TEST_F(GitCmdJobTest, SignalsCarryTheJobTag)
{
    GitCmdFetchJob job(QDir(path("work")), {"halvern"}, 1, nullptr, settings);
    const QString tag = QStringLiteral(" (Git#%1)").arg(job.jobId());
    QSignalSpy errors(&job, &GitCmdJob::standardErrorReady);
    QSignalSpy output(&job, &GitCmdJob::standardOutReady);
    QSignalSpy starting(&job, &GitCmdJob::startingGitCommand);
    QSignalSpy finished(&job, &GitCmdJob::finishedGitCommand);
    QSignalSpy complete(&job, &GitCmdJob::jobComplete);

    job.notifyStandardError("first\r\nsecond\n");
    job.notifyStandardError("Receiving objects:  50%\r");
    job.notifyStandardError("no break");
    job.notifyStandardOut("out");
    job.notifyStartingCommand("git fetch");
    job.notifyFinishedCommand("git fetch", true);
    job.markComplete(false, 128);

    ASSERT_EQ(errors.size(), 3);
    EXPECT_EQ(errors.at(0).at(0).toString(), "first" + tag + "\rsecond" + tag);
    EXPECT_EQ(errors.at(1).at(0).toString(), "Receiving objects:  50%" + tag);
    EXPECT_EQ(errors.at(2).at(0).toString(), "no break");
    EXPECT_EQ(output.at(0).at(0).toString(), "out" + tag);
    EXPECT_EQ(starting.at(0).at(0).toString(), "git fetch" + tag);
    EXPECT_EQ(finished.at(0).at(0).toString(), "git fetch" + tag);
    EXPECT_TRUE(finished.at(0).at(1).toBool());
    EXPECT_FALSE(complete.at(0).at(0).toBool());
    EXPECT_EQ(job.exitCode(), 128);

    // Every job takes the next number.
    GitCmdFetchJob next(QDir(path("work")), {}, 1, nullptr, settings);
    EXPECT_EQ(next.jobId(), job.jobId() + 1);
}

// The file protocol is allowed only when every submodule comes from below the mirror root.
TEST_F(GitCmdJobTest, FileProtocolOnlyForSubmodulesBelowTheMirror)
{
    const QString mirror = path("mirror");
    QDir().mkpath(mirror);
    git(mirror, {"init", "-q", "--bare", "lib.git"});
    git(dir.path(), {"init", "-q", "-b", "main", "app"});
    const QString app = path("app");
    auto update = [&](const QString &root) {
        GitCmdSubmoduleUpdateJob job(QDir(app), 1, nullptr, settings);
        job.setMirrorRoot(root);
        return job.allowsFileProtocol();
    };
    const auto writeModules = [&](const QByteArray &url) {
        QFile modules(QDir(app).filePath(".gitmodules"));
        ASSERT_TRUE(modules.open(QIODevice::WriteOnly | QIODevice::Truncate));
        modules.write("[submodule \"lib\"]\n\tpath = lib\n\turl = " + url + "\n");
    };

    writeModules(QFile::encodeName(mirror + "/lib.git"));
    EXPECT_TRUE(update(mirror));
    EXPECT_FALSE(update(QString()));
    EXPECT_FALSE(update(path("elsewhere")));

    // The mirror prefix of git_insteadof counts as git would rewrite it.
    settings->values[SettingGitInsteadOf] = "m|https://example.com/|" + mirror + "/";
    writeModules("https://example.com/lib.git");
    EXPECT_TRUE(update(mirror));
    settings->values.clear();
    EXPECT_FALSE(update(mirror));

    for (const QByteArray &url : {QByteArray("file://") + QFile::encodeName(mirror) + "/../x.git",
                                  QFile::encodeName(mirror) + "/%2e%2e/x.git", QByteArray("../lib.git"),
                                  QFile::encodeName(path("other/lib.git"))}) {
        SCOPED_TRACE(url.toStdString());
        writeModules(url);
        EXPECT_FALSE(update(mirror));
    }
    GitCmdSubmoduleUpdateJob allowed(QDir(app), 1, nullptr, settings);
    writeModules(QFile::encodeName(mirror + "/lib.git"));
    allowed.setMirrorRoot(mirror);
    EXPECT_EQ(allowed.commandLine().mid(3, 2), QStringList({"-c", "protocol.file.allow=always"}));
}
