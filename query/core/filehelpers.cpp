/*
 * Small file-system helpers for the query code: checked writes, line searches, tree copies, tree
 * checksums, timed renames and help-page reading. Reads go through KvInputFile with a size bound,
 * and writes and copies go to the config toolkit's checked writer and folder-tree copier. Apart
 * from the two regexes that helpPageInfo compiles once, no state is kept between calls.
 */
#include "query/core/filehelpers.h"

#include "query/api/queryapierror.h"
#include "shared/logginglevels.h"
#include "toolkit/core/kvfoldertree.h"
#include "toolkit/core/kvinputfile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

namespace tessaly::zel::zelqueryapi {

namespace {
using velden::config_toolkit::KvInputFile;
namespace kvinputbound = velden::config_toolkit::kvinputbound;

// The pause follows every failed rename, the last one too, so three failed attempts spend about
// 1.5 s before false is returned.
constexpr int kMovePauseMs = 500;

// Walks depth-first and hashes only file contents; folder and file names add nothing, so renaming
// a file or adding an empty folder leaves the sum unchanged while reordering contents changes it.
void addToChecksum(const QFileInfo &entry, QCryptographicHash &hash)
{
    if (entry.isDir() && !entry.isSymLink()) {
        const QDir dir(entry.absoluteFilePath());
        // Without QDir::Hidden, hidden entries are left out of the sum; sorting by name ignoring
        // case fixes the order instead of taking whatever order the folder lists.
        const QFileInfoList children =
            dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo &child : children)
            addToChecksum(child, hash);
        return;
    }
    if (entry.isDir())
        return; // a link to a folder: not followed, so a loop cannot form
    // Only regular files, of any size: a pipe or device in the folder is never waited on.
    KvInputFile file(entry.absoluteFilePath(), std::numeric_limits<qint64>::max() / 2);
    // A file that cannot be opened adds nothing, so it gives the same sum as if it were absent.
    if (file.isOpen())
        hash.addData(&file.device());
}

// Renames without replacing an existing destination; the error text, or empty on success.
QString tryRename(const QString &source, const QString &destination)
{
    // std::rename replaces an existing file on POSIX, so this check is what keeps the destination;
    // isSymLink also catches a dangling link, for which exists() is false.
    if (QFileInfo::exists(destination) || QFileInfo(destination).isSymLink())
        return QString::fromLocal8Bit(std::strerror(EEXIST));
    if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(destination).constData()) == 0)
        return QString();
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The first capture group of the first matching line, or empty when the file cannot be opened or
// nothing matches; matching is per line, so a tag split over two lines is never found.
QString firstCapture(const QString &path, const QRegularExpression &pattern)
{
    KvInputFile file(path, kvinputbound::kDataFile);
    if (!file.isOpen())
        return QString();
    file.device().setTextModeEnabled(true);
    QTextStream in(&file.device());
    QString line;
    while (in.readLineInto(&line)) {
        const QRegularExpressionMatch match = pattern.match(line);
        if (match.hasMatch())
            return match.captured(1);
    }
    return QString();
}
} // namespace

// Turns the toolkit's KvErrorInfo into a bool; error is cleared on success, so a caller reusing
// one QString sees no stale message.
bool writeAndCommit(const QString &ownerFolder, const QString &path, const QByteArray &bytes, QString *error,
                    const velden::config_toolkit::KvCheckedWriteOptions &options)
{
    const velden::config_toolkit::KvErrorInfo written =
        velden::config_toolkit::writeCheckedFile(ownerFolder, path, bytes, options);
    if (error)
        *error = written.isError() ? written.message() : QString();
    return written.isSuccess();
}

bool fileContainsLine(const QString &path, const QString &line)
{
    KvInputFile file(path, kvinputbound::kDataFile);
    if (!file.isOpen())
        return false;
    // Line ends are stripped by readLineInto, so a line "abc" followed by CRLF matches "abc".
    file.device().setTextModeEnabled(true);
    QTextStream in(&file.device());
    QString current;
    while (in.readLineInto(&current)) {
        // Exact and case-sensitive: leading or trailing spaces make a line differ.
        if (current == line)
            return true;
    }
    return false;
}

bool copyDirectoryRecursively(const QString &source, const QString &destination, bool overwrite)
{
    // A missing source, or one that is a plain file, copies nothing and reports success.
    if (!QFileInfo(source).isDir())
        return true;
    // Links are copied only as links that stay inside the tree; FIFOs and devices are never opened.
    return velden::config_toolkit::copyFolderTree(source, destination,
                                                  overwrite ? velden::config_toolkit::KvExistingEntry::Replace
                                                            : velden::config_toolkit::KvExistingEntry::Fail)
        .isSuccess();
}

bool touchFile(const QString &path)
{
    // isFile follows links, so a link to a file has its target touched; a folder or missing path
    // gives false.
    if (!QFileInfo(path).isFile())
        return false;
    QFile file(path);
    // ExistingOnly keeps open from creating the file if it vanished after the check above.
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return false;
    return file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
}

// With attempts below 1 the loop never runs: nothing is tried, and the callback gets an ERROR with
// an empty reason before false is returned.
bool moveWithRetry(const QString &source, const QString &destination, int attempts,
                   const MoveErrorCallback &onError)
{
    QString error;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        error = tryRename(source, destination);
        if (error.isEmpty())
            return true;
        // The last attempt gets no WARNING; its failure is reported once, as the ERROR below.
        if (attempt < attempts && onError)
            onError(QueryAPIError(shared_toolkit::WARNING,
                                  QStringLiteral("Retry moving %1 to %2: %3").arg(source, destination, error)));
        QThread::msleep(kMovePauseMs);
    }
    if (onError)
        onError(QueryAPIError(shared_toolkit::ERROR,
                              QStringLiteral("Failed to move %1 to %2: %3").arg(source, destination, error)));
    return false;
}

QString directoryChecksum(const QString &path)
{
    // A missing path adds no data, so it gives the same digest as an empty folder.
    QCryptographicHash hash(QCryptographicHash::Md5);
    addToChecksum(QFileInfo(path), hash);
    return QString::fromLatin1(hash.result().toHex());
}

HelpPageInfo helpPageInfo(const QString &path, bool followRedirect)
{
    // Both patterns are greedy: a line "location='a.html'; x='b'" captures "a.html'; x='b".
    static const QRegularExpression title(QStringLiteral("<title>(.*)</title>"));
    static const QRegularExpression redirect(QStringLiteral("location='(.*)'"));
    HelpPageInfo info{path, QString()};
    if (followRedirect) {
        // Only one redirect is followed; a relative target is resolved against the first page's
        // folder, and an absolute one is kept as it is.
        const QString target = firstCapture(path, redirect);
        if (!target.isEmpty())
            info.path = QFileInfo(path).dir().absoluteFilePath(target);
    }
    // The title comes from the redirected page; if it cannot be opened the title is empty while
    // path still names it.
    info.title = firstCapture(info.path, title);
    return info;
}

void printDirectoryListing(const QString &directory)
{
    const QDir dir(directory);
    QTextStream err(stderr);
    err << "Dir listing: " << dir.absolutePath() << '\n';
    // Unlike the checksum walk, this listing includes hidden entries.
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
        err << name << '\n';
}

bool directoryNameInParent(const QString &directory)
{
    // absolutePath removes "." and ".." parts, so a relative or "." argument still yields a real
    // folder name to look up in the parent.
    const QFileInfo info(QDir(directory).absolutePath());
    const QStringList siblings = info.dir().entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    // Because case is ignored, an existing folder always finds itself, and a name that differs
    // from a sibling only in case also matches.
    return siblings.contains(info.fileName(), Qt::CaseInsensitive);
}

} // namespace tessaly::zel::zelqueryapi
