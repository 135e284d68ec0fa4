/*
 * Compares, limits, parses and prints four-part versions in which -1 marks an absent part. Parsing
 * splits on dots and fills the parts in order, and writing stops at the first absent part. For
 * example, "3" parses to 3.0, with patch and build absent, and prints back as "3.0".
 */
#include "toolkit/core/kvversion.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

#include <tuple>

namespace velden::config_toolkit {

bool KvVersion::operator==(const KvVersion &o) const
{
    // std::tie compares the parts in order, so a version equals another only when all four parts
    // match, absent ones included.
    return std::tie(major, minor, patch, build) == std::tie(o.major, o.minor, o.patch, o.build);
}

bool KvVersion::operator<(const KvVersion &o) const
{
    // The comparison is lexicographic, so -1 sorts below any non-negative part: 1.2 (patch -1) <
    // 1.2.0.
    return std::tie(major, minor, patch, build) < std::tie(o.major, o.minor, o.patch, o.build);
}

KvVersion KvVersion::withPrecisionOf(const KvVersion &version, const KvVersion &limit)
{
    KvVersion result = version;
    if (limit.major == -1)
        result.major = -1;
    if (limit.minor == -1)
        result.minor = -1;
    if (limit.patch == -1)
        result.patch = -1;
    if (limit.build == -1)
        result.build = -1;
    return result;
}

KvResultOrError<KvVersion> parseVersion(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return makeErrorInfo(QCoreApplication::translate("KvVersion", "String version is empty"));

    const auto invalid = [&] {
        return makeErrorInfo(QCoreApplication::translate("KvVersion", "Invalid version number: %1").arg(trimmed));
    };
    // Empty parts are kept so that "1..2" or "1." fails the number check below instead of being
    // silently shortened.
    const QStringList parts = trimmed.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() < 1 || parts.size() > 4)
        return invalid();

    // Minor starts at 0, so a lone major such as "7" becomes 7.0, while patch and build stay
    // absent unless given.
    int values[4] = {-1, 0, -1, -1};
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        values[i] = parts.at(i).toInt(&ok, 10);
        if (!ok)
            return invalid();
    }
    return KvVersion(values[0], values[1], values[2], values[3]);
}

void KvVersion::write(QTextStream &stream, bool full) const
{
    if (major == -1)
        return;
    stream << major;
    if (minor == -1)
        return;
    stream << '.' << minor;
    // The short form stops after minor even when patch and build are present.
    if (!full || patch == -1)
        return;
    stream << '.' << patch;
    if (build == -1)
        return;
    stream << '.' << build;
}

QTextStream &operator<<(QTextStream &stream, const KvVersion &version)
{
    version.write(stream, true);
    return stream;
}

QString versionToString(const KvVersion &version, bool full)
{
    QString text;
    text.reserve(16);
    QTextStream stream(&text);
    version.write(stream, full);
    // The flush moves any buffered output into text before it is returned.
    stream.flush();
    return text;
}

} // namespace velden::config_toolkit
