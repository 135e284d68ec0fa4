#pragma once

#include "toolkit/core/kverrorinfo.h"

#include <QString>

class QTextStream;

namespace velden::config_toolkit {

/// A tool, library or content version: major, minor, patch, build; -1 marks an absent part.
struct KvVersion
{
    int major = -1;
    int minor = -1;
    int patch = -1;
    int build = -1;

    KvVersion() = default;
    KvVersion(int ma, int mi = -1, int pa = -1, int bu = -1) : major(ma), minor(mi), patch(pa), build(bu) {}

    /// Lexicographic over the four parts, so an absent part sorts below every present one.
    bool operator==(const KvVersion &o) const;
    bool operator!=(const KvVersion &o) const { return !(*this == o); }
    bool operator<(const KvVersion &o) const;
    bool operator<=(const KvVersion &o) const { return !(o < *this); }
    bool operator>(const KvVersion &o) const { return o < *this; }
    bool operator>=(const KvVersion &o) const { return !(*this < o); }

    /// A copy in which each part is absent wherever the limit's part is absent.
    static KvVersion withPrecisionOf(const KvVersion &version, const KvVersion &limit);

    /// Writes the short (major.minor) or full form, ending before the first absent part.
    void write(QTextStream &stream, bool full) const;
};

/// Writes the full form.
QTextStream &operator<<(QTextStream &stream, const KvVersion &version);

/// Parses "major[.minor[.patch[.build]]]"; minor defaults to 0, patch and build to -1.
KvResultOrError<KvVersion> parseVersion(const QString &text);

/// "major.minor", with the full form also ".patch.build"; ends before the first absent part.
QString versionToString(const KvVersion &version, bool full = false);

} // namespace velden::config_toolkit
