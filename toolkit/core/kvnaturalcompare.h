#pragma once

#include <QString>

namespace velden::config_toolkit {

/// Natural order: digit runs compare as numbers (leading zeros ignored),
/// other runs case-insensitively. Negative, zero or positive.
int naturalCompare(const QString &a, const QString &b);

} // namespace velden::config_toolkit
