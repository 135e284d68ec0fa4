// The resource definitions: their names, collision checks, categories and IP-block
// instances. Finding and making their IP connectivity records lies beside, in
// kvvirtualipconnectivity.cpp.

#include "toolkit/devicedb/viewstudio/kvresourcedefinitions.h"

#include "toolkit/devicedb/kvhwipblocks.h"
#include "toolkit/devicedb/viewstudio/kvhwresourcecategory.h"
#include "toolkit/devicedb/viewstudio/kvipconnectivity.h"
#include "toolkit/devicedb/viewstudio/kvvirtualipconnectivity.h"

#include <QCoreApplication>

namespace velden::config_toolkit::devicedb::viewstudio {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("KvResourceDefinition", text);
}

// Shared by both location validators: a location block, physical or virtual, fails when no parent
// IP record is given.
KvErrorInfo missingParent(const QString &blockType)
{
    return makeErrorInfo(tr("A location %1 is defined without the record of the IP that holds it.").arg(blockType));
}

} // namespace

KvVirtualResourceDefinitionBlock::KvVirtualResourceDefinitionBlock(QString blockType, QString displayName,
                                                                   QString displayPath, int count,
                                                                   std::optional<QString> category,
                                                                   QStringList dependentBlocks, int marker,
                                                                   int version)
    : blockType(std::move(blockType))
    , displayName(std::move(displayName))
    , displayPath(std::move(displayPath))
    , count(count)
    , category(std::move(category))
    , dependentBlocks(std::move(dependentBlocks))
    , marker(marker)
    , version(version)
{
}

KvVirtualResourceDefinitionIpBlock::KvVirtualResourceDefinitionIpBlock(QString ipName, QString type,
                                                                       QString displayName, QString displayPath,
                                                                       int count, QStringList dependentBlocks,
                                                                       int marker, int version)
    : ipName(std::move(ipName))
    , type(std::move(type))
    , displayName(std::move(displayName))
    , displayPath(std::move(displayPath))
    , count(count)
    , dependentBlocks(std::move(dependentBlocks))
    , marker(marker)
    , version(version)
{
}

// Physical kinds answer true and the two virtual kinds answer false.
bool KvResourceDefinitionBlock::isPhysical() const
{
    return true;
}

bool KvResourceDefinitionIpBlock::isPhysical() const
{
    return true;
}

bool KvVirtualResourceDefinitionBlock::isPhysical() const
{
    return false;
}

bool KvVirtualResourceDefinitionIpBlock::isPhysical() const
{
    return false;
}

QString KvResourceDefinitionBlock::name(const KvIpConnectivityMap *) const
{
    return blockType;
}

QString KvResourceDefinitionIpBlock::name(const KvIpConnectivityMap *map) const
{
    // A null map, or no record for this name and version, gives an empty name; otherwise the name
    // is the record's type, not ipName.
    const KvIpConnectivity *record = map ? map->find(ipName, version) : nullptr;
    return record ? record->type : QString();
}

QString KvVirtualResourceDefinitionBlock::name(const KvIpConnectivityMap *) const
{
    return blockType;
}

// Names itself by its own type without looking at the map.
QString KvVirtualResourceDefinitionIpBlock::name(const KvIpConnectivityMap *) const
{
    return type;
}

KvErrorInfo KvResourceDefinitionBlock::validate(const KvIpConnectivityMap &,
                                                const std::shared_ptr<KvIpConnectivity> &parent) const
{
    // A physical location only needs its parent record to exist; a physical IpBlock always passes.
    return parent ? KvErrorInfo::success() : missingParent(blockType);
}

KvErrorInfo KvResourceDefinitionIpBlock::validate(const KvIpConnectivityMap &,
                                                  const std::shared_ptr<KvIpConnectivity> &) const
{
    return KvErrorInfo::success();
}

KvErrorInfo KvVirtualResourceDefinitionBlock::validate(const KvIpConnectivityMap &source,
                                                       const std::shared_ptr<KvIpConnectivity> &parent) const
{
    // A virtual location fails without a parent. It also fails if it takes the type of one of the
    // parent's physical locations, checked first among the included IPs whose record is found in
    // the source map, then among the parent's own blocks. The first collision found is the one
    // reported; includes with no record are passed over.
    if (!parent)
        return missingParent(blockType);
    for (const KvIpInclude &include : parent->includes) {
        const KvIpConnectivity *included = source.find(include.refName, include.refVer);
        if (included && included->type == blockType) {
            return makeErrorInfo(tr("A virtual location is defined that collides with a physical location, %1-%2.")
                                     .arg(include.refName, QString::number(include.refVer)));
        }
    }
    for (const KvIpBlock &block : parent->blocks) {
        if (block.type == blockType) {
            return makeErrorInfo(
                tr("A virtual location is defined that collides with a physical location, %1.").arg(block.type));
        }
    }
    return KvErrorInfo::success();
}

KvErrorInfo KvVirtualResourceDefinitionIpBlock::validate(const KvIpConnectivityMap &source,
                                                         const std::shared_ptr<KvIpConnectivity> &) const
{
    // Any record under the same name and version counts as a collision, whatever its type.
    if (source.find(ipName, version)) {
        return makeErrorInfo(tr("A virtual IpBlock is defined that collides with a physical one, %1-%2.")
                                 .arg(ipName, QString::number(version)));
    }
    return KvErrorInfo::success();
}

// Only a virtual location with a category adds categories; the other three kinds return false and
// leave the table alone.
bool KvResourceDefinitionBlock::addResourceCategories(const QStringList &, KvHwResourceCategoryTable &) const
{
    return false;
}

bool KvResourceDefinitionIpBlock::addResourceCategories(const QStringList &, KvHwResourceCategoryTable &) const
{
    return false;
}

bool KvVirtualResourceDefinitionIpBlock::addResourceCategories(const QStringList &,
                                                               KvHwResourceCategoryTable &) const
{
    return false;
}

bool KvVirtualResourceDefinitionBlock::addResourceCategories(const QStringList &pathNames,
                                                             KvHwResourceCategoryTable &table) const
{
    if (!category)
        return false;
    // For pathNames {"a","b"} the key is "a[0].b[0]" and the pattern below is
    // ^a(\[\d+\])\.b(\[\d+\])$, which matches "a[3].b[12]" and any other indexes.
    const QString key = pathNames.join(QStringLiteral("[0].")) + QStringLiteral("[0]");
    const KvHwResourceCategory &found = table.findCategory(key);
    // When the key already resolves to a category with this display name, nothing is added, and
    // false tells the caller the table is unchanged.
    if (found.displayName == *category)
        return false;
    // A copy of the found category, so everything but its display name carries over.
    KvHwResourceCategory added = found;
    added.displayName = *category;
    // The names go in as they are: they are the definitions' own segments.
    QRegularExpression pattern(QStringLiteral("^%1(\\[\\d+\\])$")
                                   .arg(pathNames.join(QStringLiteral("(\\[\\d+\\])\\."))));
    insertResourceCategory(table, std::move(added), std::move(pattern), key);
    return true;
}

void insertResourceCategory(KvHwResourceCategoryTable &table, KvHwResourceCategory category,
                            QRegularExpression pattern, const QString &key)
{
    // Finds the entry that owns the category findCategory returns, by address; when no entry owns
    // it, the new entry is appended.
    const KvHwResourceCategory &found = table.findCategory(key);
    const KvHwResourceCategoryEntry *foundEntry = nullptr;
    for (const KvHwResourceCategoryEntry &entry : table.entries) {
        if (&entry.category == &found) {
            foundEntry = &entry;
            break;
        }
    }
    auto position = table.entries.end();
    if (foundEntry) {
        // The new entry goes before the first entry equal in category and resources to the owning
        // one, which may lie ahead of the owner itself.
        for (auto it = table.entries.begin(); it != table.entries.end(); ++it) {
            if (it->category == foundEntry->category && it->resources == foundEntry->resources) {
                position = it;
                break;
            }
        }
    }
    table.entries.insert(position, KvHwResourceCategoryEntry{std::move(category), std::move(pattern)});
    table.cache.clear();
}

void KvVirtualResourceDefinitionIpBlock::addIpBlockInstances(viewlodra::KvHwIpBlocks &blocks,
                                                             const std::unordered_map<QString, int> &parameters) const
{
    // operator[] makes an empty instance map for an IP not yet listed.
    std::map<int, viewlodra::KvHwIpParameter> &instances = blocks.blocks[ipName];
    // Adds indexes from the current instance count up to count - 1: with 2 instances and count 4,
    // indexes 2 and 3 are added, and when count is not above the size nothing is. try_emplace
    // keeps any entry already at an index.
    for (int instance = static_cast<int>(instances.size()); instance < count; ++instance) {
        viewlodra::KvHwIpParameter parameter;
        parameter.type = ipName;
        parameter.version = version;
        // Every new instance gets its own copy of the same parameter map.
        parameter.parameters = parameters;
        instances.try_emplace(instance, std::move(parameter));
    }
}

} // namespace velden::config_toolkit::devicedb::viewstudio
