#pragma once

#include <QString>

#include <vector>

namespace velden::config_toolkit::devicedb::viewstudio {

/// The text with its index keys raised by the offset: "$idx" becomes "$idx{0}" and
/// "$inst" "$idx{1}" first, then every "$idx{n}" with n written plainly becomes
/// "$idx{n+offset}". A key written otherwise ("$idx{07}", "$idx{x}") stays.
QString shiftIndexKeys(const QString &text, unsigned int offset);

/// The template with "$display_name{d}" and "$display_path{d}" replaced by the texts
/// of the record d levels up, their keys raised by d. The lists run outermost first,
/// the parent last; only positions that both lists have are used.
QString expandDisplayTexts(const QString &templateText, const std::vector<QString> &displayNames,
                           const std::vector<QString> &displayPaths);

} // namespace velden::config_toolkit::devicedb::viewstudio
