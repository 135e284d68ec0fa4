#pragma once

#include "query/api/iorvanepackdb.h"

#include <QMap>

namespace tessaly::zel::zelqueryapi {

/// The packs database one pack load fills: usable packs in the order added, and the disabled
/// early access packs by guid (ascending). No lock: filled before it is handed out.
class OrvanePackDb : public IOrvanePackDb
{
public:
    OrvanePackDb();
    ~OrvanePackDb() override;

    std::shared_ptr<OrvanePack> findPackByFeatureId(const QString &featureId) const override;
    std::shared_ptr<OrvanePack> findPackByGuid(const QString &guid) const override;
    const QList<std::shared_ptr<OrvanePack>> &packs() const override { return m_packs; }
    QList<DocumentationLink> documentation() const override;
    int packCount() const override { return int(m_packs.size()); }

    QStringList disabledEarlyAccessGuids() const override;
    QString disabledEarlyAccessPath(const QString &guid) const override;
    QString disabledEarlyAccessGuidForPath(const QString &path) const override;
    QString disabledEarlyAccessFeatureIdForPath(const QString &path) const override;
    QString disabledEarlyAccessTitle(const QString &guid) const override;
    QString disabledEarlyAccessTitleForFeatureId(const QString &featureId) const override;

    /// Appends a shared copy; duplicates are the scanner's concern.
    void addPack(const OrvanePack &pack);
    /// Stores the record under the guid (replacing one stored there), its path normalised.
    void addDisabledEarlyAccessPack(const QString &guid, const QString &path, const QString &title,
                                    const QString &featureId);
    /// The feature ids of the usable early access packs in order, then one per disabled pack
    /// in guid order; duplicates kept.
    QStringList earlyAccessFeatureIds() const;

    /// A file URL becomes its local path; the text is then cleaned as a folder path.
    static QString normalizePath(const QString &path);

private:
    /// The disabled record whose folder is the path or holds it, first in guid order.
    QMap<QString, DisabledEarlyAccessPack>::const_iterator findDisabledForPath(const QString &path) const;

    QList<std::shared_ptr<OrvanePack>> m_packs;
    QMap<QString, DisabledEarlyAccessPack> m_disabledEarlyAccess;
};

} // namespace tessaly::zel::zelqueryapi
