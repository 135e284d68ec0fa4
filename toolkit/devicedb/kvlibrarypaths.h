#pragma once

#include <QString>
#include <QStringList>

namespace velden::config_toolkit::devicedb {

/// The canonical form of an absolute path whose tail may not exist yet: links of
/// the existing part resolved, also links that lead nowhere yet (to where they lead),
/// "." and ".." of the rest removed; empty when the existing part has no canonical form.
QString canonicalPathAllowingMissing(const QString &path);

/// The canonical forms of the folders that exist.
QStringList canonicalFolders(const QStringList &folders);

/// Whether the path, canonical, is one of the canonical folders or lies below one.
bool isInsideFolders(const QString &path, const QStringList &canonicalFolders);

} // namespace velden::config_toolkit::devicedb
