#pragma once

#include "query/api/version.h"

#include <QString>

namespace tessaly::zel::zelqueryapi {

/// The key of a version name: a release ("release-v2.1.0"), a latest branch ("latest-v2.X")
/// or a named reference (any other text), with the total order in which the versions of one
/// asset are sorted: named references by their text, then releases by number, then latest
/// branches by major number.
class VersionKey
{
public:
    /// A named key with an empty name.
    VersionKey() = default;
    /// Classifies the name (case-insensitive, surrounding blanks ignored). Throws the
    /// std::runtime_error "Invalid version" for a release or latest name with a bad number.
    explicit VersionKey(const QString &name);

    /// Negative, zero or positive as this key sorts before, with or after the other.
    int compare(const VersionKey &other) const;

    bool isNamed() const { return m_version.major() < 0; }
    bool isRelease() const { return !m_latest && !isNamed(); }
    bool isLatest() const { return m_latest; }

    const Version &version() const { return m_version; }
    bool latest() const { return m_latest; }
    /// The name exactly as given, blanks included.
    const QString &name() const { return m_name; }

private:
    Version m_version;
    bool m_latest = false;
    QString m_name;
};

} // namespace tessaly::zel::zelqueryapi
