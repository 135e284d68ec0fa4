/*
 * Holds the versions (items) of one asset together with the group's own fields, and answers
 * lookups over them. Most lookups read a cached list built by sortNewestFirst, and every change to
 * the item list drops that cache. merge runs mergeGroup in mode 1 and turns a thrown QueryAPIError
 * into a message. Field conflicts go out as verbose messages, to the logger when one is set and
 * always through verboseOutput; items that must leave the database are reported through exclusion.
 * Narrowed copies are made by clone and then have their items replaced.
 */
#include "query/core/manifestdb/manifestgroup.h"

#include "query/api/queryapierrorlist.h"
#include "query/api/version.h"
#include "query/core/manifestdb/manifestdbmaker.h"
#include "query/core/manifestdb/manifestitem.h"
#include "query/core/contentpaths.h"
#include "query/core/logger.h"
#include "query/core/pathhelpers.h"

#include <QRegularExpression>

#include <algorithm>

namespace tessaly::zel::zelqueryapi {

// The URI and the file URL both start as the given URI.
ManifestGroup::ManifestGroup(Logger *logger, QString id, QString name, QUrl uri, QString description,
                             QString category, QString requiredCapabilitiesText, QString providedCapabilitiesText,
                             int precedence, QList<CapabilityDefinition> capabilityDefinitions)
    : m_logger(logger),
      m_id(std::move(id)),
      m_name(std::move(name)),
      m_uri(uri),
      m_fileUrl(std::move(uri)),
      m_descriptionText(std::move(description)),
      m_categoryText(std::move(category)),
      m_requiredCapabilitiesText(std::move(requiredCapabilitiesText)),
      m_providedCapabilitiesText(std::move(providedCapabilitiesText)),
      m_precedence(precedence),
      m_capabilityDefinitions(std::move(capabilityDefinitions))
{
}

ManifestGroup::~ManifestGroup() = default;

// True as soon as any item of this group has a compatible item in the other group, so an empty
// group is never compatible.
bool ManifestGroup::isCompatibleWith(const ManifestGroup &other) const
{
    const QList<std::shared_ptr<ManifestItem>> sorted = sortedItems();
    return std::any_of(sorted.cbegin(), sorted.cend(),
                       [&other](const std::shared_ptr<ManifestItem> &item) { return other.hasCompatibleItem(*item); });
}

bool ManifestGroup::hasCompatibleItem(const ManifestItem &item) const
{
    return firstCompatibleItem(item) != nullptr;
}

QList<std::shared_ptr<ManifestItem>> ManifestGroup::sortedItems() const
{
    // An empty cache stands both for a dropped cache and for a group with no items, so an empty
    // group rebuilds it on every call.
    if (m_sortedItemsCache.isEmpty())
        m_sortedItemsCache = sortNewestFirst(m_items);
    return m_sortedItemsCache;
}

QString ManifestGroup::typeName() const
{
    // The names are translated once, so later language changes do not reach them.
    static const QString board = tr("Board");
    static const QString application = tr("Application");
    static const QString middleware = tr("Middleware");
    if (isBsp())
        return board;
    if (isApp())
        return application;
    if (isLib())
        return middleware;
    // A group of none of the three kinds gives an empty name.
    return QString();
}

// The merge mode is fixed at 1. A thrown error becomes a message, and in that case no conflicts
// are returned.
QStringList ManifestGroup::merge(const std::shared_ptr<ManifestGroup> &other, ExcludedItems &excludedItems,
                                 QueryAPIErrorList &errors)
{
    try {
        return mergeGroup(other, excludedItems, 1, errors);
    } catch (const QueryAPIError &error) {
        errors.add(error);
        return {};
    }
}

// An item is matched by id and commit, and only the first match is removed. A null item is
// ignored, and otherwise the cache is dropped even when nothing matched.
void ManifestGroup::removeItem(const std::shared_ptr<ManifestItem> &item)
{
    if (!item)
        return;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items[i]->id() == item->id() && m_items[i]->commit() == item->commit()) {
            m_items.removeAt(i);
            break;
        }
    }
    dropCache();
}

void ManifestGroup::removeItemInstance(const std::shared_ptr<ManifestItem> &item)
{
    // This matches by pointer identity and removes every occurrence.
    m_items.removeAll(item);
    dropCache();
}

void ManifestGroup::removeExcludedItems(const ExcludedItems &excludedItems)
{
    const qsizetype before = m_items.size();
    // An item goes only when its id and commit are excluded at its own precedence. For example, a
    // key excluded at 2 keeps the same version of precedence 1.
    m_items.removeIf([&excludedItems](const std::shared_ptr<ManifestItem> &item) {
        const auto found = excludedItems.constFind(ItemKey(item->id(), item->commit()));
        return found != excludedItems.cend() && found.value() == item->precedence();
    });
    if (m_items.size() != before)
        dropCache();
}

QString ManifestGroup::repoName() const
{
    return repoNameFromUrl(m_uri);
}

const QString &ManifestGroup::capabilitiesText() const
{
    // The provided text wins whenever it is not empty.
    return m_providedCapabilitiesText.isEmpty() ? m_requiredCapabilitiesText : m_providedCapabilitiesText;
}

bool ManifestGroup::matchesUri(const QUrl &url) const
{
    return sameRepositoryUrl(m_uri, url);
}

void ManifestGroup::addItem(const std::shared_ptr<ManifestItem> &item)
{
    m_items.append(item);
    dropCache();
}

void ManifestGroup::clearItems()
{
    m_items.clear();
    dropCache();
}

void ManifestGroup::setItems(const QList<std::shared_ptr<ManifestItem>> &items)
{
    m_items = items;
    dropCache();
}

void ManifestGroup::sortItems()
{
    // stable_sort keeps the stored order of equal version keys, giving descending key order. The
    // cache holds its own sorted list, so this reordering leaves it valid.
    std::stable_sort(m_items.begin(), m_items.end(),
                     [](const std::shared_ptr<ManifestItem> &a, const std::shared_ptr<ManifestItem> &b) {
                         return a->versionKey().compare(b->versionKey()) > 0;
                     });
}

std::shared_ptr<ManifestItem> ManifestGroup::findItem(const QString &commit) const
{
    // A commit is normally held once: the stored list answers without sorting.
    std::shared_ptr<ManifestItem> found;
    int count = 0;
    for (const auto &item : m_items) {
        // The post-increment sets found only on the first match and still counts every further
        // match.
        if (item->commit() == commit && count++ == 0)
            found = item;
    }
    // Only a commit stored twice or more reaches the sorted pass, which returns its first
    // occurrence in sorted order.
    if (count < 2)
        return found;
    for (const auto &item : sortedItems()) {
        if (item->commit() == commit)
            return item;
    }
    return {};
}

bool ManifestGroup::hasItem(const std::shared_ptr<ManifestItem> &item) const
{
    return item && hasItem(item->commit());
}

bool ManifestGroup::supportsFlowVersion(int flowVersion) const
{
    return std::any_of(m_items.cbegin(), m_items.cend(), [flowVersion](const std::shared_ptr<ManifestItem> &item) {
        return item->supportsFlowVersion(flowVersion);
    });
}

QString ManifestGroup::displayName() const
{
    // The group's own name is used only when the group has no items.
    return m_items.isEmpty() ? m_name : sortedItems().first()->name();
}

QString ManifestGroup::description() const
{
    return m_items.isEmpty() ? m_descriptionText : sortedItems().first()->description();
}

std::shared_ptr<ManifestItem> ManifestGroup::representativeItem(int flags) const
{
    QList<std::shared_ptr<ManifestItem>> candidates = sortedItems();
    // When every candidate is a latest branch, this can leave nothing and the method returns null.
    // Preferring early access falls back to the first candidate when no early access item is
    // found.
    if (flags & SkipLatestBranches)
        candidates.removeIf([](const std::shared_ptr<ManifestItem> &item) { return item->versionKey().isLatest(); });
    if (flags & PreferEnabledEarlyAccess) {
        for (const auto &item : std::as_const(candidates)) {
            if (item->origin().kind == ManifestOrigin::EnabledEarlyAccessPack)
                return item;
        }
    }
    return candidates.isEmpty() ? nullptr : candidates.first();
}

// Only releases of the major version that are not marked notForLocking count. For 2.1.3 and 2.3.0,
// 2.3.0 wins, and the strict comparison keeps the earlier one in sorted order on ties. Early
// access items are searched first, and the full list only when none fits.
std::shared_ptr<ManifestItem> ManifestGroup::latestReleaseOfMajor(int major) const
{
    const auto pick = [major](const QList<std::shared_ptr<ManifestItem>> &items) {
        std::shared_ptr<ManifestItem> result;
        qint64 bestMinor = -1;
        qint64 bestPatch = -1;
        for (const auto &item : items) {
            const VersionKey &key = item->versionKey();
            if (!key.isRelease() || item->notForLocking() || key.version().major() != major)
                continue;
            const qint64 minor = key.version().minor();
            const qint64 patch = key.version().patch();
            if (minor > bestMinor || (minor == bestMinor && patch > bestPatch)) {
                result = item;
                bestMinor = minor;
                bestPatch = patch;
            }
        }
        return result;
    };
    const QList<std::shared_ptr<ManifestItem>> sorted = sortedItems();
    QList<std::shared_ptr<ManifestItem>> earlyAccess;
    for (const auto &item : sorted) {
        if (item->origin().kind == ManifestOrigin::EnabledEarlyAccessPack)
            earlyAccess.append(item);
    }
    if (std::shared_ptr<ManifestItem> found = pick(earlyAccess))
        return found;
    return pick(sorted);
}

std::shared_ptr<ManifestItem> ManifestGroup::firstCompatibleItem(const ManifestItem &item) const
{
    for (const auto &candidate : sortedItems()) {
        if (candidate->isCompatibleWith(item))
            return candidate;
    }
    return {};
}

std::shared_ptr<ManifestGroup> ManifestGroup::filteredByToolsVersion(const Version &toolsVersion) const
{
    // The copy keeps the group's fields and receives only the items that support the tools
    // version, so it can end up empty.
    const std::shared_ptr<ManifestGroup> copy = clone();
    QList<std::shared_ptr<ManifestItem>> kept;
    for (const auto &item : std::as_const(m_items)) {
        if (item->supportsToolsVersion(toolsVersion))
            kept.append(item);
    }
    copy->setItems(kept);
    return copy;
}

std::shared_ptr<ManifestGroup> ManifestGroup::withoutExcludedItems(const ExcludedItems *excludedItems) const
{
    const std::shared_ptr<ManifestGroup> copy = clone();
    // A null exclusion map gives a plain clone.
    if (excludedItems)
        copy->removeExcludedItems(*excludedItems);
    return copy;
}

bool ManifestGroup::takesOverFrom(const ManifestGroup &other, int mergeMode) const
{
    // Mode 3 always takes over. Mode 1 takes over only when this group's precedence number is
    // below the other's, and every other mode never does.
    return mergeMode == 3 || (mergeMode == 1 && m_precedence < other.m_precedence);
}

void ManifestGroup::fillClone(ManifestGroup &clone) const
{
    // Only the item list, pack id and availability are copied here. The items are shared pointers,
    // so the clone shares the item objects with this group.
    clone.setItems(m_items);
    clone.setPackId(m_packId);
    clone.setAvailability(m_availability);
}

void ManifestGroup::verboseMessage(const QString &text)
{
    if (m_logger) {
        // The logger is optional, but the signal below is emitted in every case, at level 4.
        m_logger->beginMessage(MessageHeader{Logger::nextMessageNumber(), 1, 4});
        *m_logger << text;
        m_logger->endMessage(Logger::EndMessage);
    }
    emit verboseOutput(4, text);
}

void ManifestGroup::groupFieldConflict(QStringList &conflicts, const QString &label)
{
    // Each label enters the conflict list once, while a message is written on every call.
    if (!conflicts.contains(label))
        conflicts.append(label);
    verboseMessage(tr("The '%1' field conflict found. Keeping the first found value for the Group ID \"%2\".")
                       .arg(label, m_id));
}

void ManifestGroup::itemFieldConflict(QStringList &conflicts, const ManifestItem &item, const QString &label)
{
    if (!conflicts.contains(label))
        conflicts.append(label);
    verboseMessage(tr("The '%1' field conflict found. Keeping the first found value for the Item ID \"%2\" and "
                      "version \"%3\".")
                       .arg(label, item.id(), item.commit()));
}

void ManifestGroup::exclusion(QueryAPIErrorList &errors, const ManifestItem &item, const QString &label)
{
    // The precedence is shown through contentKindName, and the message is added at level 4.
    errors.add(QueryAPIError(4, tr("The id \"%1\" with version \"%2\" and precedence \"%3\" appear in two different "
                                   "manifests and have conflicting field: \"%4\". This item will be excluded from "
                                   "the database.")
                                    .arg(item.id(), item.commit(), contentKindName(item.precedence()), label)));
}

} // namespace tessaly::zel::zelqueryapi
