// Finding and making the IP connectivity records of the resource definitions: the
// look-up by name and version, the promotion of a physical Block to a record of its
// own, and the virtual IP and sub-block records with their Include entries.

#include "toolkit/devicedb/viewstudio/kvvirtualipconnectivity.h"

#include "toolkit/core/kvstringutils.h"
#include "toolkit/devicedb/viewstudio/kvdisplaytexts.h"
#include "toolkit/devicedb/viewstudio/kvipconnectivity.h"
#include "toolkit/devicedb/viewstudio/kvresourcedefinitions.h"

#include <algorithm>

namespace velden::config_toolkit::devicedb::viewstudio {

namespace {

// Returns one static string, so every virtual record takes its required state from the same "NONE"
// text.
const QString &noRequiredState()
{
    static const QString none = QStringLiteral("NONE");
    return none;
}

// Maps the definition's marker to a record's origin tag: 1 gives 1, and any other value, 0
// included, gives 0.
int trailingIntegerOfMarker(int marker)
{
    return marker == 1 ? 1 : 0;
}

/// A record of a virtual definition: every list empty but the dependent blocks.
std::shared_ptr<KvIpConnectivity> virtualRecord(QString type, QString displayName, QString displayPath,
                                                QString ipName, int version, const QStringList &dependentBlocks,
                                                int marker)
{
    auto record = std::make_shared<KvIpConnectivity>();
    record->type = std::move(type);
    record->displayName = std::move(displayName);
    record->displayPath = std::move(displayPath);
    record->sasName = std::move(ipName);
    record->sasVersion = version;
    record->requiredState = noRequiredState();
    record->dependentBlocks = dependentBlocks;
    record->originTag = trailingIntegerOfMarker(marker);
    return record;
}

/// The parent's Block of the type made a record of its own: registered as
/// "<parent type>;<type>" version 1, included by the parent, the Block removed.
std::shared_ptr<KvIpConnectivity> promoteBlock(KvIpConnectivityMap &target, KvIpConnectivity &parent,
                                               std::vector<KvIpBlock>::iterator block)
{
    // Everything needed from the Block is read before the erase at the end, which invalidates the
    // iterator; moving that erase up would leave block dangling.
    const QString ipName = subBlockIpName(parent, block->type);
    constexpr int promotedVersion = 1;

    // Holds one connection per distinct wire. QHash::insert replaces, so when two terms share a
    // wire the later term's name wins, while ports still get one entry per term, in term order.
    QHash<QString, KvIpConnection> connections;
    std::vector<KvIpPort> ports;
    ports.reserve(block->terms.size());
    for (const KvIpTerm &term : block->terms) {
        connections.insert(term.wire, KvIpConnection{term.name, boolToString(true)});
        KvIpPort port;
        port.name = term.name;
        port.displayName = term.displayName;
        port.width = wireWidthText(term.wire);
        port.type = term.type;
        port.direction = term.direction;
        ports.push_back(std::move(port));
    }

    auto record = std::make_shared<KvIpConnectivity>();
    record->type = block->type;
    record->displayName = block->displayName;
    record->displayPath = block->displayPath;
    record->sasName = ipName;
    record->sasVersion = promotedVersion;
    record->ports = std::move(ports);
    record->requiredState = block->requiredState;
    record->variables = block->variables;
    record->dependentBlocks = block->dependentBlocks;
    record->originTag = block->originTag;
    // Registered under the "<parent type>;<type>" name with version 1, replacing any record
    // already there. The Include below points at the same pair, so a later findIpConnectivity on
    // this parent finds the record through it.
    registerIpConnectivityRecord(target, ipName, promotedVersion, record);

    KvIpInclude include;
    include.refName = ipName;
    include.refVer = promotedVersion;
    include.subBlock = true;
    include.count = block->count;
    include.connections = std::move(connections);
    include.variables = block->variables;
    parent.includes.push_back(std::move(include));
    // With the Block gone, a second lookup cannot promote it again and is answered by the Include
    // loop instead.
    parent.blocks.erase(block);
    return record;
}

} // namespace

// A two-level look-up, by name and then by version. A missing name or a missing version both give
// null, and nothing is inserted.
std::shared_ptr<KvIpConnectivity> findIpConnectivityRecord(const KvIpConnectivityMap &map, const QString &name,
                                                           int version)
{
    const auto named = map.map.find(name);
    if (named == map.map.end())
        return nullptr;
    const auto versioned = named->second.find(version);
    return versioned == named->second.end() ? nullptr : versioned->second;
}

void registerIpConnectivityRecord(KvIpConnectivityMap &map, const QString &name, int version,
                                  std::shared_ptr<KvIpConnectivity> record)
{
    // operator[] creates the name and version entries as needed and overwrites a record already
    // registered at the same pair.
    map.map[name][version] = std::move(record);
}

QString subBlockIpName(const KvIpConnectivity &parent, const QString &name)
{
    // Example: parent type "Uart" and name "Fifo" give "Uart;Fifo". Promotion, the virtual
    // sub-block lookup and its creation all build this same name, so they meet on one entry.
    return parent.type + QLatin1Char(';') + name;
}

// Wraps the wire in a calcWireWidth call and turns each embedded `${...}` into a concatenated
// operand. Example: a`${n}`b becomes a" . (n) . "b, giving `${calcWireWidth("a" . (n) . "b")}`; a
// plain wire clk gives `${calcWireWidth("clk")}`.
QString wireWidthText(const QString &wire)
{
    QString operands = wire;
    operands.replace(QStringLiteral("`${"), QStringLiteral("\" . ("), Qt::CaseSensitive);
    operands.replace(QStringLiteral("}`"), QStringLiteral(") . \""), Qt::CaseSensitive);
    return QStringLiteral("`${calcWireWidth(\"") + operands + QStringLiteral("\")}`");
}

std::shared_ptr<KvIpConnectivity> KvResourceDefinitionBlock::findIpConnectivity(
    KvIpConnectivityMap &target, const std::shared_ptr<KvIpConnectivity> &parent)
{
    // Without a parent there is neither an Include list nor a Block to search.
    if (!parent)
        return nullptr;
    // A Block promoted before is found through the Include entry it left.
    for (const KvIpInclude &include : parent->includes) {
        // Returns the first included record whose type matches; an Include that names no
        // registered record is skipped.
        std::shared_ptr<KvIpConnectivity> included = findIpConnectivityRecord(target, include.refName, include.refVer);
        if (included && included->type == blockType)
            return included;
    }
    const auto block = std::find_if(parent->blocks.begin(), parent->blocks.end(),
                                    [this](const KvIpBlock &b) { return b.type == blockType; });
    if (block == parent->blocks.end())
        return nullptr;
    // Reached only the first time a type is asked for. The Block is turned into a record, added to
    // target, and referenced from the parent's includes.
    return promoteBlock(target, *parent, block);
}

std::shared_ptr<KvIpConnectivity> KvResourceDefinitionIpBlock::findIpConnectivity(
    KvIpConnectivityMap &target, const std::shared_ptr<KvIpConnectivity> &)
{
    // Looked up by its own name and version; the parent plays no part.
    return findIpConnectivityRecord(target, ipName, version);
}

std::shared_ptr<KvIpConnectivity> KvVirtualResourceDefinitionBlock::findIpConnectivity(
    KvIpConnectivityMap &target, const std::shared_ptr<KvIpConnectivity> &parent)
{
    if (!parent)
        return nullptr;
    // Uses the definition's own version, not the 1 given to promoted Blocks.
    return findIpConnectivityRecord(target, subBlockIpName(*parent, blockType), version);
}

std::shared_ptr<KvIpConnectivity> KvVirtualResourceDefinitionIpBlock::findIpConnectivity(
    KvIpConnectivityMap &target, const std::shared_ptr<KvIpConnectivity> &)
{
    return findIpConnectivityRecord(target, ipName, version);
}

std::shared_ptr<KvIpConnectivity> KvResourceDefinitionBlock::createIpConnectivity(
    KvIpConnectivityMap &, const std::shared_ptr<KvIpConnectivity> &, const std::vector<QString> &,
    const std::vector<QString> &)
{
    // Makes no record: this kind's record is only found, through findIpConnectivity.
    return nullptr;
}

// As for a Block, no record is made here.
std::shared_ptr<KvIpConnectivity> KvResourceDefinitionIpBlock::createIpConnectivity(
    KvIpConnectivityMap &, const std::shared_ptr<KvIpConnectivity> &, const std::vector<QString> &,
    const std::vector<QString> &)
{
    return nullptr;
}

std::shared_ptr<KvIpConnectivity> KvVirtualResourceDefinitionIpBlock::createIpConnectivity(
    KvIpConnectivityMap &target, const std::shared_ptr<KvIpConnectivity> &, const std::vector<QString> &,
    const std::vector<QString> &)
{
    // Needs no parent and adds no Include; registering replaces any record already at ipName and
    // version.
    std::shared_ptr<KvIpConnectivity> record =
        virtualRecord(type, displayName, displayPath, ipName, version, dependentBlocks, marker);
    registerIpConnectivityRecord(target, ipName, version, record);
    return record;
}

std::shared_ptr<KvIpConnectivity> KvVirtualResourceDefinitionBlock::createIpConnectivity(
    KvIpConnectivityMap &target, const std::shared_ptr<KvIpConnectivity> &parent,
    const std::vector<QString> &displayNames, const std::vector<QString> &displayPaths)
{
    // Without a parent there is no sub-block name and no Include list, so nothing is registered.
    if (!parent)
        return nullptr;
    const QString ipName = subBlockIpName(*parent, blockType);
    // The record's type is blockType, and its display name and path are expanded against the given
    // display names and paths before they are stored.
    std::shared_ptr<KvIpConnectivity> record = virtualRecord(
        blockType, expandDisplayTexts(displayName, displayNames, displayPaths),
        expandDisplayTexts(displayPath, displayNames, displayPaths), ipName, version, dependentBlocks, marker);
    registerIpConnectivityRecord(target, ipName, version, record);

    // Unlike a promoted Block's Include, this one carries no connections or variables, only the
    // reference, the sub-block flag and the count.
    KvIpInclude include;
    include.refName = ipName;
    include.refVer = version;
    include.subBlock = true;
    // The count is stored as text in the Include, e.g. 4 gives "4".
    include.count = QString::number(count);
    parent->includes.push_back(std::move(include));
    return record;
}

} // namespace velden::config_toolkit::devicedb::viewstudio
