/*
 * Reads JSON values through helpers that throw KvJsonException, naming the path and both types,
 * whenever a value has the wrong type, so callers can chain them without checking each result. A
 * formatter turns the byte offset of a parse error into a line and a column.
 */
#include "toolkit/core/kvjson.h"

#include "toolkit/core/kvjsonexception.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonParseError>

namespace velden::config_toolkit {

QJsonValue::Type expectJsonType(const QJsonValue &value, QJsonValue::Type expected, const QString &path)
{
    const QJsonValue::Type actual = value.type();
    if (actual == expected)
        return actual;
    throw KvJsonException(QCoreApplication::translate("KvJson", "%1: expected %2 but found %3")
                              .arg(path, jsonTypeName(expected), jsonTypeName(actual)));
}

QLatin1String jsonTypeName(QJsonValue::Type type)
{
    switch (type) {
    case QJsonValue::Null:
        return QLatin1String("null");
    case QJsonValue::Bool:
        return QLatin1String("bool");
    case QJsonValue::Double:
        return QLatin1String("double");
    case QJsonValue::String:
        return QLatin1String("string");
    case QJsonValue::Array:
        return QLatin1String("array");
    case QJsonValue::Object:
        return QLatin1String("object");
    case QJsonValue::Undefined:
        return QLatin1String("undefined");
    }
    return QLatin1String("unknown");
}

QStringList readJsonStringList(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    // A single string is accepted as a one-element list.
    if (value.isString())
        return {value.toString()};
    // An absent key gives Undefined and throws "<key>: expected array but found undefined".
    expectJsonType(value, QJsonValue::Array, key);
    const QJsonArray array = value.toArray();
    QStringList list;
    list.reserve(array.size());
    for (const QJsonValue element : array) {
        // A non-string element throws with the key as its path, without its position.
        expectJsonType(element, QJsonValue::String, key);
        list.append(element.toString());
    }
    return list;
}

QJsonArray expectJsonArray(const QJsonValue &value, const QString &path)
{
    expectJsonType(value, QJsonValue::Array, path);
    return value.toArray();
}

QString expectJsonString(const QJsonValue &value, const QString &path)
{
    expectJsonType(value, QJsonValue::String, path);
    return value.toString();
}

// An existing member is kept as it is, even a null one; only an absent key is inserted.
QJsonObject::iterator jsonValueOrInsert(QJsonObject &object, const QString &key, const QJsonValue &defaultValue)
{
    const QJsonObject::iterator found = object.find(key);
    if (found != object.end())
        return found;
    return object.insert(key, defaultValue);
}

QJsonArray toJsonArray(const QList<double> &values)
{
    QJsonArray array;
    for (const double value : values)
        array.append(value);
    return array;
}

QString formatJsonParseError(const QString &prefix, const QByteArray &document, const QJsonParseError &error)
{
    QString text = prefix;
    // An empty prefix adds no colon, so the text starts with the line number.
    if (!prefix.isEmpty())
        text += QLatin1Char(':');

    const qsizetype offset = error.offset;
    qsizetype line = 1;
    qsizetype lineStart = 0;
    qsizetype column = 1;
    while (lineStart < offset) {
        const qsizetype lineFeed = document.indexOf('\n', lineStart);
        // An offset that points at a newline is reported as column 1 of the next line, because the
        // newline counts when lineFeed equals offset.
        if (lineFeed >= 0 && lineFeed <= offset) {
            ++line;
            lineStart = lineFeed + 1;
        } else {
            column = offset - lineStart + 1;
            break;
        }
    }
    return text + QStringLiteral("%1:%2: %3").arg(line).arg(column).arg(error.errorString());
}

} // namespace velden::config_toolkit
