/*
 * Tests the shell path helpers against a temporary folder tree. prependToPath builds a new PATH
 * value from existing folders without changing the environment. addSuiteShellToPath looks for a
 * bin folder under velden-shell and puts it first on PATH. setApplicationVersion joins leading
 * version numbers. Each case sets PATH through a kvtest::ScopedEnv held for that case's scope, and
 * the version test restores the process-wide application version it changes.
 */
#include "shared/shellpath.h"

#include "shared/sharedtoolkit.h"
#include "tests/common/qtprinters.h"
#include "tests/common/testutils.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

using namespace tessaly::zel::shared_toolkit;

TEST(ShellPath, PrependsFoldersToPath)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir base(root.path());
    ASSERT_TRUE(base.mkpath("a") && base.mkpath("b"));
    const QString a = base.absoluteFilePath("a");
    const QString b = base.absoluteFilePath("b");
    struct Case
    {
        const char *name;
        std::optional<QByteArray> path; // none: unset
        QList<QDir> folders;
        QString expected;
    };
    // Duplicates are kept, not removed: with PATH a:/bin and folder a, the result is a:a:/bin.
    // Folders are prepended one by one, so the last ends up first, and root/b/../b is resolved to
    // b before use. An unset PATH and an empty PATH both give only the folders, with no trailing
    // colon.
    const Case cases[] = {
        {"unset", std::nullopt, {QDir(a)}, a},
        {"empty", "", {QDir(a)}, a},
        {"other folders", "/usr/bin:/bin", {QDir(a)}, a + ":/usr/bin:/bin"},
        {"folder already first", QFile::encodeName(a + ":/bin"), {QDir(a)}, a + ":" + a + ":/bin"},
        {"folder at another position", QFile::encodeName("/bin:" + a), {QDir(a)}, a + ":/bin:" + a},
        {"the last folder ends up first", "/bin", {QDir(a), QDir(root.path() + "/b/../b")}, b + ":" + a + ":/bin"},
        {"no folders", "/bin", {}, "/bin"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A null value leaves PATH unset for the unset case, as opposed to the empty string of the
        // next case.
        const kvtest::ScopedEnv path("PATH", c.path ? c.path->constData() : nullptr);
        const QByteArray before = qgetenv("PATH");
        const auto result = prependToPath(c.folders);
        ASSERT_TRUE(result.hasValue());
        // A successful result still carries an error object, whose message is the success text.
        EXPECT_EQ(result.error().message(), QStringLiteral("Success!"));
        EXPECT_EQ(result.value(), c.expected);
        // prependToPath only returns the new value; PATH itself stays as it was.
        EXPECT_EQ(qgetenv("PATH"), before);
    }

    const kvtest::ScopedEnv path("PATH", "/bin");
    // One folder that doesn't exist fails the whole call, even though the other folder exists, and
    // PATH is left unchanged.
    const auto missing = prependToPath({QDir(a), QDir(base.filePath("gone"))});
    EXPECT_FALSE(missing.hasValue());
    EXPECT_EQ(missing.error().code(), -1);
    EXPECT_EQ(missing.error().message(), QStringLiteral("Failed to locate path \"%1\".").arg(base.filePath("gone")));
    EXPECT_EQ(qgetenv("PATH"), "/bin");
}

TEST(ShellPath, PutsTheSuiteShellFirstOnPath)
{
    QTemporaryDir tools;
    ASSERT_TRUE(tools.isValid());
    const QDir base(tools.path());
    // PATH starts as /usr/bin so the tests can see exactly what is put in front of it.
    const kvtest::ScopedEnv path("PATH", "/usr/bin");

    // Without velden-shell, and with it but without its bin folder: PATH stays, the message
    // names the folder where the search stopped.
    EXPECT_EQ(addSuiteShellToPath(QDir(tools.path())),
              QStringLiteral("Failed to locate velden-shell in \"%1\".").arg(tools.path()));
    ASSERT_TRUE(base.mkpath("velden-shell"));
    EXPECT_EQ(addSuiteShellToPath(QDir(tools.path())),
              QStringLiteral("Failed to locate velden-shell in \"%1\".").arg(base.filePath("velden-shell")));
    EXPECT_EQ(qgetenv("PATH"), "/usr/bin");

    // Only once velden-shell/bin exists does the call succeed, returning an empty string and
    // putting the absolute bin folder before /usr/bin.
    ASSERT_TRUE(base.mkpath("velden-shell/bin"));
    EXPECT_EQ(addSuiteShellToPath(QDir(tools.path())), QString());
    const QByteArray bin = QFile::encodeName(base.absoluteFilePath("velden-shell/bin"));
    EXPECT_EQ(qgetenv("PATH"), bin + ":/usr/bin");

    // An empty PATH gains no empty entry, which would stand for the current folder.
    const kvtest::ScopedEnv empty("PATH", "");
    EXPECT_EQ(addSuiteShellToPath(QDir(tools.path())), QString());
    EXPECT_EQ(qgetenv("PATH"), bin);
}

TEST(ShellPath, SetsTheApplicationVersionFromItsLeadingNumbers)
{
    // The application version is process-wide, so it is saved here and put back at the end for
    // other tests.
    const QString before = QCoreApplication::applicationVersion();
    setApplicationVersion(1, 2, -1, -1);
    EXPECT_EQ(QCoreApplication::applicationVersion(), QStringLiteral("1.2"));
    setApplicationVersion(5, 50, 0, 17);
    EXPECT_EQ(QCoreApplication::applicationVersion(), QStringLiteral("5.50.0.17"));
    // A -1 before a later number, or no number at all, throws std::runtime_error and leaves the
    // previous version in place.
    EXPECT_THROW(setApplicationVersion(1, -1, 3, -1), std::runtime_error);
    EXPECT_THROW(setApplicationVersion(-1, -1, -1, -1), std::runtime_error);
    EXPECT_EQ(QCoreApplication::applicationVersion(), QStringLiteral("5.50.0.17"));
    QCoreApplication::setApplicationVersion(before);
}
