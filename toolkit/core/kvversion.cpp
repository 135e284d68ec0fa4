#include "toolkit/core/kvversion.h"

#include <QCoreApplication>
#include <QStringList>

#include <tuple>

namespace velden::config_toolkit {

bool KvVersion::operator==(const KvVersion &o) const
{
    return std::tie(major, minor, patch, build) == std::tie(o.major, o.minor, o.patch, o.build);
}

bool KvVersion::operator<(const KvVersion &o) const
{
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
    const QStringList parts = trimmed.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() < 1 || parts.size() > 4)
        return invalid();

    int values[4] = {-1, 0, -1, -1};
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        values[i] = parts.at(i).toInt(&ok, 10);
        if (!ok)
            return invalid();
    }
    return KvVersion(values[0], values[1], values[2], values[3]);
}

QString versionToString(const KvVersion &version, bool full)
{
    const int parts[4] = {version.major, version.minor, version.patch, version.build};
    const int count = full ? 4 : 2;
    QString text;
    for (int i = 0; i < count && parts[i] != -1; ++i) {
        if (i > 0)
            text += QLatin1Char('.');
        text += QString::number(parts[i]);
    }
    return text;
}

} // namespace velden::config_toolkit
