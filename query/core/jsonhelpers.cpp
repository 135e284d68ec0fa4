/*
 * Provides the JSON helpers of the query layer. Two functions pull an array or a string member out
 * of an object and report a missing or mistyped member to a QueryAPIErrorList, and optionally a
 * Logger, with wording built by the same two message helpers. A third reads a whole file into a
 * QJsonDocument. A fourth removes "//" line comments that lie outside JSON strings, so commented
 * text can be handed to the parser.
 */
#include "query/core/jsonhelpers.h"

#include "query/api/queryapierrorlist.h"
#include "query/core/logger.h"
#include "query/core/queryerrors.h"
#include "shared/logginglevels.h"
#include "toolkit/core/kvinputfile.h"


namespace tessaly::zel::zelqueryapi {

namespace {
// Used when the member exists but has the wrong type; what names the expected type, so "JSON
// array" yields "... is not a JSON array".
QString notAMessage(const QString &fileName, const QString &key, const char *what)
{
    return QStringLiteral("error parsing file '%1' - required property '%2' is not a %3")
        .arg(fileName, key, QLatin1String(what));
}

QString missingMessage(const QString &fileName, const QString &key)
{
    return QStringLiteral("error parsing file '%1' - missing required property '%2'").arg(fileName, key);
}
} // namespace

bool requireJsonArrayProperty(const QString &fileName, const QJsonObject &object, const QString &key,
                              QJsonArray &out, bool optional, QueryAPIErrorList &errors, Logger *logger,
                              const QString &context)
{
    const auto it = object.constFind(key);
    QString message;
    if (it != object.constEnd()) {
        if (it->isArray()) {
            out = it->toArray();
            return true;
        }
        message = notAMessage(fileName, key, "JSON array");
    } else {
        // An absent optional member succeeds with out left as the caller had it, so the caller
        // cannot tell absence from success by the return value alone.
        if (optional)
            return true;
        message = missingMessage(fileName, key);
    }
    // Passes WARNING as the severity for the error list and ERROR as the log type, the same pair
    // the string variant uses by hand below.
    addAndLog(errors, logger, message, context, shared_toolkit::WARNING, shared_toolkit::ERROR);
    return false;
}

bool requireJsonStringProperty(const QString &fileName, const QJsonObject &object, const QString &key,
                               QString &out, bool report, QueryAPIErrorList &errors, Logger *logger,
                               const QString &context)
{
    const auto it = object.constFind(key);
    if (it != object.constEnd() && it->isString()) {
        out = it->toString();
        return true;
    }
    // With report false a failure is silent: errors and logger are not touched.
    if (!report)
        return false;
    const QString message =
        it != object.constEnd() ? notAMessage(fileName, key, "string") : missingMessage(fileName, key);
    errors.add(QueryAPIError(shared_toolkit::WARNING, message));
    if (logger)
        logger->logMessage(shared_toolkit::ERROR, 0, context + QLatin1String(": ") + message);
    return false;
}

QJsonDocument readJsonFile(const QString &path)
{
    const velden::config_toolkit::KvResultOrError<QByteArray> bytes =
        velden::config_toolkit::readInputFile(path, velden::config_toolkit::kvinputbound::kProperties);
    // An unreadable file and a parse failure both give a null document, so callers cannot tell the
    // two apart.
    if (!bytes)
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes.value(), &error);
    return error.error == QJsonParseError::NoError ? document : QJsonDocument();
}

QByteArray collapseDoubleSlashes(const QByteArray &utf8)
{
    const QString text = QString::fromUtf8(utf8);
    QString out;
    out.reserve(text.size());
    bool inString = false;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (inString) {
            out += c;
            // An escaped character is copied together with its backslash, so in "a\"b" the escaped
            // quote does not end the string.
            if (c == QLatin1Char('\\') && i + 1 < size)
                out += text.at(++i);
            else if (c == QLatin1Char('"'))
                inString = false;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < size && text.at(i + 1) == QLatin1Char('/')) {
            const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), i + 2);
            // A comment with no line feed after it runs to the end of the text, so everything
            // after it is dropped.
            if (lineEnd < 0)
                break;
            i = lineEnd; // the comment goes with its line feed
            continue;
        }
        // Example: {"a": "x//y"} // note, then a line feed and 1, becomes {"a": "x//y"} 1, because
        // the slashes inside the string are kept.
        if (c == QLatin1Char('"'))
            inString = true;
        out += c;
    }
    return out.toUtf8();
}

} // namespace tessaly::zel::zelqueryapi
