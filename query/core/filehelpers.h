#pragma once

#include "toolkit/core/kvcheckedwriter.h"

#include <QString>

#include <functional>

QT_BEGIN_NAMESPACE
class QByteArray;
QT_END_NAMESPACE

namespace tessaly::zel::zelqueryapi {

class QueryAPIError;

/// Writes the bytes as the file at path through the checked writer (writeCheckedFile): a link
/// or anything but a regular file at the target, a target outside the owner folder once links are
/// resolved, and a short write (a full disk) fail and leave the old file as it was. The message,
/// naming the file, goes to error when given.
bool writeAndCommit(const QString &ownerFolder, const QString &path, const QByteArray &bytes,
                    QString *error = nullptr,
                    const velden::config_toolkit::KvCheckedWriteOptions &options = {});

/// True when a line of the text file (without its line end) equals the text exactly.
bool fileContainsLine(const QString &path, const QString &line);

/// Copies the tree: subfolders first, then files, each in name order ignoring case, hidden
/// entries included; every copied file gets the current time. Without overwrite an existing
/// destination file fails the copy. A missing source copies nothing and succeeds. A link is
/// copied as a link only when it is relative and stays inside the source; any other link, a FIFO
/// or a device fails the copy unopened, and nothing is written through a link at the destination.
bool copyDirectoryRecursively(const QString &source, const QString &destination, bool overwrite);

/// Sets an existing file's modification time to now; never creates the file.
bool touchFile(const QString &path);

using MoveErrorCallback = std::function<void(const QueryAPIError &)>;

/// Renames source to destination, trying up to attempts times with a 500 ms pause after each
/// failure; the callback hears a WARNING per retried failure and an ERROR when all failed.
/// An existing destination is never replaced.
bool moveWithRetry(const QString &source, const QString &destination, int attempts,
                   const MoveErrorCallback &onError);

/// The MD5 of the file contents of the tree, in name order ignoring case (hidden entries left
/// out), as 32 lower-case hex digits; a plain file gives the MD5 of its content.
QString directoryChecksum(const QString &path);

/// The title and, after an optional redirect, the path of an HTML help page.
struct HelpPageInfo
{
    QString path;
    QString title;
};

/// Reads "<title>...</title>"; with followRedirect, a "location='...'" line first leads to that
/// page (relative to the page's folder, one step).
HelpPageInfo helpPageInfo(const QString &path, bool followRedirect);

/// Writes "Dir listing: <absolute path>" and one entry name per line to standard error.
void printDirectoryListing(const QString &directory);

/// Whether the folder's name occurs, ignoring case, among the folders of its parent.
bool directoryNameInParent(const QString &directory);

} // namespace tessaly::zel::zelqueryapi
