#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace tessaly::zel::zelqueryapi {

class QueryAPIErrorList;

/// One capability of a capabilities manifest ("capabilities-manifest.json").
struct CapabilityDefinition
{
    QString name;
    /// The token items require and provide; an identifier.
    QString token;
    QString category;
    QString description;
    /// Type names in document order; repeats and empty texts allowed.
    QStringList types;

    friend bool operator==(const CapabilityDefinition &a, const CapabilityDefinition &b)
    {
        return a.name == b.name && a.token == b.token && a.category == b.category && a.description == b.description
               && a.types == b.types;
    }
    friend bool operator!=(const CapabilityDefinition &a, const CapabilityDefinition &b) { return !(a == b); }
};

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
