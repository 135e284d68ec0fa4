/*
 * Tests KvServerLock against throwaway designs in temporary folders. A claim creates an empty lock
 * file beside the design, publish fills it with the server's entry without leaving a ".tmp" file
 * behind, and release removes the file only while it still holds this lock's own text. The cases
 * also cover how claim judges a lock that is already there: a live or dead PID, another host,
 * unreadable text, or an empty file that is young or old. They check that a held flock outranks a
 * dead PID, which entries parse accepts, that every path of one design names one canonical lock,
 * and which permission bits the lock gets from the design.
 */
#include "backend/kvserverlock.h"

#include "platform/kvhostinfo.h"

#include "tests/common/testutils.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using velden::config_hw::server::KvServerLock;
using Claim = KvServerLock::Claim;

namespace {

// Only the host and the PID vary, because those are what claim judges; the pipe, the empty library
// list and the user name are fixed.
std::string lockOf(const std::string &host, long pid)
{
    return KvServerLock::lockText(host, pid, "tarnhold-1-0000abcd", {}, "someone");
}

} // namespace

TEST(KvServerLock, ClaimsPublishesAndReleases)
{
    QTemporaryDir dir;
    const QString design = dir.filePath(QStringLiteral("d.velden"));
    KvServerLock lock(design);
    std::string detail;
    ASSERT_EQ(lock.claim(&detail), Claim::Claimed) << detail;
    // A fresh claim leaves the file empty. An empty, young file is what the next claim reads as a
    // server that is still starting.
    EXPECT_EQ(QFile(lock.lockPath()).size(), 0);

    KvServerLock starting(design);
    EXPECT_EQ(starting.claim(&detail), Claim::Busy);
    EXPECT_EQ(detail, "another server is starting for this design");

    const std::string text = KvServerLock::lockText("pc1", 7, "p", {"/a/devicesupport.xml", "/b"}, "u");
    // Each library is followed by ';', so the list ends in one, and every key sits on its own line
    // ending in '\n'.
    EXPECT_EQ(text, "HOSTNAME=pc1\nPID=7\nPIPE=p\nLIBRARIES=/a/devicesupport.xml;/b;\nUSERNAME=u\n");
    std::string error;
    const std::string mine = lockOf(velden::platform::hostName(), ::getpid());
    ASSERT_TRUE(lock.publish(mine, &error)) << error;
    EXPECT_EQ(kvtest::readFile(lock.lockPath()).toStdString(), mine);
    EXPECT_FALSE(QFile::exists(lock.lockPath() + QStringLiteral(".tmp")));

    // The lock names this very process, yet the flock shows that it is held.
    KvServerLock second(design);
    EXPECT_EQ(second.claim(&detail), Claim::Busy);

    lock.release();
    // The file still holds exactly the text this lock published, so release deletes it.
    EXPECT_FALSE(QFile::exists(lock.lockPath()));
}

TEST(KvServerLock, JudgesLocksLeftBeside)
{
    const std::string host = velden::platform::hostName();
    // This upper-case copy of the host name shows that a lock written with a differently cased
    // name still counts as this host.
    std::string upper = host;
    for (char &c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    struct Case
    {
        const char *name;
        std::string content;
        int ageSeconds;
        Claim expected;
    };
    // getppid is the test runner's parent, so it stays alive for the whole test. A host that
    // cannot be this machine gives ForeignHost. An empty file is Busy while it is fresh and
    // Claimed once it is 60 seconds old.
    const Case cases[] = {
        {"live server of this host", lockOf(host, ::getppid()), 0, Claim::Busy},
        {"host in other letter case", lockOf(upper, ::getppid()), 0, Claim::Busy},
        {"dead server of this host", lockOf(host, kvtest::deadProcessId()), 0, Claim::Claimed},
        {"another host", lockOf("elsewhere.invalid", 1), 0, Claim::ForeignHost},
        {"not a lock file", "hello\n", 0, Claim::Unreadable},
        {"process id without digits", "HOSTNAME=" + host + "\nPID=abc\nPIPE=p\n", 0, Claim::Unreadable},
        {"empty while a server starts", "", 0, Claim::Busy},
        {"empty for a minute", "", 60, Claim::Claimed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString design = dir.filePath(QStringLiteral("d.velden"));
        KvServerLock lock(design);
        kvtest::writeFile(lock.lockPath(), QByteArray::fromStdString(c.content));
        // Backdating the modification time is the only thing that makes an empty lock look
        // abandoned.
        if (c.ageSeconds > 0) {
            QFile file(lock.lockPath());
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-c.ageSeconds),
                                         QFileDevice::FileModificationTime));
        }
        std::string detail;
        EXPECT_EQ(lock.claim(&detail), c.expected) << detail;
        // A claim that takes over rewrites the file as a new, empty lock; every other outcome must
        // leave the bytes as they were.
        if (c.expected == Claim::Claimed)
            EXPECT_EQ(QFile(lock.lockPath()).size(), 0) << "the old lock was replaced by a new claim";
        else
            EXPECT_EQ(kvtest::readFile(lock.lockPath()).toStdString(), c.content) << "a lock that is kept is untouched";
    }
}

TEST(KvServerLock, StaleLookingLockStillHeldIsNotTakenOver)
{
    QTemporaryDir dir;
    KvServerLock lock(dir.filePath(QStringLiteral("d.velden")));
    kvtest::writeFile(lock.lockPath(), QByteArray::fromStdString(lockOf(velden::platform::hostName(), kvtest::deadProcessId())));
    // This descriptor plays a server that still holds the flock even though the PID in the file is
    // dead.
    const int holder = ::open(QFile::encodeName(lock.lockPath()).constData(), O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    std::string detail;
    EXPECT_EQ(lock.claim(&detail), Claim::Busy);
    EXPECT_EQ(detail, "another server holds the lock file");
    ::close(holder);
    // Closing the descriptor drops the flock, so the dead PID alone now decides the claim, and it
    // is taken over.
    EXPECT_EQ(lock.claim(&detail), Claim::Claimed) << detail;
}

TEST(KvServerLock, ReleaseKeepsALockThatIsNoLongerItsOwn)
{
    QTemporaryDir dir;
    const QString design = dir.filePath(QStringLiteral("d.velden"));
    KvServerLock lock(design);
    std::string detail;
    ASSERT_EQ(lock.claim(&detail), Claim::Claimed);
    std::string error;
    ASSERT_TRUE(lock.publish(lockOf(velden::platform::hostName(), ::getpid()), &error)) << error;

    // Someone else's lock replaced ours in the meantime.
    const QByteArray other = QByteArray::fromStdString(lockOf(velden::platform::hostName(), ::getppid()));
    kvtest::writeFile(design + QStringLiteral(".other"), other);
    ASSERT_TRUE(QFile::remove(lock.lockPath()));
    ASSERT_TRUE(QFile::rename(design + QStringLiteral(".other"), lock.lockPath()));

    // The file at the lock path no longer holds this lock's text, so release leaves it in place.
    lock.release();
    EXPECT_EQ(kvtest::readFile(lock.lockPath()), other);
}

TEST(KvServerLock, ParsesOnlyCompleteEntries)
{
    struct Case
    {
        const char *text;
        bool valid;
        unsigned long pid;
    };
    // CRLF line ends and blank lines are tolerated and keys may come in any order. The PID is read
    // from its leading digits, so "12x" gives 12. PID 0 and an out-of-range PID are refused, keys
    // are case-sensitive, and an entry without PIPE is incomplete.
    const Case cases[] = {
        {"HOSTNAME=pc1\r\nPID=4242\r\n\r\nPIPE=p42\r\n", true, 4242},
        {"PIPE=p\nHOSTNAME=pc1\nPID=12x\n", true, 12},
        {"HOSTNAME=pc1\nPID=0\nPIPE=p\n", false, 0},
        {"HOSTNAME=pc1\nPID=99999999999\nPIPE=p\n", false, 0},
        {"hostname=pc1\nPID=1\nPIPE=p\n", false, 0},
        {"HOSTNAME=pc1\nPID=1\n", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto entry = KvServerLock::parse(c.text);
        ASSERT_EQ(entry.has_value(), c.valid);
        if (entry)
            EXPECT_EQ(entry->pid, c.pid);
    }
}

TEST(KvServerLock, EveryPathOfOneDesignNamesOneLock)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString real = dir.filePath(QStringLiteral("real"));
    ASSERT_TRUE(QDir().mkdir(real));
    const QString design = QDir(real).filePath(QStringLiteral("design.velden"));
    kvtest::writeFile(design, "<Design/>");
    ASSERT_TRUE(QFile::link(real, dir.filePath(QStringLiteral("alias"))));
    ASSERT_TRUE(QFile::link(design, dir.filePath(QStringLiteral("link.velden"))));
    // canonicalFilePath resolves both the symlinks and the "." and ".." parts, so all four paths
    // must give this one lock name.
    const QString canonicalDesign = QFileInfo(design).canonicalFilePath();

    const QString paths[] = {
        design,
        dir.filePath(QStringLiteral("link.velden")),
        dir.filePath(QStringLiteral("alias/design.velden")),
        dir.filePath(QStringLiteral("real/../alias/./design.velden")),
    };
    for (const QString &path : paths) {
        EXPECT_EQ(KvServerLock(path).lockPath(), canonicalDesign + QStringLiteral(".lock")) << path.toStdString();
    }
    // A design still to be made: its resolved folder and its own name.
    EXPECT_EQ(KvServerLock(dir.filePath(QStringLiteral("alias/new.velden"))).lockPath(),
              QFileInfo(real).canonicalFilePath() + QStringLiteral("/new.velden.lock"));

    // The first claim holds the design for every other path.
    KvServerLock first(paths[1]);
    std::string detail;
    ASSERT_EQ(first.claim(&detail), Claim::Claimed) << detail;
    for (const QString &path : paths) {
        KvServerLock other(path);
        EXPECT_EQ(other.claim(&detail), Claim::Busy) << path.toStdString();
    }
    // The symlink's own name never gets a lock beside it.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("link.velden.lock"))));
    first.release();
}

TEST(KvServerLock, LockIsReadableByNoMoreThanTheDesign)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString design = dir.filePath(QStringLiteral("design.velden"));
    kvtest::writeFile(design, "<Design/>");
    // A fixed umask keeps the results the same on every machine; the old mask is restored at the
    // end.
    const mode_t previousMask = ::umask(022);
    struct Case
    {
        mode_t design;
        mode_t lock;
    } cases[] = {{0600, 0600}, {0640, 0640}, {0644, 0644}, {0400, 0600}, {0604, 0604}, {0700, 0600}};
    for (const Case &c : cases) {
        ASSERT_EQ(::chmod(QFile::encodeName(design).constData(), c.design), 0);
        KvServerLock lock(design);
        std::string detail;
        ASSERT_EQ(lock.claim(&detail), Claim::Claimed) << detail;
        struct stat claimed {};
        ASSERT_EQ(::stat(QFile::encodeName(lock.lockPath()).constData(), &claimed), 0);
        EXPECT_EQ(claimed.st_mode & 07777, c.lock) << std::oct << c.design;
        ASSERT_TRUE(lock.publish(lockOf(velden::platform::hostName(), ::getpid()), &detail)) << detail;
        struct stat published {};
        ASSERT_EQ(::stat(QFile::encodeName(lock.lockPath()).constData(), &published), 0);
        // Publish replaces the file, so the mode is checked a second time after it.
        EXPECT_EQ(published.st_mode & 07777, c.lock) << std::oct << c.design;
        lock.release();
    }
    ::umask(previousMask);
}
