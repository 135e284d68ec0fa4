#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>

namespace tessaly::zel::zelqueryapi {

class QueryAPIErrorList;

/// A version number of up to four parts; -1 marks an absent part. The invalid version has no
/// major part (what a failed parse gives back).
class Version
{
public:
    /// All parts absent: the invalid version.
    Version() = default;
    /// Throws std::runtime_error "Invalid version" when the text is not a version. A single
    /// number reads as N.0.
    explicit Version(QStringView text);
    /// Throws std::runtime_error "Invalid version" unless the present parts come first and are >= 0.
    Version(qint64 major, qint64 minor = -1, qint64 patch = -1, qint64 build = -1);

    /// Throws std::runtime_error "Invalid version" unless exactly the first count parts are present.
    void validate(int count) const;
    void validate() const;

    /// The parsed text; on failure one error (severity, the format filled with the text, the
    /// reason and the further arguments) goes into the list and the invalid version comes back.
    static Version parse(const QString &text, QueryAPIErrorList &errors, const QString &format,
                         const QStringList &arguments = {}, int severity = 3);

    /// -1, 0 or 1; absent parts count as 0.
    int compare(const Version &other) const;
    /// "major.minor", or with full every present part.
    QString toString(bool full = false) const;

    bool isValid() const { return m_major >= 0; }
    qint64 major() const { return m_major; }
    qint64 minor() const { return m_minor; }
    qint64 patch() const { return m_patch; }
    qint64 build() const { return m_build; }

    friend bool operator==(const Version &a, const Version &b) { return a.compare(b) == 0; }
    friend bool operator!=(const Version &a, const Version &b) { return a.compare(b) != 0; }
    friend bool operator<(const Version &a, const Version &b) { return a.compare(b) < 0; }
    friend bool operator>(const Version &a, const Version &b) { return a.compare(b) > 0; }
    friend bool operator<=(const Version &a, const Version &b) { return a.compare(b) <= 0; }
    friend bool operator>=(const Version &a, const Version &b) { return a.compare(b) >= 0; }

private:
    qint64 m_major = -1;
    qint64 m_minor = -1;
    qint64 m_patch = -1;
    qint64 m_build = -1;
};

/// Versions equal in the order hash alike.
size_t qHash(const Version &version, size_t seed = 0);

} // namespace tessaly::zel::zelqueryapi
