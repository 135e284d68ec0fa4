/*
 * Reads the "watchlist" array of a JSON document into a list of strings. Problems are added to the
 * caller's error list and never thrown. A JSON parse error is recorded at ERROR severity. A
 * missing or wrongly typed member is recorded only as a WARNING.
 */
#include "query/core/content/localcontentwatchlist.h"

#include "query/api/queryapierrorlist.h"
#include "shared/logginglevels.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace tessaly::zel::zelqueryapi {

QStringList parseWatchlist(const QByteArray &data, const QString &fileName, QueryAPIErrorList &errors)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        errors.add(QueryAPIError(shared_toolkit::ERROR, QStringLiteral("%1: %2").arg(fileName, parseError.errorString())));
        return {};
    }
    // document.object() gives an empty object when the top level is not an object, for example a
    // bare array. Such a document is therefore reported as "not found", not as a type error.
    const QJsonValue list = document.object().value(QStringLiteral("watchlist"));
    if (list.isUndefined()) {
        errors.add(QueryAPIError(shared_toolkit::WARNING,
                                 QCoreApplication::translate("LocalContentStorage", "%1: '/watchlist': not found")
                                     .arg(fileName)));
        return {};
    }
    if (!list.isArray()) {
        errors.add(QueryAPIError(shared_toolkit::WARNING,
                                 QCoreApplication::translate("LocalContentStorage", "%1: '/watchlist': expected array")
                                     .arg(fileName)));
        return {};
    }
    QStringList entries;
    // Non-string elements produce no message. For example, ["a", 1, "b"] yields "a", "b".
    for (const QJsonValue &element : list.toArray()) {
        if (element.isString())
            entries.append(element.toString());
    }
    return entries;
}

} // namespace tessaly::zel::zelqueryapi
