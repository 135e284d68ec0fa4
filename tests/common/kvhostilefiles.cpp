/*
 * Makes the kinds of hostile file a reader must refuse, along with the checks around them.
 * makeHostileFile puts one kind at a path, and hostileCases lists every kind with a label for
 * table tests. folderSnapshot is taken before and after a read so the two lists can be compared.
 * returnsWithinASecond runs the reader while a watchdog thread watches the clock, and
 * warningsDuring captures what it logs. The gtest assertions fail the current test, but an ASSERT_
 * returns only from the helper it is in, not from the caller.
 */
#include "tests/common/kvhostilefiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvtest {

namespace {

// A file of the size whose blocks are allocated without a byte written; written with zeros
// where the file system cannot allocate.
void allocateFile(const QString &path, qint64 size)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path.toStdString();
    // posix_fallocate returns an error number instead of setting errno; any nonzero result falls
    // back to writing zeros. For example 65537 bytes takes one full 64 KiB chunk and then 1 byte.
    if (::posix_fallocate(fd, 0, off_t(size)) != 0) {
        static const char zeros[65536] = {};
        for (qint64 done = 0; done < size;) {
            const ssize_t n = ::write(fd, zeros, std::size_t(qMin<qint64>(size - done, qint64(sizeof zeros))));
            // Requiring n > 0 guarantees progress, so a write that returns 0 or fails cannot loop
            // forever.
            ASSERT_GT(n, 0);
            done += n;
        }
    }
    ::close(fd);
}

} // namespace

const std::vector<HostileCase> &hostileCases()
{
    static const std::vector<HostileCase> cases{
        {HostileKind::Fifo, "FIFO"},
        {HostileKind::LinkToDevZero, "link to /dev/zero"},
        {HostileKind::LinkToFolder, "link to a folder"},
        {HostileKind::OverBound, "over the bound"},
        {HostileKind::SparseOverBound, "sparse file over the bound"},
    };
    return cases;
}

void makeHostileFile(HostileKind kind, const QString &path, qint64 maxBytes)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    // Any old entry is removed because mkfifo and QFile::link both fail when the path already
    // exists.
    QFile::remove(path);
    const QByteArray name = QFile::encodeName(path);
    switch (kind) {
    case HostileKind::Fifo:
        ASSERT_EQ(::mkfifo(name.constData(), 0644), 0) << path.toStdString();
        break;
    case HostileKind::LinkToDevZero:
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path)) << path.toStdString();
        break;
    case HostileKind::LinkToFolder: {
        const QString folder = path + QStringLiteral(".folder");
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::link(folder, path)) << path.toStdString();
        break;
    }
    case HostileKind::OverBound:
        // One byte over the bound: the smallest size the reader has to refuse.
        allocateFile(path, maxBytes + 1);
        break;
    case HostileKind::SparseOverBound: {
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << path.toStdString();
        // Extending with ftruncate allocates no blocks. The size is the larger of 2 GiB (2 << 30 =
        // 2147483648) and twice the bound; a 10 MiB bound gives 2 GiB, a 2 GiB bound gives 4 GiB.
        // EXPECT instead of ASSERT lets the close still run.
        EXPECT_EQ(::ftruncate(fd, off_t(qMax<qint64>(qint64(2) << 30, 2 * maxBytes))), 0);
        ::close(fd);
        break;
    }
    }
}

QStringList folderSnapshot(const QString &folder)
{
    QStringList entries;
    // System and Hidden bring in FIFOs and dot files, and lstat describes links themselves rather
    // than their targets. Each mode is printed in octal.
    QDirIterator it(folder, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        struct stat st {};
        ::lstat(QFile::encodeName(info.absoluteFilePath()).constData(), &st);
        entries.append(QStringLiteral("%1 %2 %3 %4 %5")
                           .arg(info.absoluteFilePath())
                           .arg(st.st_mode, 0, 8)
                           .arg(qint64(st.st_size))
                           // A folder's time changes with any lock file made and removed in it.
                           .arg(S_ISDIR(st.st_mode) ? 0 : qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec)
                           .arg(info.isSymLink() ? info.symLinkTarget() : QString()));
    }
    // Sorting makes the list independent of the order in which the directory is walked.
    entries.sort();
    return entries;
}

bool returnsWithinASecond(const QString &folder, const std::function<void()> &call)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    bool late = false;
    // The watchdog waits one second for done. After that it marks the call late and, every 100 ms,
    // briefly opens each System entry below the folder for writing. That gives a reader blocked
    // opening a FIFO a writer, and the reader then sees end of file. The mutex is released during
    // the scan so the caller can set done. With an empty folder it only marks the call late, and
    // the join still waits for the call to return.
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (changed.wait_for(lock, std::chrono::seconds(1), [&] { return done; }))
            return;
        late = true;
        while (!done && !folder.isEmpty()) {
            lock.unlock();
            QDirIterator fifos(folder, QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
            while (fifos.hasNext()) {
                // O_NONBLOCK keeps the watchdog itself from blocking. On a FIFO with no reader
                // this open just fails.
                const int fd = ::open(QFile::encodeName(fifos.next()).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0)
                    ::close(fd);
            }
            lock.lock();
            changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return done; });
        }
    });
    call();
    {
        // done is set under the mutex so the watchdog's predicate cannot miss the notification.
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    changed.notify_all();
    watchdog.join();
    EXPECT_FALSE(late) << "the reader did not return within a second";
    return !late;
}

namespace {
// Set only while warningsDuring runs. The message handler is process-wide, so messages from any
// thread during the call land in the list.
QStringList *g_warnings = nullptr;
QtMessageHandler g_previousHandler = nullptr;

// Warning, critical and fatal messages are collected. Debug and info messages, and everything
// logged outside a collection, go to the previous handler.
void collectWarning(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (g_warnings && type != QtDebugMsg && type != QtInfoMsg)
        g_warnings->append(message);
    else if (g_previousHandler)
        g_previousHandler(type, context, message);
}
} // namespace

QStringList warningsDuring(const std::function<void()> &call)
{
    QStringList warnings;
    g_warnings = &warnings;
    // qInstallMessageHandler returns the handler it replaces, which is put back once the call
    // returns.
    g_previousHandler = qInstallMessageHandler(&collectWarning);
    call();
    qInstallMessageHandler(g_previousHandler);
    g_warnings = nullptr;
    return warnings;
}

} // namespace kvtest
