/*
 * Keeps manifest groups by id, with an index from repository name to sorted group ids, and builds
 * a second, SDK-filtered map and index from them. m_currentGroups and m_currentIndex point at one
 * of the two pairs and are switched together by useSdkView. Lookups, removals and listings go
 * through that current view, but setSdk and localRepositoryGitDirs read the full set. The ...ById,
 * groupByUrl and findItem lookups return what is stored, while the find..., filtered and kind
 * listings return copies narrowed to the tools version, dropping groups left without items. The
 * class also keeps pack names of inactive repository and commit pairs.
 */
#include "query/core/manifestdb/manifestdbmaker.h"

#include "query/api/version.h"
#include "query/core/manifestdb/appgroup.h"
#include "query/core/manifestdb/bspgroup.h"
#include "query/core/manifestdb/bspitem.h"
#include "query/core/manifestdb/libgroup.h"
#include "query/core/manifestdb/libitem.h"
#include "query/core/pathhelpers.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace tessaly::zel::zelqueryapi {

namespace {

template<typename Kind>
std::shared_ptr<Kind> as(const std::shared_ptr<ManifestGroup> &group)
{
    // Empty when the group is null or not of the kind.
    return std::dynamic_pointer_cast<Kind>(group);
}

template<typename Kind>
QList<std::shared_ptr<Kind>> ofKind(const QList<std::shared_ptr<ManifestGroup>> &groups)
{
    // Groups not of the kind are skipped, so the result can be shorter than the input.
    QList<std::shared_ptr<Kind>> result;
    for (const auto &group : groups) {
        if (auto typed = as<Kind>(group))
            result.append(typed);
    }
    return result;
}


} // namespace

QUrl urlWithoutGitSuffix(const QUrl &url)
{
    const QString text = url.toString(QUrl::StripTrailingSlash);
    if (text.endsWith(QLatin1String(".git"), Qt::CaseInsensitive))
        return QUrl(text.left(text.size() - 4), QUrl::TolerantMode);
    return url;
}

bool sameRepositoryUrl(const QUrl &a, const QUrl &b)
{
    return urlWithoutGitSuffix(a) == urlWithoutGitSuffix(b);
}

// Every narrowing compares against this copy of the tools version.
ManifestDbMaker::ManifestDbMaker(const Version &toolsVersion) : m_toolsVersion(std::make_shared<Version>(toolsVersion))
{
}

ManifestDbMaker::~ManifestDbMaker() = default;

void ManifestDbMaker::indexId(RepoIndex &index, const QString &repoName, const QString &id)
{
    // operator[] creates the repository's list when it is missing. lower_bound keeps the list
    // sorted and the check keeps each id once: ["a","c"] with "b" gives ["a","b","c"], and adding
    // "c" again changes nothing.
    QStringList &ids = index[repoName];
    const auto at = std::lower_bound(ids.begin(), ids.end(), id);
    if (at == ids.end() || *at != id)
        ids.insert(at, id);
}

void ManifestDbMaker::unindexId(RepoIndex &index, const QString &repoName, const QString &id)
{
    // An unknown repository is ignored. An emptied list is erased, so no repository keeps an empty
    // entry.
    const auto ids = index.find(repoName);
    if (ids == index.end())
        return;
    ids->removeOne(id);
    if (ids->isEmpty())
        index.erase(ids);
}

void ManifestDbMaker::erase(const QString &id)
{
    // Only the current view is touched; erasing from the SDK view leaves the full set alone.
    const auto found = m_currentGroups->constFind(id);
    if (found == m_currentGroups->cend())
        return;
    // The repository name is copied before the erase because the map no longer holds the group
    // afterwards, and the index entry must still be found.
    const QString repoName = found.value()->repoName();
    m_currentGroups->erase(found);
    unindexId(*m_currentIndex, repoName, id);
}

void ManifestDbMaker::reindex(const QString &id, const QString &oldRepoName)
{
    // Meant for use after a group's repository name changed, with oldRepoName being the name the
    // id is indexed under. A missing group or an unchanged name leaves the index as it is.
    const std::shared_ptr<ManifestGroup> group = groupById(id);
    if (!group || group->repoName() == oldRepoName)
        return;
    unindexId(*m_currentIndex, oldRepoName, id);
    indexId(*m_currentIndex, group->repoName(), id);
}

void ManifestDbMaker::setSdk(const std::shared_ptr<const SdkItem> &sdk)
{
    // The view is rebuilt from the full set every time, even while the SDK view is current.
    m_sdkFilteredGroups.clear();
    m_sdkIndex.clear();
    if (sdk) {
        for (const auto &group : std::as_const(m_groups)) {
            // Each group is cloned, so trimming items to the SDK never alters the full set. An
            // item stays only if the SDK contains its repository and commit pair.
            const std::shared_ptr<ManifestGroup> copy = group->clone();
            QList<std::shared_ptr<ManifestItem>> kept;
            for (const auto &item : copy->items()) {
                if (sdk->containsAsset(ItemKey(item->repoName(), item->commit())))
                    kept.append(item);
            }
            copy->setItems(kept);
            // Groups with no kept item are left out of both the view and its index.
            if (copy->hasItems()) {
                m_sdkFilteredGroups.insert(copy->id(), copy);
                indexId(m_sdkIndex, copy->repoName(), copy->id());
            }
        }
    }
    m_sdk = sdk;
    // The view is selected at once, as useSdkView decides from hasSdk().
    useSdkView(true);
}

void ManifestDbMaker::useSdkView(bool on)
{
    // Groups and index switch together, so the ids found by repository name belong to the map
    // being searched.
    const bool sdkView = on && hasSdk();
    m_currentGroups = sdkView ? &m_sdkFilteredGroups : &m_groups;
    m_currentIndex = sdkView ? &m_sdkIndex : &m_groupsIndex;
}

std::shared_ptr<ManifestGroup> ManifestDbMaker::narrowed(const std::shared_ptr<ManifestGroup> &group) const
{
    if (!group)
        return {};
    // A null group gives an empty result, and so does a copy whose items all fall outside the
    // tools version.
    std::shared_ptr<ManifestGroup> copy = group->filteredByToolsVersion(*m_toolsVersion);
    return copy->hasItems() ? copy : nullptr;
}

std::shared_ptr<ManifestGroup> ManifestDbMaker::groupById(const QString &id) const
{
    // Returns the stored group of the current view, not a copy, so changes to it change the
    // database.
    return currentGroups().value(id);
}

std::shared_ptr<ManifestGroup> ManifestDbMaker::findGroup(const QString &id) const
{
    return narrowed(groupById(id));
}

std::shared_ptr<ManifestGroup> ManifestDbMaker::findGroupByRepoName(const QString &repoName) const
{
    // The ids come in ascending order from indexId, so the first id whose narrowed copy keeps
    // items wins. For example, with ids ["a","b"] and no item of "a" fitting the tools version,
    // the copy of "b" is returned.
    const QStringList ids = m_currentIndex->value(repoName);
    for (const QString &id : ids) {
        if (std::shared_ptr<ManifestGroup> copy = narrowed(groupById(id)))
            return copy;
    }
    return {};
}

std::shared_ptr<ManifestGroup> ManifestDbMaker::groupByUrl(const QUrl &url) const
{
    const QUrl repository = urlWithoutGitSuffix(url);
    // Returns the first group whose URI matches after normalization, without narrowing.
    for (const auto &group : currentGroups()) {
        if (sameRepositoryUrl(group->uri(), repository))
            return group;
    }
    return {};
}

std::shared_ptr<ManifestGroup> ManifestDbMaker::findGroupByUrl(const QUrl &url) const
{
    return narrowed(groupByUrl(url));
}

std::shared_ptr<ManifestItem> ManifestDbMaker::findItem(const ItemKey &key) const
{
    // key.id names the group and key.version the item. The item is returned as stored, not
    // narrowed to the tools version.
    const std::shared_ptr<ManifestGroup> group = groupById(key.id);
    return group ? group->findItem(key.version) : nullptr;
}

std::shared_ptr<AppGroup> ManifestDbMaker::appGroupById(const QString &id) const
{
    // Empty when the id is unknown or the group is of another kind.
    return as<AppGroup>(groupById(id));
}

std::shared_ptr<BspGroup> ManifestDbMaker::bspGroupById(const QString &id) const
{
    return as<BspGroup>(groupById(id));
}

std::shared_ptr<LibGroup> ManifestDbMaker::libGroupById(const QString &id) const
{
    return as<LibGroup>(groupById(id));
}

std::shared_ptr<AppGroup> ManifestDbMaker::findAppGroup(const QString &id) const
{
    return as<AppGroup>(findGroup(id));
}

std::shared_ptr<BspGroup> ManifestDbMaker::findBspGroup(const QString &id) const
{
    return as<BspGroup>(findGroup(id));
}

std::shared_ptr<LibGroup> ManifestDbMaker::findLibGroup(const QString &id) const
{
    return as<LibGroup>(findGroup(id));
}

std::shared_ptr<AppGroup> ManifestDbMaker::findAppGroupByUrl(const QUrl &url) const
{
    return as<AppGroup>(findGroupByUrl(url));
}

std::shared_ptr<BspGroup> ManifestDbMaker::findBspGroupByUrl(const QUrl &url) const
{
    return as<BspGroup>(findGroupByUrl(url));
}

std::shared_ptr<LibGroup> ManifestDbMaker::findLibGroupByUrl(const QUrl &url) const
{
    return as<LibGroup>(findGroupByUrl(url));
}

QList<std::shared_ptr<ManifestGroup>> ManifestDbMaker::allGroups() const
{
    return currentGroups().values();
}

QList<std::shared_ptr<const ManifestGroup>> ManifestDbMaker::allGroups(ConstGroups) const
{
    // ConstGroups only selects this overload; the same groups come back as pointers to const.
    const QList<std::shared_ptr<ManifestGroup>> groups = allGroups();
    return QList<std::shared_ptr<const ManifestGroup>>(groups.cbegin(), groups.cend());
}

QList<std::shared_ptr<AppGroup>> ManifestDbMaker::allAppGroups() const
{
    return ofKind<AppGroup>(allGroups());
}

QList<std::shared_ptr<BspGroup>> ManifestDbMaker::allBspGroups() const
{
    return ofKind<BspGroup>(allGroups());
}

QList<std::shared_ptr<LibGroup>> ManifestDbMaker::allLibGroups() const
{
    return ofKind<LibGroup>(allGroups());
}

QList<std::shared_ptr<ManifestGroup>> ManifestDbMaker::narrowedCopies(const ItemFilter &filter,
                                                                     bool (ManifestGroup::*kind)() const) const
{
    // Only the groups of the kind are narrowed and filtered: a filter may count what it sees.
    QList<std::shared_ptr<ManifestGroup>> result;
    for (const auto &group : currentGroups()) {
        // A null kind selects every group.
        if (kind && !(group.get()->*kind)())
            continue;
        const std::shared_ptr<ManifestGroup> copy = group->filteredByToolsVersion(*m_toolsVersion);
        if (filter) {
            // The loop runs over a copy of the list because removeItemInstance changes the group's
            // items during the loop.
            const QList<std::shared_ptr<ManifestItem>> items = copy->items();
            for (const auto &item : items) {
                if (!filter(item))
                    copy->removeItemInstance(item);
            }
        }
        // A group whose items were all narrowed or filtered away is dropped.
        if (copy->hasItems())
            result.append(copy);
    }
    return result;
}

QList<std::shared_ptr<ManifestGroup>> ManifestDbMaker::filteredGroups(const ItemFilter &filter) const
{
    return narrowedCopies(filter, nullptr);
}

QList<std::shared_ptr<const ManifestGroup>> ManifestDbMaker::filteredGroups(const ItemFilter &filter,
                                                                           ConstGroups) const
{
    const QList<std::shared_ptr<ManifestGroup>> groups = filteredGroups(filter);
    return QList<std::shared_ptr<const ManifestGroup>>(groups.cbegin(), groups.cend());
}

QList<std::shared_ptr<AppGroup>> ManifestDbMaker::appGroups(const ItemFilter &filter) const
{
    return ofKind<AppGroup>(narrowedCopies(filter, &ManifestGroup::isApp));
}

QList<std::shared_ptr<BspGroup>> ManifestDbMaker::bspGroups(const ItemFilter &filter) const
{
    return ofKind<BspGroup>(narrowedCopies(filter, &ManifestGroup::isBsp));
}

QList<std::shared_ptr<LibGroup>> ManifestDbMaker::libGroups(const ItemFilter &filter) const
{
    return ofKind<LibGroup>(narrowedCopies(filter, &ManifestGroup::isLib));
}

QList<std::shared_ptr<LibGroup>> ManifestDbMaker::libGroupsOfType(int type) const
{
    QList<std::shared_ptr<LibGroup>> result = libGroups();
    // Groups are chosen by the group's library type, not by any item's.
    result.removeIf([type](const std::shared_ptr<LibGroup> &group) { return group->libraryType() != type; });
    return result;
}

std::shared_ptr<LibItem> ManifestDbMaker::firstDeviceDbRelease() const
{
    // Only the first database group is looked at, and its first item, in libItems order, whose
    // version key is not a latest key is returned. The result is empty when there is no such group
    // or item.
    const QList<std::shared_ptr<LibGroup>> databases = libGroupsOfType(DeviceDbLibrary);
    if (databases.isEmpty())
        return {};
    for (const auto &item : databases.first()->libItems()) {
        if (!item->versionKey().isLatest())
            return item;
    }
    return {};
}

namespace {

QList<CapabilityDefinition> firstOfEachToken(const QList<std::shared_ptr<ManifestGroup>> &groups)
{
    QList<CapabilityDefinition> result;
    QSet<QString> tokens;
    for (const auto &group : groups) {
        for (const CapabilityDefinition &definition : group->capabilityDefinitions()) {
            // The first definition of each token wins, in group order: groups A {t1, t2} and B
            // {t2, t3} give A's t1 and t2 and B's t3.
            if (tokens.contains(definition.token))
                continue;
            tokens.insert(definition.token);
            result.append(definition);
        }
    }
    return result;
}

} // namespace

QList<CapabilityDefinition> ManifestDbMaker::capabilityDefinitions() const
{
    return firstOfEachToken(allGroups());
}

QList<CapabilityDefinition> ManifestDbMaker::capabilityDefinitions(const ItemFilter &filter) const
{
    // Built over filtered copies, so groups without an item that passes the filter contribute no
    // definitions.
    return firstOfEachToken(filteredGroups(filter));
}

void ManifestDbMaker::addInactivePackItem(const QString &packName, const QString &repoName, const QString &commit)
{
    m_inactivePackItems.insert({repoName, commit}, packName);
}

QString ManifestDbMaker::lookupPairText(const QString &repoName, const QString &commit) const
{
    // Empty when the pair was never added.
    return m_inactivePackItems.value({repoName, commit});
}

void ManifestDbMaker::removeGroup(const std::shared_ptr<ManifestGroup> &group)
{
    // A null group is ignored, and the removal happens in the current view only.
    if (group)
        erase(group->id());
}

void ManifestDbMaker::removeGroupsByRepoName(const QString &repoName)
{
    // value() gives a copy of the id list, which stays valid while erase shrinks the index entry
    // or erases it.
    const QStringList ids = m_currentIndex->value(repoName);
    for (const QString &id : ids)
        erase(id);
}

int ManifestDbMaker::countInState(int state) const
{
    int count = 0;
    for (const auto &group : currentGroups()) {
        for (const auto &item : group->items())
            count += item->availability() == state ? 1 : 0;
    }
    return count;
}

QStringList ManifestDbMaker::localRepositoryGitDirs() const
{
    QStringList result;
    // Runs over the full set, not the current view, and only over groups with a local-file URI and
    // precedence 1.
    for (const auto &group : m_groups) {
        if (!group->uri().isLocalFile() || group->precedence() != 1)
            continue;
        // A missing folder has no canonical path: it would name "/.git".
        const QString folder = QDir(group->uri().toLocalFile()).canonicalPath();
        if (!folder.isEmpty())
            result.append(folder + QStringLiteral("/.git"));
    }
    return result;
}

} // namespace tessaly::zel::zelqueryapi
