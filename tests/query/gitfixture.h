#pragma once

// Local git repositories for the git job and repository tests: an isolated HOME without any
// system configuration, and the system git to build fixture repositories in a temporary folder.

#include "tests/common/scopedenv.h"
#include "tests/query/manifestfakes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace querytest {

/// The settings the jobs read (git_insteadof, custom_git_path).
using GitSettings = FakeSettings;

/// The git variables of the fixtures (HOME aside): no system or global configuration, a fixed
/// identity for commits, no prompt.
struct GitVariables
{
    kvtest::ScopedEnv noSystem{"GIT_CONFIG_NOSYSTEM", "1"};
    kvtest::ScopedEnv noGlobal{"GIT_CONFIG_GLOBAL", nullptr};
    kvtest::ScopedEnv authorName{"GIT_AUTHOR_NAME", "Test"};
    kvtest::ScopedEnv authorMail{"GIT_AUTHOR_EMAIL", "test@example.invalid"};
    kvtest::ScopedEnv committerName{"GIT_COMMITTER_NAME", "Test"};
    kvtest::ScopedEnv committerMail{"GIT_COMMITTER_EMAIL", "test@example.invalid"};
    kvtest::ScopedEnv prompt{"GIT_TERMINAL_PROMPT", "0"};
};

/// Runs the system git in the folder; its standard output without the final line break.
inline QString runGit(const QString &folder, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("git"), QStringList{"-c", "protocol.file.allow=always"} + arguments);
    const bool ended = process.waitForFinished(60000);
    EXPECT_TRUE(ended && process.exitCode() == 0)
        << arguments.join(' ').toStdString() << ": " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

/// Writes the file below the folder and commits it with runGit; the new commit's id.
inline QString commitFileIn(const QString &folder, const QString &name, const QByteArray &content)
{
    const QString file = QDir(folder).filePath(name);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(content);
    out.close();
    runGit(folder, {"add", "--", name});
    runGit(folder, {"commit", "-q", "-m", "add " + name});
    return runGit(folder, {"rev-parse", "HEAD"});
}

class GitFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(path("home")));
    }

    QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }

    /// Runs the system git in the folder; its standard output without the final line break.
    QString git(const QString &folder, const QStringList &arguments) { return runGit(folder, arguments); }

    /// Writes the file below the folder and commits it; the new commit's id.
    QString commitFile(const QString &folder, const QString &name, const QByteArray &content)
    {
        return commitFileIn(folder, name, content);
    }

    /// A new repository with a working tree and one commit of "a.txt"; its folder.
    QString makeRepository(const QString &name)
    {
        const QString folder = path(name);
        QDir().mkpath(folder);
        git(folder, {"init", "-q", "-b", "main"});
        commitFile(folder, "a.txt", "one\n");
        return folder;
    }

    /// A bare copy of a repository made by makeRepository; its folder.
    QString makeBare(const QString &name)
    {
        const QString source = makeRepository(name + "-work");
        git(dir.path(), {"clone", "-q", "--bare", source, path(name)});
        return path(name);
    }

    QTemporaryDir dir;
    kvtest::ScopedEnv home{"HOME", QFile::encodeName(path("home"))};
    kvtest::ScopedEnv xdg{"XDG_CONFIG_HOME", QFile::encodeName(path("home/.config"))};
    GitVariables variables;
};

} // namespace querytest
