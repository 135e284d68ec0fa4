/*
 * Builds a temporary tree of folders and small shell scripts with chosen permission bits. It then
 * checks that checkTrustedExecutable, checkTrustedFile, findExecutableInSearchPath and the
 * remembering KvTrustChecker accept only paths that no other user could replace. SetUp lays out
 * the tree for every test: a clean folder, folders writable by all with and without the sticky
 * bit, and a symlink that leads into a shared folder. Each table case pairs a path with the
 * expected verdict and a phrase the error message must contain, so changing the wording of a
 * message breaks these tests. The checker tests compare remembered verdicts against the stateless
 * checks, then alter the tree between calls.
 */
#include "platform/kvexecutablesearch.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velden::platform;

namespace {

// Creates or truncates the file with mode 0600 and writes a 17-byte script, then sets the wanted
// mode with chmod. The mode given to open is reduced by the umask, so bits such as group write in
// 0775 could otherwise never appear. An ASSERT in a void helper only returns from the helper, so
// SetUp goes on after a failure here.
void makeFile(const std::string &path, mode_t mode)
{
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, "#!/bin/sh\nexit 0\n", 17), 17);
    ::close(fd);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// Same two steps as makeFile: mkdir with 0700, then chmod, so modes such as 0777 and the sticky
// 01777 are exact whatever the umask.
void makeFolder(const std::string &path, mode_t mode)
{
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

} // namespace

// Every test gets its own QTemporaryDir, so tests that change modes or swap files cannot affect
// one another.
class KvExecutableSearch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_base = m_dir.path().toStdString();
        makeFolder(m_base + "/good", 0755);
        makeFile(m_base + "/good/tool", 0755);
        makeFile(m_base + "/good/plain", 0644);
        makeFile(m_base + "/good/groupw", 0775);
        makeFolder(m_base + "/good/dir", 0755);
        // Writable by all without the sticky bit: any user could replace tool here, so it must be
        // refused.
        makeFolder(m_base + "/shared", 0777);
        makeFile(m_base + "/shared/tool", 0755);
        // Writable by all with the sticky bit: a file directly inside is refused, but the 0755
        // folder inner below it passes.
        makeFolder(m_base + "/sticky", 01777);
        makeFile(m_base + "/sticky/tool", 0755);
        makeFolder(m_base + "/sticky/inner", 0755);
        makeFile(m_base + "/sticky/inner/tool", 0755);
        // An ancestor writable by all and not sticky makes open/inner/tool untrusted, even though
        // inner itself is 0755.
        makeFolder(m_base + "/open", 0777);
        makeFolder(m_base + "/open/inner", 0755);
        makeFile(m_base + "/open/inner/tool", 0755);
        // good/linked sits in a trusted folder but resolves to shared/tool, so the verdict must
        // follow the link target.
        ASSERT_EQ(::symlink((m_base + "/shared/tool").c_str(), (m_base + "/good/linked").c_str()), 0);
    }

    QTemporaryDir m_dir;
    std::string m_base;
};

TEST_F(KvExecutableSearch, TrustsOnlyProgramsOthersCannotReplace)
{
    struct Case { const char *path; bool ok; const char *why; };
    const Case cases[] = {
        {"/good/tool", true, ""},
        {"/sticky/inner/tool", true, ""},      // a sticky ancestor (like /tmp) is fine
        {"/good/plain", false, "not executable"},
        {"/good/groupw", false, "writable by other users"},
        {"/good/dir", false, "not a regular file"},
        {"/good/missing", false, "cannot be resolved"},
        {"/shared/tool", false, "writable by other users"},
        {"/sticky/tool", false, "writable by other users"}, // sticky does not help the program's own folder
        {"/open/inner/tool", false, "writable by other users"},
        {"/good/linked", false, "writable by other users"}, // judged where the link leads
    };
    // All cases share one assertion site, so SCOPED_TRACE tags each failure with its path. A
    // missing file is expected to report "cannot be resolved".
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const auto result = checkTrustedExecutable(m_base + c.path);
        EXPECT_EQ(result.ok(), c.ok) << result.errorMessage();
        if (!c.ok) {
            EXPECT_NE(result.errorMessage().find(c.why), std::string::npos) << result.errorMessage();
        }
    }
}

// The same tree is judged with checkTrustedFile. The executable bit is no longer needed
// (good/plain passes), but the rules for folders, write bits and links stay as strict as for
// programs.
TEST_F(KvExecutableSearch, TrustsDataFilesWithoutTheExecutableBit)
{
    struct Case { const char *path; bool ok; const char *why; };
    const Case cases[] = {
        {"/good/plain", true, ""},
        {"/good/tool", true, ""},
        {"/good/groupw", false, "writable by other users"},
        {"/good/dir", false, "not a regular file"},
        {"/shared/tool", false, "writable by other users"},
        {"/good/linked", false, "writable by other users"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const auto result = checkTrustedFile(m_base + c.path);
        EXPECT_EQ(result.ok(), c.ok) << result.errorMessage();
        if (!c.ok) {
            EXPECT_NE(result.errorMessage().find(c.why), std::string::npos) << result.errorMessage();
        }
    }
}

TEST_F(KvExecutableSearch, SearchSkipsUntrustedAndRelativeEntries)
{
    const std::string good = m_base + "/good";
    const std::string shared = m_base + "/shared";
    struct Case { std::string path; bool ok; std::string found; };
    // The search list is a colon-separated string. In the second case, empty entries, '.' and the
    // relative 'good' are passed over, and the absolute entry with a trailing slash still yields
    // good/tool with one slash. In the first case, the untrusted shared folder comes first and is
    // skipped in favour of good.
    const Case cases[] = {
        {shared + ":" + good, true, good + "/tool"},
        {"::.:good:" + good + "/", true, good + "/tool"},
        {shared, false, ""},
        {"", false, ""},
        {m_base, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const auto result = findExecutableInSearchPath("tool", c.path);
        EXPECT_EQ(result.ok(), c.ok) << result.errorMessage();
        if (c.ok) {
            EXPECT_EQ(result.value(), c.found);
        }
    }
    // A program name holding a slash and an empty name are refused, although m_base/good/tool
    // exists and is trusted.
    EXPECT_FALSE(findExecutableInSearchPath("good/tool", m_base).ok());
    EXPECT_FALSE(findExecutableInSearchPath("", good).ok());
    // When every entry is skipped, the error text contains "No trusted".
    EXPECT_NE(findExecutableInSearchPath("tool", shared).errorMessage().find("No trusted"), std::string::npos);
}

TEST_F(KvExecutableSearch, ACheckerJudgesEveryPathAsTheSingleChecksDo)
{
    // One checker for all, in an order where folders above a path passed before, also as a
    // folder further up only (the sticky one), so that what it remembers is put to the test.
    struct Case { const char *path; bool folder; bool executable; };
    // Spellings with '.', '..', a doubled slash or a trailing slash must get the same verdict as
    // the plain path. Otherwise a different spelling could reach a remembered verdict that the
    // single check would judge differently.
    const Case cases[] = {
        {"/good", true, false},
        {"/sticky/inner", true, false},
        {"/good/tool", false, true},
        {"/good/plain", false, false},
        {"/good/plain", false, true},
        {"/good/groupw", false, false},
        {"/good/dir", false, false},
        {"/good/dir", true, false},
        {"/good/missing", false, false},
        {"/good/linked", false, false},
        {"/good/linked", false, true},
        {"/good/./tool", false, true},
        {"/good/dir/../tool", false, true},
        {"/good//tool", false, true},
        {"/good/tool/", false, true},
        {"/sticky/inner/tool", false, true},
        {"/sticky/tool", false, true},
        {"/sticky", true, false},
        {"/shared", true, false},
        {"/shared/tool", false, true},
        {"/open/inner", true, false},
        {"/open/inner/tool", false, true},
    };
    // One checker lives across all cases, so its remembered folder verdicts carry from case to
    // case. Its result and its exact error text must equal the stateless check every time.
    KvTrustChecker checker;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const std::string path = m_base + c.path;
        const auto alone = c.folder ? checkTrustedFolder(path)
                                    : (c.executable ? checkTrustedExecutable(path) : checkTrustedFile(path));
        const auto remembered = c.folder ? checker.checkFolder(path)
                                         : (c.executable ? checker.checkExecutable(path) : checker.checkFile(path));
        EXPECT_EQ(remembered.ok(), alone.ok()) << remembered.errorMessage();
        EXPECT_EQ(remembered.errorMessage(), alone.errorMessage());
    }
    // After all cases, good/tool still passes and sticky/tool still fails, so trusting
    // sticky/inner earlier did not spread to its sticky parent.
    EXPECT_TRUE(checker.checkExecutable(m_base + "/good/tool").ok());
    EXPECT_FALSE(checker.checkExecutable(m_base + "/sticky/tool").ok());
}

// The checker has already trusted good and good/tool. Replacing that file with a link into shared
// must still be caught, so a remembered folder verdict does not cover what the final name now
// resolves to.
TEST_F(KvExecutableSearch, ACheckerSeesALinkPlacedBelowAFolderItTrusts)
{
    KvTrustChecker checker;
    ASSERT_TRUE(checker.checkFolder(m_base + "/good").ok());
    ASSERT_TRUE(checker.checkExecutable(m_base + "/good/tool").ok());
    // The same name now leads into a folder others may write to.
    ASSERT_EQ(::unlink((m_base + "/good/tool").c_str()), 0);
    ASSERT_EQ(::symlink((m_base + "/shared/tool").c_str(), (m_base + "/good/tool").c_str()), 0);
    const auto result = checker.checkExecutable(m_base + "/good/tool");
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.errorMessage().find("writable by other users"), std::string::npos) << result.errorMessage();
}

// Memory belongs to one checker object. The first checker is destroyed before good becomes 0777,
// and a new one must see the change.
TEST_F(KvExecutableSearch, ANewCheckerExaminesTheFoldersAnew)
{
    {
        KvTrustChecker checker;
        ASSERT_TRUE(checker.checkExecutable(m_base + "/good/tool").ok());
    }
    ASSERT_EQ(::chmod((m_base + "/good").c_str(), 0777), 0);
    KvTrustChecker checker;
    const auto result = checker.checkExecutable(m_base + "/good/tool");
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.errorMessage().find("writable by other users"), std::string::npos) << result.errorMessage();
}
