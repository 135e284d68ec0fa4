#pragma once

#include <QString>

namespace velden::config_toolkit {

/// Natural order: digit runs compare as numbers (leading zeros ignored),
/// other runs case-insensitively. Negative, zero or positive.
///
/// A strict weak order over all texts: a digit run of any script stands against
/// a non-digit run as an ASCII digit would, so sorts and ordered maps stay sound.
/// Texts that differ only in letter case or leading zeros compare equal.
int naturalCompare(const QString &a, const QString &b);

} // namespace velden::config_toolkit
