/*
 * Walks folder trees under the scan's roots to find files, or folders, whose names match a
 * pattern. Each public search fills a Search state and calls searchRootsOf, which runs the
 * recursive searchDirectory from each given root. That walk keeps a depth budget, a set of visited
 * folders, and an ignore set that addme paths can override, and it steps over nested roots and
 * symlinks that loop back. Results are gathered in a set, so a path is returned once. The variants
 * differ only in their roots, pattern, whether they want files or folders, and their ignore set.
 */
#include "query/core/projects/zelprojectinfo.h"

#include "query/api/queryapierrorlist.h"
#include "query/core/projects/zelbspinstance.h"
#include "toolkit/core/logcategories.h"

#include <QHash>
#include <QRegularExpression>

namespace tessaly::zel::zelqueryapi {

namespace {

constexpr int kError = 4;
// The root is walked with 20, and each level down uses one less. Folders 20 levels below the root
// are still listed, while a folder 21 levels down causes a depth error.
constexpr int kDepthBudget = 20;

/// True when the link's target is a folder of the walk's own path (or holds one of them).
bool leadsToAncestor(const QString &target, const QStringList &ancestors)
{
    // An empty target, as given for a link that cannot be resolved, counts as a loop, so such a
    // link is not followed.
    if (target.isEmpty())
        return true;
    // Adding the slash stops /a/bc from counting as inside /a/b; a target /a/b with ancestor
    // /a/b/c gives true.
    const QString prefix = target + QLatin1Char('/');
    for (const QString &ancestor : ancestors) {
        if (ancestor == target || ancestor.startsWith(prefix))
            return true;
    }
    return false;
}

} // namespace

/// The state of one search over one or more roots.
struct ZelProjectInfo::Search
{
    // When set, every subfolder must also pass passesDirectoryFilter before it is entered.
    bool useFilter = false;
    /// Null: every file is taken (the collecting twin).
    const QRegularExpression *pattern = nullptr;
    // Chooses whether results are files (true) or folders (false).
    bool wantFiles = true;
    // Entries in this set are neither listed nor entered, except through addme paths.
    const FileInfoSet *ignore = nullptr;
    /// The roots of every search (the search and asset roots), which a walk does not enter.
    const FileInfoSet *searchRoots = nullptr;
    const FileInfoSet *assetRoots = nullptr;
    // Shared by all roots of one search, so a folder reached twice, for example through
    // overlapping roots or an addme path, is walked once.
    FileInfoSet visited;
    FileInfoSet out;
    /// The folders from the root down to the current one, as walked: links are resolved only
    /// when the walk meets one (a walked path below a resolved folder names itself).
    QStringList ancestors;
    // Caches canonical paths, so each ancestor is resolved at most once per search.
    QHash<QString, QString> canonicalPaths;
    QueryAPIErrorList *errors = nullptr;

    // The match is not anchored, so a pattern hits a name if it matches anywhere in it.
    bool matches(const QString &name) const { return !pattern || pattern->match(name).hasMatch(); }
    bool isRoot(const QFileInfo &dir) const { return searchRoots->contains(dir) || assetRoots->contains(dir); }

    // Resolves the walked ancestor paths lazily, and only when a symlink has to be checked.
    QStringList canonicalAncestors()
    {
        QStringList result;
        for (const QString &path : std::as_const(ancestors)) {
            auto it = canonicalPaths.constFind(path);
            if (it == canonicalPaths.cend())
                it = canonicalPaths.insert(path, QFileInfo(path).canonicalFilePath());
            result.append(*it);
        }
        return result;
    }
};

bool isStrictlyInside(const QFileInfo &inner, const QFileInfo &outer)
{
    // Relative paths never count as inside. The comparison is case-insensitive and appends a
    // slash, so /a/b is inside /a but /a is not inside /a.
    if (inner.isRelative() || outer.isRelative())
        return false;
    QString outerPath = QDir::fromNativeSeparators(outer.absoluteFilePath());
    if (!outerPath.endsWith(QLatin1Char('/')))
        outerPath += QLatin1Char('/');
    return QDir::fromNativeSeparators(inner.absoluteFilePath()).startsWith(outerPath, Qt::CaseInsensitive);
}

FileInfoSet ZelProjectInfo::allSearchRoots() const
{
    FileInfoSet roots = m_searchRoots;
    roots.insertAll(m_assetRoots);
    return roots;
}

void ZelProjectInfo::searchDirectory(Search &search, const QFileInfo &dir, const QString &walkedDir,
                                     int budget) const
{
    // Checked before the budget, so a folder that was already visited never raises a depth error.
    if (search.visited.contains(dir))
        return;
    if (budget < 0) {
        const QString message = tr("%1: Directory depth limit exceeded").arg(dir.absoluteFilePath());
        search.errors->add(QueryAPIError(kError, message));
        qCWarning(lcLocal).noquote() << message;
        return;
    }
    const int next = budget - 1;

    // An ignored folder is still entered when it is itself an addme path.
    if (!search.ignore->contains(dir) || m_addmePaths.contains(dir)) {
        search.visited.insert(dir);
        const QFileInfoList entries = folderEntries(dir.absoluteFilePath());
        for (const QFileInfo &entry : entries) {
            // Keeps only entries of the wanted kind, files or folders, whose names match.
            if (entry.isDir() != !search.wantFiles || !search.matches(entry.fileName()))
                continue;
            if (!search.ignore->contains(entry))
                search.out.insert(entry);
        }
        // The walked path is pushed before descending and popped afterwards, so ancestors always
        // holds the chain from the root to this folder.
        search.ancestors.append(walkedDir);
        for (const QFileInfo &sub : entries) {
            if (!sub.isDir())
                continue;
            const QString name = sub.fileName();
            // Nested roots are skipped because they are walked from their own start.
            if (m_skippedDirectoryNames.contains(name) || search.isRoot(sub))
                continue;
            if (search.useFilter && !passesDirectoryFilter(sub))
                continue;
            QString walked;
            // A symlinked folder is walked under its target path and skipped when that target is,
            // or contains, a folder already on the walk. Plain folders extend the walked path
            // without resolving anything.
            if (sub.isSymLink()) {
                walked = sub.canonicalFilePath();
                if (leadsToAncestor(walked, search.canonicalAncestors()))
                    continue;
            } else {
                walked = walkedDir + QLatin1Char('/') + name;
            }
            searchDirectory(search, sub, walked, next);
        }
        search.ancestors.removeLast();
        return;
    }

    // Inside an ignored folder only addme paths strictly inside it are reached: folders are walked
    // directly, skipping the levels in between, and matching files are returned as they are.
    for (const QFileInfo &addme : m_addmePaths.entries()) {
        if (!isStrictlyInside(addme, dir))
            continue;
        if (addme.isDir()) {
            search.ancestors.append(walkedDir);
            searchDirectory(search, addme, addme.canonicalFilePath(), next);
            search.ancestors.removeLast();
        } else if (search.wantFiles && search.matches(addme.fileName())) {
            search.out.insert(addme);
        }
    }
}

// With restrictTo set, only roots strictly inside it are kept, so a root equal to restrictTo is
// dropped.
QList<QFileInfo> ZelProjectInfo::rootsOfKind(int rootKind, const QString &restrictTo) const
{
    QList<QFileInfo> candidates;
    if (rootKind == AllRoots || rootKind == SearchRootsOnly)
        candidates += m_searchRoots.entries();
    if (rootKind == AllRoots || rootKind == AssetRootsOnly)
        candidates += m_assetRoots.entries();
    if (restrictTo.isEmpty())
        return candidates;
    QList<QFileInfo> roots;
    for (const QFileInfo &root : std::as_const(candidates)) {
        if (isStrictlyInside(root, QFileInfo(restrictTo)))
            roots.append(root);
    }
    return roots;
}

// Each root is made absolute and starts with the full depth budget. The results come from one
// shared set, so overlapping roots give no duplicates.
QList<QFileInfo> ZelProjectInfo::searchRootsOf(bool useFilter, const QList<QFileInfo> &roots,
                                               const QRegularExpression *pattern, bool wantFiles,
                                               const FileInfoSet &ignore, QueryAPIErrorList &errors) const
{
    Search search;
    search.useFilter = useFilter;
    search.pattern = pattern;
    search.wantFiles = wantFiles;
    search.ignore = &ignore;
    search.searchRoots = &m_searchRoots;
    search.assetRoots = &m_assetRoots;
    search.errors = &errors;
    for (const QFileInfo &root : roots) {
        const QFileInfo absolute(root.absoluteFilePath());
        searchDirectory(search, absolute, absolute.absoluteFilePath(), kDepthBudget);
    }
    return search.out.entries();
}

QList<QFileInfo> ZelProjectInfo::searchFiles(bool useFilter, int rootKind, const QRegularExpression &pattern,
                                             bool wantFiles, const QString &restrictTo,
                                             QueryAPIErrorList &errors) const
{
    return searchRootsOf(useFilter, rootsOfKind(rootKind, restrictTo), &pattern, wantFiles, m_ignoreSet, errors);
}

QList<QFileInfo> ZelProjectInfo::searchFiles(bool useFilter, const QRegularExpression &pattern, bool wantFiles,
                                             const QString &restrictTo, QueryAPIErrorList &errors) const
{
    return searchFiles(useFilter, AllRoots, pattern, wantFiles, restrictTo, errors);
}

QList<QFileInfo> ZelProjectInfo::searchFiles(const QRegularExpression &pattern, QueryAPIErrorList &errors) const
{
    return searchFiles(true, AllRoots, pattern, true, QString(), errors);
}

// Gives nothing when the project has no target BSP.
QList<QFileInfo> ZelProjectInfo::bspSearchRoots(const QRegularExpression &pattern, QueryAPIErrorList &errors) const
{
    const std::shared_ptr<BspInstance> bsp = bspInstance();
    if (!bsp)
        return {};
    return searchRootsOf(true, {QFileInfo(bsp->directory().absolutePath())}, &pattern, true, m_ignoreSet, errors);
}

QList<QFileInfo> ZelProjectInfo::projectSearchRoots(const QRegularExpression &pattern,
                                                    QueryAPIErrorList &errors) const
{
    // The target BSP's folder is added to the ignore set, so its files are left out of project
    // results unless addme paths reach them.
    FileInfoSet ignore = m_ignoreSet;
    if (const std::shared_ptr<BspInstance> bsp = bspInstance())
        ignore.insert(QFileInfo(bsp->directory().absolutePath()));
    return searchRootsOf(true, {QFileInfo(m_projectDir.absolutePath())}, &pattern, true, ignore, errors);
}

QList<QFileInfo> ZelProjectInfo::searchProjectDirectories(const QRegularExpression &pattern,
                                                          QueryAPIErrorList &errors) const
{
    // Looks for folders, not files, in the project folder.
    return searchRootsOf(true, {QFileInfo(m_projectDir.absolutePath())}, &pattern, false, m_ignoreSet, errors);
}

QList<QFileInfo> ZelProjectInfo::searchBspsDirectories(const QRegularExpression &pattern,
                                                       QueryAPIErrorList &errors) const
{
    return searchRootsOf(true, {QFileInfo(m_bspsRoot.dir.absolutePath())}, &pattern, false, m_ignoreSet, errors);
}

QList<QFileInfo> ZelProjectInfo::collectFiles(bool useFilter, int rootKind, QueryAPIErrorList &errors) const
{
    // A null pattern makes every file under the roots count as a match.
    return searchRootsOf(useFilter, rootsOfKind(rootKind, QString()), nullptr, true, m_ignoreSet, errors);
}

QList<QFileInfo> ZelProjectInfo::collectFiles(bool useFilter, QueryAPIErrorList &errors) const
{
    return collectFiles(useFilter, AllRoots, errors);
}

} // namespace tessaly::zel::zelqueryapi
