#pragma once

#include "query/api/manifestdb.h"
#include "query/api/manifestitems.h"
#include "query/api/queryapierrorlist.h"
#include "query/api/sdkidentity.h"
#include "query/core/manifestdb/capabilitydefinition.h"
#include "query/core/manifestdb/manifestgroup.h"

#include <QList>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QUrl>

#include <functional>
#include <memory>
#include <utility>

namespace tessaly::zel::zelqueryapi {

class AppGroup;
class BspGroup;
class BspItem;
class LibGroup;
class LibItem;
class ManifestItem;
class Version;

/// The repository URL without a trailing slash and ".git" ending (any letter case).
QUrl urlWithoutGitSuffix(const QUrl &url);
/// Both URLs name the same repository.
bool sameRepositoryUrl(const QUrl &a, const QUrl &b);

/// The manifest database of one load: the groups of boards, libraries and applications by asset
/// id, with the records of discarded groups and excluded versions, the dependencies between
/// versions and the SDK view. Lookups whose names begin with "find" (and the filtered listings)
/// give copies narrowed to the tools version, present only while a version is left; the others
/// give the stored groups. Used by one thread at a time.
class ManifestDbMaker : public QObject, public ManifestDb
{
    Q_OBJECT

public:
    using GroupMap = QMap<QString, std::shared_ptr<ManifestGroup>>;
    using ItemFilter = ManifestDb::ItemFilter;

    explicit ManifestDbMaker(const Version &toolsVersion);
    ~ManifestDbMaker() override;

    const Version &toolsVersion() const { return *m_toolsVersion; }

    // Views.
    /// Selects the SDK view of the SDK's asset versions, or the full view for none.
    void setSdk(const std::shared_ptr<const SdkItem> &sdk) override;
    /// The SDK view when on and an SDK is selected, else the full view.
    void useSdkView(bool on) override;
    bool hasSdk() const override { return m_sdk != nullptr; }
    const std::shared_ptr<const SdkItem> &sdk() const { return m_sdk; }
    const GroupMap &currentGroups() const { return *m_currentGroups; }

    // Lookups of one group.
    std::shared_ptr<ManifestGroup> groupById(const QString &id) const override;
    std::shared_ptr<ManifestGroup> findGroup(const QString &id) const override;
    std::shared_ptr<ManifestGroup> findGroupByRepoName(const QString &repoName) const override;
    std::shared_ptr<ManifestGroup> groupByUrl(const QUrl &url) const override;
    std::shared_ptr<ManifestGroup> findGroupByUrl(const QUrl &url) const override;
    std::shared_ptr<ManifestItem> findItem(const ItemKey &key) const override;

    std::shared_ptr<AppGroup> appGroupById(const QString &id) const;
    std::shared_ptr<BspGroup> bspGroupById(const QString &id) const;
    std::shared_ptr<LibGroup> libGroupById(const QString &id) const;
    std::shared_ptr<AppGroup> findAppGroup(const QString &id) const;
    std::shared_ptr<BspGroup> findBspGroup(const QString &id) const override;
    std::shared_ptr<LibGroup> findLibGroup(const QString &id) const override;
    std::shared_ptr<AppGroup> findAppGroupByUrl(const QUrl &url) const;
    std::shared_ptr<BspGroup> findBspGroupByUrl(const QUrl &url) const;
    std::shared_ptr<LibGroup> findLibGroupByUrl(const QUrl &url) const;

    // Listings.
    /// The stored groups of the current view in id order.
    QList<std::shared_ptr<ManifestGroup>> allGroups() const override;
    /// Selects the forms of allGroups and filteredGroups that give pointers to const groups.
    struct ConstGroups
    {
    };
    QList<std::shared_ptr<const ManifestGroup>> allGroups(ConstGroups) const;
    QList<std::shared_ptr<AppGroup>> allAppGroups() const;
    QList<std::shared_ptr<BspGroup>> allBspGroups() const;
    QList<std::shared_ptr<LibGroup>> allLibGroups() const;
    /// Narrowed copies holding the items the filter keeps (an empty filter keeps all), only
    /// those with items left.
    QList<std::shared_ptr<ManifestGroup>> filteredGroups(const ItemFilter &filter = {}) const;
    QList<std::shared_ptr<const ManifestGroup>> filteredGroups(const ItemFilter &filter, ConstGroups) const;
    QList<std::shared_ptr<AppGroup>> appGroups(const ItemFilter &filter = {}) const;
    QList<std::shared_ptr<BspGroup>> bspGroups(const ItemFilter &filter = {}) const override;
    QList<std::shared_ptr<LibGroup>> libGroups(const ItemFilter &filter = {}) const override;
    /// libGroups of the library type.
    QList<std::shared_ptr<LibGroup>> libGroupsOfType(int type) const override;
    /// In the first device database group, the first item that is no latest branch.
    std::shared_ptr<LibItem> firstDeviceDbRelease() const;
    /// The definitions of the groups, the first of each token.
    QList<CapabilityDefinition> capabilityDefinitions() const override;
    QList<CapabilityDefinition> capabilityDefinitions(const ItemFilter &filter) const;

    // Inactive early access packs.
    void addInactivePackItem(const QString &packName, const QString &repoName, const QString &commit);
    /// The inactive pack that offers the version; empty when none.
    QString lookupPairText(const QString &repoName, const QString &commit) const override;

    // Removal.
    /// Removes the entry under the group's id from the current view.
    void removeGroup(const std::shared_ptr<ManifestGroup> &group) override;
    void removeGroupsByRepoName(const QString &repoName) override;

    // Merging.
    /// Lets the group into the database under the precedence rules; the messages of this call.
    QueryAPIErrorList mergeGroup(const std::shared_ptr<ManifestGroup> &group, int mergeMode);

    // SDK definitions.
    const QList<std::shared_ptr<const SdkGroup>> &sdkGroupsRef() const { return m_sdkGroups; }
    QList<std::shared_ptr<const SdkGroup>> sdkGroups() const override { return m_sdkGroups; }
    /// Appends the incoming definitions; an id already held (ignoring case) is warned about and
    /// dropped with every definition of it, held and incoming.
    void addSdkDefinitions(const QList<std::shared_ptr<const SdkGroup>> &incoming, QueryAPIErrorList &errors);

    // Dependencies.
    /// Appends the dependee unless the depender lists it already.
    void addDependency(const ItemKey &depender, const ItemKey &dependee);
    int removeDependencies(const ItemKey &depender);
    QList<ItemKey> dependenciesOf(const ItemKey &depender) const override;
    QList<ItemKey> dependenciesOf(const std::shared_ptr<const ItemKey> &depender) const;
    const QMap<ItemKey, QList<ItemKey>> &dependencies() const { return m_dependencies; }
    /// Checks the dependencies against the loaded versions: self-dependencies go, unknown
    /// dependers go unless set aside for their flow version, missing dependees are reported.
    void applyDependencyManifest(QueryAPIErrorList &errors, const QSet<ItemKey> &setAside);

    // Early access passes (versions of the enabled early access pack).
    /// Applications and libraries with some early access versions keep only those.
    void preferEarlyAccessItems();
    /// Early access versions of the boards, narrowed to the tools version.
    int earlyAccessItemCount() const;
    /// Boards keep only their early access versions; boards left empty go.
    void restrictToEarlyAccessItems();
    int earlyAccessLibraryItemCount() const;

    /// The board versions of the kit (by chip name or "[KitIds: ...]" text), one per name.
    QList<std::shared_ptr<BspItem>> bspItemsForKit(const QString &kit) const override;

    // Records the loader leaves.
    QList<QUrl> &superManifestUrls() { return m_superManifestUrls; }
    QList<std::pair<QUrl, QUrl>> &documentUrls() { return m_documentUrls; }
    const QMap<QString, int> &discardedIds() const { return m_discardedIds; }
    const QMap<QUrl, int> &discardedUrls() const { return m_discardedUrls; }
    const ExcludedItems &excludedItems() const { return m_excludedItems; }

    /// Items of the current view in the availability state.
    int countInState(int state) const override;
    /// The ".git" folders of the pack groups whose URIs are existing local folders.
    QStringList localRepositoryGitDirs() const override;

signals:
    void startStep(int level, const QString &step);
    void finishStep(int level, const QString &step, bool success);
    void verboseOutput(int level, const QString &step) const;

private:
    /// Repository name to the ids of the view's groups with that name, in id order. Nearly
    /// every name has one id: a list costs one allocation where a set costs three.
    using RepoIndex = QHash<QString, QStringList>;

    static void indexId(RepoIndex &index, const QString &repoName, const QString &id);
    static void unindexId(RepoIndex &index, const QString &repoName, const QString &id);

    /// Removes the id from the current view, keeping the index.
    void erase(const QString &id);
    /// Moves the id to the group's repository name after its URI changed from the old name.
    void reindex(const QString &id, const QString &oldRepoName);
    bool isDiscarded(const std::shared_ptr<ManifestGroup> &group, QueryAPIErrorList &errors) const;
    /// Stores the group under its id, or merges it into the held group of the id; keeps the index
    /// under the group's repository name.
    void insertGroup(const std::shared_ptr<ManifestGroup> &group, const QString &repoName, int mergeMode,
                     QueryAPIErrorList &errors);
    void mergeIntoExisting(const QString &id, const std::shared_ptr<ManifestGroup> &incoming,
                           const std::shared_ptr<ManifestGroup> &held, int mergeMode, QueryAPIErrorList &errors);
    void discardGroup(const std::shared_ptr<ManifestGroup> &group);
    void discardGroupById(const QString &id);
    static void reportRepoNameConflict(const ManifestGroup &group, QueryAPIErrorList &errors);
    void dropGroupIfEmpty(const QString &id);
    std::shared_ptr<ManifestGroup> narrowed(const std::shared_ptr<ManifestGroup> &group) const;
    /// Narrowed, filtered copies of the groups of the kind (all for none) that keep an item.
    QList<std::shared_ptr<ManifestGroup>> narrowedCopies(const ItemFilter &filter,
                                                         bool (ManifestGroup::*kind)() const) const;
    int countEarlyAccess(bool boards) const;

    std::shared_ptr<const Version> m_toolsVersion;
    GroupMap m_groups;
    GroupMap m_sdkFilteredGroups;
    GroupMap *m_currentGroups = &m_groups;
    RepoIndex m_groupsIndex;
    RepoIndex m_sdkIndex;
    RepoIndex *m_currentIndex = &m_groupsIndex;
    QMap<QString, int> m_discardedIds;
    ExcludedItems m_excludedItems;
    QMap<QUrl, int> m_discardedUrls;
    QMap<ItemKey, QList<ItemKey>> m_dependencies;
    QMap<std::pair<QString, QString>, QString> m_inactivePackItems;
    QList<QUrl> m_superManifestUrls;
    QList<std::pair<QUrl, QUrl>> m_documentUrls;
    QList<std::shared_ptr<const SdkGroup>> m_sdkGroups;
    std::shared_ptr<const SdkItem> m_sdk;
};

} // namespace tessaly::zel::zelqueryapi
