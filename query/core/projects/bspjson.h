#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace tessaly::zel::zelqueryapi {

class QueryAPIErrorList;
class ScanCache;
class ZelAssetRequest;

/// A BSP's "props.json": typed access to its section "opt" / "props"; other members are
/// carried through a load and a save unchanged. Errors go to the list given at construction.
class BspJson : public QObject
{
    Q_OBJECT

public:
    explicit BspJson(QueryAPIErrorList *errors);

    /// A missing file is no error and leaves the document as it was. The file comes through
    /// the scan's cache when one is given.
    bool load(const QString &path, ScanCache *cache = nullptr);
    /// Writes through a temporary file; the old file stays intact on failure.
    bool save();

    bool capabilities(QStringList &capabilities);
    bool chips(QVariantMap &chips);
    /// "deps" when the section names none.
    bool depsDir(QString &directory);
    bool ignoreDirs(QStringList &directories);
    /// True only when both id and version were found.
    bool templateInfo(QString &id, QString &version);
    void rejectedTemplate(QString &id, QString &version);

    bool setCapabilities(const QStringList &capabilities);
    bool setChips(const QVariantMap &chips);
    bool updateDependencies(const QList<std::shared_ptr<const ZelAssetRequest>> &requests);
    bool setMinTools(const QString &version);
    bool setTemplate(const QString &id, const QString &version);
    /// Also saves the file.
    bool setRejectedTemplate(const QString &id, const QString &version);

    const QString &filePath() const { return m_filePath; }
    const QVariantMap &document() const { return m_document; }

private:
    bool props(QVariantMap &section);
    /// Hands a present member of the section to store; false when the section is malformed
    /// or store refuses the value (reported as a malformed member).
    bool readMember(const QString &key, const std::function<bool(const QVariant &)> &store);
    void storeProps(const QVariantMap &section);
    void reportMalformedSection(const QString &key);
    void reportError(const QString &text);
    bool setMember(const QString &key, const QVariant &value);
    bool setTemplateMembers(const QString &idKey, const QString &id, const QString &versionKey,
                            const QString &version);

    QueryAPIErrorList *m_errors;
    QString m_filePath;
    QVariantMap m_document;
};

} // namespace tessaly::zel::zelqueryapi
