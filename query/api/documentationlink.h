#pragma once

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace tessaly::zel::zelqueryapi {

/// One entry of a "documentation" array of a tool, pack or project file: a titled document of
/// some type ("help", ...), its location made absolute against the file's folder.
class DocumentationLink
{
public:
    DocumentationLink() = default;
    /// Reads the object; anything but string "type", "title", "location" and an array "path"
    /// leaves the link empty and invalid. A location with a URL scheme stays as written.
    DocumentationLink(const QJsonObject &object, const QDir &baseDirectory);
    DocumentationLink(const QString &title, const QString &location, const QString &type,
                      const QJsonArray &path = QJsonArray());

    /// Title, location and type are all non-empty.
    bool isValid() const;

    const QString &title() const { return m_title; }
    QString location() const { return m_location; }
    QString type() const { return m_type; }
    const QJsonArray &path() const { return m_path; }
    const QJsonArray &filterComponents() const { return m_filterComponents; }
    QStringList filterComponentNames() const { return m_filterComponentNames; }

    /// The path array's elements as texts (empty for non-texts).
    QStringList pathTexts() const;
    /// The link as a JSON object under the project name, with "filters" when asked.
    QJsonObject toJson(const QString &projectName, bool includeFilters) const;
    /// True without component filters, or when one of them is in the list (ignoring case).
    bool matchesComponents(const QStringList &componentNames) const;

private:
    QString m_title;
    QString m_location;
    QString m_type;
    QJsonArray m_path;
    QJsonArray m_filterComponents;
    QStringList m_filterComponentNames;
};

} // namespace tessaly::zel::zelqueryapi
