// The change manager's BSP operations, asset files, zip backups and templates.
#include "query/core/projects/zelprojectchangemgr.h"

#include "query/api/queryapierror.h"
#include "query/api/queryapierrorlist.h"
#include "query/core/filehelpers.h"
#include "query/core/orvaneenv.h"
#include "query/core/projects/zelassetrequest.h"
#include "query/core/projects/zelbspinstance.h"
#include "query/core/projects/zelprojectinfo.h"
#include "toolkit/core/kvfoldertree.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>

#include <quazip/JlCompress.h>

#include <cerrno>
#include <exception>

#include <unistd.h>

namespace tessaly::zel::zelqueryapi {

namespace {

// Severity levels handed to addError: kInfo is used for backup notices, kWarning for missing BSP
// templates and kError for failures.
constexpr int kInfo = 2;
constexpr int kWarning = 3;
constexpr int kError = 4;

// BSP folders are named with this prefix followed by the BSP name, so a BSP named "board1" lives
// in a folder called "TARGET_board1".
const QString kTargetPrefix = QStringLiteral("TARGET_");
// Caps how many backup names zipBackup tries: first "<folder>.zip", then "<folder>-1.zip" up to
// "<folder>-999.zip".
constexpr int kMaxBackupNames = 1000;

QString withoutTargetPrefix(const QString &text)
{
    // Only one leading prefix is removed, so "TARGET_TARGET_x" gives "TARGET_x". Text without the
    // prefix comes back unchanged.
    return text.startsWith(kTargetPrefix) ? text.mid(kTargetPrefix.size()) : text;
}

/// The message followed by the reason, when there is one.
QString withReason(const QString &text, const QString &reason)
{
    // An empty reason adds nothing, so the message does not end with a stray space.
    return reason.isEmpty() ? text : text + QLatin1Char(' ') + reason;
}

/// The relative paths of the files below the folder, hidden and system entries included.
QSet<QString> filesBelow(const QString &folder)
{
    // Paths are kept relative to the folder so they can be compared directly with the entry names
    // inside a zip made of that folder.
    QSet<QString> files;
    const QDir base(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.insert(base.relativeFilePath(it.next()));
    return files;
}

/// True when the archive lists exactly the files of the folder.
bool zipMatchesFolder(const QString &zip, const QString &folder)
{
    QSet<QString> listed;
    // Entries ending in '/' are directory entries and are dropped, so only file entries take part
    // in the comparison.
    for (const QString &entry : JlCompress::getFileList(zip)) {
        if (!entry.endsWith(QLatin1Char('/')))
            listed.insert(entry);
    }
    // Any missing file, extra file or differing relative path makes the sets unequal, and
    // zipBackup then treats the archive as unusable.
    return listed == filesBelow(folder);
}

} // namespace

// The name must be one or more letters, digits, '_', '.' or '-', and must not be "." or "..". A
// passing name cannot contain a separator, so joining it to a folder path names a direct child of
// that folder. An empty name fails the pattern.
bool ZelProjectChangeMgr::isPlainFolderName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    return name != QLatin1String(".") && name != QLatin1String("..") && pattern.match(name).hasMatch();
}

QString ZelProjectChangeMgr::bspFolderName(const QString &dirName, const QString &name)
{
    // An explicit name takes precedence over the folder name, and the prefix is stripped from
    // whichever is used. For example, ("TARGET_foo", "") gives "foo" and ("TARGET_foo", "bar")
    // gives "bar".
    return withoutTargetPrefix(name.isEmpty() ? dirName : name);
}

QString ZelProjectChangeMgr::targetFolderName(const RequestPtr &request) const
{
    const QString name = withoutTargetPrefix(request->assetName());
    // When the project's appKind() is 2, the name gets an "APP_" prefix. For example, asset
    // "TARGET_x" gives "APP_x"; otherwise it gives "x".
    return m_project->appKind() == 2 ? QStringLiteral("APP_") + name : name;
}

QString ZelProjectChangeMgr::targetDisplayName(const QString &target) const
{
    const QString name = withoutTargetPrefix(target);
    // Builds the folder path <bspsRoot>/TARGET_<name> and looks it up in m_bspsByPath. A match
    // returns the BSP's recorded name, which can be a pending rename; no match returns the
    // stripped name.
    const QString folder = QDir::cleanPath(m_project->bspsRoot().absoluteFilePath(kTargetPrefix + name));
    const auto found = m_bspsByPath.constFind(folder);
    return found != m_bspsByPath.cend() ? (*found)->name() : name;
}

void ZelProjectChangeMgr::rebuildBspMap()
{
    // Clearing first drops pending renamed clones and removed entries, so afterwards the map holds
    // exactly the project's instances, keyed by absolute directory path.
    m_bspsByPath.clear();
    for (const auto &bsp : m_project->zelBspInstances())
        m_bspsByPath.insert(bsp->directory().absolutePath(), bsp);
}

bool ZelProjectChangeMgr::isInAppBsp(const std::shared_ptr<BspInstance> &bsp) const
{
    if (!bsp)
        return false;
    // A BSP counts as in-app when the parent of its folder is the project's BSP root. A null BSP
    // gives false.
    return QDir(QFileInfo(bsp->directory().absolutePath()).absolutePath()) == m_project->bspsRoot();
}

// Only queues the removal. applyBspRemovalsAndRenames backs the folder up and deletes it during
// commit.
void ZelProjectChangeMgr::removeBsp(const QDir &dir)
{
    const QString path = QDir::cleanPath(dir.absolutePath());
    const QDir cleaned(path);
    if (!cleaned.exists()) {
        addError(kError, message("%1: Cannot remove BSP: directory does not exist").arg(path));
        return;
    }
    // A directory that is already queued is not added a second time.
    if (!m_pendingBspRemovals.contains(cleaned))
        m_pendingBspRemovals.append(cleaned);
    // Dropping the map entry right away stops later lookups and renames from finding the BSP.
    m_bspsByPath.remove(path);
}

// Records the new name by storing a clone in m_bspsByPath. The folder itself is moved only by
// applyBspRemovalsAndRenames.
bool ZelProjectChangeMgr::renameBsp(std::shared_ptr<BspInstance> bsp, const QString &newName)
{
    if (!bsp)
        return false;
    const QDir dir = bsp->directory();
    const QString path = dir.absolutePath();
    if (m_pendingBspRemovals.contains(dir)) {
        addError(kError, message("%1: Cannot rename removed BSP").arg(path));
        return false;
    }
    const auto entry = m_bspsByPath.constFind(path);
    if (entry == m_bspsByPath.cend()) {
        addError(kError, message("%1: BSP not found in project").arg(path));
        return false;
    }
    if (!isInAppBsp(bsp)) {
        addError(kError, message("%1: Only in-app BSPs can be renamed").arg(path));
        return false;
    }
    // When the folder already carries the requested name, the clone is stored without the in-use
    // checks below. This lets an earlier pending rename be undone; otherwise the BSP's own folder
    // would count as taken.
    if (QFileInfo(path).fileName() == kTargetPrefix + newName) {
        m_bspsByPath.insert(path, (*entry)->cloneWithName(newName));
        return true;
    }
    // The requested name equals the name already recorded, so there is nothing to change.
    if ((*entry)->name() == newName)
        return true;
    const QDir parent(QFileInfo(path).absolutePath());
    // Three cases are rejected with the same "in use" message: a name that is not a plain folder
    // name, an existing sibling folder TARGET_<name>, and another BSP already holding the name.
    if (!isPlainFolderName(newName) || QFileInfo::exists(parent.filePath(kTargetPrefix + newName))
        || findBspByName(newName)) {
        addError(kError, message("%1: Cannot rename BSP because the name '%2' is already in use").arg(path, newName));
        return false;
    }
    m_bspsByPath.insert(path, (*entry)->cloneWithName(newName));
    return true;
}

// Checks that the source exists and that its folder starts with the prefix, then queues the copy
// for importPendingBsps. The queued name has the prefix stripped.
bool ZelProjectChangeMgr::importCustomBsp(const QDir &source, const QString &name)
{
    if (!source.exists()) {
        addError(kError, message("The source folder for the custom BSP doesn't exist. Looking for : %1")
                             .arg(source.absolutePath()));
        return false;
    }
    const QString folder = QFileInfo(source.absolutePath()).fileName();
    if (!folder.startsWith(kTargetPrefix)) {
        addError(kError, message("The source folder for the custom BSP (%1) is named incorrectly. It must start with "
                            "TARGET_. ")
                             .arg(source.absolutePath()));
        return false;
    }
    m_pendingBspImports.append(BspImport{source, bspFolderName(folder, name)});
    return true;
}

void ZelProjectChangeMgr::addBspImport(const QDir &source, const QString &name)
{
    // Queues the import without any checks and stores the name exactly as given.
    m_pendingBspImports.append(BspImport{source, name});
}

void ZelProjectChangeMgr::removeBspImport(const QDir &source)
{
    // Removes every queued import whose source equals the given directory.
    m_pendingBspImports.removeIf([&source](const BspImport &entry) { return entry.source == source; });
}

// Runs during commit before any fetch. It first deletes queued BSP folders, then moves in-app BSP
// folders whose name has changed. Any failure makes the result false, but the remaining entries
// are still processed.
bool ZelProjectChangeMgr::applyBspRemovalsAndRenames()
{
    bool result = true;
    QList<QDir> kept;
    for (const QDir &dir : std::as_const(m_pendingBspRemovals)) {
        // The folder is deleted only after a complete backup zip exists.
        const QString backup = zipBackup(dir);
        if (backup.isEmpty()) {
            // Without a backup the folder stays.
            addError(kError, message("%1: Cannot remove BSP: its backup could not be written").arg(dir.absolutePath()));
            // Entries that fail stay in the queue, so a later commit tries them again.
            kept.append(dir);
            result = false;
            continue;
        }
        addError(kInfo, message("A backup of a removed BSP has been created at %1").arg(backup));
        QString error;
        // Passing true also allows a folder that sits directly in the BSP root, even when that
        // root lies outside the project.
        if (!removeContained(dir.absolutePath(), true, error)) {
            addError(kError, withReason(message("Unable to open remove the folder %1.").arg(dir.absolutePath()), error));
            kept.append(dir);
            result = false;
        }
    }
    m_pendingBspRemovals = kept;

    // The active target is read before any folder moves, so a renamed active BSP can still be
    // recognised by its old name.
    const QString activeName = activeTargetName();
    for (const std::shared_ptr<BspInstance> &bsp : bspInstances()) {
        const QString name = bsp->name();
        const QString oldPath = bsp->directory().absolutePath();
        const QString oldName = withoutTargetPrefix(QFileInfo(oldPath).fileName());
        // A BSP is moved only when it is in-app and its folder name, without the prefix, differs
        // from its name. For example, folder TARGET_a holding name b moves to TARGET_b.
        if (!isInAppBsp(bsp) || oldName == name)
            continue;
        const QString newFolder = kTargetPrefix + name;
        const QString newPath = m_project->bspsRoot().absoluteFilePath(newFolder);
        // The old folder is gone and the new one exists, so the move has already happened and is
        // skipped.
        if (!QFileInfo::exists(oldPath) && QFileInfo::exists(newPath))
            continue;
        QFile folder(oldPath);
        // The name is checked again before it becomes part of a path.
        if (!isPlainFolderName(name) || !folder.rename(newPath)) {
            addError(kError, message("%1: Failed to rename BSP to %2: %3").arg(oldPath, newFolder, folder.errorString()));
            result = false;
            continue;
        }
        // When the moved folder was the active target, the Makefile target is switched to the new
        // name. A failure here is reported, but the folder stays moved.
        if (oldName == activeName && !changeActiveTarget(name, 0)) {
            addError(kError, message("%1: Failed to rename BSP to %2: Failed to change TARGET in Makefile")
                                 .arg(oldPath, newFolder));
            result = false;
        }
    }
    return result;
}

void ZelProjectChangeMgr::addFetchedBsp(const RequestPtr &request)
{
    // A null request is ignored.
    if (request)
        m_fetchedBsps.append(request);
}

// Runs after the fetch and only when there is an environment and appKind() is 2; otherwise it
// reports success. Each fetched BSP is prepared in libsDir, copied to <bspsRoot>/TARGET_<folder>,
// removed from libsDir and given its templates.
bool ZelProjectChangeMgr::placeFetchedBsps()
{
    IOrvaneEnv *env = environment();
    if (!env || m_project->appKind() != 2)
        return true;
    bool result = true;
    const QString activeName = activeTargetName();
    for (const RequestPtr &request : std::as_const(m_fetchedBsps)) {
        // A folder name recorded in m_bspTargetNames for the asset takes precedence over the one
        // derived by targetFolderName.
        QString folderName = m_bspTargetNames.value(request->assetName());
        if (folderName.isEmpty())
            folderName = targetFolderName(request);
        const QString source = m_project->libsDir().absoluteFilePath(request->assetName());
        const QString destination = m_project->bspsRoot().absoluteFilePath(kTargetPrefix + folderName);
        // Both names are checked before either becomes part of a path.
        if (!isPlainFolderName(request->assetName()) || !isPlainFolderName(folderName)) {
            addError(kError, message("Failed to copy files from %1 to %2").arg(source, destination));
            result = false;
            continue;
        }
        // All placement steps are skipped when the fetched source is not a directory.
        if (QFileInfo(source).isDir()) {
            const auto bsp = ZelBspInstance::create(*m_errors, QDir(source));
            try {
                // The flag passed is 1 when this folder is the active target and 0 otherwise. A
                // thrown exception is reported and counts as a failure.
                if (!bsp || !bsp->prepareDownloadedBsp(request, env, m_latestLockMgr, folderName == activeName ? 1 : 0,
                                                       folderName))
                    result = false;
            } catch (const std::exception &e) {
                addError(kError, QString::fromLocal8Bit(e.what()));
                result = false;
            }
            // An existing destination is left as it is and is not copied over.
            if (!QFileInfo::exists(destination) && !copyDirectoryRecursively(source, destination, false)) {
                addError(kError, message("Failed to copy files from %1 to %2").arg(source, destination));
                result = false;
            }
            QString error;
            // The fetched copy in libsDir is removed whether or not placement succeeded, and
            // failures of that removal are not reported.
            removeContained(source, false, error);
            if (!copyBspTemplates(request->assetName(), QDir(destination).absolutePath()))
                result = false;
            // The active target is compared with the prefix-stripped asset name, then switched to
            // the folder name the BSP was placed under.
            if (withoutTargetPrefix(request->assetName()) == activeName && !changeActiveTarget(folderName, 0))
                result = false;
        }
        // For local requests, the .zel file and the asset directory are removed; the directory
        // gets a backup first.
        if (request->locationKind() == ZelAssetRequest::Local)
            removeAssetFiles(request);
    }
    return result;
}

void ZelProjectChangeMgr::writeZelFile(const RequestPtr &request)
{
    IOrvaneEnv *env = environment();
    if (!env)
        return;
    // Direct requests are written to depsDir and all others to libsDir. removeAssetFiles uses the
    // same choice.
    const QDir folder = request->isDirect() ? m_project->depsDir() : m_project->libsDir();
    const auto zel = std::dynamic_pointer_cast<ZelAssetRequest>(request);
    logVerbose(m_logLevel, message("Writing zel file for asset '%1' to the folder '%2'.")
                               .arg(requestName(request), folder.absolutePath()));
    // Only a ZelAssetRequest can write a zel file; any other request type is reported as an error.
    if (!zel) {
        addError(kError, message("cannot write zel file for '%1'").arg(request->assetName()));
        return;
    }
    std::shared_ptr<ManifestDb> manifestDb;
    try {
        manifestDb = env->manifestDb();
    } catch (const std::exception &) {
        // Written without a database: the request's own URL stands.
    }
    zel->writeZelFile(manifestDb, folder, false, *m_errors, m_project->directory().absolutePath());
}

// Deletes <assetName>.zel from the same folder writeZelFile chose. For local requests it also
// removes the asset's directory after zipping a backup.
bool ZelProjectChangeMgr::removeAssetFiles(const RequestPtr &request)
{
    const QDir folder = request->isDirect() ? m_project->depsDir() : m_project->libsDir();
    const QString file = folder.absoluteFilePath(request->assetName() + QStringLiteral(".zel"));
    bool result = true;
    if (QFileInfo(file).isFile()) {
        if (!QFile::remove(file)) {
            addError(kError, message("cannot remove zel file '%1'").arg(file));
            result = false;
        } else {
            logVerbose(m_logLevel, message("Removed the file '%1'.").arg(file));
        }
    }
    if (request->locationKind() == ZelAssetRequest::Local) {
        const auto zel = std::dynamic_pointer_cast<ZelAssetRequest>(request);
        const QString directory = zel ? m_project->assetDirectory(zel) : QString();
        if (!directory.isEmpty())
            result = removeDirectoryWithBackup(QDir(directory));
    }
    return result;
}

// Deletes a folder tree only when its canonical path lies strictly inside the project, or, when
// bspFolder is true, when its parent is the BSP root. A path that does not exist has an empty
// canonical path and is refused. The error text is set only when the tree removal reports an
// error.
bool ZelProjectChangeMgr::removeContained(const QString &path, bool bspFolder, QString &error)
{
    const QFileInfo target(QFileInfo(path).canonicalFilePath());
    const QFileInfo project(m_project->directory().canonicalPath());
    const QFileInfo bspsRoot(m_project->bspsRoot().canonicalPath());
    const bool inProject = !target.filePath().isEmpty() && !project.filePath().isEmpty()
                           && isStrictlyInside(target, project);
    const bool inBspsRoot = bspFolder && !target.filePath().isEmpty() && !bspsRoot.filePath().isEmpty()
                            && target.absolutePath() == bspsRoot.absoluteFilePath();
    if (!inProject && !inBspsRoot) {
        addError(kError, message("'%1' lies outside the project '%2' and is not removed")
                             .arg(path, m_project->directory().absolutePath()));
        return false;
    }
    const velden::config_toolkit::KvErrorInfo removed =
        velden::config_toolkit::removeFolderTree(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (removed.isError())
        error = removed.message();
    return removed.isSuccess();
}

// Returns the path of a verified zip of the folder, or an empty string when the folder is missing
// or any step fails.
QString ZelProjectChangeMgr::zipBackup(const QDir &directory)
{
    const QString folder = directory.absolutePath();
    if (!QFileInfo(folder).isDir())
        return QString();
    QString partial;
    {
        // The temporary file is created beside the folder, so the later hard link stays on the
        // same file system. Its scope closes the file before compressDir writes to it, and
        // autoRemove is turned off so the name survives the scope.
        QTemporaryFile temporary(folder + QStringLiteral(".zip.XXXXXX"));
        if (!temporary.open())
            return QString();
        partial = temporary.fileName();
        temporary.setAutoRemove(false);
    }
    QString zip;
    // The zip includes hidden and system files and is accepted only if its file list matches the
    // folder.
    if (JlCompress::compressDir(partial, folder, true, QDir::Hidden | QDir::System) && zipMatchesFolder(partial, folder)) {
        // A hard link never replaces what is there: a taken name moves on to the next one.
        const QByteArray from = QFile::encodeName(partial);
        for (int n = 0; n < kMaxBackupNames && zip.isEmpty(); ++n) {
            const QString candidate = n == 0 ? folder + QStringLiteral(".zip")
                                             : folder + QStringLiteral("-%1.zip").arg(n);
            // EEXIST means the name is taken, so the next one is tried; for example, with
            // "<folder>.zip" present the backup becomes "<folder>-1.zip". Any other error stops
            // the search.
            if (::link(from.constData(), QFile::encodeName(candidate).constData()) == 0)
                zip = candidate;
            else if (errno != EEXIST)
                break;
        }
    }
    // Removing the temporary name leaves the data under the linked backup name. If no link was
    // made, the archive is deleted and an empty string is returned.
    QFile::remove(partial);
    return zip;
}

bool ZelProjectChangeMgr::removeDirectoryWithBackup(const QDir &directory)
{
    // A directory that does not exist counts as already removed.
    if (!directory.exists())
        return true;
    const QString backup = zipBackup(directory);
    if (backup.isEmpty()) {
        addError(kError,
                 message("cannot recursively remove directory '%1': its backup could not be written").arg(directory.absolutePath()));
        return false;
    }
    addError(kInfo, message("A backup of a removed asset has been created at: %1").arg(backup));
    QString error;
    // Passing false means the directory must lie strictly inside the project.
    if (!removeContained(directory.absolutePath(), false, error)) {
        addError(kError,
                 withReason(message("cannot recursively remove directory '%1'").arg(directory.absolutePath()), error));
        return false;
    }
    return true;
}

// The templates folder is <project>/templates for an application root and <parent of
// project>/templates otherwise. A matching subfolder is copied onto the destination with
// overwrite. Missing templates only produce a warning and still return true.
bool ZelProjectChangeMgr::copyBspTemplates(const QString &bspFolderName, const QString &destinationPath)
{
    QDir base = m_project->directory();
    if (!m_project->isApplicationRoot())
        base.setPath(QFileInfo(base.absolutePath()).absolutePath());
    const QDir templates(base.absoluteFilePath(QStringLiteral("templates")));
    const QString source = templates.absoluteFilePath(bspFolderName);
    if (isPlainFolderName(bspFolderName) && QFileInfo::exists(source)) {
        if (copyDirectoryRecursively(source, destinationPath, true)) {
            logVerbose(0, message("Copying template files from %1 to %2").arg(source, destinationPath));
            return true;
        }
        addError(kError, message("Failed to copy files from %1 to %2").arg(source, destinationPath));
        return false;
    }
    // The warning is given only when the templates folder has at least one entry, hidden ones
    // included.
    if (!templates.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty()) {
        addError(kWarning, message("'%1' contains template configuration files for some BSPs but not for '%2'. Therefore, "
                              "manual configuration of the chosen BSP is likely required for the application to "
                              "function as intended.")
                               .arg(base.absolutePath(), bspFolderName));
    }
    return true;
}

} // namespace tessaly::zel::zelqueryapi
