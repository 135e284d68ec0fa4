#include "toolkit/devicedb/kvlibrarypaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

namespace velden::config_toolkit::devicedb {

QString canonicalPathAllowingMissing(const QString &path)
{
    QString existing = QFileInfo(path).absoluteFilePath();
    QStringList missing;
    int links = 0;
    while (!QFileInfo::exists(existing)) {
        const QFileInfo info(existing);
        if (info.isSymLink()) {
            // A link that leads nowhere yet counts where it leads, not where it stands: the file
            // may appear there before it is opened. As many links as the system follows.
            if (++links > 40)
                return QString();
            existing = info.symLinkTarget();
            continue;
        }
        const QString parent = info.path();
        if (parent == existing)
            return QString();
        missing.prepend(info.fileName());
        existing = parent;
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty())
        return QString();
    if (missing.isEmpty())
        return canonical;
    return QDir::cleanPath(canonical + QLatin1Char('/') + missing.join(QLatin1Char('/')));
}

QStringList canonicalFolders(const QStringList &folders)
{
    QStringList result;
    for (const QString &folder : folders) {
        if (folder.isEmpty())
            continue;
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (!canonical.isEmpty())
            result.append(canonical);
    }
    return result;
}

namespace {

// The names of the links in the folder, from one listing; an empty set for a folder that is
// not there, nothing when it cannot be listed or the system does not tell the kinds.
std::optional<QSet<QString>> linksIn(const QString &folder)
{
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return errno == ENOENT || errno == ENOTDIR ? std::optional<QSet<QString>>(QSet<QString>()) : std::nullopt;
    QSet<QString> links;
    bool known = true;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_type == DT_UNKNOWN) {
            known = false;
            break;
        }
        if (entry->d_type == DT_LNK)
            links.insert(QFile::decodeName(entry->d_name));
    }
    ::closedir(dir);
    return known ? std::optional<QSet<QString>>(std::move(links)) : std::nullopt;
}

bool isCanonicalInside(const QString &canonical, const QStringList &canonicalFolders)
{
    if (canonical.isEmpty())
        return false;
    for (const QString &folder : canonicalFolders) {
        if (canonical == folder)
            return true;
        const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
        if (canonical.startsWith(prefix))
            return true;
    }
    return false;
}

} // namespace

bool isInsideFolders(const QString &path, const QStringList &canonicalFolders)
{
    return isCanonicalInside(canonicalPathAllowingMissing(path), canonicalFolders);
}

bool isRealPathInsideFolders(const QString &realPath, const QStringList &canonicalFolders)
{
    return isCanonicalInside(realPath, canonicalFolders);
}

KvLibraryFolderCheck::KvLibraryFolderCheck(QStringList canonicalFolders) : m_roots(std::move(canonicalFolders)) {}

bool KvLibraryFolderCheck::contains(const QString &path)
{
    // Cleaned as canonicalPathAllowingMissing cleans it, before any link is looked at.
    const QString clean = QFileInfo(path).absoluteFilePath();
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0 || slash + 1 >= clean.size())
        return isInsideFolders(clean, m_roots);
    const QString folderPath = clean.left(slash);
    auto found = m_folders.find(folderPath);
    if (found == m_folders.end()) {
        Folder folder;
        folder.canonical = canonicalPathAllowingMissing(folderPath);
        folder.inside = isCanonicalInside(folder.canonical, m_roots);
        folder.links = linksIn(folderPath);
        found = m_folders.emplace(folderPath, std::move(folder)).first;
    }
    // The file itself a link: where it leads decides.
    if (isLink(found->second, clean, clean.mid(slash + 1)))
        return isInsideFolders(clean, m_roots);
    if (found->second.inside)
        return true;
    if (found->second.canonical.isEmpty())
        return false;
    // Outside, unless the file is a root itself.
    return isCanonicalInside(found->second.canonical + QLatin1Char('/') + clean.mid(slash + 1), m_roots);
}

bool KvLibraryFolderCheck::isLink(const Folder &folder, const QString &clean, const QString &name) const
{
    if (folder.links)
        return folder.links->contains(name);
    struct stat info;
    return ::lstat(QFile::encodeName(clean).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

} // namespace velden::config_toolkit::devicedb
