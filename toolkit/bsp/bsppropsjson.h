#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace tessaly::zel::zelqueryapi {
class AssetRequest;
class QueryAPIErrorList;
} // namespace tessaly::zel::zelqueryapi

namespace velden::config_toolkit {

/// A package's "props.json": the few reads and writes the package model needs. The properties
/// section is the object "opt", else "props".
class BspPropsJson
{
public:
    explicit BspPropsJson(tessaly::zel::zelqueryapi::QueryAPIErrorList *errors) : m_errors(errors) {}

    /// Reads the document; false, with a message, when it cannot be read or is no JSON object.
    bool load(const QString &path);
    /// Writes the document to the file it was loaded from (a temporary file renamed over it).
    bool save();
    /// The dependency folder's name ("deps_dir", "deps" when absent); false without a properties section.
    bool depsDir(QString &name) const;
    /// The "chips" object of the properties section; false when the section or the object is missing.
    bool chips(QMap<QString, QVariant> &chips) const;
    /// Replaces the section's "dependencies" by one entry per request; false without a section.
    bool updateDependencies(const QList<std::shared_ptr<tessaly::zel::zelqueryapi::AssetRequest>> &requests);

    const QString &fileName() const { return m_fileName; }

private:
    /// The key of the properties section; empty when there is none.
    QString sectionKey() const;

    tessaly::zel::zelqueryapi::QueryAPIErrorList *m_errors;
    QString m_fileName;
    QJsonObject m_document;
};

/// Empties the list and fills it with the requests of every "*.zelx" file below the folder, in
/// path order; false, with the list empty, when a file cannot be read.
bool readZelxFiles(const QString &directory, QList<std::shared_ptr<tessaly::zel::zelqueryapi::AssetRequest>> &requests,
                   tessaly::zel::zelqueryapi::QueryAPIErrorList &errors);

/// readZelxFiles over paths listed already (request files are those named "*.zelx" in any case).
bool readZelxFileList(QStringList paths, QList<std::shared_ptr<tessaly::zel::zelqueryapi::AssetRequest>> &requests,
                      tessaly::zel::zelqueryapi::QueryAPIErrorList &errors);
bool isZelxFile(const QString &path);

} // namespace velden::config_toolkit
