#pragma once

#include "query/core/manifestdb/manifestgroup.h"

namespace tessaly::zel::zelqueryapi {

class AppItem;

/// An application (a code example), read from an application manifest.
class AppGroup : public ManifestGroup, public std::enable_shared_from_this<AppGroup>
{
    Q_OBJECT

public:
    AppGroup(Logger *logger, QString id, QString name, QUrl uri, QString description, QString category,
             QString requiredCapabilitiesText, int precedence, QList<CapabilityDefinition> capabilityDefinitions,
             QStringList keywords, QString requiredCapabilitiesV2Text);

    bool isApp() const override { return true; }
    QStringList merge(const std::shared_ptr<ManifestGroup> &other, ExcludedItems &excludedItems,
                      QueryAPIErrorList &errors) override;
    bool tryMerge(const std::shared_ptr<ManifestGroup> &other, ExcludedItems &excludedItems, QStringList &conflicts,
                  int mergeMode, QueryAPIErrorList &errors) override;
    std::shared_ptr<ManifestGroup> clone() const override;
    bool mergeItems(const std::shared_ptr<ManifestItem> &incoming, QueryAPIErrorList &errors,
                    ExcludedItems &excludedItems, QStringList &conflicts, int mergeMode) override;

    const QStringList &keywords() const { return m_keywords; }
    const QString &requiredCapabilitiesV2Text() const { return m_requiredCapabilitiesV2Text; }
    /// Some non-empty filter occurs, ignoring case, inside one of the group's keywords.
    bool matchesKeywords(const QStringList &filters) const;

    /// The application items, newest first.
    QList<std::shared_ptr<AppItem>> appItems() const;
    std::shared_ptr<AppItem> representativeAppItem(int flags) const;
    std::shared_ptr<AppItem> firstCompatibleAppItem(const ManifestItem &item) const;
    /// Builds an application item of this group from the version's fields and appends it.
    /// Throws std::bad_weak_ptr when no shared pointer holds the group.
    std::shared_ptr<AppItem> addAppItem(QString versionNum, const QString &commit, QString versionDescription,
                                        QList<int> flowVersions, Version toolsMinVersion, Version toolsMaxVersion,
                                        QString requiredCapabilitiesText, QString requiredCapabilitiesV2Text,
                                        QUrl manifestUrl, int precedence, ManifestOrigin origin);

    /// The kind's fields, then the base merge. May throw QueryAPIError like mergeGroup.
    QStringList mergeAppGroup(const std::shared_ptr<AppGroup> &other, ExcludedItems &excludedItems, int mergeMode,
                              QueryAPIErrorList &errors);

private:
    QStringList m_keywords;
    QString m_requiredCapabilitiesV2Text;
};

} // namespace tessaly::zel::zelqueryapi
