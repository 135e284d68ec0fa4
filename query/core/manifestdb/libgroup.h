#pragma once

#include "query/core/manifestdb/manifestgroup.h"

namespace tessaly::zel::zelqueryapi {

class LibItem;

/// A middleware library, read from a middleware manifest.
class LibGroup : public ManifestGroup, public std::enable_shared_from_this<LibGroup>
{
    Q_OBJECT

public:
    LibGroup(Logger *logger, QString id, QString name, QUrl uri, QString description, QString category,
             QString requiredCapabilitiesText, QString providedCapabilitiesText, int precedence,
             QList<CapabilityDefinition> capabilityDefinitions, QString mutexGroup,
             QString requiredCapabilitiesV2Text, int libraryType, int defaultLocation, bool hidden);

    bool isLib() const override { return true; }
    QStringList merge(const std::shared_ptr<ManifestGroup> &other, ExcludedItems &excludedItems,
                      QueryAPIErrorList &errors) override;
    bool tryMerge(const std::shared_ptr<ManifestGroup> &other, ExcludedItems &excludedItems, QStringList &conflicts,
                  int mergeMode, QueryAPIErrorList &errors) override;
    std::shared_ptr<ManifestGroup> clone() const override;
    bool mergeItems(const std::shared_ptr<ManifestItem> &incoming, QueryAPIErrorList &errors,
                    ExcludedItems &excludedItems, QStringList &conflicts, int mergeMode) override;

    const QString &mutexGroup() const { return m_mutexGroup; }
    const QString &requiredCapabilitiesV2Text() const { return m_requiredCapabilitiesV2Text; }
    /// LibraryType of the group.
    int libraryType() const { return m_libraryType; }
    int defaultLocation() const { return m_defaultLocation; }
    bool isHidden() const { return m_hidden; }

    /// The library items, newest first.
    QList<std::shared_ptr<LibItem>> libItems() const;
    /// representativeItem as a library item.
    std::shared_ptr<LibItem> representativeLibItem(int flags) const;
    std::shared_ptr<LibItem> firstCompatibleLibItem(const ManifestItem &item) const;
    /// Builds a library item of this group from the version's fields and appends it. Throws
    /// std::bad_weak_ptr when no shared pointer holds the group.
    std::shared_ptr<LibItem> addLibItem(QString versionNum, const QString &commit, QString prefix,
                                        QString versionDescription, QList<int> flowVersions, Version toolsMinVersion,
                                        Version toolsMaxVersion, QString requiredCapabilitiesText,
                                        QString requiredCapabilitiesV2Text, QString providedCapabilitiesText,
                                        QUrl manifestUrl, bool notForLocking, int libraryType,
                                        int defaultLocationKind, bool hidden, int precedence, ManifestOrigin origin);

    /// The kind's fields, then the base merge. May throw QueryAPIError like mergeGroup.
    QStringList mergeLibGroup(const std::shared_ptr<LibGroup> &other, ExcludedItems &excludedItems, int mergeMode,
                              QueryAPIErrorList &errors);

private:
    QString m_mutexGroup;
    QString m_requiredCapabilitiesV2Text;
    int m_libraryType = 0;
    int m_defaultLocation = 0;
    bool m_hidden = false;
};

} // namespace tessaly::zel::zelqueryapi
