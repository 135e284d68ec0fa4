#pragma once

#include "query/api/documentationlink.h"
#include "query/api/version.h"

#include <QDir>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace tessaly::zel::zelqueryapi {

/// An installed technology pack or an enabled early access pack, as its registry file
/// describes it. Copies share their texts.
class OrvanePack
{
public:
    /// Every field but the attributes, which start empty.
    OrvanePack(QString guid, QString featureId, QString title, const Version &version, int versionNumeric,
               const QDir &path, QString exePath, QString toolImage, QString uninstallPath, QString description,
               QString tags, QString help, QString licenses, QString release, bool earlyAccess,
               QList<DocumentationLink> documentation);
    /// A pack known only by its ids and title (the rest empty).
    OrvanePack(QString guid, QString featureId, QString title);
    OrvanePack(const OrvanePack &other) = default;
    OrvanePack &operator=(const OrvanePack &other) = default;
    virtual ~OrvanePack();

    const QString &guid() const { return m_guid; }
    const QString &featureId() const { return m_featureId; }
    const QString &title() const { return m_title; }
    const Version &version() const { return m_version; }
    int versionNumeric() const { return m_versionNumeric; }
    /// The pack's folder.
    const QDir &path() const { return m_path; }
    const QString &exePath() const { return m_exePath; }
    const QString &toolImage() const { return m_toolImage; }
    const QString &uninstallPath() const { return m_uninstallPath; }
    const QString &description() const { return m_description; }
    /// One text, as the registry file writes it.
    const QString &tags() const { return m_tags; }
    const QString &help() const { return m_help; }
    const QString &licenses() const { return m_licenses; }
    const QString &release() const { return m_release; }
    bool earlyAccess() const { return m_earlyAccess; }
    const QJsonObject &attributes() const { return m_attributes; }
    const QList<DocumentationLink> &documentation() const { return m_documentation; }

    void setAttributes(const QJsonObject &attributes) { m_attributes = attributes; }

private:
    QString m_guid;
    QString m_featureId;
    QString m_title;
    Version m_version;
    int m_versionNumeric = 0;
    QDir m_path;
    QString m_exePath;
    QString m_toolImage;
    QString m_uninstallPath;
    QString m_description;
    QString m_tags;
    QString m_help;
    QString m_licenses;
    QString m_release;
    bool m_earlyAccess = false;
    QJsonObject m_attributes;
    QList<DocumentationLink> m_documentation;
};

} // namespace tessaly::zel::zelqueryapi
