#pragma once

#include <QString>

namespace tessaly::zel::shared_toolkit {

/// Two file URLs are the same location when they are equal ignoring case; anything else
/// must be exactly equal.
bool sameLocation(const QString &a, const QString &b);

/// A file URL in canonical form (links, "." and ".." resolved, letter case as stored);
/// other texts unchanged; empty when the file does not exist.
QString canonicalLocationUrl(const QString &text);

/// The absolute path with every component in the letter case stored on disk; empty when a
/// component does not exist.
QString pathWithFileSystemCase(const QString &path);

/// The name, as stored, of the parent's entry that matches the path's last component
/// (an exact match first, else the first match ignoring case); empty when none.
QString fileSystemEntryName(const QString &path);

/// Kind 0 gives first, kind 1 gives second, any other kind false.
bool kindAllowed(int kind, bool first, bool second);

/// True for 1 only.
bool kindIsOne(int n);

} // namespace tessaly::zel::shared_toolkit
