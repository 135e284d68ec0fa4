#pragma once

#include "query/api/manifestitems.h"
#include "query/api/queryapierrorlist.h"
#include "query/core/manifestdb/capabilitydefinition.h"

#include <QMap>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace tessaly::zel::zelqueryapi {

class Logger;
class ManifestItem;
struct ManifestOrigin;
class QueryAPIErrorList;
class Version;

/// Versions excluded because two manifests of the precedence contradicted each other.
using ExcludedItems = QMap<ItemKey, int>;

/// One downloadable asset with every version of it that the manifests list. The kinds are
/// BspGroup, LibGroup and AppGroup. Items are kept in the order stored; sortedItems gives them
/// newest first, and the first item in that order supplies the displayed name and description.
/// Used by one thread at a time.
class ManifestGroup : public QObject
{
    Q_OBJECT

public:
    /// Selection flags of representativeItem.
    enum RepresentativeFlags : int {
        PreferEnabledEarlyAccess = 1,
        SkipLatestBranches = 2,
    };

    ~ManifestGroup() override;

    virtual bool isCompatibleWith(const ManifestGroup &other) const;
    /// Some item of the group is compatible with the item.
    virtual bool hasCompatibleItem(const ManifestItem &item) const;
    /// The items newest first (ties in stored order); cached until the item list changes.
    virtual QList<std::shared_ptr<ManifestItem>> sortedItems() const;
    /// The items in the order stored.
    virtual const QList<std::shared_ptr<ManifestItem>> &items() const { return m_items; }
    virtual bool isApp() const { return false; }
    virtual bool isBsp() const { return false; }
    virtual bool isLib() const { return false; }
    /// "Board", "Application" or "Middleware".
    virtual QString typeName() const;
    /// Merges a group of the same id and kind in merge mode 1; errors instead of exceptions.
    virtual QStringList merge(const std::shared_ptr<ManifestGroup> &other, ExcludedItems &excludedItems,
                              QueryAPIErrorList &errors);
    /// Merges a group of the same id; false (nothing changed) when the kinds differ, false with
    /// the error added when the groups' URIs conflict. The conflicting field labels are appended.
    virtual bool tryMerge(const std::shared_ptr<ManifestGroup> &other, ExcludedItems &excludedItems,
                          QStringList &conflicts, int mergeMode, QueryAPIErrorList &errors) = 0;
    /// A new group of the same kind and fields sharing the items.
    virtual std::shared_ptr<ManifestGroup> clone() const = 0;
    /// Removes the first stored item with the item's id and commit.
    virtual void removeItem(const std::shared_ptr<ManifestItem> &item);
    /// Removes every entry that is this very item.
    virtual void removeItemInstance(const std::shared_ptr<ManifestItem> &item);
    /// Removes the items recorded in the map with their own precedence.
    virtual void removeExcludedItems(const ExcludedItems &excludedItems);
    /// Merges an incoming item with the stored item of the same commit; true when the version is
    /// to be excluded.
    virtual bool mergeItems(const std::shared_ptr<ManifestItem> &incoming, QueryAPIErrorList &errors,
                            ExcludedItems &excludedItems, QStringList &conflicts, int mergeMode);

    Logger *logger() const { return m_logger; }
    const QString &id() const { return m_id; }
    /// The group's own name; displayName is what users see.
    const QString &name() const { return m_name; }
    const QUrl &uri() const { return m_uri; }
    const QUrl &fileUrl() const { return m_fileUrl; }
    void setFileUrl(const QUrl &url) { m_fileUrl = url; }
    const QString &descriptionText() const { return m_descriptionText; }
    const QString &categoryText() const { return m_categoryText; }
    const QString &requiredCapabilitiesText() const { return m_requiredCapabilitiesText; }
    const QString &providedCapabilitiesText() const { return m_providedCapabilitiesText; }
    /// The provided capabilities text, or the required one when that is empty.
    const QString &capabilitiesText() const;
    /// The URL names the group's repository (a ".git" ending and a trailing slash do not count).
    bool matchesUri(const QUrl &url) const;
    const QString &packId() const { return m_packId; }
    void setPackId(const QString &packId) { m_packId = packId; }
    /// AvailabilityState of the group.
    int availability() const { return m_availability; }
    void setAvailability(int availability) { m_availability = availability; }
    int precedence() const { return m_precedence; }
    const QList<CapabilityDefinition> &capabilityDefinitions() const { return m_capabilityDefinitions; }
    bool hasItems() const { return !m_items.isEmpty(); }
    QString repoName() const;

    /// Appends the item without a duplicate check (see hasItem).
    void addItem(const std::shared_ptr<ManifestItem> &item);
    void clearItems();
    void setItems(const QList<std::shared_ptr<ManifestItem>> &items);
    /// Sorts the stored items by version key only, the greater first (ties keep their order).
    void sortItems();
    /// The first item, newest first, whose commit is the text exactly; empty when none.
    std::shared_ptr<ManifestItem> findItem(const QString &commit) const;
    bool hasItem(const QString &commit) const { return findItem(commit) != nullptr; }
    bool hasItem(const std::shared_ptr<ManifestItem> &item) const;
    /// Some item supports the flow version.
    bool supportsFlowVersion(int flowVersion) const;

    /// The newest item's name; the group's own name without items.
    QString displayName() const;
    /// The newest item's description; the group's own without items.
    QString description() const;

    /// The newest item (without latest branches with SkipLatestBranches; the newest of the
    /// enabled early access pack first with PreferEnabledEarlyAccess); empty when none.
    std::shared_ptr<ManifestItem> representativeItem(int flags) const;
    /// The version a latest-vN.X request stands for: the release of major N with the greatest
    /// minor and patch that is not marked not-for-locking, enabled early access items first.
    std::shared_ptr<ManifestItem> latestReleaseOfMajor(int major) const;
    /// The newest item compatible with the item; empty when none.
    std::shared_ptr<ManifestItem> firstCompatibleItem(const ManifestItem &item) const;

    /// A clone holding the items that support the tools version (maybe none).
    std::shared_ptr<ManifestGroup> filteredByToolsVersion(const Version &toolsVersion) const;
    /// A clone without the items recorded in the map with their own precedence (maybe none).
    std::shared_ptr<ManifestGroup> withoutExcludedItems(const ExcludedItems *excludedItems) const;

    /// Merges the other group of the same id into this one; returns the conflicting field labels.
    /// Throws QueryAPIError when the URIs or file URLs of equal precedences differ.
    QStringList mergeGroup(const std::shared_ptr<ManifestGroup> &other, ExcludedItems &excludedItems, int mergeMode,
                           QueryAPIErrorList &errors);
    /// Appends the definitions of unknown tokens; differing known ones are warned about.
    void mergeCapabilityDefinitions(const QList<CapabilityDefinition> &other, QueryAPIErrorList &errors);

signals:
    void startStep(int level, const QString &step);
    void finishStep(int level, const QString &step, bool success);
    void verboseOutput(int level, const QString &step);

protected:
    ManifestGroup(Logger *logger, QString id, QString name, QUrl uri, QString description, QString category,
                  QString requiredCapabilitiesText, QString providedCapabilitiesText, int precedence,
                  QList<CapabilityDefinition> capabilityDefinitions);

    /// True when the other group's fields win a merge of different precedences in the mode.
    bool takesOverFrom(const ManifestGroup &other, int mergeMode) const;
    /// Copies pack id, availability and the shared items into a clone.
    void fillClone(ManifestGroup &clone) const;

    /// The label into the list (once) and the debug message keeping this group's value.
    void groupFieldConflict(QStringList &conflicts, const QString &label);
    /// The label into the list (once) and the debug message keeping the stored item's value.
    void itemFieldConflict(QStringList &conflicts, const ManifestItem &item, const QString &label);
    /// The error that the incoming version is excluded for the field.
    static void exclusion(QueryAPIErrorList &errors, const ManifestItem &item, const QString &label);
    /// Logs the text at detail 4 and emits verboseOutput.
    void verboseMessage(const QString &text);

    void setCategoryText(const QString &text) { m_categoryText = text; }

    /// A kind's merge step over another group of its kind.
    template<typename Kind>
    using MergeStep = QStringList (Kind::*)(const std::shared_ptr<Kind> &, ExcludedItems &, int, QueryAPIErrorList &);

    /// merge of a kind: nothing for another kind, the error instead of a thrown conflict.
    template<typename Kind>
    QStringList mergeAs(MergeStep<Kind> step, const std::shared_ptr<ManifestGroup> &other,
                        ExcludedItems &excludedItems, QueryAPIErrorList &errors)
    {
        const std::shared_ptr<Kind> typed = std::dynamic_pointer_cast<Kind>(other);
        if (!typed)
            return {};
        try {
            return (static_cast<Kind *>(this)->*step)(typed, excludedItems, 1, errors);
        } catch (const QueryAPIError &error) {
            errors.add(error);
            return {};
        }
    }

    /// tryMerge of a kind.
    template<typename Kind>
    bool tryMergeAs(MergeStep<Kind> step, const std::shared_ptr<ManifestGroup> &other, ExcludedItems &excludedItems,
                    QStringList &conflicts, int mergeMode, QueryAPIErrorList &errors)
    {
        const std::shared_ptr<Kind> typed = std::dynamic_pointer_cast<Kind>(other);
        if (!typed)
            return false;
        try {
            conflicts += (static_cast<Kind *>(this)->*step)(typed, excludedItems, mergeMode, errors);
            return true;
        } catch (const QueryAPIError &error) {
            errors.add(error);
            return false;
        }
    }

private:
    void dropCache() { m_sortedItemsCache.clear(); }

    Logger *m_logger = nullptr;
    QString m_id;
    QString m_name;
    QUrl m_uri;
    QUrl m_fileUrl;
    QString m_descriptionText;
    QString m_categoryText;
    QString m_requiredCapabilitiesText;
    QString m_providedCapabilitiesText;
    QString m_packId;
    int m_availability = 0;
    int m_precedence = 0;
    QList<std::shared_ptr<ManifestItem>> m_items;
    mutable QList<std::shared_ptr<ManifestItem>> m_sortedItemsCache;
    QList<CapabilityDefinition> m_capabilityDefinitions;
};

/// The group's items of the kind's item class, newest first.
template<typename Item>
QList<std::shared_ptr<Item>> itemsOfKind(const ManifestGroup &group)
{
    QList<std::shared_ptr<Item>> result;
    for (const auto &item : group.sortedItems()) {
        if (auto typed = std::dynamic_pointer_cast<Item>(item))
            result.append(typed);
    }
    return result;
}

/// True for a text of the UUID form (version 1 to 5, the RFC variant).
bool isUuidText(const QString &text);

} // namespace tessaly::zel::zelqueryapi
