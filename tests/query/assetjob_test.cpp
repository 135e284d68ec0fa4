#include "query/core/content/assetjob.h"

#include "query/core/content/mirrorpaths.h"
#include "tests/common/qtprinters.h"
#include "tests/common/scopedenv.h"
#include "tests/query/assetfixture.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QStandardPaths>

using namespace tessaly::zel::zelqueryapi;

namespace {

class AssetJobTest : public querytest::AssetFixture
{
protected:
    /// Runs a job of the request to its end; whether it succeeded. The git commands it started
    /// are in commands.
    bool run(const std::shared_ptr<AssetRequest> &request, int mode = AssetJob::OnlineContent)
    {
        commands.clear();
        job = std::make_unique<AssetJob>(path("project"), QString(), QString(), path("offline"), path("global"),
                                         request, mode, 1, nullptr, logger, settings);
        QObject::connect(job.get(), &AssetJob::startingGitCommand,
                         [this](const QString &text) { commands.append(text); });
        QObject::connect(job.get(), &AssetJob::verboseOutput,
                         [this](int, const QString &text) { verbose.append(text); });
        QSignalSpy done(job.get(), &AssetJob::complete);
        job->start(gitJobs);
        if (done.isEmpty())
            EXPECT_TRUE(done.wait(60000));
        EXPECT_EQ(done.size(), 1);
        QTest::qWait(0);
        EXPECT_EQ(done.size(), 1);
        return !done.isEmpty() && done.constFirst().at(0).toBool();
    }

    QString target() const { return path("libs/lib"); }
    bool ran(const QString &command) const
    {
        return std::any_of(commands.cbegin(), commands.cend(),
                           [&command](const QString &text) { return text.contains(command); });
    }

    std::unique_ptr<AssetJob> job;
    QStringList commands;
    QStringList verbose;
};

} // namespace

TEST_F(AssetJobTest, OnlineCloneAtATagBringsSubmodulesTwoLevelsDeep)
{
    ASSERT_TRUE(run(requestAt("lib", "release-v1.1.0", target()))) << job->errorText().toStdString();
    EXPECT_EQ(job->state(), AssetJob::Succeeded);
    EXPECT_EQ(revision(target(), "HEAD"), libRelease11);
    EXPECT_TRUE(QFile::exists(target() + "/libs/sub/a.txt"));
    EXPECT_TRUE(QFile::exists(target() + "/libs/sub/deps/subsub/a.txt"));
    EXPECT_EQ(remotes(target()), QStringList{"remote.halvern.url " + urlBase() + "lib.git"});
    // Online: a partial clone, then one submodule update per folder with submodules.
    EXPECT_TRUE(ran("--filter=blob:none"));
    EXPECT_EQ(commands.filter(" submodule update").size(), 2);
}

TEST_F(AssetJobTest, ExistingCloneIsFetchedOnlyWhenItMustBe)
{
    ASSERT_TRUE(run(requestAt("lib", "release-v1.0.0", target()))) << job->errorText().toStdString();
    EXPECT_EQ(revision(target(), "HEAD"), libRelease10);
    EXPECT_FALSE(QFile::exists(target() + "/libs/sub"));

    // A moving latest name is always fetched, even when it resolves.
    ASSERT_TRUE(run(requestAt("lib", "latest-v1.X", target()))) << job->errorText().toStdString();
    EXPECT_TRUE(ran(" fetch "));
    EXPECT_EQ(revision(target(), "HEAD"), libTip);
    EXPECT_TRUE(QFile::exists(target() + "/libs/sub/deps/subsub/a.txt"));

    // A fixed release present already is checked out without a fetch.
    ASSERT_TRUE(run(requestAt("lib", "release-v1.1.0", target()))) << job->errorText().toStdString();
    EXPECT_FALSE(ran(" fetch "));
    EXPECT_EQ(revision(target(), "HEAD"), libRelease11);

    // The force variable fetches and checks out by force; "yes" does not force.
    for (const auto &[value, forced] : {std::pair<const char *, bool>{"1", true}, {"TRUE", true}, {"yes", false}}) {
        SCOPED_TRACE(value);
        const kvtest::ScopedEnv force("ZEL_FETCHLIBS_FORCE_UPDATE", value);
        ASSERT_TRUE(run(requestAt("lib", "release-v1.1.0", target()))) << job->errorText().toStdString();
        EXPECT_EQ(job->forceUpdate(), forced);
        EXPECT_EQ(ran(" fetch "), forced);
        EXPECT_EQ(ran(" --force --"), forced);
    }
}

TEST_F(AssetJobTest, LocalContentComesFromTheMirrors)
{
    makeLocalContentMirrors();
    // Without the URL mapping only the mirrors can serve.
    settings->values.remove(SettingGitInsteadOf);
    ASSERT_TRUE(run(requestAt("lib", "latest-v1.X", target()), AssetJob::LocalContent))
        << job->errorText().toStdString();
    EXPECT_EQ(revision(target(), "HEAD"), libTip);
    EXPECT_TRUE(QFile::exists(target() + "/libs/sub/deps/subsub/a.txt"));
    EXPECT_FALSE(ran("--filter=blob:none"));
    const QString mirror = path("lcs/git/" + localContentRepoPath(urlOf("lib")));
    EXPECT_EQ(remotes(target()), QStringList({"remote.halvern.url " + urlBase() + "lib.git",
                                              "remote.halvern-offline.url " + mirror}));
    EXPECT_EQ(git(target(), {"config", "submodule.libs/sub.url"}),
              path("lcs/git/" + localContentRepoPath(urlOf("sub"))));

    // A revision the mirror lacks fails before any git command.
    QDir(target()).removeRecursively();
    EXPECT_FALSE(run(requestAt("lib", "release-v9.0.0", target()), AssetJob::LocalContent));
    EXPECT_EQ(job->errorText(), "Revision 'release-v9.0.0' of 'lib' not found in local content directory.");
    EXPECT_TRUE(commands.isEmpty());
}

TEST_F(AssetJobTest, LocalContentWithoutMirrorFallsBackToTheUrl)
{
    ASSERT_TRUE(run(requestAt("lib", "release-v1.1.0", target()), AssetJob::LocalContent))
        << job->errorText().toStdString();
    EXPECT_TRUE(verbose.contains("Local content directory not found for 'lib' (" + urlBase() +
                                 "lib.git), using original URI"));
    EXPECT_EQ(job->contentMode(), AssetJob::OnlineContent);
    EXPECT_TRUE(ran("--filter=blob:none"));
    EXPECT_TRUE(QFile::exists(target() + "/libs/sub/deps/subsub/a.txt"));
}

TEST_F(AssetJobTest, OfflineContentClonesTheOfflineMirror)
{
    EXPECT_FALSE(run(requestAt("lib", "release-v1.1.0", target()), AssetJob::OfflineContent));
    EXPECT_EQ(job->errorText(), "Offline content directory not found for 'lib' (" + urlBase() + "lib.git)");

    const QString mirror = makeOfflineMirror();
    ASSERT_TRUE(run(requestAt("lib", "release-v1.1.0", target()), AssetJob::OfflineContent))
        << job->errorText().toStdString();
    EXPECT_TRUE(ran("clone --progress --origin halvern --no-checkout -- " + mirror));
    EXPECT_FALSE(ran("--filter=blob:none"));
    EXPECT_EQ(remotes(target()), QStringList({"remote.halvern.url " + urlBase() + "lib.git",
                                              "remote.halvern-offline.url " + mirror}));
    EXPECT_TRUE(QFile::exists(target() + "/libs/sub/deps/subsub/a.txt"));

    // An update fetches from the mirror.
    ASSERT_TRUE(run(requestAt("lib", "latest-v1.X", target()), AssetJob::OfflineContent))
        << job->errorText().toStdString();
    EXPECT_TRUE(ran("fetch --recurse-submodules=no --tags --force halvern-offline"));
    EXPECT_EQ(revision(target(), "HEAD"), libTip);
}

TEST_F(AssetJobTest, TargetsThatHoldSomethingAreKept)
{
    // A folder holding only a dot-folder holds the user's data: kept, and the job fails.
    QDir().mkpath(target() + "/.vscode");
    kvtest::writeFile(target() + "/.vscode/settings.json", "{}");
    EXPECT_FALSE(run(requestAt("lib", "release-v1.0.0", target())));
    EXPECT_EQ(job->errorText(),
              "the asset target path '" + target() + "' exists, is a directory, but is not a git repo");
    EXPECT_TRUE(QFile::exists(target() + "/.vscode/settings.json"));
    EXPECT_TRUE(commands.isEmpty());

    // A file is no target either.
    kvtest::writeFile(path("libs/file"), "x");
    EXPECT_FALSE(run(requestAt("lib", "release-v1.0.0", path("libs/file"))));
    EXPECT_EQ(job->errorText(), "the asset target path '" + path("libs/file") + "' exists and is not a directory");

    // A truly empty folder makes room for the clone.
    QDir().mkpath(path("libs/empty"));
    EXPECT_TRUE(run(requestAt("lib", "release-v1.0.0", path("libs/empty"))));
    EXPECT_TRUE(QFile::exists(path("libs/empty/a.txt")));
}

TEST_F(AssetJobTest, ATargetEndingInASlashIsClonedIntoItselfAndARetryFindsIt)
{
    for (const char *name : {"first run", "retry"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(run(requestAt("lib", "release-v1.0.0", target() + "/"))) << job->errorText().toStdString();
        EXPECT_EQ(revision(target(), "HEAD"), libRelease10);
        EXPECT_TRUE(QFile::exists(target() + "/a.txt"));
        // No clone below the target under its own name.
        EXPECT_FALSE(QFileInfo::exists(target() + "/lib"));
    }
}

TEST_F(AssetJobTest, CanceledTokenStopsTheJobBeforeGit)
{
    auto token = std::make_shared<ZelCancelToken>();
    token->cancel();
    AssetJob canceled(path("project"), QString(), QString(), path("offline"), path("global"),
                      requestAt("lib", "release-v1.0.0", target()), 1, 1, token, logger, settings);
    QSignalSpy done(&canceled, &AssetJob::complete);
    canceled.start(gitJobs);
    ASSERT_EQ(done.size(), 1);
    EXPECT_FALSE(done[0].at(0).toBool());
    EXPECT_EQ(canceled.errorText(), "Failed to load '" + urlBase() + "lib.git': Operation canceled");
    EXPECT_FALSE(QFileInfo::exists(target()));
}

TEST_F(AssetJobTest, ManagerGoneEndsTheJob)
{
    // A git that never ends on its own; the manager stops it when it goes.
    kvtest::writeFile(path("slowgit"), "#!/bin/bash\nexec sleep 30\n");
    QFile::setPermissions(path("slowgit"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    settings->values[SettingCustomGitPath] = path("slowgit");
    AssetJob waiting(path("project"), QString(), QString(), path("offline"), path("global"),
                     requestAt("lib", "release-v1.0.0", target()), 1, 1, nullptr, logger, settings);
    QSignalSpy done(&waiting, &AssetJob::complete);
    waiting.start(gitJobs);
    QTest::qWait(50);
    EXPECT_TRUE(done.isEmpty());
    gitJobs.reset();
    ASSERT_EQ(done.size(), 1);
    EXPECT_FALSE(done[0].at(0).toBool());
    EXPECT_EQ(waiting.state(), AssetJob::Failed);
}

TEST(AssetMirrorPaths, LocalContentPathsOfUrls)
{
    // The URL, the parent text that is hashed and the name; no parent for an empty result.
    const struct
    {
        const char *url;
        const char *parent;
        const char *name;
    } cases[] = {
        {"https://example.invalid/org/lib.git", "https://example.invalid/org", "lib.git"},
        {"https://example.invalid/org/lib", "https://example.invalid/org", "lib.git"},
        {"HTTPS://Example.Invalid/Org/Lib.git", "https://example.invalid/org", "lib.git"},
        {"https://example.invalid/org/lib/", "https://example.invalid/org", "lib.git"},
        {"https://u:secret@example.invalid/org/lib.git?x=1#frag", "https://u@example.invalid/org", "lib.git"},
        {"git://example.invalid/org/lib.git", "git://example.invalid/org", "lib.git"},
        {"ssh://example.invalid/org/lib.git", "ssh://example.invalid/org", "lib.git"},
        {"file:///srv/org/lib.git", nullptr, nullptr},
        {"ftp://example.invalid/org/lib.git", nullptr, nullptr},
        {"https://example.invalid", nullptr, nullptr},
        {"https://example.invalid/org/..", nullptr, nullptr},
        {"https://example.invalid/org/%2E%2E", nullptr, nullptr},
        {"https://example.invalid/org/a%5C..%5Cb.git", nullptr, nullptr},
        {"https://example.invalid/org/a%5Cb.git", nullptr, nullptr},
        {"https://example.invalid/org/a%01b.git", nullptr, nullptr},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.url);
        const QString got = localContentRepoPath(QUrl(entry.url));
        if (!entry.parent) {
            EXPECT_EQ(got, QString());
            continue;
        }
        const QByteArray hash = QCryptographicHash::hash(entry.parent, QCryptographicHash::Sha1).toHex();
        EXPECT_EQ(got, QString::fromLatin1(hash) + "/" + entry.name);
    }
}

TEST(AssetMirrorPaths, OfflineNamesOfUrls)
{
    const std::pair<const char *, const char *> cases[] = {
        {"https://example.invalid/org/lib.git", "https___example.invalid_org_lib.git"},
        {"https://example.invalid/a?b=*", "https___example.invalid_a_b=_"},
        {"https://example.invalid/org/..", ""},
        {"https://example.invalid/org/a..b", ""},
        {"", ""},
    };
    for (const auto &[url, expected] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(offlineDirectoryName(QUrl(url)), QString::fromLatin1(expected));
    }
}
