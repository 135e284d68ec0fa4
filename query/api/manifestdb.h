#pragma once

#include "query/api/capabilitydefinition.h"
#include "query/api/manifestitems.h"

#include <QList>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

namespace tessaly::zel::zelqueryapi {

class BspGroup;
class BspItem;
class LibGroup;
class ManifestGroup;
class ManifestItem;
class SdkGroup;
class SdkItem;

/// The manifest database of downloadable content as the rest of the suite reaches it. The
/// query layer's database implements every operation; the bodies here answer as an empty
/// database does. Lookups whose names begin with "find" give copies narrowed to the tools
/// version, the others the stored groups.
class ManifestDb
{
public:
    /// Keeps the versions for which it returns true; an empty filter keeps all.
    using ItemFilter = std::function<bool(const std::shared_ptr<const ManifestItem> &)>;

    virtual ~ManifestDb() = default;

    // Views.
    /// Selects the view of the SDK's asset versions; empty selects all groups again.
    virtual void setSdk(const std::shared_ptr<const SdkItem> &) {}
    /// The SDK view when on and an SDK is selected, else all groups.
    virtual void useSdkView(bool) {}
    virtual bool hasSdk() const { return false; }
    /// The SDK definitions of the loaded content.
    virtual QList<std::shared_ptr<const SdkGroup>> sdkGroups() const { return {}; }

    // Lookups.
    virtual std::shared_ptr<ManifestGroup> groupById(const QString &) const { return {}; }
    virtual std::shared_ptr<ManifestGroup> findGroup(const QString &) const { return {}; }
    /// The first group, in id order, of the repository that keeps a version for the tools.
    virtual std::shared_ptr<ManifestGroup> findGroupByRepoName(const QString &) const { return {}; }
    /// The first group of the repository (a ".git" ending and a trailing slash do not count).
    virtual std::shared_ptr<ManifestGroup> groupByUrl(const QUrl &) const { return {}; }
    virtual std::shared_ptr<ManifestGroup> findGroupByUrl(const QUrl &) const { return {}; }
    /// The narrowed library group of the id; empty for another kind or without versions.
    virtual std::shared_ptr<LibGroup> findLibGroup(const QString &) const { return {}; }
    /// The narrowed board group of the id; empty for another kind or without versions.
    virtual std::shared_ptr<BspGroup> findBspGroup(const QString &) const { return {}; }
    /// The version of the key (asset id and commit) in the stored group.
    virtual std::shared_ptr<ManifestItem> findItem(const ItemKey &) const { return {}; }

    // Listings.
    /// The stored groups of the view in id order.
    virtual QList<std::shared_ptr<ManifestGroup>> allGroups() const { return {}; }
    /// Narrowed copies of the library groups holding the versions the filter keeps, only those
    /// with versions left, in id order.
    virtual QList<std::shared_ptr<LibGroup>> libGroups(const ItemFilter & = {}) const { return {}; }
    /// As libGroups for the board groups.
    virtual QList<std::shared_ptr<BspGroup>> bspGroups(const ItemFilter & = {}) const { return {}; }
    /// The board versions of the kit (by chip name or "[KitIds: ...]" text), one per name.
    virtual QList<std::shared_ptr<BspItem>> bspItemsForKit(const QString &) const { return {}; }
    /// The narrowed library groups of the library type (LibraryType), in id order.
    virtual QList<std::shared_ptr<LibGroup>> libGroupsOfType(int) const { return {}; }
    /// The capability definitions of the groups, the first of each token.
    virtual QList<CapabilityDefinition> capabilityDefinitions() const { return {}; }
    /// The ".git" folders of the pack groups whose URIs are local folders.
    virtual QStringList localRepositoryGitDirs() const { return {}; }
    /// Items of the view in the availability state (AvailabilityState).
    virtual int countInState(int) const { return 0; }
    /// The inactive early access pack that offers the repository's version; empty when none.
    virtual QString lookupPairText(const QString &, const QString &) const { return {}; }

    // Removal.
    /// Removes the entry under the group's id from the view.
    virtual void removeGroup(const std::shared_ptr<ManifestGroup> &) {}
    virtual void removeGroupsByRepoName(const QString &) {}

    // Dependencies.
    /// The versions the version depends on, in the order the dependency manifests gave them.
    virtual QList<ItemKey> dependenciesOf(const ItemKey &) const { return {}; }
};

} // namespace tessaly::zel::zelqueryapi
