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
    virtual QList<std::shared_ptr<ManifestGroup>> groups() const = 0;
    virtual void removeGroup(const std::shared_ptr<ManifestGroup> &group) = 0;
    /// The groups of the library type, in the database's order.
    virtual QList<std::shared_ptr<ManifestGroup>> groupsOfType(int type) const = 0;
    /// The group whose URL names the repository; empty when none.
    virtual std::shared_ptr<ManifestGroup> findGroupByRepoName(const QString &name) const = 0;
    /// The group of the id; empty when none.
    virtual std::shared_ptr<ManifestGroup> findGroup(const QString &id) const = 0;
    /// The dependencies the dependency manifests record for the item, in order.
    virtual QList<ItemKey> dependenciesOf(const ItemKey &item) const = 0;
    /// The number of entries in the availability state.
    virtual int countInState(int state) const = 0;
    /// The SDK definitions.
    virtual QList<std::shared_ptr<SdkItem>> sdkDefinitions() const = 0;

    /// Builds the filtered group set of the groups the SDK definition lists; empty clears it.
    virtual void applySdkFilter(const std::shared_ptr<SdkItem> &sdk) = 0;
    /// Later group queries use the filtered set when use is true and one exists.
    virtual void useFilteredGroups(bool use) = 0;
};

} // namespace tessaly::zel::zelqueryapi
