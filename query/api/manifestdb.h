#pragma once

#include <QStringList>

#include <memory>

namespace tessaly::zel::zelqueryapi {

class ManifestGroup;
class SdkItem;
struct ItemKey;

/// The manifest database of downloadable content, as the environment reaches it.
class ManifestDb
{
public:
    virtual ~ManifestDb() = default;

    /// The groups, in the database's order.
    virtual QList<std::shared_ptr<ManifestGroup>> groups() const { return {}; }
    virtual void removeGroup(const std::shared_ptr<ManifestGroup> &) {}
    /// The groups of the library type, in the database's order.
    virtual QList<std::shared_ptr<ManifestGroup>> groupsOfType(int) const { return {}; }
    /// The group whose URL names the repository; empty when none.
    virtual std::shared_ptr<ManifestGroup> findGroupByRepoName(const QString &) const { return {}; }
    /// The group of the id; empty when none.
    virtual std::shared_ptr<ManifestGroup> findGroup(const QString &) const { return {}; }
    /// The dependencies the dependency manifests record for the item, in order.
    virtual QList<ItemKey> dependenciesOf(const ItemKey &item) const;
    /// The number of entries in the availability state.
    virtual int countInState(int) const { return 0; }
    /// The SDK definitions.
    virtual QList<std::shared_ptr<SdkItem>> sdkDefinitions() const { return {}; }

    /// Builds the filtered group set of the groups the SDK definition lists; empty clears it.
    virtual void applySdkFilter(const std::shared_ptr<SdkItem> &sdk) = 0;
    /// Later group queries use the filtered set when use is true and one exists.
    virtual void useFilteredGroups(bool use) = 0;
    /// The ".git" folders of the groups whose URLs are local folders.
    virtual QStringList localRepositoryGitDirs() const { return {}; }
};

} // namespace tessaly::zel::zelqueryapi
