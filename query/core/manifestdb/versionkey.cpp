/*
 * Turns a version name into a comparable key. The latest pattern is tried before the release
 * pattern. A name that matches neither keeps the default Version, so isNamed reports it as a named
 * reference.
 */
#include "query/core/manifestdb/versionkey.h"

#include <QRegularExpression>

namespace tessaly::zel::zelqueryapi {

VersionKey::VersionKey(const QString &name) : m_name(name)
{
    static const QRegularExpression latestPattern(QStringLiteral("^latest-v(\\d+)\\.X$"),
                                                  QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression releasePattern(QStringLiteral("^release-v([\\d\\.]+)$"),
                                                   QRegularExpression::CaseInsensitiveOption);
    // Only the matching sees the trimmed text: "  latest-v3.x " becomes a latest key with major 3,
    // while m_name keeps the blanks.
    const QString text = name.trimmed();
    QRegularExpressionMatch match = latestPattern.match(text);
    if (match.hasMatch()) {
        m_version = Version(match.capturedView(1));
        m_latest = true;
        return;
    }
    match = releasePattern.match(text);
    if (match.hasMatch())
        m_version = Version(match.capturedView(1));
}

int VersionKey::compare(const VersionKey &other) const
{
    if (isNamed() != other.isNamed())
        return isNamed() ? -1 : 1;
    if (isNamed())
        return QString::compare(m_name, other.m_name, Qt::CaseSensitive);
    if (m_latest != other.m_latest)
        return m_latest ? 1 : -1;
    return m_version.compare(other.m_version);
}

} // namespace tessaly::zel::zelqueryapi
