/*
 * Removes repository mirrors under the storage's "git" subfolder. deleteRepos removes the mirrors
 * for chosen URLs and deleteAllRepos removes every one. Both clear the shared error list, pass
 * each entry through removePath, check for cancellation after each entry, and finish with a single
 * complete signal carrying the errors and the succeeded and failed lists. removePath refuses
 * entries whose parent resolves outside "git", and moves a folder to a fresh ".tmp" name before
 * deleting its tree. removeTemporaryLeftovers then removes any ".tmp" folders it finds.
 */
#include "query/core/content/localcontentworker.h"

#include "query/core/content/mirrorpaths.h"
#include "shared/logginglevels.h"
#include "toolkit/core/kvfoldertree.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace tessaly::zel::zelqueryapi {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("LocalContentWorker", text);
}

/// The folders directly inside, links left out; listed before any is renamed or removed.
QFileInfoList subfolders(const QDir &dir)
{
    QFileInfoList found;
    // Without the Subdirectories flag the iterator yields only direct children, so callers walk
    // one level per call.
    QDirIterator entries(dir.absolutePath(), QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    while (entries.hasNext())
        found.append(QFileInfo(entries.next()));
    return found;
}

} // namespace

LocalContentWorker::LocalContentWorker(const QDir &directory) : m_directory(directory) {}

LocalContentWorker::~LocalContentWorker() = default;

QDir LocalContentWorker::gitDirectory() const
{
    // Every mirror lies under this folder, and removePath refuses anything whose parent resolves
    // outside it.
    return QDir(m_directory.absoluteFilePath(QStringLiteral("git")));
}

bool LocalContentWorker::canceled(const ZelCancelToken::ptr_t &cancelToken)
{
    // A null token counts as not canceled, so only stop() can end the walk in that case.
    if (!m_stopping && !(cancelToken && cancelToken->isCanceled()))
        return false;
    // Callers break right after a true result, so a canceled walk reports this message once.
    errors.add(QueryAPIError(shared_toolkit::ERROR, tr("Operation canceled")));
    return true;
}

void LocalContentWorker::deleteRepos(ILocalContentStorage::url_list_t assets, ZelCancelToken::ptr_t cancelToken)
{
    // Cleared so that each complete signal carries only this call's messages.
    errors.clear();
    const QDir gitDir = gitDirectory();
    QList<QUrl> succeeded;
    QList<QUrl> failed;
    for (const QUrl &url : assets) {
        const QString key = localContentRepoPath(url);
        // A URL that maps to no mirror folder, such as one with an unsupported scheme or no name,
        // goes into neither list; only its error is reported.
        if (key.isEmpty()) {
            errors.add(QueryAPIError(shared_toolkit::ERROR,
                                     tr("Invalid asset URL: %1").arg(url.toString(QUrl::FullyEncoded))));
        } else if (removePath(QFileInfo(gitDir.absoluteFilePath(key)))) {
            succeeded.append(url);
        } else {
            failed.append(url);
        }
        // The check comes after the entry, so a token canceled before the call still lets the
        // first entry be removed.
        if (canceled(cancelToken))
            break;
    }
    emit complete(errors, succeeded, failed);
}

void LocalContentWorker::deleteAllRepos(ZelCancelToken::ptr_t cancelToken)
{
    errors.clear();
    const QDir gitDir = gitDirectory();
    QList<QUrl> succeeded;
    QList<QUrl> failed;
    // Walking a link there would remove what it leads to.
    if (QFileInfo(gitDir.absolutePath()).isSymLink()) {
        errors.add(QueryAPIError(shared_toolkit::ERROR,
                                 tr("Failed to remove the local content in %1: it is a link, not the storage's own "
                                    "folder")
                                     .arg(gitDir.absolutePath())));
        emit complete(errors, succeeded, failed);
        return;
    }
    // The list is taken in full before anything is renamed, so new ".tmp" siblings created during
    // the loop are not visited. Each entry is reported by its local file URL, not a remote URL.
    for (const QFileInfo &entry : subfolders(gitDir)) {
        const QUrl url = QUrl::fromLocalFile(entry.absoluteFilePath());
        if (removePath(entry))
            succeeded.append(url);
        else
            failed.append(url);
        if (canceled(cancelToken))
            break;
    }
    // Two levels cover both places where the rename leaves names: git/Ab12Cd.tmp, from removing a
    // hash folder, and git/<hash>/Ab12Cd.tmp, from removing one repository. The sweep also runs
    // after a cancel.
    removeTemporaryLeftovers(gitDir, 2);
    emit complete(errors, succeeded, failed);
}

bool LocalContentWorker::removePath(const QFileInfo &fileInfo)
{
    const QString path = fileInfo.absoluteFilePath();
    // The entry itself may be a link, which goes as a link; the folders it is in must be the
    // storage's own, not a link in place of one, and so must "git" itself.
    const QString gitPath = gitDirectory().absolutePath();
    if (QFileInfo(gitPath).isSymLink()
        || !velden::config_toolkit::pathResolvesInside(fileInfo.absolutePath(), gitPath)) {
        errors.add(QueryAPIError(shared_toolkit::ERROR,
                                 tr("Failed to remove %1: through a link it lies outside the local content storage")
                                     .arg(path)));
        return false;
    }
    // A real folder is renamed before deletion. For example, git/<hash>/repo.git first becomes
    // git/<hash>/Ab12Cd.tmp, and only then is its tree removed.
    if (!fileInfo.isSymLink() && fileInfo.isDir()) {
        QString fresh;
        {
            // Only the unused name is wanted: the folder goes again at once.
            QTemporaryDir name(fileInfo.absolutePath() + QStringLiteral("/XXXXXX.tmp"));
            // The QTemporaryDir deletes its folder when the scope ends, which frees the name for
            // the rename below. If the folder could not be created, path() is empty, and that case
            // is caught below.
            fresh = name.path();
        }
        QFile moved(path);
        // If the rename fails, the original folder stays in place under its own name and the entry
        // counts as failed.
        if (fresh.isEmpty() || !moved.rename(fresh)) {
            errors.add(QueryAPIError(shared_toolkit::ERROR, tr("Failed to remove %1: failed to move %1 to %2: %3")
                                                                .arg(path, fresh, moved.errorString())));
            return false;
        }
        // If tree removal fails, the remains keep their ".tmp" name. A later deleteAllRepos sweep
        // can pick them up.
        const velden::config_toolkit::KvErrorInfo removed = velden::config_toolkit::removeFolderTree(fresh);
        if (removed.isError()) {
            errors.add(QueryAPIError(shared_toolkit::ERROR,
                                     tr("Failed to remove %1: %2").arg(fresh, removed.message())));
            return false;
        }
        return true;
    }
    // A missing plain entry counts as removed. A dangling link does not "exist" for QFileInfo, so
    // the isSymLink test keeps it for removal.
    if (!fileInfo.isSymLink() && !fileInfo.exists())
        return true;
    QFile file(path);
    if (!file.remove()) {
        errors.add(QueryAPIError(shared_toolkit::ERROR,
                                 tr("Failed to remove %1: %2").arg(file.fileName(), file.errorString())));
        return false;
    }
    return true;
}

bool LocalContentWorker::removeTemporaryLeftovers(const QDir &dir, int levels)
{
    if (levels <= 0)
        return true;
    bool removed = true;
    for (const QFileInfo &entry : subfolders(dir)) {
        // removePath is called before the && with the running result, so every entry is still
        // tried after an earlier failure. A ".tmp" folder is removed whole and not descended into.
        if (entry.fileName().endsWith(QLatin1String(".tmp"), Qt::CaseInsensitive))
            removed = removePath(entry) && removed;
        else
            removed = removeTemporaryLeftovers(QDir(entry.absoluteFilePath()), levels - 1) && removed;
    }
    return removed;
}

} // namespace tessaly::zel::zelqueryapi
