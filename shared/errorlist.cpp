/*
 * Converts a QueryAPIErrorList to display text and to a JSON array and back, and splits exception
 * text into lines. The JSON form stores each severity as its loggingLevelName word and reads it
 * back through levelFromName.
 */
#include "shared/errorlist.h"

#include "query/api/queryapierrorlist.h"
#include "shared/logginglevels.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace tessaly::zel::shared_toolkit {

using zelqueryapi::QueryAPIError;

QString errorListText(const QueryAPIErrorList &errors)
{
    // An empty list gives an empty string.
    QString text;
    for (const QueryAPIError &error : errors) {
        const QStringList lines = error.toStringList();
        for (const QString &line : lines)
            text += line + QLatin1Char('\n');
    }
    return text;
}

QString errorListToJson(const QueryAPIErrorList &errors)
{
    QJsonArray array;
    for (const QueryAPIError &error : errors) {
        QJsonObject entry;
        entry.insert(QStringLiteral("type"), loggingLevelName(error.severity()));
        entry.insert(QStringLiteral("what"), error.message());
        array.append(entry);
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented));
}

bool errorListFromJson(const QString &json, QueryAPIErrorList &errors)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return false;

    // The list is cleared only after parsing succeeded. A document that parses but is not an array
    // gives an empty array here, so the list ends up empty and true comes back. Entries that are
    // not objects read as empty objects.
    errors.clear();
    const QJsonArray array = document.array();
    for (const QJsonValue &value : array) {
        const QJsonObject entry = value.toObject();
        const int severity = levelFromName(entry.value(QStringLiteral("type")).toString());
        errors.add(QueryAPIError(severity, entry.value(QStringLiteral("what")).toString()), true);
    }
    return true;
}

QStringList exceptionLines(const std::exception &exception)
{
    QStringList lines;
    const QStringList parts = QString::fromLocal8Bit(exception.what()).split(QLatin1Char('\n'));
    for (const QString &part : parts) {
        // Blank and whitespace-only parts are dropped while kept parts keep their spacing: "a\n
        // \nb" gives "a" and "b".
        if (!part.trimmed().isEmpty())
            lines.append(part);
    }
    return lines;
}

} // namespace tessaly::zel::shared_toolkit
