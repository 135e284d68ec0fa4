#pragma once

#include <QString>

namespace tessaly::zel::zelqueryapi {

/// Starts with "-", so that git would read it as an option.
bool isOptionLike(const QString &text);

/// A path that stays inside the folder it is relative to: not empty, not absolute, no ".." part.
bool isContainedRelativePath(const QString &path);

/// The path lies below the folder (the folder itself does not count): after cleaning both,
/// and again after following links where both exist.
bool liesBelow(const QString &folder, const QString &path);

/// The message for a value refused because it starts with "-"; what names the value.
QString optionLikeRefusal(const QString &what, const QString &value);

} // namespace tessaly::zel::zelqueryapi
