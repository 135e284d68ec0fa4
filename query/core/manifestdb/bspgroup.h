#pragma once

#include "query/core/manifestdb/manifestgroup.h"

#include <QPair>

namespace tessaly::zel::zelqueryapi {

class BspItem;

/// A board support package, read from a board manifest.
class BspGroup : public ManifestGroup, public std::enable_shared_from_this<BspGroup>
{
    Q_OBJECT

public:
    BspGroup(Logger *logger, QString id, QString name, QUrl uri, QString description, QString category,
             QString providedCapabilitiesText, int precedence, QList<CapabilityDefinition> capabilityDefinitions,
             QPair<QString, QString> chips, QUrl documentationUrl, QString summary, int defaultLocation);

    bool isBsp() const override { return true; }
    QStringList merge(const std::shared_ptr<ManifestGroup> &other, ExcludedItems &excludedItems,
                      QueryAPIErrorList &errors) override;
    bool tryMerge(const std::shared_ptr<ManifestGroup> &other, ExcludedItems &excludedItems, QStringList &conflicts,
                  int mergeMode, QueryAPIErrorList &errors) override;
    std::shared_ptr<ManifestGroup> clone() const override;
    bool mergeItems(const std::shared_ptr<ManifestItem> &incoming, QueryAPIErrorList &errors,
                    ExcludedItems &excludedItems, QStringList &conflicts, int mergeMode) override;

    /// The MCU and radio chip names of the newest item; the group's own without items.
    QPair<QString, QString> chips() const;
    /// The newest item's documentation URL; the group's own without items.
    QUrl documentationUrl() const;
    /// The newest item's summary; the group's own without items.
    QString summary() const;
    /// The board's own default location kind.
    int defaultLocation() const { return m_defaultLocation; }

    /// The board items, newest first.
    QList<std::shared_ptr<BspItem>> bspItems() const;
    std::shared_ptr<BspItem> firstCompatibleBspItem(const ManifestItem &item) const;
    /// Builds a board item of this group from the version's fields and appends it. Throws
    /// std::bad_weak_ptr when no shared pointer holds the group.
    std::shared_ptr<BspItem> addBspItem(QString versionNum, const QString &commit, QString prefix,
                                        QString versionDescription, QList<int> flowVersions, Version toolsMinVersion,
                                        Version toolsMaxVersion, QString providedCapabilitiesText, QUrl manifestUrl,
                                        bool notForLocking, int groupDefaultLocation, int versionDefaultLocation,
                                        int precedence, ManifestOrigin origin);

    /// The kind's fields, then the base merge. May throw QueryAPIError like mergeGroup.
    QStringList mergeBspGroup(const std::shared_ptr<BspGroup> &other, ExcludedItems &excludedItems, int mergeMode,
                              QueryAPIErrorList &errors);

private:
    std::shared_ptr<BspItem> newestBspItem() const;

    QPair<QString, QString> m_chips;
    QUrl m_documentationUrl;
    QString m_summary;
    int m_defaultLocation = 0;
};

} // namespace tessaly::zel::zelqueryapi
