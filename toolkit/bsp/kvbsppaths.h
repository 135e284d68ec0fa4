#pragma once

#include <QString>

namespace velden::config_toolkit {

/// True when the path lies inside the folder (or is the folder) both as cleaned text and once
/// the links of its nearest existing part are resolved. Paths are absolute.
bool liesInFolder(const QString &folder, const QString &path);

} // namespace velden::config_toolkit
