/*
 * Checks the platform path functions on Linux. The user and system data folders come from
 * LOCALAPPDATA and ALLUSERSPROFILE, falling back to the XDG variables, and overrides replace them
 * until cleared with an empty string. The tests also cover suite folders under the home and XDG
 * data folders, the shell bin folder lookup, and setting and removing environment variables.
 * ScopedEnv sets a variable, or unsets it for a null value, for its scope, so each case sees only
 * the values it names.
 */
#include "query/core/platformpaths.h"

#include "tests/common/scopedenv.h"
#include "tests/common/testutils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace tessaly::zel::zelqueryapi;
using kvtest::ScopedEnv;

namespace {
// The suite path that the tests expect to find appended to every data folder.
const QString kSuite = QStringLiteral("/Tessaly_Technologies_AG/Tessaly-Suite");
}

TEST(PlatformPaths, NamesThisPlatform)
{
    EXPECT_EQ(platformName(), QStringLiteral("linux"));
    EXPECT_EQ(executableSuffix(), QString());
}

TEST(PlatformPaths, DataDirectoriesFollowTheVariablesElseXdg)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray userXdg = (dir.path() + "/xdg-user").toLocal8Bit();
    // XDG_DATA_HOME points into the temporary folder and XDG_DATA_DIRS lists two folders, so the
    // fallbacks are known: the user folder from XDG_DATA_HOME, the system folder from the first
    // XDG_DATA_DIRS entry.
    ScopedEnv dataHome("XDG_DATA_HOME", userXdg);
    ScopedEnv dataDirs("XDG_DATA_DIRS", "/opt/sysdata:/usr/share");
    struct Case
    {
        const char *localAppData;
        const char *allUsers;
        QString user;
        QString system;
    };
    // A null value unsets the variable and an empty one acts like an unset one. LOCALAPPDATA and
    // ALLUSERSPROFILE each win only for their own folder, so setting one leaves the other on its
    // XDG fallback.
    const Case cases[] = {
        {nullptr, nullptr, QString::fromLocal8Bit(userXdg) + kSuite, "/opt/sysdata" + kSuite},
        {"", "", QString::fromLocal8Bit(userXdg) + kSuite, "/opt/sysdata" + kSuite},
        {"/data/user", nullptr, "/data/user" + kSuite, "/opt/sysdata" + kSuite},
        {nullptr, "/data/all", QString::fromLocal8Bit(userXdg) + kSuite, "/data/all" + kSuite},
        {"/data/user", "/data/all", "/data/user" + kSuite, "/data/all" + kSuite},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.localAppData ? c.localAppData : "(unset)") + " / "
                     + (c.allUsers ? c.allUsers : "(unset)"));
        ScopedEnv local("LOCALAPPDATA", c.localAppData);
        ScopedEnv all("ALLUSERSPROFILE", c.allUsers);
        EXPECT_EQ(userDataDirectory().path(), c.user);
        EXPECT_EQ(systemDataDirectory().path(), c.system);
        // Never a folder from the root when a variable is missing.
        EXPECT_FALSE(userDataDirectory().path().startsWith(QStringLiteral("/Tessaly")));
        EXPECT_FALSE(systemDataDirectory().path().startsWith(QStringLiteral("/Tessaly")));
    }
}

TEST(PlatformPaths, OverridesWinUntilCleared)
{
    ScopedEnv local("LOCALAPPDATA", "/data/user");
    ScopedEnv all("ALLUSERSPROFILE", "/data/all");
    setUserDataDirectoryOverride(QStringLiteral("/override/user"));
    // An override is used as given, even a relative one that would not be made absolute.
    setSystemDataDirectoryOverride(QStringLiteral("relative/all"));
    EXPECT_EQ(userDataDirectory().path(), QStringLiteral("/override/user"));
    EXPECT_EQ(systemDataDirectory().path(), QStringLiteral("relative/all")); // kept as given
    // An empty string clears an override, after which the environment variables decide again.
    setUserDataDirectoryOverride(QString());
    setSystemDataDirectoryOverride(QString());
    EXPECT_EQ(userDataDirectory().path(), "/data/user" + kSuite);
    EXPECT_EQ(systemDataDirectory().path(), "/data/all" + kSuite);
}

TEST(PlatformPaths, SuiteFoldersInHomeAndXdgData)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ScopedEnv home("HOME", dir.path().toLocal8Bit());
    ScopedEnv dataHome("XDG_DATA_HOME", (dir.path() + "/share").toLocal8Bit());
    // homeSuiteDirectory puts a capitalised folder under HOME, while userSuiteDirectory puts a
    // lowercase one under XDG_DATA_HOME.
    EXPECT_EQ(homeSuiteDirectory().path(), dir.path() + "/Orvane");
    EXPECT_EQ(userSuiteDirectory().path(), dir.path() + "/share/orvane");
    EXPECT_FALSE(userSuiteDirectory().exists()); // nothing is created
}

TEST(PlatformPaths, ShellBinDirectoryOnlyForAFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString withFolder = dir.filePath("a");
    const QString withFile = dir.filePath("b");
    const QString without = dir.filePath("c");
    ASSERT_TRUE(QDir().mkpath(withFolder + "/velden-shell/bin"));
    kvtest::writeFile(withFile + "/velden-shell/bin", "not a folder");
    ASSERT_TRUE(QDir().mkpath(without));
    // Only an existing folder at the shell bin subpath counts. A regular file with that name, a
    // base without it, or a missing base all give an empty string.
    EXPECT_EQ(shellBinDirectory(withFolder), withFolder + "/velden-shell/bin");
    EXPECT_EQ(shellBinDirectory(withFile), QString());
    EXPECT_EQ(shellBinDirectory(without), QString());
    EXPECT_EQ(shellBinDirectory(dir.filePath("missing")), QString());
}

TEST(PlatformPaths, SetsAndRemovesEnvironmentVariables)
{
    ScopedEnv guard("KVTEST_PLATFORM_VARIABLE", nullptr);
    // The value contains "=", which checks that it is stored whole.
    setEnvironmentVariable(QStringLiteral("KVTEST_PLATFORM_VARIABLE"), QStringLiteral("v=1"));
    EXPECT_EQ(qgetenv("KVTEST_PLATFORM_VARIABLE"), QByteArray("v=1"));
    unsetEnvironmentVariable(QStringLiteral("KVTEST_PLATFORM_VARIABLE"));
    EXPECT_FALSE(qEnvironmentVariableIsSet("KVTEST_PLATFORM_VARIABLE"));
}
