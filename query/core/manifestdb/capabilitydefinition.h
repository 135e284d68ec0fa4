#pragma once

#include "query/api/capabilitydefinition.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace tessaly::zel::zelqueryapi {

class QueryAPIErrorList;

/// The definitions of one capabilities manifest; every message goes into errors (file names
/// the document in them). Never throws; returns what it could accept, in document order, the
/// first definition of a token winning.
QList<CapabilityDefinition> readCapabilityDefinitions(const QByteArray &document, const QString &file,
                                                      QueryAPIErrorList &errors);

/// The capabilities manifest of the definitions, sorted stably by token (UTF-16 code units), as
/// indented JSON.
QByteArray writeCapabilityDefinitions(const QList<CapabilityDefinition> &definitions);

/// The template filled with %1 the file, %2 the location and %3 the key, all at once.
QString formatJsonLocationMessage(const QString &messageTemplate, const QString &file, const QString &location,
                                  const QString &key);

/// True when the whole text is an identifier: a letter or underscore, then letters, digits and
/// underscores (ASCII).
bool isCapabilityIdentifier(const QString &text);

} // namespace tessaly::zel::zelqueryapi
