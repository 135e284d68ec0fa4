/*
 * Removes a folder tree from disk and sorts failures into two classes, so callers can tell an
 * entry that is in use from any other failure. removeDirectoryRecursively walks the tree depth
 * first with unlink and rmdir. Each failure goes through noteFailure, which asks
 * removalFailureClass for the class and the text. Once a class 2 failure is recorded in a call,
 * later failures in that call change neither its result nor its text.
 */
#include "query/core/projects/directoryremoval.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <unistd.h>

namespace tessaly::zel::zelqueryapi {

namespace {

// Hidden and system entries are listed too, so that no leftover entry keeps a folder from being
// emptied.
constexpr QDir::Filters kEntries = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;

void noteFailure(int &result, QString &error, const QString &path, int errorNumber)
{
    // A recorded class 2 failure outranks any later failure in this call; a class 1 failure is
    // replaced by the next one.
    if (result == 2)
        return;
    QString description;
    result = removalFailureClass(errorNumber, description);
    error = QCoreApplication::translate("BspInstance", "Unable to remove file or directory: %1, %2")
                .arg(path, description);
}

} // namespace

int removalFailureClass(int errorNumber, QString &description)
{
    // Only these two error numbers count as "in use"; every other number, EACCES or ENOENT
    // included, is class 1.
    if (errorNumber == EBUSY || errorNumber == ETXTBSY) {
        description = QCoreApplication::translate(
                          "BspInstance", "sharing violation access to the file from several processes, error code: %1")
                          .arg(errorNumber);
        return 2;
    }
    description = QCoreApplication::translate("BspInstance", "access denied, error code: %1").arg(errorNumber);
    return 1;
}

int removeDirectoryRecursively(const QDir &directory, QString &error)
{
    int result = 0;
    const QFileInfo self(directory.absolutePath());
    // Checked before exists(), which follows the link and could otherwise lead the walk into the
    // link's target.
    if (self.isSymLink()) {
        // A link in place of the folder goes; what it points to stays.
        if (::unlink(QFile::encodeName(self.absoluteFilePath()).constData()) != 0)
            noteFailure(result, error, self.absoluteFilePath(), errno);
        return result;
    }
    // A missing path counts as success: nothing was there to remove.
    if (!self.exists() || !self.isDir())
        return 0;
    const QFileInfoList entries = QDir(directory.absolutePath()).entryInfoList(kEntries, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        const QString path = entry.absoluteFilePath();
        // A link to a folder falls through to unlink below, so only the link goes.
        if (entry.isDir() && !entry.isSymLink()) {
            const int inner = removeDirectoryRecursively(QDir(path), error);
            // A nested class 2 result is passed up unless this level already holds a 2.
            if (inner != 0 && result != 2)
                result = inner;
            continue;
        }
        if (::unlink(QFile::encodeName(path).constData()) != 0)
            noteFailure(result, error, path, errno);
    }
    // Listed again because a failed unlink leaves its entry behind; rmdir is tried only on an
    // empty folder. For example, one busy file gives result 2, the folder stays, and 2 is
    // returned.
    if (QDir(directory.absolutePath()).entryList(kEntries).isEmpty()) {
        const QString path = directory.absolutePath();
        if (::rmdir(QFile::encodeName(path).constData()) != 0)
            noteFailure(result, error, path, errno);
    }
    return result;
}

} // namespace tessaly::zel::zelqueryapi
