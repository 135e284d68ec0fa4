#pragma once

#include "toolkit/devicedb/viewstudio/ikvresourcedefinition.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace velden::config_toolkit::devicedb::viewlodra {
class KvHwIpBlocks;
}

namespace velden::config_toolkit::devicedb::viewstudio {

struct KvHwResourceCategory;

// The four kinds of resource definitions. Each is plain data, fixed when made; the
// operations read and extend the device's IP connectivity map and category table.
// The two Block kinds stand below an element that yields a record: without a parent
// they find and make nothing and fail validation. The field that names a definition
// is ipName or blockType, since name() is the path segment.

/// A Block that the parent IP states; promoted to a record of its own on first use.
struct KvResourceDefinitionBlock : IKvResourceDefinition
{
    explicit KvResourceDefinitionBlock(QString blockType) : blockType(std::move(blockType)) {}

    bool isPhysical() const override;
    QString name(const KvIpConnectivityMap *map) const override;
    KvErrorInfo validate(const KvIpConnectivityMap &source,
                         const std::shared_ptr<KvIpConnectivity> &parent) const override;
    std::shared_ptr<KvIpConnectivity> findIpConnectivity(KvIpConnectivityMap &target,
                                                         const std::shared_ptr<KvIpConnectivity> &parent) override;
    std::shared_ptr<KvIpConnectivity> createIpConnectivity(KvIpConnectivityMap &target,
                                                           const std::shared_ptr<KvIpConnectivity> &parent,
                                                           const std::vector<QString> &displayNames,
                                                           const std::vector<QString> &displayPaths) override;
    bool addResourceCategories(const QStringList &pathNames, KvHwResourceCategoryTable &table) const override;

    /// The type of the parent IP's Block.
    const QString blockType;
};

/// An IP connectivity record that the device data states.
struct KvResourceDefinitionIpBlock : IKvResourceDefinition
{
    KvResourceDefinitionIpBlock(QString ipName, int version) : ipName(std::move(ipName)), version(version) {}

    bool isPhysical() const override;
    /// The type of the map's record, or empty when the map has none.
    QString name(const KvIpConnectivityMap *map) const override;
    KvErrorInfo validate(const KvIpConnectivityMap &source,
                         const std::shared_ptr<KvIpConnectivity> &parent) const override;
    std::shared_ptr<KvIpConnectivity> findIpConnectivity(KvIpConnectivityMap &target,
                                                         const std::shared_ptr<KvIpConnectivity> &parent) override;
    std::shared_ptr<KvIpConnectivity> createIpConnectivity(KvIpConnectivityMap &target,
                                                           const std::shared_ptr<KvIpConnectivity> &parent,
                                                           const std::vector<QString> &displayNames,
                                                           const std::vector<QString> &displayPaths) override;
    bool addResourceCategories(const QStringList &pathNames, KvHwResourceCategoryTable &table) const override;

    /// IP name, the key of the map.
    const QString ipName;
    const int version;
};

/// A virtual sub-block (a virtual location) of the parent IP.
struct KvVirtualResourceDefinitionBlock : IKvResourceDefinition
{
    KvVirtualResourceDefinitionBlock(QString blockType, QString displayName, QString displayPath, int count,
                                     std::optional<QString> category, QStringList dependentBlocks, int marker,
                                     int version);

    bool isPhysical() const override;
    QString name(const KvIpConnectivityMap *map) const override;
    /// Fails when the parent includes a record of the type or states a Block of it.
    KvErrorInfo validate(const KvIpConnectivityMap &source,
                         const std::shared_ptr<KvIpConnectivity> &parent) const override;
    std::shared_ptr<KvIpConnectivity> findIpConnectivity(KvIpConnectivityMap &target,
                                                         const std::shared_ptr<KvIpConnectivity> &parent) override;
    std::shared_ptr<KvIpConnectivity> createIpConnectivity(KvIpConnectivityMap &target,
                                                           const std::shared_ptr<KvIpConnectivity> &parent,
                                                           const std::vector<QString> &displayNames,
                                                           const std::vector<QString> &displayPaths) override;
    /// Adds the category for the path's resources ahead of the one they resolve to,
    /// unless it is that one already.
    bool addResourceCategories(const QStringList &pathNames, KvHwResourceCategoryTable &table) const override;

    /// The sub-block's type; with the parent's type it forms the record's IP name.
    const QString blockType;
    /// Templates that may quote the ancestors' display texts.
    const QString displayName;
    const QString displayPath;
    /// Instances that the parent's Include entry states.
    const int count;
    /// Display name of the category of the sub-block's resources; none adds none.
    const std::optional<QString> category;
    const QStringList dependentBlocks;
    /// 1 sets the record's trailing integer to 1; any other value to 0.
    const int marker;
    const int version;
};

/// A virtual IP block of its own.
struct KvVirtualResourceDefinitionIpBlock : IKvResourceDefinition
{
    KvVirtualResourceDefinitionIpBlock(QString ipName, QString type, QString displayName, QString displayPath,
                                       int count, QStringList dependentBlocks, int marker, int version);

    bool isPhysical() const override;
    /// The type.
    QString name(const KvIpConnectivityMap *map) const override;
    /// Fails when the map holds the name in this version.
    KvErrorInfo validate(const KvIpConnectivityMap &source,
                         const std::shared_ptr<KvIpConnectivity> &parent) const override;
    std::shared_ptr<KvIpConnectivity> findIpConnectivity(KvIpConnectivityMap &target,
                                                         const std::shared_ptr<KvIpConnectivity> &parent) override;
    std::shared_ptr<KvIpConnectivity> createIpConnectivity(KvIpConnectivityMap &target,
                                                           const std::shared_ptr<KvIpConnectivity> &parent,
                                                           const std::vector<QString> &displayNames,
                                                           const std::vector<QString> &displayPaths) override;
    bool addResourceCategories(const QStringList &pathNames, KvHwResourceCategoryTable &table) const override;

    /// Adds instances count - 1 and below that the blocks lack, from the number of
    /// instances held on, each with the version and a copy of the parameters.
    void addIpBlockInstances(viewlodra::KvHwIpBlocks &blocks,
                             const std::unordered_map<QString, int> &parameters) const;

    /// IP name of the record and IP block type of its instances.
    const QString ipName;
    /// The record's type and the path segment.
    const QString type;
    /// Stored as written.
    const QString displayName;
    const QString displayPath;
    /// IP block instances.
    const int count;
    const QStringList dependentBlocks;
    /// 1 sets the record's trailing integer to 1; any other value to 0.
    const int marker;
    const int version;
};

/// Inserts the category ahead of the first entry equal to the one the key resolves
/// to, or at the end when it resolves to "Other"; clears the name cache.
void insertResourceCategory(KvHwResourceCategoryTable &table, KvHwResourceCategory category,
                            QRegularExpression pattern, const QString &key);

} // namespace velden::config_toolkit::devicedb::viewstudio
