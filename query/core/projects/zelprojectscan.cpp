/*
 * Rebuilds the project's asset requests, BSP instances and asset instances from disk. scanAssets,
 * which takes new search and ignore paths, and rescanAssets, which reuses the stored ones, both
 * clear earlier results and then call discoverAssets. discoverAssets installs a scan cache for the
 * length of the call and runs the steps in a fixed order: read .zel files, build search roots,
 * read root ignore files, find BSPs, create asset instances, apply BSP rules, and prune addme
 * paths. Problems are collected in the error list, and a false return stops the remaining steps.
 */
#include "query/core/projects/zelprojectinfo.h"

#include "query/api/queryapierrorlist.h"
#include "query/core/pathhelpers.h"
#include "query/core/projects/scancache.h"
#include "query/core/projects/zelassetinstance.h"
#include "query/core/projects/zelassetrequest.h"
#include "query/core/projects/zelbspinstance.h"

#include <QRegularExpression>
#include <QScopeGuard>

namespace tessaly::zel::zelqueryapi {

namespace {

// Severity values given to QueryAPIError: 1 debug, 3 warning, 4 error.
constexpr int kDebug = 1;
constexpr int kWarning = 3;
constexpr int kError = 4;

const QString kTargetPrefix = QStringLiteral("TARGET_");

// Any non-empty value switches the .zel and BSP lookups to a recursive search from the project
// folder.
bool backwardCompatibleSearch()
{
    return !qEnvironmentVariableIsEmpty("ZEL_SEARCH_BACKWARD_COMPAT");
}

} // namespace

// The cache is set only while discoverAssets runs; outside that call, folders are listed directly
// on every use.
QFileInfoList ZelProjectInfo::folderEntries(const QString &dir) const
{
    if (m_scanCache)
        return m_scanCache->entries(dir);
    return ScanCache::listFolder(dir);
}

QFileInfo ZelProjectInfo::pathInfo(const QString &path) const
{
    return m_scanCache ? m_scanCache->info(path) : QFileInfo(path);
}

QList<QFileInfo> ZelProjectInfo::assetFilesIn(const QDir &folder) const
{
    // What a listing of plain files gives: no folders, no hidden entries.
    QList<QFileInfo> result;
    const QFileInfoList entries = folderEntries(folder.absolutePath());
    for (const QFileInfo &entry : entries) {
        // The suffix is case-sensitive and taken after the last dot, so "a.zel" is kept while
        // "a.zel.bak" and "a.zelx" are not.
        if (!entry.isDir() && !entry.isHidden() && entry.suffix() == QLatin1String("zel"))
            result.append(entry);
    }
    return result;
}

bool ZelProjectInfo::scanAssets(QueryAPIErrorList &errors, const QStringList &searchPaths,
                                const QStringList &ignorePaths, ScanCache *cache)
{
    // Stored so that rescanAssets can repeat the scan with the same paths.
    m_searchPaths = searchPaths;
    m_ignorePaths = ignorePaths;
    const QDir deps = m_depsDir.dir;
    if (!deps.exists()) {
        // If the folder cannot be created, the scan stops before any earlier results are cleared.
        if (!QDir().mkpath(deps.absolutePath())) {
            errors.add(QueryAPIError(kError, tr("unable to create 'deps' folder")));
            return false;
        }
        // Listings taken before miss the new folder.
        if (cache)
            cache->clear();
    }
    m_assetRequests.clear();
    m_bspInstances.clear();
    m_assetInstances.clear();
    m_missingAssets.clear();
    return discoverAssets(errors, cache);
}

bool ZelProjectInfo::rescanAssets(QueryAPIErrorList &errors)
{
    // Clears the derived roots, ignore set and addme paths as well. A null cache makes
    // discoverAssets use a fresh one of its own.
    m_assetRoots.clear();
    m_searchRoots.clear();
    m_ignoreSet.clear();
    m_addmePaths.clear();
    m_assetRequests.clear();
    m_bspInstances.clear();
    m_assetInstances.clear();
    m_missingAssets.clear();
    return discoverAssets(errors, nullptr);
}

bool ZelProjectInfo::discoverAssets(QueryAPIErrorList &errors, ScanCache *cache)
{
    // The local cache lives only for this call. The scope guard resets the pointer on every return
    // path, so it never outlives "own".
    ScanCache own;
    m_scanCache = cache ? cache : &own;
    const auto done = qScopeGuard([this] { m_scanCache = nullptr; });
    return discoverAssetsOnce(errors);
}

bool ZelProjectInfo::discoverAssetsOnce(QueryAPIErrorList &errors)
{
    if (!readAssetFiles(errors))
        return false;
    m_assetRoots.clear();
    m_searchRoots.clear();
    // For app kind 2 outside the application root, the sibling "bsps" folder is added as a root.
    if (m_appKind == 2 && !m_isApplicationRoot)
        m_searchRoots.insert(QFileInfo(m_projectDir.absoluteFilePath(QStringLiteral("../bsps"))));
    // If an app path is set but does not exist, neither it nor the project folder becomes a root.
    if (m_appPath.isEmpty())
        m_searchRoots.insert(QFileInfo(m_projectDir.absolutePath()));
    else if (QFileInfo::exists(m_appPath))
        m_searchRoots.insert(QFileInfo(m_appPath));
    m_searchRoots.insertAll(pathSet(m_searchPaths));
    collectAssetRoots();
    // The ignore set is built before the root ignore files are read, since those reads add to it.
    m_ignoreSet = pathSet(m_ignorePaths);

    QueryAPIErrorList ruleErrors;
    // Any problem in the root ignore files ends the scan.
    readRootIgnoreFiles(allSearchRoots(), m_ignoreSet, ruleErrors);
    if (!ruleErrors.isEmpty()) {
        errors.addAll(ruleErrors);
        return false;
    }
    // BSPs are found before asset instances are created.
    if (!findBspInstances(errors))
        return false;
    if (!createAssetInstances(errors))
        return false;

    // Problems of the BSP's own rules do not end the scan; they are passed on as warnings.
    QueryAPIErrorList bspRuleErrors;
    readBspIgnoreRules(m_ignoreSet, bspRuleErrors);
    for (const QueryAPIError &problem : std::as_const(bspRuleErrors))
        errors.add(QueryAPIError(qMin(problem.severity(), kWarning), problem.message()));

    keepEffectiveAddmePaths(errors);
    return true;
}

// An addme path is kept only when it equals, or lies strictly inside, an ignored path. For
// example, with /p/vendor ignored, /p/vendor/lib is kept, while /p/src is dropped and reported at
// debug level.
void ZelProjectInfo::keepEffectiveAddmePaths(QueryAPIErrorList &errors)
{
    FileInfoSet kept;
    for (const QFileInfo &addme : m_addmePaths.entries()) {
        bool effective = m_ignoreSet.contains(addme);
        for (qsizetype i = 0; !effective && i < m_ignoreSet.size(); ++i)
            effective = isStrictlyInside(addme, m_ignoreSet.entries().at(i));
        if (effective)
            kept.insert(addme);
        else
            errors.add(QueryAPIError(kDebug, tr("addme path has no effect: %1").arg(addme.filePath())));
    }
    m_addmePaths.swap(kept);
}

// deps is listed before libs, and that order decides which request readAssetFile meets first.
QList<QFileInfo> ZelProjectInfo::listAssetFiles() const
{
    QList<QFileInfo> files = assetFilesIn(m_depsDir.dir);
    files += assetFilesIn(m_libsDir.dir);
    return files;
}

bool ZelProjectInfo::readAssetFiles(QueryAPIErrorList &errors)
{
    QList<QFileInfo> files;
    if (backwardCompatibleSearch()) {
        QueryAPIErrorList searchErrors;
        static const QRegularExpression pattern(QStringLiteral(".*\\.zel$"));
        // Walks the whole project folder with an empty ignore set, and any search problem is
        // fatal.
        files = searchRootsOf(false, {QFileInfo(m_projectDir.absolutePath())}, &pattern, true, FileInfoSet(),
                              searchErrors);
        if (!searchErrors.isEmpty()) {
            errors.addAll(searchErrors);
            return false;
        }
    } else {
        files = listAssetFiles();
    }

    bool result = true;
    for (const QFileInfo &file : std::as_const(files)) {
        // A file that fails to read makes the result false, but the remaining files are still
        // read.
        if (!readAssetFile(file.absoluteFilePath(), errors))
            result = false;
    }
    // Each conflicting name is reported once, because the names are held in a set.
    for (const QString &name : std::as_const(m_conflictingAssets)) {
        errors.add(QueryAPIError(
            kError, tr("Found conflicting asset '%1' in several .zel files. All '%1' assets will be discarded.").arg(name)));
    }
    return result;
}

// Returns null only when the file cannot be parsed; a request that is discarded is still returned.
// A request is direct unless it comes from the libs folder or from a .zelx file. When an earlier
// request has the same name, a direct request beats an indirect one; two of the same kind conflict
// and both are dropped. For example, if deps/foo.zel is read before libs/foo.zel, the libs file is
// marked obsolete and the deps request stays.
std::shared_ptr<ZelAssetRequest> ZelProjectInfo::readAssetFile(const QString &path, QueryAPIErrorList &errors)
{
    const QFileInfo info(path);
    // One status call per folder instead of resolving both paths' links.
    const bool inLibs = m_libsDir.isSet && isSameFile(info.absolutePath(), m_libsDir.dir.absolutePath());
    const bool direct = !inLibs && !path.endsWith(QLatin1String(".zelx"));
    std::shared_ptr<ZelAssetRequest> request = ZelAssetRequest::fromZelFile(path, direct, errors);
    if (!request)
        return nullptr;
    const QString name = request->assetName();
    // Once a name is in conflict, later files with that name are ignored.
    if (m_conflictingAssets.contains(name))
        return request;
    const int index = indexOfAssetRequest(name, m_assetRequests);
    if (index < 0) {
        m_assetRequests.append(request);
        return request;
    }
    const std::shared_ptr<ZelAssetRequest> existing = m_assetRequests.at(index);
    if (existing->isDirect() == request->isDirect()) {
        m_assetRequests.removeAt(index);
        m_conflictingAssets.insert(name);
        // Both files are marked obsolete only when both requests are indirect.
        if (!request->isDirect()) {
            m_obsoleteAssetFiles.append(QFileInfo(existing->sourceFile()));
            m_obsoleteAssetFiles.append(QFileInfo(request->sourceFile()));
        }
    } else if (request->isDirect()) {
        m_assetRequests.removeAt(index);
        m_assetRequests.append(request);
        m_obsoleteAssetFiles.append(QFileInfo(existing->sourceFile()));
    } else {
        m_obsoleteAssetFiles.append(QFileInfo(request->sourceFile()));
    }
    return request;
}

// Only folders that have a makefile for bspName are added. A failed add clears result but does not
// stop the search.
void ZelProjectInfo::addBspCandidate(QueryAPIErrorList &errors, const QFileInfo &dir, const QString &bspName,
                                     bool &result)
{
    if (hasBspMakefile(dir, bspName, m_scanCache) && !addBspInstance(errors, dir.absoluteFilePath()))
        result = false;
}

bool ZelProjectInfo::findBspInstances(QueryAPIErrorList &errors)
{
    bool result = true;
    const FileInfoSet roots = allSearchRoots();
    // First pass over the roots. For a root such as /p/TARGET_evk/board, the parent name gives BSP
    // "evk" when that parent has its makefile; otherwise the root's own name is tried.
    for (const QFileInfo &root : roots.entries()) {
        if (!root.isDir())
            continue;
        const QString parentName = QFileInfo(root.absolutePath()).fileName();
        const QString ownName = root.fileName();
        if (parentName.startsWith(kTargetPrefix)
            && hasBspMakefile(root, parentName.mid(kTargetPrefix.size()), m_scanCache))
            addBspCandidate(errors, root, parentName.mid(kTargetPrefix.size()), result);
        else if (ownName.startsWith(kTargetPrefix))
            addBspCandidate(errors, root, ownName.mid(kTargetPrefix.size()), result);
    }

    static const QRegularExpression pattern(kTargetPrefix + QStringLiteral(".*"));
    QueryAPIErrorList searchErrors;
    QList<QFileInfo> found;
    if (backwardCompatibleSearch()) {
        // Second pass: folders, not files, whose names match the pattern.
        found = searchFiles(true, AllRoots, pattern, false, QString(), searchErrors);
    } else {
        found = searchProjectDirectories(pattern, searchErrors);
        found += searchBspsDirectories(pattern, searchErrors);
    }
    // Only error-level problems are fatal here; warnings alone let the search go on.
    if (searchErrors.errorCount() > 0) {
        errors.addAll(searchErrors);
        return false;
    }
    for (const QFileInfo &dir : std::as_const(found))
        addBspCandidate(errors, dir, dir.fileName().mid(kTargetPrefix.size()), result);
    return result;
}

} // namespace tessaly::zel::zelqueryapi
