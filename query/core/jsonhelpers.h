#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace tessaly::zel::zelqueryapi {

class Logger;
class QueryAPIErrorList;

/// The member as an array into out. A missing member passes when optional; a missing or
/// non-array member otherwise reports a WARNING (logged as ERROR) naming file and key.
bool requireJsonArrayProperty(const QString &fileName, const QJsonObject &object, const QString &key,
                              QJsonArray &out, bool optional, QueryAPIErrorList &errors, Logger *logger,
                              const QString &context);

/// The member as a string into out; false otherwise, reported only when asked (the logger may be null).
bool requireJsonStringProperty(const QString &fileName, const QJsonObject &object, const QString &key,
                               QString &out, bool report, QueryAPIErrorList &errors, Logger *logger,
                               const QString &context);

/// The whole file as JSON; an empty document when it cannot be read or does not parse.
QJsonDocument readJsonFile(const QString &path);

/// Drops "//" line comments (through their line feed, or to the end) outside JSON strings;
/// strings, with their escapes, stay as they are. The one comment stripper of the query layer.
QByteArray collapseDoubleSlashes(const QByteArray &utf8);

} // namespace tessaly::zel::zelqueryapi
