#pragma once

// Asset repositories for the asset job, manager and global content tests: bare "remotes" under
// remotes/org with tags release-v1.0.0 and release-v1.1.0, a branch latest-v1.X and nested
// submodules (lib -> libs/sub -> deps/subsub), reached through https URLs that git_insteadof
// maps onto them; mirrors laid out as the local content storage and the offline folder keep them.
#include "query/api/queryapierrorlist.h"
#include "query/core/content/mirrorpaths.h"
#include "query/core/gitjobcmdmgr.h"
#include "query/core/logger.h"
#include "query/core/projects/zelassetrequest.h"
#include "tests/common/testutils.h"
#include "tests/query/gitfixture.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace querytest {

using namespace tessaly::zel::zelqueryapi;

/// The messages of the list, one a line, for failure output.
inline std::string describe(const QueryAPIErrorList &errors)
{
    QStringList texts;
    for (const QueryAPIError &error : errors)
        texts.append(error.message());
    return texts.join('\n').toStdString();
}

class AssetFixture : public GitFixture
{
protected:
    void SetUp() override
    {
        GitFixture::SetUp();
        // The submodules of the online road come over the file protocol through insteadOf.
        kvtest::writeFile(path("home/.gitconfig"), "[protocol \"file\"]\n\tallow = always\n");
        // The suite's shell folder brings bash, git and the tools git's scripts call.
        ASSERT_TRUE(QDir().mkpath(path("tools/velden-shell")));
        ASSERT_TRUE(QFile::link(QFileInfo(QStandardPaths::findExecutable("bash")).absolutePath(),
                                path("tools/velden-shell/bin")));
        makeRemotes();
        settings->values[SettingGitInsteadOf] = "x|" + urlBase() + "|file://" + path("remotes/org/");
        settings->values[SettingLcsPath] = path("lcs");
        settings->values[SettingGlobalPath] = path("global");
        gitJobs = std::make_shared<GitJobCmdMgr>(logger);
        gitJobs->setToolsDirectory(path("tools"));
        gitJobs->setMaxParallelJobs(2);
    }

    void TearDown() override
    {
        // Tasks and jobs end by deferred deletion; none may keep the git library past the test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_LE(gitJobs.use_count(), 1);
        gitJobs.reset();
    }

    static QString urlBase() { return QStringLiteral("https://example.invalid/org/"); }
    static QUrl urlOf(const QString &repository) { return QUrl(urlBase() + repository + ".git"); }

    /// A request of the repository's commit into an explicit folder.
    static std::shared_ptr<ZelAssetRequest> requestAt(const QString &repository, const QString &commit,
                                                      const QString &target)
    {
        return std::make_shared<ZelAssetRequest>(urlOf(repository), commit, repository, ZelAssetRequest::Absolute,
                                                 target, true);
    }

    /// The commit the revision names in the repository.
    QString revision(const QString &folder, const QString &rev) { return git(folder, {"rev-parse", rev + "^{commit}"}); }

    /// Bare mirrors of the three repositories where the local content storage keeps them.
    void makeLocalContentMirrors()
    {
        for (const QString &name : {"lib", "sub", "subsub"}) {
            const QString mirror = path("lcs/git/" + localContentRepoPath(urlOf(name)));
            QDir().mkpath(QFileInfo(mirror).absolutePath());
            git(dir.path(), {"clone", "-q", "--mirror", path("remotes/org/" + name + ".git"), mirror});
        }
    }

    /// The offline mirror of lib; its folder.
    QString makeOfflineMirror()
    {
        const QString mirror = path("offline/git/" + offlineDirectoryName(urlOf("lib")) + "/lib");
        QDir().mkpath(QFileInfo(mirror).absolutePath());
        git(dir.path(), {"clone", "-q", "--mirror", path("remotes/org/lib.git"), mirror});
        return mirror;
    }

    /// The remotes of a clone as "name url" lines.
    QStringList remotes(const QString &folder)
    {
        return git(folder, {"config", "--get-regexp", "^remote\\..*\\.url$"}).split('\n', Qt::SkipEmptyParts);
    }

    std::shared_ptr<GitSettings> settings = std::make_shared<GitSettings>();
    Logger logger;
    std::shared_ptr<GitJobCmdMgr> gitJobs;
    QString libTip;       // latest-v1.X
    QString libRelease10; // release-v1.0.0
    QString libRelease11; // release-v1.1.0

private:
    /// The remotes, made once per process and copied for each test (git is slow to build them).
    struct Remotes
    {
        QTemporaryDir folder;
        QString tip, release10, release11;
    };

    void makeRemotes()
    {
        static std::unique_ptr<Remotes> made;
        if (!made) {
            made = std::make_unique<Remotes>();
            ASSERT_TRUE(made->folder.isValid());
            buildRemotes(*made);
        }
        libTip = made->tip;
        libRelease10 = made->release10;
        libRelease11 = made->release11;
        QProcess copy;
        copy.start("cp", {"-a", made->folder.filePath("remotes"), path("remotes")});
        ASSERT_TRUE(copy.waitForFinished(60000) && copy.exitCode() == 0);
    }

    void buildRemotes(Remotes &into)
    {
        const QString base = into.folder.filePath("remotes/org/");
        const QStringList through{"-c", "url.file://" + base + ".insteadOf=" + urlBase()};
        QDir().mkpath(base);

        const QString subsub = makeRepository("work/subsub");
        git(dir.path(), {"clone", "-q", "--bare", subsub, base + "subsub.git"});

        const QString sub = makeRepository("work/sub");
        git(sub, through + QStringList{"submodule", "add", "-q", urlBase() + "subsub.git", "deps/subsub"});
        git(sub, {"commit", "-q", "-m", "subsub"});
        git(dir.path(), {"clone", "-q", "--bare", sub, base + "sub.git"});

        const QString lib = makeRepository("work/lib");
        git(lib, {"tag", "release-v1.0.0"});
        into.release10 = revision(lib, "HEAD");
        git(lib, through + QStringList{"submodule", "add", "-q", urlBase() + "sub.git", "libs/sub"});
        git(lib, {"commit", "-q", "-m", "sub"});
        git(lib, {"tag", "release-v1.1.0"});
        into.release11 = revision(lib, "HEAD");
        into.tip = commitFile(lib, "c.txt", "three\n");
        git(lib, {"branch", "latest-v1.X"});
        git(dir.path(), {"clone", "-q", "--bare", lib, base + "lib.git"});
        QDir(path("work")).removeRecursively();
    }
};

} // namespace querytest
