/*
 * Carries a query error's severity and message in the std::runtime_error base, so what() holds the
 * UTF-8 bytes and message() decodes them back; toStringList turns one error into prefixed display
 * lines.
 */
#include "query/api/queryapierror.h"

#include <cstring>

namespace tessaly::zel::zelqueryapi {

QueryAPIError::QueryAPIError() : QueryAPIError(0, QString()) {}

QueryAPIError::QueryAPIError(int severity, const QString &message)
    : std::runtime_error(message.toStdString()), m_severity(severity)
{
}

void QueryAPIError::setDetail(const QString &text)
{
    m_detail = text;
    // An empty text clears the flag, so hasDetail() never reports an empty detail.
    m_hasDetail = !text.isEmpty();
}

QString QueryAPIError::message() const
{
    return QString::fromUtf8(what());
}

bool QueryAPIError::operator==(const QueryAPIError &other) const
{
    return m_severity == other.m_severity && std::strcmp(what(), other.what()) == 0;
}

QStringList QueryAPIError::toStringList() const
{
    QString prefix = severityName(m_severity) + QLatin1Char(':');
    if (hasFile())
        prefix += m_file + QLatin1Char(':');
    if (hasLine())
        prefix += QString::number(m_line) + QLatin1Char(':');

    QStringList result;
    const QStringList parts = message().split(QLatin1Char('\n'));
    for (const QString &part : parts) {
        // Blank and whitespace-only lines give no entry, so "a\n\nb" yields two.
        if (part.trimmed().isEmpty())
            continue;
        result.append(prefix + part);
    }
    return result;
}

QString QueryAPIError::severityName(int severity)
{
    switch (severity) {
    case 0: return QStringLiteral("NONE");
    case 1: return QStringLiteral("DEBUG");
    case 2: return QStringLiteral("INFO");
    case 3: return QStringLiteral("WARNING");
    case 4: return QStringLiteral("ERROR");
    case 5: return QStringLiteral("FATAL");
    default: return QStringLiteral("INVALID");
    }
}

} // namespace tessaly::zel::zelqueryapi
