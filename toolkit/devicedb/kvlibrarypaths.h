#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <unordered_map>

namespace velden::config_toolkit::devicedb {

/// The canonical form of an absolute path whose tail may not exist yet: links of
/// the existing part resolved, also links that lead nowhere yet (to where they lead),
/// "." and ".." of the rest removed; empty when the existing part has no canonical form.
QString canonicalPathAllowingMissing(const QString &path);

/// The canonical forms of the folders that exist.
QStringList canonicalFolders(const QStringList &folders);

/// Whether the path, canonical, is one of the canonical folders or lies below one.
bool isInsideFolders(const QString &path, const QStringList &canonicalFolders);

/// As isInsideFolders for a path that is canonical already, such as the real path of an
/// open file (KvInputFile::realPath): compared as it is, nothing on disk looked at. An
/// empty path lies nowhere.
bool isRealPathInsideFolders(const QString &realPath, const QStringList &canonicalFolders);

/// Answers isInsideFolders for the many files one view lists: the folder of each path is
/// made canonical and its links listed once, and only a file that is itself a link is
/// resolved whole. Meant for one pass over a listing; a folder changed meanwhile is not seen.
class KvLibraryFolderCheck
{
public:
    explicit KvLibraryFolderCheck(QStringList canonicalFolders);

    bool contains(const QString &path);

private:
    QStringList m_roots;
    // Absolute, clean folder -> whether its canonical form lies inside the roots, and that form.
    struct Folder
    {
        QString canonical;
        bool inside = false;
        // The names in it that are links; unknown when the folder could not be listed.
        std::optional<QSet<QString>> links;
    };
    bool isLink(const Folder &folder, const QString &clean, const QString &name) const;
    std::unordered_map<QString, Folder> m_folders;
};

/// Drops the folder check of a read when the read ends, however it ends.
struct KvFolderCheckScope
{
    std::optional<KvLibraryFolderCheck> &check;
    ~KvFolderCheckScope() { check.reset(); }
};

} // namespace velden::config_toolkit::devicedb
