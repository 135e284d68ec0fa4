/*
 * Reads and writes capability-definition manifests: JSON with a top-level "capabilities" array of
 * objects carrying name, token, category, description and types. readCapabilityDefinitions checks
 * the document's shape, then hands each object to readDefinition, which checks every field and
 * reports all problems rather than stopping at the first one. Rejected objects and later
 * duplicates of a token are skipped, so reading returns only what was accepted.
 * writeCapabilityDefinitions produces the same layout sorted by token. The identifier check here
 * is also what capability-text parsing uses to sort valid pieces from invalid ones.
 */
#include "query/core/manifestdb/capabilitydefinition.h"

#include "query/api/queryapierrorlist.h"
#include "shared/logginglevels.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace tessaly::zel::zelqueryapi {

namespace {

QString tr(const char *text)
{
    // Uses the same context as the QT_TRANSLATE_NOOP marks below, so the marked templates are
    // found when translated at use.
    return QCoreApplication::translate("tessaly::zel::zelqueryapi::CapabilityDefinition", text);
}

// Marked for extraction only; tr() translates them at the point of use, with %1 the file, %2 the
// location and %3 the key.
const char kExpectedString[] = QT_TRANSLATE_NOOP("tessaly::zel::zelqueryapi::CapabilityDefinition",
                                                 "In file '%1' at '%2' expected string property '%3'");
const char kExpectedArray[] =
    QT_TRANSLATE_NOOP("tessaly::zel::zelqueryapi::CapabilityDefinition", "In file '%1' at '%2' expected array '%3'");

/// A JSON value as compact text, for messages.
QString jsonText(const QJsonValue &value)
{
    // QJsonDocument serialises only arrays and objects, so the value is wrapped in a one-element
    // array and the outer brackets are cut off: 42 becomes "[42]", then "42".
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

/// One definition at the location; false (each failure reported) when it is rejected.
bool readDefinition(const QJsonObject &object, const QString &file, const QString &location,
                    CapabilityDefinition &definition, QueryAPIErrorList &errors)
{
    // ok collects failures so that every check still runs and one call reports every bad field.
    bool ok = true;
    const auto fail = [&](const char *text, const QString &key) {
        errors.add(QueryAPIError(shared_toolkit::ERROR, formatJsonLocationMessage(tr(text), file, location, key)));
        ok = false;
    };
    const QJsonValue name = object.value(QLatin1String("name"));
    // Only name must be non-empty; token, category and description accept empty strings here.
    if (name.isString() && !name.toString().isEmpty())
        definition.name = name.toString();
    else
        fail(kExpectedString, QStringLiteral("name"));
    // fields and keys are paired by index, so both arrays must stay in the same order.
    QString *const fields[] = {&definition.token, &definition.category, &definition.description};
    const char *const keys[] = {"token", "category", "description"};
    for (int i = 0; i < 3; ++i) {
        const QJsonValue value = object.value(QLatin1String(keys[i]));
        if (value.isString())
            *fields[i] = value.toString();
        else
            fail(kExpectedString, QString::fromLatin1(keys[i]));
    }
    const QJsonValue types = object.value(QLatin1String("types"));
    if (!types.isArray()) {
        fail(kExpectedArray, QStringLiteral("types"));
    } else {
        // Bad entries are reported with their JSON text, e.g. 3 gives "got '3'"; string entries
        // are still appended, but ok is false, so the whole definition is discarded.
        for (const QJsonValue type : types.toArray()) {
            if (type.isString()) {
                definition.types.append(type.toString());
                continue;
            }
            errors.add(QueryAPIError(shared_toolkit::ERROR,
                                     tr("In file '%1' at '%2' expected string in type array but got '%3'")
                                         .arg(file, location, jsonText(type))));
            ok = false;
        }
    }
    // Checked only when everything else passed, so a missing token is reported once, not also as
    // an invalid identifier; an empty token string does reach this check and fails it.
    if (ok && !isCapabilityIdentifier(definition.token)) {
        errors.add(QueryAPIError(shared_toolkit::ERROR,
                                 tr("In file '%1' at '%2/token' token name is not a valid identifier name")
                                     .arg(file, location)));
        ok = false;
    }
    return ok;
}

} // namespace

bool isCapabilityIdentifier(const QString &text)
{
    // anchoredPattern requires the whole text to match: "gpu_2" passes, while "2gpu", "" and "gpü"
    // fail.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-zA-Z_][a-zA-Z0-9_]*")));
    return pattern.match(text).hasMatch();
}

QString formatJsonLocationMessage(const QString &messageTemplate, const QString &file, const QString &location,
                                  const QString &key)
{
    // The multi-argument arg() fills all markers in one pass, so a '%2' inside the file name is
    // not replaced by the location.
    return messageTemplate.arg(file, location, key);
}

QList<CapabilityDefinition> readCapabilityDefinitions(const QByteArray &document, const QString &file,
                                                      QueryAPIErrorList &errors)
{
    QList<CapabilityDefinition> result;
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(document, &parseError);
    // The message gives the file and the offset into the document at which parsing failed.
    if (parseError.error != QJsonParseError::NoError) {
        errors.add(QueryAPIError(shared_toolkit::ERROR, QStringLiteral("%1(%2): %3")
                                                            .arg(file, QString::number(parseError.offset),
                                                                 parseError.errorString())));
        return result;
    }
    // A valid array or scalar at the top level is rejected as well.
    if (!json.isObject()) {
        errors.add(QueryAPIError(shared_toolkit::ERROR, tr("%1: expected JSON object").arg(file)));
        return result;
    }
    const QJsonValue capabilities = json.object().value(QLatin1String("capabilities"));
    if (!capabilities.isArray()) {
        errors.add(QueryAPIError(shared_toolkit::ERROR,
                                 tr("In file '%1' at /capabilities expected JSON array").arg(file)));
        return result;
    }
    const QJsonArray array = capabilities.toArray();
    QSet<QString> tokens;
    for (qsizetype index = 0; index < array.size(); ++index) {
        // A pointer-style location such as "/capabilities/3", used in every message about this
        // element.
        const QString location = QStringLiteral("/capabilities/%1").arg(index);
        const QJsonValue element = array.at(index);
        if (!element.isObject()) {
            errors.add(QueryAPIError(shared_toolkit::ERROR,
                                     tr("In file '%1' at '%2' expected JSON object").arg(file, location)));
            continue;
        }
        CapabilityDefinition definition;
        if (!readDefinition(element.toObject(), file, location, definition, errors))
            continue;
        // The first accepted definition of a token wins and a later one is only warned about; a
        // rejected definition registers no token, so a later valid one with that token is kept.
        if (tokens.contains(definition.token)) {
            errors.add(QueryAPIError(shared_toolkit::WARNING,
                                     tr("In file '%1' at '%2' discarded duplicate 'token'").arg(file, location)));
            continue;
        }
        tokens.insert(definition.token);
        result.append(definition);
    }
    return result;
}

QByteArray writeCapabilityDefinitions(const QList<CapabilityDefinition> &definitions)
{
    // The input may hold duplicate tokens, and stable_sort keeps their given order.
    QList<CapabilityDefinition> sorted = definitions;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const CapabilityDefinition &a, const CapabilityDefinition &b) { return a.token < b.token; });
    QJsonArray array;
    for (const CapabilityDefinition &definition : std::as_const(sorted)) {
        array.append(QJsonObject{
            {QStringLiteral("name"), definition.name},
            {QStringLiteral("token"), definition.token},
            {QStringLiteral("category"), definition.category},
            {QStringLiteral("description"), definition.description},
            {QStringLiteral("types"), QJsonArray::fromStringList(definition.types)},
        });
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("capabilities"), array}}).toJson(QJsonDocument::Indented);
}

} // namespace tessaly::zel::zelqueryapi
