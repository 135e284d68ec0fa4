// How groups enter the manifest database, the dependency data, the early access passes and
// the kit lookup.
#include "query/core/manifestdb/manifestdbmaker.h"

#include "query/api/version.h"
#include "query/core/manifestdb/bspgroup.h"
#include "query/core/manifestdb/bspitem.h"
#include "query/core/manifestdb/manifestitem.h"

#include <QRegularExpression>

namespace tessaly::zel::zelqueryapi {

namespace {

// An item counts as early access only when its origin kind is EnabledEarlyAccessPack; the early
// access passes below all test items through this one check.
bool isEarlyAccess(const ManifestItem &item)
{
    return item.origin().kind == ManifestOrigin::EnabledEarlyAccessPack;
}

/// Removes the group's stored items that are no early access versions.
void keepEarlyAccessItems(ManifestGroup &group)
{
    // The loop runs over a copy of the item list, because removeItemInstance changes the group's
    // stored list while the loop is still going.
    const QList<std::shared_ptr<ManifestItem>> items = group.items();
    for (const auto &item : items) {
        if (!isEarlyAccess(*item))
            group.removeItemInstance(item);
    }
}

} // namespace

// A null group gives an empty message list. The repository-name rule comes first: a group with
// another id and the same repository name blocks this one, unless both are applications. After
// that, only the copy without excluded items can enter the database, and only if its id and URL
// were not discarded at this precedence or higher.
QueryAPIErrorList ManifestDbMaker::mergeGroup(const std::shared_ptr<ManifestGroup> &group, int mergeMode)
{
    QueryAPIErrorList errors;
    if (!group)
        return errors;
    const QString repoName = group->repoName();
    const std::shared_ptr<ManifestGroup> sameRepository = findGroupByRepoName(repoName);
    if (sameRepository && sameRepository->id() != group->id() && !(group->isApp() && sameRepository->isApp())) {
        // A lower precedence loses silently, and the held group stays as it is.
        if (group->precedence() < sameRepository->precedence())
            return errors;
        // At equal precedence both groups are recorded as discarded, so later groups with either
        // id or URL, at that precedence or lower, are turned away by isDiscarded.
        if (group->precedence() == sameRepository->precedence()) {
            discardGroup(sameRepository);
            discardGroup(group);
            reportRepoNameConflict(*group, errors);
            reportRepoNameConflict(*sameRepository, errors);
            return errors;
        }
        // The held group of lower precedence only leaves the view. It is not recorded as
        // discarded, so it can still come back later.
        erase(sameRepository->id());
    }

    // withoutExcludedItems works on a clone, so the caller's group keeps all of its items.
    const std::shared_ptr<ManifestGroup> kept = group->withoutExcludedItems(&m_excludedItems);
    if (!kept->hasItems()) {
        errors.add(QueryAPIError(2, tr("%1 with ID \"%2\" will be skipped since all items were filtered out due to "
                                       "merge conflicts.")
                                        .arg(kept->typeName(), kept->id())));
        return errors;
    }
    // A discarded id is never stored. A group already held under the id is dropped if the earlier
    // steps left it with no items.
    if (isDiscarded(kept, errors))
        dropGroupIfEmpty(kept->id());
    else
        insertGroup(kept, repoName, mergeMode, errors);
    return errors;
}

// An id discarded at precedence 2 turns away groups of precedence 2 or 1 and lets precedence 3
// through; a URL is checked the same way after its ".git" ending is removed. Only a URL match adds
// a message.
bool ManifestDbMaker::isDiscarded(const std::shared_ptr<ManifestGroup> &group, QueryAPIErrorList &errors) const
{
    const auto id = m_discardedIds.constFind(group->id());
    if (id != m_discardedIds.cend() && group->precedence() <= id.value())
        return true;
    // With no discarded URLs, the URL is not normalized at all.
    if (m_discardedUrls.isEmpty())
        return false;
    const auto url = m_discardedUrls.constFind(urlWithoutGitSuffix(group->uri()));
    if (url != m_discardedUrls.cend() && group->precedence() <= url.value()) {
        reportRepoNameConflict(*group, errors);
        return true;
    }
    return false;
}

void ManifestDbMaker::insertGroup(const std::shared_ptr<ManifestGroup> &group, const QString &repoName, int mergeMode,
                                  QueryAPIErrorList &errors)
{
    // One search of the id finds the held group or the place of a new one; a group stored new
    // keeps its items, so only a merge can leave the id empty.
    const QString &id = group->id();
    // std::as_const selects the const lowerBound, so the map is not detached, and its iterator
    // also serves as the insertion hint below.
    const auto at = std::as_const(*m_currentGroups).lowerBound(id);
    if (at != m_currentGroups->cend() && at.key() == id) {
        const std::shared_ptr<ManifestGroup> held = at.value();
        mergeIntoExisting(id, group, held, mergeMode, errors);
        // The merge can leave the held group with no items, or replace it, so the id is looked up
        // again before it is dropped.
        dropGroupIfEmpty(id);
        return;
    }
    m_currentGroups->insert(at, id, group);
    indexId(*m_currentIndex, repoName, id);
}

// The held group's verbose output is relayed only while tryMerge runs. If the merge fails, a group
// of the same kind discards the id, and differing kinds at equal precedence discard it with a
// message. Otherwise the incoming group replaces the held one under mode 3, or under mode 1 when
// the incoming precedence is higher; in any other mode the held group stays.
void ManifestDbMaker::mergeIntoExisting(const QString &id, const std::shared_ptr<ManifestGroup> &incoming,
                                        const std::shared_ptr<ManifestGroup> &held, int mergeMode,
                                        QueryAPIErrorList &errors)
{
    const QMetaObject::Connection relay =
        connect(held.get(), &ManifestGroup::verboseOutput, this, &ManifestDbMaker::verboseOutput);
    QStringList conflicts;
    // The name is taken before tryMerge because the merge can change the held group's URI, and
    // reindex needs the old name.
    const QString repoName = held->repoName();
    const bool merged = held->tryMerge(incoming, m_excludedItems, conflicts, mergeMode, errors);
    disconnect(relay);
    // A group of higher precedence brings its own URI.
    reindex(id, repoName);
    // tryMerge can add entries to m_excludedItems, and this applies them to the held items.
    held->removeExcludedItems(m_excludedItems);
    if (merged) {
        held->sortItems();
        return;
    }
    // Groups of the same kind that fail to merge lose the id entirely.
    if (held->typeName() == incoming->typeName()) {
        discardGroupById(id);
        return;
    }
    if (held->precedence() == incoming->precedence()) {
        errors.add(QueryAPIError(3, tr("\"%1\" and \"%2\" items with ID \"%3\" were found in this super-manifest. All "
                                       "items with ID \"%3\" in this super-manifest will be discarded.")
                                        .arg(held->typeName(), incoming->typeName(), held->id())));
        discardGroupById(id);
        return;
    }
    // erase has just removed the id, so the recursive insertGroup stores the incoming group as new
    // and does not recurse again.
    if (mergeMode == 3 || (mergeMode == 1 && held->precedence() < incoming->precedence())) {
        erase(id);
        insertGroup(incoming, incoming->repoName(), mergeMode, errors);
    }
}

// Discarded applications do not record their URL, which matches mergeGroup letting applications
// share a repository name. A second discard of the same id overwrites the recorded precedence.
void ManifestDbMaker::discardGroup(const std::shared_ptr<ManifestGroup> &group)
{
    erase(group->id());
    m_discardedIds.insert(group->id(), group->precedence());
    if (!group->isApp())
        m_discardedUrls.insert(urlWithoutGitSuffix(group->uri()), group->precedence());
}

// Nothing happens when the current view holds no group of the id.
void ManifestDbMaker::discardGroupById(const QString &id)
{
    if (const std::shared_ptr<ManifestGroup> group = groupById(id))
        discardGroup(group);
}

void ManifestDbMaker::reportRepoNameConflict(const ManifestGroup &group, QueryAPIErrorList &errors)
{
    // Any group that is neither a board nor an application is reported as middleware.
    const QString kind = group.isBsp() ? tr("Boards") : group.isApp() ? tr("Applications") : tr("Middleware");
    errors.add(QueryAPIError(4, tr("All %1 with ID \"%2\" in this super-manifest will be discarded because found other "
                                   "item which refers to the same git reponame (%3).")
                                    .arg(kind, group.id(), group.repoName())));
}

void ManifestDbMaker::dropGroupIfEmpty(const QString &id)
{
    const std::shared_ptr<ManifestGroup> group = groupById(id);
    if (group && !group->hasItems())
        erase(id);
}

// For example, with "Foo" held and "foo" incoming, "Foo" is recorded, the held "Foo" is removed,
// the incoming "foo" is skipped, and one warning names "Foo".
void ManifestDbMaker::addSdkDefinitions(const QList<std::shared_ptr<const SdkGroup>> &incoming,
                                        QueryAPIErrorList &errors)
{
    // Only the definitions held before the call are compared: an id twice in the incoming list
    // is no conflict here (the SDK manifest reader drops those).
    QStringList duplicated;
    for (const auto &added : incoming) {
        for (const auto &held : std::as_const(m_sdkGroups)) {
            if (held->id().compare(added->id(), Qt::CaseInsensitive) == 0)
                duplicated.append(held->id());
        }
    }
    for (const QString &id : std::as_const(duplicated)) {
        errors.add(QueryAPIError(3, tr("Duplicate SDK definitions with ID '%1' detected. Discarding all of them.")
                                        .arg(id)));
    }
    // The case-insensitive contains also catches incoming ids that differ from the held id only in
    // letter case.
    const auto isDuplicated = [&duplicated](const std::shared_ptr<const SdkGroup> &group) {
        return duplicated.contains(group->id(), Qt::CaseInsensitive);
    };
    m_sdkGroups.removeIf(isDuplicated);
    for (const auto &added : incoming) {
        if (!isDuplicated(added))
            m_sdkGroups.append(added);
    }
}

// operator[] creates the depender's list on first use, so the entry of a depender never stays
// empty after this call.
void ManifestDbMaker::addDependency(const ItemKey &depender, const ItemKey &dependee)
{
    QList<ItemKey> &dependees = m_dependencies[depender];
    if (!dependees.contains(dependee))
        dependees.append(dependee);
}

int ManifestDbMaker::removeDependencies(const ItemKey &depender)
{
    // QMap keys are unique, so the count is 0 or 1.
    return int(m_dependencies.remove(depender));
}

QList<ItemKey> ManifestDbMaker::dependenciesOf(const ItemKey &depender) const
{
    // A depender with no entry gives an empty list.
    return m_dependencies.value(depender);
}

QList<ItemKey> ManifestDbMaker::dependenciesOf(const std::shared_ptr<const ItemKey> &depender) const
{
    return depender ? dependenciesOf(*depender) : QList<ItemKey>();
}

// erase returns the next entry, which keeps the walk valid when an unknown depender is removed.
// Dependees are edited in place through the reference. A missing dependee is reported but kept in
// the list.
void ManifestDbMaker::applyDependencyManifest(QueryAPIErrorList &errors, const QSet<ItemKey> &setAside)
{
    for (auto entry = m_dependencies.begin(); entry != m_dependencies.end();) {
        const ItemKey &depender = entry.key();
        if (!findItem(depender)) {
            // A depender that was set aside stays without a message, even though no item of it is
            // found.
            if (setAside.contains(depender)) {
                ++entry;
                continue;
            }
            errors.add(QueryAPIError(3, tr("Found unknown depender \"%1\" \"%2\" in the dependency manifest data.")
                                            .arg(depender.id, depender.version)));
            entry = m_dependencies.erase(entry);
            continue;
        }
        QList<ItemKey> &dependees = entry.value();
        // The index does not advance after removeAt, because the next dependee slides into
        // position i.
        for (qsizetype i = 0; i < dependees.size();) {
            // The dependee is copied because removeAt would leave a reference to it dangling.
            const ItemKey dependee = dependees[i];
            if (dependee == depender) {
                errors.add(QueryAPIError(3, tr("Dependee \"%1\" \"%2\" is the same as the depender.")
                                                .arg(dependee.id, dependee.version)));
                dependees.removeAt(i);
                continue;
            }
            if (!findItem(dependee)) {
                errors.add(QueryAPIError(3, tr("\"%1\" \"%2\" requires \"%3\" \"%4\" which is not present in the "
                                               "manifest data.")
                                                .arg(depender.id, depender.version, dependee.id, dependee.version)));
            }
            ++i;
        }
        ++entry;
    }
}

// Only mixed groups change. With 3 versions of which 1 is early access, only that one remains;
// groups that are all early access, or have none, are left alone. Boards are handled by
// restrictToEarlyAccessItems.
void ManifestDbMaker::preferEarlyAccessItems()
{
    for (const auto &group : currentGroups()) {
        if (!group->isApp() && !group->isLib())
            continue;
        const auto &items = group->items();
        const auto early = std::count_if(items.cbegin(), items.cend(),
                                         [](const std::shared_ptr<ManifestItem> &item) { return isEarlyAccess(*item); });
        if (early > 0 && early < items.size())
            keepEarlyAccessItems(*group);
    }
}

int ManifestDbMaker::countEarlyAccess(bool boards) const
{
    int count = 0;
    // The filter never keeps an item, so the listing returns no groups and serves only to visit
    // each narrowed item once.
    const ItemFilter counter = [&count](const std::shared_ptr<const ManifestItem> &item) {
        count += isEarlyAccess(*item) ? 1 : 0;
        return false;
    };
    if (boards)
        bspGroups(counter);
    else
        libGroups(counter);
    return count;
}

int ManifestDbMaker::earlyAccessItemCount() const
{
    return countEarlyAccess(true);
}

int ManifestDbMaker::earlyAccessLibraryItemCount() const
{
    return countEarlyAccess(false);
}

// Emptied boards are collected first and removed after the loop, because removeGroup changes the
// map that the loop walks.
void ManifestDbMaker::restrictToEarlyAccessItems()
{
    QList<std::shared_ptr<ManifestGroup>> emptied;
    for (const auto &group : currentGroups()) {
        if (!group->isBsp())
            continue;
        keepEarlyAccessItems(*group);
        if (!group->hasItems())
            emptied.append(group);
    }
    for (const auto &group : std::as_const(emptied))
        removeGroup(group);
}

QList<std::shared_ptr<BspItem>> ManifestDbMaker::bspItemsForKit(const QString &kit) const
{
    // The expressions are compiled once and shared by every call.
    static const QRegularExpression kitIds(QStringLiteral("\\[KitIds:(.*)\\]"));
    static const QRegularExpression separator(QStringLiteral("\\s*,\\s*"));
    QMap<QString, std::shared_ptr<BspItem>> found;
    bspGroups([&](const std::shared_ptr<const ManifestItem> &item) {
        const auto board = std::dynamic_pointer_cast<BspItem>(std::const_pointer_cast<ManifestItem>(item));
        if (!board)
            return false;
        QStringList kits;
        // For "[KitIds: A, B]" the greedy capture gives " A, B", which is trimmed and split on
        // commas with any whitespace, giving ["A", "B"].
        for (const QString &text : {board->description(), board->versionDescription()}) {
            const QRegularExpressionMatch match = kitIds.match(text);
            if (match.hasMatch())
                kits += match.captured(1).trimmed().split(separator, Qt::SkipEmptyParts);
        }
        // Once a board name has a matching version, later versions of that name are skipped. A
        // name whose first version does not match can still match through a later one.
        if (found.contains(board->name()))
            return false;
        if (kit == board->chips().first || kit == board->chips().second || kits.contains(kit))
            found.insert(board->name(), board);
        return false;
    });
    // The values come back in board-name order, one per name.
    return found.values();
}

} // namespace tessaly::zel::zelqueryapi
