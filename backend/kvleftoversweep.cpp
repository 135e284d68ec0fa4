/*
 * Removes leftovers of earlier servers from three folders: design temporaries, sockets of ended
 * processes and old logs. Each sweep builds a name pattern and a predicate and hands them to
 * sweepFolder. sweepFolder scans the folder and unlinks each matching entry that this user owns
 * and that is not a link.
 */
#include "backend/kvleftoversweep.h"

#include "backend/kvdesignfile.h"

#include "platform/kvprocess.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <ctime>
#include <functional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velden::config_hw::server {

namespace {

// Removes the entries of the folder that are of this user, not links, and that
// the test accepts (name and status); the number removed.
int sweepFolder(const QString &folder, const std::function<bool(const QString &, const struct stat &)> &accept)
{
    // Every later stat and unlink is relative to this descriptor, so they stay in the folder that
    // was opened. O_DIRECTORY makes a non-folder fail here, and that sweep returns 0.
    const int folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return 0;
    // fdopendir takes ownership of its descriptor and closedir closes it. A duplicate keeps
    // folderFd open for fstatat and unlinkat.
    const int listFd = ::dup(folderFd);
    DIR *dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        // If fdopendir failed, the duplicate is still ours to close.
        if (listFd >= 0)
            ::close(listFd);
        ::close(folderFd);
        return 0;
    }
    int removed = 0;
    while (const dirent *entry = ::readdir(dir)) {
        struct stat info {};
        // AT_SYMLINK_NOFOLLOW stats the link itself, so a link is skipped rather than judged by
        // its target.
        if (::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(info.st_mode)
            || info.st_uid != ::geteuid())
            continue;
        // Only successful unlinks are counted. Flags 0 cannot remove a folder, and entries such as
        // "." fail here.
        if (accept(QFile::decodeName(entry->d_name), info) && ::unlinkat(folderFd, entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    ::close(folderFd);
    return removed;
}

} // namespace

int KvLeftoverSweep::sweepDesignTemporaries(const QString &designPath)
{
    const QFileInfo design(designPath);
    // The design's temporary prefix, escaped, followed by exactly six letters or digits.
    const QRegularExpression form(QStringLiteral("^%1[A-Za-z0-9]{6}$")
                                      .arg(QRegularExpression::escape(KvDesignFile::temporaryPrefix(design.fileName()))));
    return sweepFolder(design.absolutePath(), [&](const QString &name, const struct stat &info) {
        return S_ISREG(info.st_mode) && form.match(name).hasMatch();
    });
}

int KvLeftoverSweep::sweepDeadSockets(const QString &runtimeFolder)
{
    // Matches endpointName in kvserver.cpp: a pid of up to ten digits and eight lowercase hex
    // digits. A socket whose pid still runs is kept.
    static const QRegularExpression form(QStringLiteral("^tarnhold-(\\d{1,10})-[0-9a-f]{8}$"));
    return sweepFolder(runtimeFolder, [](const QString &name, const struct stat &info) {
        const QRegularExpressionMatch match = form.match(name);
        return S_ISSOCK(info.st_mode) && match.hasMatch()
               && !velden::platform::isProcessRunning(match.captured(1).toLongLong());
    });
}

int KvLeftoverSweep::sweepOldLogs(const QString &logFolder, std::chrono::hours maxAge)
{
    static const QRegularExpression form(QStringLiteral("^tarnhold-server-\\d{1,10}\\.log$"));
    // With the default age of 14 days, the cut-off is 1,209,600 seconds before now. Only logs
    // modified strictly earlier are removed.
    const time_t cutOff = std::time(nullptr) - time_t(std::chrono::seconds(maxAge).count());
    return sweepFolder(logFolder, [&](const QString &name, const struct stat &info) {
        return S_ISREG(info.st_mode) && info.st_mtime < cutOff && form.match(name).hasMatch();
    });
}

} // namespace velden::config_hw::server
