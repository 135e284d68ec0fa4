// What a server start does about other servers of the same design and about what
// killed servers left behind.

#include "backend/kvdesignfile.h"

#include "tests/backend/kvserverprocess.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using kvtest::KvFixtureSuite;
using kvtest::KvServerProcess;
using velden::config_hw::server::KvDesignFile;

namespace {

// The exit code a server start is expected to give when another server already serves the design.
constexpr int kExitServed = 3;

// Leaves a socket file behind, as a killed server does.
bool makeSocketFile(const QString &path)
{
    // The socket is bound and then closed without unlinking, so a socket file remains with nothing
    // listening on it. strncpy stops one byte short of sun_path, which keeps the terminating zero
    // of the zero-initialised address.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof(address.sun_path) - 1);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}

// Writes a small file and backdates its modification time by the given number of days.
void writeAged(const QString &path, int days)
{
    kvtest::writeFile(path, "old\n");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addDays(-days), QFileDevice::FileModificationTime));
}

} // namespace

TEST(KvServerStartup, OneServerForEveryPathOfADesign)
{
    KvFixtureSuite suite(KVTEST_FIXTURES_DIR, KVTEST_SERVER_EXE);
    ASSERT_TRUE(suite.isValid()) << suite.errorString().toStdString();
    const QString design = suite.designPath();
    const QFileInfo info(design);
    const QString link = QDir(suite.root()).filePath(QStringLiteral("link.velden"));
    ASSERT_TRUE(QFile::link(design, link));
    // Goes up out of the design's folder, back into it by name, then through "./", so the path
    // differs in text but not in target.
    const QString dotted = info.absolutePath() + QStringLiteral("/../") + info.dir().dirName() + QStringLiteral("/./")
                           + info.fileName();

    // No client comes: the first server must outlive both refused starts, also on a loaded machine.
    KvServerProcess first(suite, KvServerProcess::open(suite),
                          {{QStringLiteral("TARNHOLD_STANDIN_IDLE_MS"), QStringLiteral("60000")}});
    // The first server must have published its lock before the other starts, or they would race
    // for it.
    ASSERT_TRUE(first.waitForLock(design));
    for (const QString &path : {link, dotted}) {
        KvServerProcess second(suite, {QStringLiteral("--config"), path});
        EXPECT_EQ(second.waitForExit(), kExitServed) << path.toStdString();
    }
    // The refused starts named the lock after the canonical design, never after the symlink.
    EXPECT_FALSE(QFileInfo::exists(link + QStringLiteral(".lock")));
    EXPECT_EQ(first.process().state(), QProcess::Running);
}

TEST(KvServerStartup, SweepsOnlyWhatKilledServersLeft)
{
    KvFixtureSuite suite(KVTEST_FIXTURES_DIR, KVTEST_SERVER_EXE);
    ASSERT_TRUE(suite.isValid()) << suite.errorString().toStdString();
    const QString design = suite.designPath();
    const QDir designFolder = QFileInfo(design).dir();
    const QString prefix = KvDesignFile::temporaryPrefix(QFileInfo(design).fileName());

    const QDir runtime(QDir(suite.runtimeDir()).filePath(QStringLiteral("tarnhold")));
    ASSERT_TRUE(QDir().mkpath(runtime.path()));
    ASSERT_TRUE(QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                          | QFileDevice::ExeOwner));
    // The log folder is named after the effective user id, inside the suite's temporary folder.
    const QDir logs(QDir(suite.tempDir()).filePath(QStringLiteral("tarnhold-server-%1").arg(::geteuid())));
    ASSERT_TRUE(QDir().mkpath(logs.path()));
    ASSERT_TRUE(QFile::setPermissions(logs.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                       | QFileDevice::ExeOwner));

    const QString dead = QString::number(kvtest::deadProcessId());
    const QString alive = QString::number(::getpid());
    struct Leftover
    {
        QString path;
        bool swept;
    };
    // Expected outcomes: a temporary save file with a six-character suffix is swept, a shorter
    // suffix or another design's prefix is kept, and the backup is kept. The socket of a dead PID
    // is swept, while a live PID's socket and a plain file are kept. The 15-day-old log of a dead
    // PID is swept, and the living PID's 13-day-old log and the log whose name does not match are
    // kept.
    const std::vector<Leftover> leftovers = {
        {designFolder.filePath(prefix + QStringLiteral("Ab12Cd")), true},
        {designFolder.filePath(prefix + QStringLiteral("Ab12")), false},
        {designFolder.filePath(QStringLiteral(".other.velden.tarnhold-save-Ab12Cd")), false},
        {design + QStringLiteral(".backup"), false},
        {runtime.filePath(QStringLiteral("tarnhold-%1-0000abcd").arg(dead)), true},
        {runtime.filePath(QStringLiteral("tarnhold-%1-0000abcd").arg(alive)), false},
        {runtime.filePath(QStringLiteral("tarnhold-%1-0000abce").arg(dead)), false}, // a file, no socket
        {logs.filePath(QStringLiteral("tarnhold-server-%1.log").arg(dead)), true},
        {logs.filePath(QStringLiteral("tarnhold-server-%1.log").arg(alive)), false}, // 13 days old
        {logs.filePath(QStringLiteral("notes.log")), false},
    };
    // Indices 0, 1, 2, 3 and 6 are plain files, 4 and 5 are real socket files, and 7 to 9 are aged
    // logs.
    for (const Leftover &l : {leftovers[0], leftovers[1], leftovers[2], leftovers[3], leftovers[6]})
        kvtest::writeFile(l.path, "leftover\n");
    ASSERT_TRUE(makeSocketFile(leftovers[4].path));
    ASSERT_TRUE(makeSocketFile(leftovers[5].path));
    writeAged(leftovers[7].path, 15);
    writeAged(leftovers[8].path, 13);
    writeAged(leftovers[9].path, 30);

    KvServerProcess server(suite, KvServerProcess::open(suite));
    // The sweep is checked only once the lock names this server, so it must be finished by the
    // time the lock is published.
    ASSERT_TRUE(server.waitForLock(design));
    for (const Leftover &l : leftovers) {
        EXPECT_EQ(QFileInfo::exists(l.path), !l.swept) << l.path.toStdString();
    }
}
