#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

class QByteArray;
class QJsonArray;
struct QJsonParseError;

namespace velden::config_toolkit {

/// Returns the value's type, or throws KvJsonException "<path>: expected <type> but found <type>".
QJsonValue::Type expectJsonType(const QJsonValue &value, QJsonValue::Type expected, const QString &path);

/// "null", "bool", "double", "string", "array", "object", "undefined", else "unknown".
QLatin1String jsonTypeName(QJsonValue::Type type);

/// The member as a list of strings: one string, or an array of strings. Throws on anything else.
QStringList readJsonStringList(const QJsonObject &object, const QString &key);

QJsonArray expectJsonArray(const QJsonValue &value, const QString &path);
QString expectJsonString(const QJsonValue &value, const QString &path);

/// The member of the key, inserted with the default value when it is absent.
QJsonObject::iterator jsonValueOrInsert(QJsonObject &object, const QString &key, const QJsonValue &defaultValue);

QJsonArray toJsonArray(const QList<double> &values);

/// "<prefix>:<line>:<column>: <error text>" for an error of parsing the document.
QString formatJsonParseError(const QString &prefix, const QByteArray &document, const QJsonParseError &error);

} // namespace velden::config_toolkit
