/*
 * Tests lookup and registration of IP connectivity records, and the records that resource
 * definitions synthesize from them. Helpers build a record, terms and blocks with fixed, distinct
 * field values, so each expectation can be traced to its source. A block definition promotes the
 * first matching Block of a parent into its own record, registered under "parent;block". The Block
 * is removed from the parent and an Include entry is added, and later lookups go through that
 * entry. Virtual definitions create a new record on each call shown and replace the map's entry,
 * while earlier shared_ptr holders keep the old record.
 */
#include "toolkit/devicedb/viewstudio/kvvirtualipconnectivity.h"

#include "tests/common/qtprinters.h"
#include "toolkit/devicedb/viewstudio/kvipconnectivity.h"
#include "toolkit/devicedb/viewstudio/kvresourcedefinitions.h"

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::devicedb;
using namespace velden::config_toolkit::devicedb::viewstudio;

namespace {

// Derives every text field from the type, so "sar" gives sasName "sar", displayName "SAR" and
// displayPath "Path/sar". The version defaults to 1.
std::shared_ptr<KvIpConnectivity> ipRecord(const char *type, int version = 1)
{
    auto record = std::make_shared<KvIpConnectivity>();
    record->type = QString::fromLatin1(type);
    record->sasName = record->type;
    record->sasVersion = version;
    record->displayName = record->type.toUpper();
    record->displayPath = QStringLiteral("Path/") + record->type;
    return record;
}

// A digital output term whose displayName is the upper-cased name. valid defaults to empty text,
// and the test later shows that the promoted connections do not carry it over.
KvIpTerm term(const char *name, const char *wire, const char *valid = "")
{
    KvIpTerm t;
    t.name = QString::fromLatin1(name);
    t.displayName = t.name.toUpper();
    t.wire = QString::fromLatin1(wire);
    t.type = KvDcSignalType::DIGITAL;
    t.direction = KvDcDirection::OUTPUT;
    t.valid = QString::fromLatin1(valid);
    return t;
}

// Each Block field gets a recognizable value (count "`${N}`", dependent "clock", state "ENABLED",
// one variable, originTag 3), so the test can check which of them reach the promoted record and
// which reach the Include entry.
KvIpBlock block(const char *type, std::vector<KvIpTerm> terms = {})
{
    KvIpBlock b;
    b.type = QString::fromLatin1(type);
    b.displayName = QStringLiteral("Block ") + b.type;
    b.displayPath = QStringLiteral("Blocks/") + b.type;
    b.count = QStringLiteral("`${N}`");
    b.terms = std::move(terms);
    b.dependentBlocks = QStringList{QStringLiteral("clock")};
    b.requiredState = QStringLiteral("ENABLED");
    b.variables = {KvIpVariable{QStringLiteral("v"), QStringLiteral("1"), true}};
    b.originTag = 3;
    return b;
}

// Lists Block types in order, so tests can check both which Block was removed and that the rest
// kept their order.
QStringList blockTypes(const KvIpConnectivity &record)
{
    QStringList types;
    for (const KvIpBlock &b : record.blocks)
        types.append(b.type);
    return types;
}

} // namespace

// Lookup matches name and version exactly: "sar" at version 1 and "SAR" at version 2 both miss.
// subBlockIpName joins the record's type and the sub-block name with a semicolon.
TEST(VirtualIpConnectivity, LookupAndNames)
{
    KvIpConnectivityMap map;
    auto sar = ipRecord("sar", 2);
    map.insert(sar);
    EXPECT_EQ(findIpConnectivityRecord(map, QStringLiteral("sar"), 2), sar);
    EXPECT_EQ(findIpConnectivityRecord(map, QStringLiteral("sar"), 1), nullptr);
    EXPECT_EQ(findIpConnectivityRecord(map, QStringLiteral("SAR"), 2), nullptr);
    EXPECT_EQ(subBlockIpName(*sar, QStringLiteral("fifo")), QStringLiteral("sar;fifo"));

    // Registration replaces; the old record stays with whoever holds it.
    auto replacement = ipRecord("sar2", 2);
    // The replacement's own type is "sar2", yet it is found under "sar", so the map key comes from
    // the arguments, not from the record.
    registerIpConnectivityRecord(map, QStringLiteral("sar"), 2, replacement);
    EXPECT_EQ(findIpConnectivityRecord(map, QStringLiteral("sar"), 2), replacement);
    EXPECT_EQ(sar->type, QStringLiteral("sar"));
}

// wireWidthText wraps the wire in calcWireWidth("..."), turning each backtick-dollar-brace opener
// into a quote-concatenation-paren and each brace-backtick closer back. For example,
// bus[`${N-1}`:0] becomes "bus[" . (N-1) . ":0]". In the last case the bare ${a} and the lone `{
// stay untouched, but its }` closer is still rewritten.
TEST(VirtualIpConnectivity, WidthTextFromTheWire)
{
    struct Case
    {
        const char *wire;
        const char *width;
    };
    const Case cases[] = {
        {"w", "`${calcWireWidth(\"w\")}`"},
        {"bus[`${N-1}`:0]", "`${calcWireWidth(\"bus[\" . (N-1) . \":0]\")}`"},
        {"`${a}`x`${b}`", "`${calcWireWidth(\"\" . (a) . \"x\" . (b) . \"\")}`"},
        {"", "`${calcWireWidth(\"\")}`"},
        // Only the exact openers and closers are rewritten.
        {"${a} `{b}`", "`${calcWireWidth(\"${a} `{b) . \"\")}`"},
    };
    // The wire is streamed with the failure so the failing case can be told apart.
    for (const Case &c : cases)
        EXPECT_EQ(wireWidthText(QString::fromUtf8(c.wire)), QString::fromUtf8(c.width)) << c.wire;
}

// The parent holds two Blocks of type "sub", and the definition names that type, so the test shows
// which of the two is promoted.
TEST(VirtualIpConnectivity, PromotesABlockOnce)
{
    KvIpConnectivityMap map;
    auto parent = ipRecord("ip");
    map.insert(parent);
    parent->blocks = {block("a"),
                      block("sub", {term("t1", "w1", "false"), term("t2", "w2"), term("t3", "w1")}),
                      block("b"), block("sub")};
    KvResourceDefinitionBlock definition(QStringLiteral("sub"));

    // The first call promotes the Block. Type, display name and path, required state, dependents,
    // variables and originTag come from the Block, and the record is registered as "ip;sub" at
    // version 1.
    const std::shared_ptr<KvIpConnectivity> record = definition.findIpConnectivity(map, parent);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(findIpConnectivityRecord(map, QStringLiteral("ip;sub"), 1), record);
    EXPECT_EQ(record->type, QStringLiteral("sub"));
    EXPECT_EQ(record->displayName, QStringLiteral("Block sub"));
    EXPECT_EQ(record->displayPath, QStringLiteral("Blocks/sub"));
    EXPECT_EQ(record->sasName, QStringLiteral("ip;sub"));
    EXPECT_EQ(record->sasVersion, 1);
    EXPECT_EQ(record->requiredState, QStringLiteral("ENABLED"));
    EXPECT_EQ(record->dependentBlocks, QStringList{"clock"});
    ASSERT_EQ(record->variables.size(), 1u);
    EXPECT_EQ(record->originTag, 3);
    // Apart from ports, every collection of the promoted record is empty, including blocks and
    // includes.
    EXPECT_TRUE(record->registers.empty() && record->wires.empty() && record->muxes.empty()
                && record->switches.empty() && record->blocks.empty() && record->includes.empty());

    // One port per term, in order, even where the wires repeat.
    ASSERT_EQ(record->ports.size(), 3u);
    // Each port copies the term's name, display name, type and direction. Its width is
    // wireWidthText of the wire, it is not routable, its wire and usage group fields are empty,
    // and its cost is 50.
    const KvIpPort &port = record->ports[0];
    EXPECT_EQ(port.name, QStringLiteral("t1"));
    EXPECT_EQ(port.displayName, QStringLiteral("T1"));
    EXPECT_EQ(port.width, QStringLiteral("`${calcWireWidth(\"w1\")}`"));
    EXPECT_EQ(port.type, KvDcSignalType::DIGITAL);
    EXPECT_EQ(port.direction, KvDcDirection::OUTPUT);
    EXPECT_FALSE(port.routable);
    EXPECT_TRUE(port.inputWire.isEmpty() && port.outputWire.isEmpty() && port.usageGroup.isEmpty());
    EXPECT_EQ(port.cost, 50);
    EXPECT_EQ(record->ports[2].name, QStringLiteral("t3"));

    // The first Block of the type is gone, the others keep their order.
    EXPECT_EQ(blockTypes(*parent), (QStringList{"a", "b", "sub"}));
    // The Include entry points at the registered name and version, is marked as a sub-block, and
    // copies the Block's count and variables.
    ASSERT_EQ(parent->includes.size(), 1u);
    const KvIpInclude &entry = parent->includes[0];
    EXPECT_EQ(entry.refName, QStringLiteral("ip;sub"));
    EXPECT_EQ(entry.refVer, 1);
    EXPECT_TRUE(entry.subBlock);
    EXPECT_EQ(entry.count, QStringLiteral("`${N}`"));
    ASSERT_EQ(entry.variables.size(), 1u);
    // One connection per wire, the later term's; always valid "true".
    ASSERT_EQ(entry.connections.size(), 2);
    EXPECT_EQ(entry.connections.value(QStringLiteral("w1")).refPort, QStringLiteral("t3"));
    EXPECT_EQ(entry.connections.value(QStringLiteral("w1")).valid, QStringLiteral("true"));
    EXPECT_EQ(entry.connections.value(QStringLiteral("w2")).refPort, QStringLiteral("t2"));

    // Asked again: found through the Include entry, nothing changes.
    EXPECT_EQ(definition.findIpConnectivity(map, parent), record);
    EXPECT_EQ(parent->includes.size(), 1u);
    EXPECT_EQ(blockTypes(*parent), (QStringList{"a", "b", "sub"}));
}

// A Block without terms still yields a record, but with no ports, and its Include has no
// connections.
TEST(VirtualIpConnectivity, BlockWithoutTermsOrWithoutParent)
{
    KvIpConnectivityMap map;
    auto parent = ipRecord("ip");
    parent->blocks = {block("bare")};
    KvResourceDefinitionBlock bare(QStringLiteral("bare"));
    const auto record = bare.findIpConnectivity(map, parent);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->ports.empty());
    ASSERT_EQ(parent->includes.size(), 1u);
    EXPECT_TRUE(parent->includes[0].connections.isEmpty());

    // No such Block: nothing found, nothing changed.
    KvResourceDefinitionBlock missing(QStringLiteral("missing"));
    // An unknown Block type returns null without adding an Include or a map entry.
    EXPECT_EQ(missing.findIpConnectivity(map, parent), nullptr);
    EXPECT_EQ(parent->includes.size(), 1u);
    EXPECT_EQ(map.map.size(), 1u);
    // No parent: nothing is reached through it.
    EXPECT_EQ(bare.findIpConnectivity(map, nullptr), nullptr);
    EXPECT_EQ(bare.createIpConnectivity(map, parent, {}, {}), nullptr);
    // A virtual block definition with a null parent neither finds nor creates anything, so the map
    // still holds only the "ip;bare" record.
    KvVirtualResourceDefinitionBlock orphan(QStringLiteral("v"), QString(), QString(), 1, std::nullopt, {}, 0, 1);
    EXPECT_EQ(orphan.findIpConnectivity(map, nullptr), nullptr);
    EXPECT_EQ(orphan.createIpConnectivity(map, nullptr, {}, {}), nullptr);
    EXPECT_EQ(map.map.size(), 1u);
}

// A virtual IP-block definition is checked over four marker values against a map that already
// holds an "old" record under "vip" version 2.
TEST(VirtualIpConnectivity, VirtualIpRecords)
{
    KvIpConnectivityMap map;
    auto old = ipRecord("old", 2);
    registerIpConnectivityRecord(map, QStringLiteral("vip"), 2, old);

    struct Case
    {
        int marker;
        int originTag;
    };
    // Marker 1 gives originTag 1, while markers 0, 2 and -1 all give originTag 0.
    for (const Case c : {Case{1, 1}, Case{0, 0}, Case{2, 0}, Case{-1, 0}}) {
        KvVirtualResourceDefinitionIpBlock definition(
            QStringLiteral("vip"), QStringLiteral("vtype"), QStringLiteral("$display_name{1} $idx"),
            QStringLiteral("Virtual/$display_path{1}"), 4, QStringList{QStringLiteral("dep")}, c.marker, 2);
        // find returns whatever the map holds for "vip" version 2: the "old" record on the first
        // pass, then the record created on the previous pass.
        EXPECT_EQ(definition.findIpConnectivity(map, nullptr), findIpConnectivityRecord(map, QStringLiteral("vip"), 2));
        // The parent record and the name and path lists passed here leave no trace in the result.
        // The type is "vtype", the display strings stay as written, and requiredState is "NONE".
        const auto record = definition.createIpConnectivity(map, ipRecord("ignored"), {QStringLiteral("X")},
                                                            {QStringLiteral("Y")});
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(findIpConnectivityRecord(map, QStringLiteral("vip"), 2), record);
        EXPECT_EQ(record->type, QStringLiteral("vtype"));
        // As written: no keys expanded.
        EXPECT_EQ(record->displayName, QStringLiteral("$display_name{1} $idx"));
        EXPECT_EQ(record->displayPath, QStringLiteral("Virtual/$display_path{1}"));
        EXPECT_EQ(record->sasName, QStringLiteral("vip"));
        EXPECT_EQ(record->sasVersion, 2);
        EXPECT_EQ(record->requiredState, QStringLiteral("NONE"));
        EXPECT_EQ(record->dependentBlocks, QStringList{"dep"});
        EXPECT_EQ(record->originTag, c.originTag) << "marker " << c.marker;
        EXPECT_TRUE(record->ports.empty() && record->blocks.empty() && record->includes.empty()
                    && record->variables.empty());
    }
    // The replaced record lives on with its holder.
    EXPECT_EQ(old->type, QStringLiteral("old"));

    // Physical definitions make nothing.
    KvResourceDefinitionIpBlock physical(QStringLiteral("vip"), 2);
    // A physical IP-block definition finds the record the last virtual creation registered, but
    // its createIpConnectivity makes nothing.
    EXPECT_NE(physical.findIpConnectivity(map, nullptr), nullptr);
    EXPECT_EQ(physical.createIpConnectivity(map, nullptr, {}, {}), nullptr);
}

// Creating a virtual sub-block record expands display placeholders from the name and path lists
// supplied by the caller.
TEST(VirtualIpConnectivity, SubBlockRecordsAndTheirIncludes)
{
    KvIpConnectivityMap map;
    auto parent = ipRecord("ip");
    KvVirtualResourceDefinitionBlock definition(QStringLiteral("ch"), QStringLiteral("$display_name{2}.$display_name{1}[$idx]"),
                                                QStringLiteral("$display_path{1}/ch"), 8, QStringLiteral("Channels"),
                                                QStringList{QStringLiteral("dma")}, 1, 3);
    EXPECT_EQ(definition.findIpConnectivity(map, parent), nullptr);
    const std::vector<QString> names{QStringLiteral("Top$idx"), QStringLiteral("Mid$inst")};
    const std::vector<QString> paths{QStringLiteral("T"), QStringLiteral("M/$idx")};
    const auto first = definition.createIpConnectivity(map, parent, names, paths);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->type, QStringLiteral("ch"));
    // $display_name{1} picks the last list entry ("Mid$inst") and {2} the one before it
    // ("Top$idx"). Inside the inserted text, $idx and $inst both come out as $idx{2}, while the
    // definition's own trailing [$idx] stays.
    EXPECT_EQ(first->displayName, QStringLiteral("Top$idx{2}.Mid$idx{2}[$idx]"));
    // $display_path{1} picks "M/$idx", whose $idx becomes $idx{1}.
    EXPECT_EQ(first->displayPath, QStringLiteral("M/$idx{1}/ch"));
    // The name joins the parent type and "ch". The version is the definition's last argument, 3.
    // Marker 1 gives originTag 1, as in the IP-block test.
    EXPECT_EQ(first->sasName, QStringLiteral("ip;ch"));
    EXPECT_EQ(first->sasVersion, 3);
    EXPECT_EQ(first->requiredState, QStringLiteral("NONE"));
    EXPECT_EQ(first->dependentBlocks, QStringList{"dma"});
    EXPECT_EQ(first->originTag, 1);
    EXPECT_EQ(definition.findIpConnectivity(map, parent), first);

    ASSERT_EQ(parent->includes.size(), 1u);
    const KvIpInclude &entry = parent->includes[0];
    EXPECT_EQ(entry.refName, QStringLiteral("ip;ch"));
    EXPECT_EQ(entry.refVer, 3);
    EXPECT_TRUE(entry.subBlock);
    // The count argument 8 is stored as text. No connections or variables are added, because this
    // Include comes from a definition rather than a Block with terms.
    EXPECT_EQ(entry.count, QStringLiteral("8"));
    EXPECT_TRUE(entry.connections.isEmpty());
    EXPECT_TRUE(entry.variables.empty());

    // A second creation for the same parent: a second Include, the record replaced.
    const auto second = definition.createIpConnectivity(map, parent, names, paths);
    // Unlike the Block promotion, a repeated creation is not deduplicated. It makes a new record,
    // adds a second Include and replaces the map entry.
    EXPECT_NE(second, first);
    EXPECT_EQ(parent->includes.size(), 2u);
    EXPECT_EQ(findIpConnectivityRecord(map, QStringLiteral("ip;ch"), 3), second);
}
