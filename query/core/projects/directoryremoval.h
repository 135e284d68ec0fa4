#pragma once

#include <QDir>
#include <QString>

namespace tessaly::zel::zelqueryapi {

/// Removes the folder and everything in it, hidden entries included; symbolic links are
/// removed, never followed. 0 everything removed (or nothing was there), 1 a removal failed,
/// 2 a removal failed because the entry is in use (the first such failure and its text stay).
int removeDirectoryRecursively(const QDir &directory, QString &error);

/// The class (1 or 2) and the description of a failed removal's error number.
int removalFailureClass(int errorNumber, QString &description);

} // namespace tessaly::zel::zelqueryapi
