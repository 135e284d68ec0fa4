// The memory editor model's protection questions over the in-memory manager and the editor
// test device with its custom data: bus masters and contexts, protection domains and
// registers, the cores' address ranges, SAU regions and their combination, the PPC data and
// the access items of the address views.
#include "tests/memory/memoryeditortestsupport.h"

#include "toolkit/devicedb/kvhwmpcs.h"
#include "toolkit/memory/zelsecurityattribution.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

using namespace velden::config_toolkit;
using namespace velden::base_configurator;
using velden::config_toolkit::devicedb::viewlodra::memory::KvHwMpc;
using velden::config_toolkit::devicedb::viewlodra::memory::KvHwMpcs;
using Attr = ZelSecurityAttribute;

namespace {

// Highest 64-bit address; ranges that reach the top of the address space end here.
constexpr std::uint64_t kTop = UINT64_MAX;

QString rangeText(const QList<ZelSecurityRange> &ranges)
{
    // The expected strings show the format: "start-end:ATTR" in hex, ranges separated by spaces,
    // empty text for an empty list.
    return memtest::securityRangeText(ranges);
}

ZelSecurityRange sau(std::uint64_t start, std::uint64_t size, Attr attribute)
{
    // The same helper builds SAU regions and core address ranges. The end is start + size - 1, so
    // size 0 gives an end one below the start (0x100 gives 0xFF).
    return makeSecurityRange(start, size, attribute);
}

/// The values of a protection domain personality with the given id and flags of contexts 0 and 1.
QHash<QString, QString> domainValues(const QString &domainId, const QString &displayName, bool pc0, bool pc1)
{
    QHash<QString, QString> values{{QStringLiteral("domainId"), domainId},
                                   {QStringLiteral("displayName"), displayName}};
    // The personality stores its flags as the text "true" or "false".
    const auto text = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    // Context 0 gets enable, read and write but no non-secure flag.
    values.insert(QStringLiteral("pc0"), text(pc0));
    values.insert(QStringLiteral("pc0read"), text(pc0));
    values.insert(QStringLiteral("pc0write"), text(pc0));
    // Context 1 gets enable, read and non-secure but no write, which later shows as "1:RN".
    values.insert(QStringLiteral("pc1"), text(pc1));
    values.insert(QStringLiteral("pc1read"), text(pc1));
    values.insert(QStringLiteral("pc1ns"), text(pc1));
    return values;
}

class ProtectionModel : public ::testing::Test
{
protected:
    // Every test gets a new fixture. The model reads through the fixture's manager and catalog at
    // call time, so changing fixture.catalog.device or the manager's values changes what later
    // calls see.
    memtest::MemoryEditorFixture fixture;
    // This member is declared after the fixture, so the fixture already exists when newModel()
    // runs.
    std::unique_ptr<ZelMemoryEditorModel> model = fixture.newModel();

    // An unknown name gives a default-constructed core from value().
    KvDcCore core(const char *name) { return model->cores().value(QString::fromLatin1(name)); }

    /// Domains D1 (instance id D1, contexts 0) and D2 (instance id dom_b, contexts 0 and 1),
    /// and a PPC personality assigning ppc_uart0 to D1 and ppc_spi0 to D2.
    void addDomainsAndRegisters()
    {
        // D1 has no instance id, so it is keyed by its location, domain[1], wherever instance ids
        // are used.
        fixture.manager.addPersonality(QStringLiteral("domain[1]"), QStringLiteral("Domain 1"),
                                       QStringLiteral("protection_domain-1.0"),
                                       domainValues(QStringLiteral("D1"), QString(), true, false));
        fixture.manager.addPersonality(QStringLiteral("domain[2]"), QStringLiteral("Domain 2"),
                                       QStringLiteral("protection_domain-1.0"),
                                       domainValues(QStringLiteral("D2"), QStringLiteral("Second"), true, true));
        // D2's instance id differs from its domain id, which lets tests check which of the two a
        // join uses.
        fixture.manager.instanceIds.insert(QStringLiteral("domain[2]"), QStringLiteral("dom_b"));
        // The PPC fields pair reg<n> (the domain id) with regKey<n> (the register) and
        // reg<n>_locationKey, and count only entries whose reg<n>_valid is true.
        fixture.manager.addPersonality(QStringLiteral("ppc[0]"), QStringLiteral("PPC 0"), QStringLiteral("protection_ppc-1.0"),
                                       {{QStringLiteral("reg0_valid"), QStringLiteral("true")},
                                        {QStringLiteral("reg0"), QStringLiteral("D1")},
                                        {QStringLiteral("regKey0"), QStringLiteral("ppc_uart0")},
                                        {QStringLiteral("reg0_locationKey"), QStringLiteral("uart0")},
                                        {QStringLiteral("reg1_valid"), QStringLiteral("true")},
                                        {QStringLiteral("reg1"), QStringLiteral("D2")},
                                        {QStringLiteral("regKey1"), QStringLiteral("ppc_spi0")},
                                        {QStringLiteral("reg1_locationKey"), QStringLiteral("spi0")}});
    }
};

} // namespace

TEST_F(ProtectionModel, BusMastersAndContextsOfACore)
{
    const QStringList cm33{"bm_cm33", "bm_dma"};
    // The CM33 core reaches two bus masters, and the same list serves its secure twin.
    EXPECT_EQ(model->busMasters(core("CORE_NAME_CM33_0")), cm33);
    // The secure twin asks with its plain core's name: the master naming the twin never matches.
    EXPECT_EQ(model->busMasters(core("CORE_NAME_CM33_0_S")), cm33);
    EXPECT_EQ(model->busMasters(core("CORE_NAME_CM0P_1")), QStringList{"bm_cm0"});
    // A core the device does not know gives nullopt, not an empty list.
    KvDcCore stranger{QStringLiteral("CORE_NAME_X_9"), QStringLiteral("CORE_NAME_X_9_S"), {}, {}, 9, 1};
    EXPECT_EQ(model->busMasters(stranger), std::nullopt);

    // Empty parts are dropped, blanks are kept, a context without ids belongs to none.
    EXPECT_EQ(model->protectionContexts(cm33), (QStringList{"0", "1"}));
    // The CM0P's one master belongs to context 4.
    EXPECT_EQ(model->protectionContexts({QStringLiteral("bm_cm0")}), QStringList{"4"});
    // No masters gives an empty list, not nullopt: the device data is present.
    EXPECT_EQ(model->protectionContexts({}), QStringList());
    // The secure twin is listed before its plain core, in the order shown.
    EXPECT_EQ(model->coreNames(), (std::vector<QString>{"CORE_NAME_CM33_0_S", "CORE_NAME_CM33_0", "CORE_NAME_CM0P_1"}));

    // With no device in the catalog, every device question returns nullopt or an empty list.
    fixture.catalog.device = nullptr;
    EXPECT_EQ(model->busMasters(core("CORE_NAME_CM33_0")), std::nullopt);
    EXPECT_EQ(model->protectionContexts(cm33), std::nullopt);
    EXPECT_TRUE(model->coreNames().empty());
}

TEST_F(ProtectionModel, DomainsByIdAndByInstance)
{
    // The same id at ...9 and ...10: the later location in natural order wins.
    fixture.manager.addPersonality(QStringLiteral("domain[10]"), QStringLiteral("Domain ten"),
                                   QStringLiteral("protection_domain-1.0"),
                                   domainValues(QStringLiteral("D1"), QString(), true, false));
    // Both domain[9] and domain[10] carry the id D1. Only domain[10] enables context 0, so
    // pcEnabled[0] below shows which one won.
    fixture.manager.addPersonality(QStringLiteral("domain[9]"), QStringLiteral("Domain nine"),
                                   QStringLiteral("protection_domain-1.0"),
                                   domainValues(QStringLiteral("D1"), QString(), false, false));
    // An empty domain id leaves this domain out of the table keyed by id, but not out of the table
    // keyed by instance.
    fixture.manager.addPersonality(QStringLiteral("domain[3]"), QStringLiteral("Unnamed"),
                                   QStringLiteral("protection_domain-1.0"), domainValues(QString(), QString(), true, true));
    fixture.manager.instanceIds.insert(QStringLiteral("domain[3]"), QStringLiteral("dom_empty"));
    // The alias only shows in D1's label if domain[10] supplied D1.
    fixture.manager.aliases.insert(QStringLiteral("domain[10]"), {QStringLiteral("SECURE_WORLD")});

    const ZelProtectionDomains &byId = model->protectionDomains();
    // Only D1 appears: domain[3]'s empty id is not a key.
    EXPECT_EQ(byId.keys(), QStringList{"D1"});
    EXPECT_TRUE(byId.value(QStringLiteral("D1")).pcEnabled[0]);
    EXPECT_TRUE(byId.value(QStringLiteral("D1")).label.contains(QStringLiteral("SECURE_WORLD")))
        << byId.value(QStringLiteral("D1")).label.toStdString();
    const ZelProtectionDomains &byInstance = model->protectionDomainsByInstance();
    // Domains without an instance id are keyed by location; the keys come in sorted order.
    EXPECT_EQ(byInstance.keys(), (QStringList{"dom_empty", "domain[10]", "domain[9]"}));
    EXPECT_EQ(byInstance.value(QStringLiteral("dom_empty")).domainId, QString());

    // Both tables are design data: a refresh shows an edited domain.
    fixture.manager.parameterValues[QStringLiteral("domain[3]")][QStringLiteral("domainId")] = QStringLiteral("D0");
    EXPECT_EQ(model->protectionDomains().keys(), QStringList{"D1"}); // cached until then
    model->clearCache();
    // After clearCache, domain[3]'s new id D0 appears in both tables.
    EXPECT_EQ(model->protectionDomains().keys(), (QStringList{"D0", "D1"}));
    EXPECT_EQ(model->protectionDomainsByInstance().value(QStringLiteral("dom_empty")).domainId, QStringLiteral("D0"));
}

TEST_F(ProtectionModel, ProtectionRegistersOfConfiguredDomains)
{
    fixture.manager.addPersonality(QStringLiteral("domain[1]"), QStringLiteral("Domain 1"),
                                   QStringLiteral("protection_domain-1.0"),
                                   domainValues(QStringLiteral("D1"), QString(), true, false));
    fixture.manager.addPersonality(QStringLiteral("domain[2]"), QStringLiteral("Domain 2"),
                                   QStringLiteral("protection_domain-1.0"),
                                   domainValues(QStringLiteral("D2"), QString(), true, false));
    fixture.manager.addPersonality(
        QStringLiteral("ppc[0]"), QStringLiteral("PPC"), QStringLiteral("protection_ppc-1.0"),
        {// Index digits are used as written: reg07_valid reads reg07, not reg7.
         {QStringLiteral("reg07_valid"), QStringLiteral("TRUE")},
         {QStringLiteral("reg07"), QStringLiteral("D2")},
         {QStringLiteral("regKey07"), QStringLiteral("ppc_spi0")},
         {QStringLiteral("reg07_locationKey"), QStringLiteral("spi0")},
         {QStringLiteral("reg7"), QStringLiteral("D1")},
         {QStringLiteral("reg0_valid"), QStringLiteral("true")},
         {QStringLiteral("reg0"), QStringLiteral("D1")},
         {QStringLiteral("regKey0"), QStringLiteral("ppc_uart0")},
         // A missing location key reads as empty text.
         {QStringLiteral("reg1_valid"), QStringLiteral("false")},
         {QStringLiteral("reg1"), QStringLiteral("D1")},
         {QStringLiteral("reg2_valid"), QStringLiteral("true")},
         {QStringLiteral("reg2"), QStringLiteral("nowhere")},
         {QStringLiteral("reg3_valid"), QStringLiteral("true")},
         {QStringLiteral("reg3"), QString()}});
    // The remaining entries drop out: reg1 is not valid, reg2 names a domain that does not exist,
    // and reg3 names no domain.
    const std::optional<QList<ZelProtectionRegister>> registers = model->protectionRegisters();
    ASSERT_TRUE(registers.has_value());
    // Only reg0 (D1, empty location key, ppc_uart0) and reg07 (D2, spi0, ppc_spi0) survive.
    EXPECT_EQ(*registers, (QList<ZelProtectionRegister>{{QStringLiteral("D1"), QString(), QStringLiteral("ppc_uart0")},
                                                        {QStringLiteral("D2"), QStringLiteral("spi0"),
                                                         QStringLiteral("ppc_spi0")}}));
}

TEST(ProtectionContextFlags, KeysThatReadAsAContextBelowEight)
{
    ZelProtectionDomainParameterData domain;
    // Each flag is set for a different context, so every case shows which array each getter reads.
    domain.pcRead[7] = true;
    domain.pcWrite[0] = true;
    domain.pcNonSecure[3] = true;
    domain.pcEnabled[7] = true;
    struct Case
    {
        const char *key;
        std::optional<bool> read, write, nonSecure, access;
    };
    // Only the plain decimal texts 0 to 7 name a context. Each other key ("8", "pc0", "", "-1",
    // "0x1") gives nullopt from all four getters rather than false.
    const Case cases[] = {
        {"0", false, true, false, false}, {"7", true, false, false, true}, {"3", false, false, true, false},
        {"8", {}, {}, {}, {}},            {"pc0", {}, {}, {}, {}},          {"", {}, {}, {}, {}},
        {"-1", {}, {}, {}, {}},           {"0x1", {}, {}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        const QString key = QString::fromLatin1(c.key);
        EXPECT_EQ(ZelMemoryEditorModel::contextReadFlag(key, domain), c.read);
        EXPECT_EQ(ZelMemoryEditorModel::contextWriteFlag(key, domain), c.write);
        EXPECT_EQ(ZelMemoryEditorModel::contextNonSecureFlag(key, domain), c.nonSecure);
        // The access flag follows pcEnabled: key 7 is enabled, keys 0 and 3 are not.
        EXPECT_EQ(ZelMemoryEditorModel::contextAccessFlag(key, domain), c.access);
    }
}

TEST_F(ProtectionModel, CoreAddressRangesFromTheCustomData)
{
    // 0x10, 16 and 020 all start at 16.
    EXPECT_EQ(rangeText(model->coreAddressRanges(core("CORE_NAME_CM0P_1"))), "10-1f:NS 10-1f:NSC 10-1f:X");
    const QString cm33 = "0-fffffff:NS 10000000-1fffffff:S 20000000-200000ff:NSC e0000000-ffffffff:X";
    EXPECT_EQ(rangeText(model->coreAddressRanges(core("CORE_NAME_CM33_0"))), cm33);
    // The secure twin reads the same ranges as its plain core.
    EXPECT_EQ(rangeText(model->coreAddressRanges(core("CORE_NAME_CM33_0_S"))), cm33);

    // A failed read is not kept: a lower-case attribute empties the list until the data reads.
    QByteArray broken = memtest::kEditorCustomData;
    // Only the attribute changes case; everything else in the custom data stays as it was.
    broken.replace(R"(key="hex" start="0x10" size="0x10" attribute="NS")", R"(key="hex" start="0x10" size="0x10" attribute="ns")");
    std::unique_ptr<KvDcDevice> brokenDevice = fixture.deviceWith(broken);
    // This model is made while the good device is still in the catalog. Its reads happen at call
    // time, so the swap below still takes effect.
    std::unique_ptr<ZelMemoryEditorModel> other = fixture.newModel();
    fixture.catalog.device = brokenDevice.get();
    const KvDcCore cm0 = core("CORE_NAME_CM0P_1");
    // The lower-case attribute makes the whole list fail to read, not just one entry.
    EXPECT_TRUE(other->coreAddressRanges(cm0).isEmpty());
    fixture.catalog.device = fixture.device.get();
    // The earlier failure was not cached, so the restored device reads normally.
    EXPECT_EQ(rangeText(other->coreAddressRanges(cm0)), "10-1f:NS 10-1f:NSC 10-1f:X");
    // A read list is kept, also across clearCache (device data).
    fixture.catalog.device = brokenDevice.get();
    other->clearCache();
    // A list that read successfully is cached apart from the design caches, so clearCache and the
    // broken device do not change it.
    EXPECT_EQ(rangeText(other->coreAddressRanges(cm0)), "10-1f:NS 10-1f:NSC 10-1f:X");

    // The start is missing, the attribute is missing, or the start does not read as a number; each
    // empties the list.
    for (const char *bad : {R"(key="hex" size="0x10" attribute="NS")", R"(key="hex" start="0x10" size="0x10")",
                            R"(key="hex" start="1e3" size="0x10" attribute="NS")"}) {
        SCOPED_TRACE(bad);
        QByteArray data = memtest::kEditorCustomData;
        data.replace(R"(key="hex" start="0x10" size="0x10" attribute="NS")", bad);
        std::unique_ptr<KvDcDevice> device = fixture.deviceWith(data);
        fixture.catalog.device = device.get();
        // A new model each time, so no cached list can hide the broken data.
        EXPECT_TRUE(fixture.newModel()->coreAddressRanges(cm0).isEmpty());
    }
}

TEST(NormaliseSauRegions, SplitsOverlapsByThePerAddressRule)
{
    struct Case
    {
        const char *name;
        QList<ZelSauRegion> regions;
        const char *result;
    };
    // The rule: an address covered by exactly one region keeps that region's attribute, and an
    // address covered by two or more becomes S. For example, 0x100+0x200 NS and 0x200+0x200 NSC
    // overlap on 200-2ff, which becomes S.
    const Case cases[] = {
        {"overlap", {sau(0x200, 0x200, Attr::NSC), sau(0x100, 0x200, Attr::NS)}, "100-1ff:NS 200-2ff:S 300-3ff:NSC"},
        {"identical", {sau(0x100, 0x100, Attr::NS), sau(0x100, 0x100, Attr::NS)}, "100-1ff:S"},
        {"equal starts", {sau(0x100, 0x200, Attr::NSC), sau(0x100, 0x100, Attr::NS)}, "100-1ff:S 200-2ff:NSC"},
        {"touching", {sau(0x200, 0x100, Attr::NS), sau(0x100, 0x100, Attr::NS)}, "100-1ff:NS 200-2ff:NS"},
        {"containing keeps its tail", {sau(0x100, 0x300, Attr::NS), sau(0x200, 0x100, Attr::NSC)},
         "100-1ff:NS 200-2ff:S 300-3ff:NS"},
        {"three-way", {sau(0x0, 0x300, Attr::NS), sau(0x100, 0x300, Attr::NSC), sau(0x200, 0x300, Attr::NS)},
         "0-ff:NS 100-3ff:S 400-4ff:NS"},
        {"size 0 covers nothing", {sau(0x0, 0x0, Attr::NS), sau(0x100, 0x100, Attr::NSC)}, "100-1ff:NSC"},
        {"to the top", {sau(kTop - 0xFF, 0x100, Attr::NS), sau(kTop - 0x7F, 0x80, Attr::NSC)},
         "ffffffffffffff00-ffffffffffffff7f:NS ffffffffffffff80-ffffffffffffffff:S"},
        {"past the top is cut", {sau(kTop - 0xF, 0x100, Attr::NSC)}, "fffffffffffffff0-ffffffffffffffff:NSC"},
        {"none", {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<ZelSauRegion> regions = c.regions;
        normaliseSauRegions(regions);
        EXPECT_EQ(rangeText(regions), QString::fromLatin1(c.result));
    }
    // A region of size 0 keeps the stated end before normalising.
    EXPECT_EQ(sau(0x100, 0, Attr::NS).end, 0xFFu);
}

namespace {

/// Addresses where a range list's attribute can change, and their neighbours.
std::vector<std::uint64_t> probes(const std::vector<const QList<ZelSecurityRange> *> &lists)
{
    // The ends of the address space are always probed. At start 0 or end kTop, p - 1 and p + 1
    // wrap to kTop and 0, which are already in the list.
    std::vector<std::uint64_t> points{0, 1, kTop - 1, kTop};
    for (const QList<ZelSecurityRange> *list : lists) {
        for (const ZelSecurityRange &r : *list) {
            for (const std::uint64_t p : {r.start, r.end})
                points.insert(points.end(), {p - 1, p, p + 1});
        }
    }
    return points;
}

bool coversAddress(const ZelSecurityRange &r, std::uint64_t a)
{
    // The size check makes a size-0 range cover nothing even though its end sits below its start.
    // Comparing a - start with size stays correct for ranges that reach kTop.
    return r.size != 0 && a >= r.start && a - r.start < r.size;
}

/// A region list drawn from starts and sizes that make overlaps, containment, equal starts,
/// size 0 and ends at 2^64 - 1 likely.
QList<ZelSauRegion> randomRegions(QRandomGenerator &random, int most)
{
    QList<ZelSauRegion> list;
    // The count runs from 0 to most, so empty lists are drawn too.
    const int count = int(random.bounded(most + 1));
    for (int i = 0; i < count; ++i) {
        // One list entry in four starts in the last 0x400 addresses.
        const bool high = random.bounded(4) == 0;
        // Low starts are multiples of 0x40 up to 0x3C0, close enough together to overlap often.
        const std::uint64_t start = high ? kTop - 0x3FF + random.bounded(0x400) : random.bounded(16) * 0x40;
        // Sizes run from 0 to 0x1C0 in steps of 0x40, so size 0 is drawn one time in eight.
        std::uint64_t size = random.bounded(8) * 0x40;
        if (random.bounded(6) == 0)
            size = kTop - start + 1; // to the top (0 for start 0: nothing)
        list.append(sau(start, size, random.bounded(2) ? Attr::NS : Attr::NSC));
    }
    return list;
}

} // namespace

TEST(NormaliseSauRegions, PropertyMatchesTheRuleOnRandomLists)
{
    // A fixed seed makes every failing round repeat on the next run.
    QRandomGenerator random(20261215);
    for (int round = 0; round < 3000; ++round) {
        const QList<ZelSauRegion> input = randomRegions(random, 6);
        QList<ZelSauRegion> output = input;
        normaliseSauRegions(output);
        SCOPED_TRACE(rangeText(input).toStdString() + " -> " + rangeText(output).toStdString());
        for (qsizetype i = 0; i < output.size(); ++i) {
            // Output regions must have a non-zero size, a size that matches their bounds, and
            // sorted, non-overlapping order.
            ASSERT_NE(output[i].size, 0u);
            ASSERT_EQ(output[i].end - output[i].start + 1, output[i].size);
            if (i > 0)
                ASSERT_LT(output[i - 1].end, output[i].start); // sorted and apart
        }
        // This oracle applies the per-address rule straight to the input: it counts covering
        // regions and keeps the attribute only when exactly one covers.
        for (const std::uint64_t a : probes({&input, &output})) {
            int count = 0;
            Attr expected = Attr::S;
            for (const ZelSauRegion &r : input) {
                if (coversAddress(r, a)) {
                    ++count;
                    expected = count == 1 ? r.attribute : Attr::S;
                }
            }
            const auto found = std::find_if(output.cbegin(), output.cend(),
                                            [a](const ZelSauRegion &r) { return coversAddress(r, a); });
            // An address is covered in the output exactly when some input region covers it.
            ASSERT_EQ(found != output.cend(), count > 0) << std::hex << a;
            if (count > 0)
                ASSERT_EQ(found->attribute, expected) << std::hex << a;
        }
    }
}

TEST(CombineSecurityAttribution, StatedCases)
{
    struct Case
    {
        const char *name;
        QList<ZelCoreAddressRange> idau;
        QList<ZelSauRegion> sauRegions;
        std::uint64_t low, high;
        const char *result;
    };
    // Segments tile [low, high]. An X address range wins; otherwise the result is NS or NSC only
    // where both an address range and an SAU region cover with non-S attributes, and NSC if either
    // side is NSC. Everywhere else is S.
    const Case cases[] = {
        {"NSC inside NS", {sau(0x0, 0x1000, Attr::NS)}, {sau(0x400, 0x100, Attr::NSC)}, 0x0, 0xFFF,
         "0-3ff:S 400-4ff:NSC 500-fff:S"},
        {"both NS", {sau(0x0, 0x1000, Attr::NS)}, {sau(0x0, 0x1000, Attr::NS)}, 0x0, 0xFFF, "0-fff:NS"},
        {"X wins", {sau(0x0, 0x100, Attr::X), sau(0x100, 0x100, Attr::NS)}, {sau(0x0, 0x200, Attr::NS)}, 0x0, 0x1FF,
         "0-ff:X 100-1ff:NS"},
        {"an S range wins", {sau(0x0, 0x100, Attr::S)}, {sau(0x0, 0x100, Attr::NSC)}, 0x0, 0xFF, "0-ff:S"},
        {"outside both is S", {}, {}, 0x100, 0x1FF, "100-1ff:S"},
        {"window to the top", {sau(kTop - 0xFF, 0x100, Attr::NS)}, {sau(kTop - 0xFF, 0x100, Attr::NSC)}, kTop - 0x1FF,
         kTop, "fffffffffffffe00-fffffffffffffeff:S ffffffffffffff00-ffffffffffffffff:NSC"},
        {"the whole space in two halves", {}, {}, 0, kTop, "0-7fffffffffffffff:S 8000000000000000-ffffffffffffffff:S"},
        {"an empty window", {}, {}, 0x200, 0x100, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rangeText(combineSecurityAttribution(c.idau, c.sauRegions, c.low, c.high)),
                  QString::fromLatin1(c.result));
    }
}

TEST(CombineSecurityAttribution, PropertyMatchesTheRuleOnRandomLists)
{
    // Fixed seed, so each failing round repeats.
    QRandomGenerator random(151226);
    for (int round = 0; round < 3000; ++round) {
        // Address ranges ascending and apart, as the device data gives them; SAU regions normalised.
        QList<ZelCoreAddressRange> idau;
        std::uint64_t next = random.bounded(4) * 0x40;
        // The loop stops before kTop - 0x1000. The last range therefore ends below kTop - 0x1000 +
        // 0x1C0, which keeps it clear of the top range added below.
        for (int i = int(random.bounded(5)); i > 0 && next < kTop - 0x1000; --i) {
            const std::uint64_t size = random.bounded(1, 8) * 0x40;
            // The attribute is picked by enum value 0 to 3.
            idau.append(sau(next, size, Attr(random.bounded(4))));
            next += size + random.bounded(3) * 0x40;
        }
        if (random.bounded(4) == 0)
            idau.append(sau(kTop - 0xFF, 0x100, Attr(random.bounded(4))));
        QList<ZelSauRegion> regions = randomRegions(random, 4);
        normaliseSauRegions(regions);
        // One window in three starts in the last 0x400 addresses.
        const std::uint64_t low = random.bounded(3) == 0 ? kTop - random.bounded(0x400) : random.bounded(8) * 0x40;
        const std::uint64_t high =
            random.bounded(3) == 0 ? kTop : std::max<std::uint64_t>(low, low + random.bounded(0x400));
        const QList<ZelSecurityRange> segments = combineSecurityAttribution(idau, regions, low, high);
        SCOPED_TRACE(rangeText(idau).toStdString() + " | " + rangeText(regions).toStdString() + " -> "
                     + rangeText(segments).toStdString());
        // The segments tile the window and neighbours differ (but for the two halves of everything).
        ASSERT_FALSE(segments.isEmpty());
        ASSERT_EQ(segments.first().start, low);
        ASSERT_EQ(segments.last().end, high);
        for (qsizetype i = 0; i < segments.size(); ++i) {
            ASSERT_EQ(segments[i].end - segments[i].start + 1, segments[i].size);
            if (i > 0) {
                ASSERT_EQ(segments[i - 1].end + 1, segments[i].start);
                // Neighbouring segments must differ, except for the forced split of the whole
                // space.
                if (!(low == 0 && high == kTop && segments.size() == 2))
                    ASSERT_NE(segments[i - 1].attribute, segments[i].attribute);
            }
        }
        for (const std::uint64_t a : probes({&idau, &regions, &segments})) {
            if (a < low || a > high)
                continue;
            const auto first = [a](const QList<ZelSecurityRange> &list) -> const ZelSecurityRange * {
                const auto found = std::find_if(list.cbegin(), list.cend(),
                                                [a](const ZelSecurityRange &r) { return coversAddress(r, a); });
                return found == list.cend() ? nullptr : &*found;
            };
            const ZelSecurityRange *range = first(idau);
            const ZelSecurityRange *region = first(regions);
            Attr expected = Attr::S;
            if (range && range->attribute == Attr::X)
                expected = Attr::X;
            else if (range && region && range->attribute != Attr::S && region->attribute != Attr::S)
                expected = range->attribute == Attr::NSC || region->attribute == Attr::NSC ? Attr::NSC : Attr::NS;
            // The segments tile the window, so some segment covers every probe inside it.
            ASSERT_EQ(first(segments)->attribute, expected) << std::hex << a;
        }
    }
}

TEST_F(ProtectionModel, SauRegionsOfTheDesign)
{
    // Region 0 covers 0x100 to 0x2ff (NS). Region 1's base 01000 reads as octal, 512 = 0x200, and
    // its size is 512, so it covers 0x200 to 0x3ff (NSC). The overlap 0x200 to 0x2ff becomes S.
    const QHash<QString, QString> values{
        {QStringLiteral("sau_core_type"), QStringLiteral("cm33")},
        {QStringLiteral("sau_core_idx"), QStringLiteral("0")},
        {QStringLiteral("enable0"), QStringLiteral("true")},
        {QStringLiteral("base_addr0"), QStringLiteral("0x100")},
        {QStringLiteral("size0"), QStringLiteral("0x200")},
        {QStringLiteral("attribute0"), QStringLiteral("NON_SECURE")},
        {QStringLiteral("enable1"), QStringLiteral("True")},
        {QStringLiteral("base_addr1"), QStringLiteral("01000")},
        {QStringLiteral("size1"), QStringLiteral("512")},
        {QStringLiteral("attribute1"), QStringLiteral("NON_SECURE_CALLABLE")},
        // A region that is not enabled is not read.
        {QStringLiteral("enable2"), QStringLiteral("false")},
        {QStringLiteral("base_addr2"), QStringLiteral("nonsense")},
    };
    fixture.manager.addPersonality(QStringLiteral("sau[0]"), QStringLiteral("SAU"), QStringLiteral("protection_sau-1.0"),
                                   values);
    // Another core's SAU and one without a core index add nothing.
    fixture.manager.addPersonality(QStringLiteral("sau[1]"), QStringLiteral("SAU 1"), QStringLiteral("protection_sau-1.0"),
                                   {{QStringLiteral("sau_core_type"), QStringLiteral("CM0P")},
                                    {QStringLiteral("sau_core_idx"), QStringLiteral("1")},
                                    {QStringLiteral("enable0"), QStringLiteral("true")},
                                    {QStringLiteral("base_addr0"), QStringLiteral("0x0")},
                                    {QStringLiteral("size0"), QStringLiteral("0x10")},
                                    {QStringLiteral("attribute0"), QStringLiteral("NON_SECURE")}});
    fixture.manager.addPersonality(QStringLiteral("sau[2]"), QStringLiteral("SAU 2"), QStringLiteral("protection_sau-1.0"),
                                   {{QStringLiteral("sau_core_type"), QStringLiteral("CM33")},
                                    {QStringLiteral("enable0"), QStringLiteral("true")}});
    const KvDcCore cm33 = core("CORE_NAME_CM33_0");
    // The expected line shows the overlap of regions 0 and 1 as S.
    EXPECT_EQ(rangeText(model->sauRegions(cm33)), "100-1ff:NS 200-2ff:S 300-3ff:NSC");
    // The secure twin gets no regions from the SAU of its plain core.
    EXPECT_TRUE(model->sauRegions(core("CORE_NAME_CM33_0_S")).isEmpty());
    EXPECT_EQ(rangeText(model->sauRegions(core("CORE_NAME_CM0P_1"))), "0-f:NS");

    // A lower-case attribute empties the list and nothing is kept; the next call reads again.
    auto &sauValues = fixture.manager.parameterValues[QStringLiteral("sau[0]")];
    sauValues[QStringLiteral("attribute1")] = QStringLiteral("non_secure_callable");
    model->clearCache();
    EXPECT_TRUE(model->sauRegions(cm33).isEmpty());
    sauValues[QStringLiteral("attribute1")] = QStringLiteral("NON_SECURE");
    // No clearCache is needed here: the failed read left nothing cached, so this call reads again.
    // Both regions are now NS, so 300-3ff is NS.
    EXPECT_EQ(rangeText(model->sauRegions(cm33)), "100-1ff:NS 200-2ff:S 300-3ff:NS");
    // A read list stays until the panel refreshes.
    sauValues[QStringLiteral("size0")] = QStringLiteral("0x100");
    // The shorter size0 is not seen yet: the earlier successful read is still cached.
    EXPECT_EQ(rangeText(model->sauRegions(cm33)), "100-1ff:NS 200-2ff:S 300-3ff:NS");
    model->clearCache();
    // Region 0 now ends at 0x1ff and no longer overlaps region 1. The touching NS ranges stay
    // separate.
    EXPECT_EQ(rangeText(model->sauRegions(cm33)), "100-1ff:NS 200-3ff:NS");
}

TEST_F(ProtectionModel, PpcDataOfTheDevice)
{
    const std::optional<ZelPpcData> data = model->ppcRegions(core("CORE_NAME_CM33_0"));
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->registerKeys, (QStringList{"ppc_spi0", "ppc_uart0"})); // by address: 16 before 0x40
    // The register address 0x40 is the uart0 register that sorts after spi0's 16.
    EXPECT_EQ(data->registers.value(QStringLiteral("ppc_uart0")).address, 0x40u);
    EXPECT_EQ(data->registers.value(QStringLiteral("ppc_spi0")).locationKey, QStringLiteral("spi0"));
    EXPECT_EQ(data->locations.value(QStringLiteral("uart0")).associated, QStringLiteral("uart[0];uart[0].tx"));
    // The secure twin reads the same PPC data as its plain core.
    EXPECT_EQ(model->ppcRegions(core("CORE_NAME_CM33_0_S"))->registerKeys, data->registerKeys);

    struct Case
    {
        const char *name;
        const char *from;
        const char *to;
    };
    // Each single defect in the custom data makes the whole PPC data unavailable.
    const Case cases[] = {
        {"location without associated", R"(peri="spi[0]" associated="spi[0]")", R"(peri="spi[0]")"},
        {"register address not a number", R"(address="16")", R"(address="sixteen")"},
        {"register without size", R"(address="16" size="4")", R"(address="16")"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray customData = memtest::kEditorCustomData;
        customData.replace(c.from, c.to);
        std::unique_ptr<KvDcDevice> device = fixture.deviceWith(customData);
        fixture.catalog.device = device.get();
        std::unique_ptr<ZelMemoryEditorModel> other = fixture.newModel();
        // CM33_0 is asked twice, so a repeated call after the failure also returns nullopt.
        for (const char *name : {"CORE_NAME_CM33_0", "CORE_NAME_CM0P_1", "CORE_NAME_CM33_0"})
            EXPECT_EQ(other->ppcRegions(core(name)), std::nullopt) << name;
    }
}

TEST_F(ProtectionModel, PeripheralAccessItems)
{
    addDomainsAndRegisters();
    // Each item prints as domainId[contexts] register@hexaddress+size location; nullopt prints as
    // "none".
    const auto itemText = [](const std::optional<QList<ZelPeripheralAccessItem>> &items) {
        if (!items)
            return QStringLiteral("none");
        QStringList parts;
        for (const ZelPeripheralAccessItem &item : *items)
            parts << QStringLiteral("%1[%2] %3@%4+%5 %6")
                         .arg(item.domain.domainId, item.contextKeys.join(QLatin1Char(',')), item.registerKey)
                         .arg(item.address, 0, 16)
                         .arg(item.size)
                         .arg(item.locationKey);
        return parts.join(QStringLiteral("; "));
    };
    // D2's instance id is dom_b: the items still join its registers by domain id.
    EXPECT_EQ(itemText(model->peripheralAccessItems(core("CORE_NAME_CM33_0"))),
              "D1[0] ppc_uart0@40+4 uart0; D2[0,1] ppc_spi0@10+4 spi0");
    // Context 4 of the CM0P reaches neither register, yet each still gives an item.
    EXPECT_EQ(itemText(model->peripheralAccessItems(core("CORE_NAME_CM0P_1"))),
              "D1[] ppc_uart0@40+4 uart0; D2[] ppc_spi0@10+4 spi0");

    // A context key that is no context number, or a register the PPC data lacks: no items.
    const struct
    {
        const char *from;
        const char *to;
    } faults[] = {{R"(ProtectionContext key="1")", R"(ProtectionContext key="pc1")"},
                  {R"(ProtectionContext key="1")", R"(ProtectionContext key="8")"},
                  {R"(PPC_REGISTER key="ppc_spi0")", R"(PPC_REGISTER key="ppc_spi9")"}};
    for (const auto &fault : faults) {
        SCOPED_TRACE(fault.to);
        QByteArray customData = memtest::kEditorCustomData;
        customData.replace(fault.from, fault.to);
        std::unique_ptr<KvDcDevice> device = fixture.deviceWith(customData);
        fixture.catalog.device = device.get();
        EXPECT_EQ(itemText(fixture.newModel()->peripheralAccessItems(core("CORE_NAME_CM33_0"))), "none");
    }
}

TEST_F(ProtectionModel, BusMasterAccessItemsJoinRegionsByDomainId)
{
    addDomainsAndRegisters();
    // A domain without any right for the core's contexts gives no items.
    fixture.manager.addPersonality(QStringLiteral("domain[3]"), QStringLiteral("Domain 3"),
                                   QStringLiteral("protection_domain-1.0"),
                                   domainValues(QStringLiteral("D3"), QString(), false, false));
    // Each region's protection field holds the domain it is assigned to.
    auto region = [](const char *name, std::uint64_t address, std::uint64_t size, const char *protection) {
        ZelMemoryRegion r;
        r.memoryId = QStringLiteral("flash");
        r.name = QString::fromLatin1(name);
        r.address = address;
        r.size = size;
        r.protection = QString::fromLatin1(protection);
        return r;
    };
    // by_instance names D2 by its instance id dom_b, which the join by domain id does not match.
    // quiet belongs to D3, which has no rights, so neither gives an item.
    fixture.manager.regions = QList<ZelMemoryRegion>{region("boot", 0x0, 0x400, "D1"), region("app", 0x1000, 0x2000, "D2"),
                                                     region("by_instance", 0x4000, 0x100, "dom_b"),
                                                     region("quiet", 0x5000, 0x100, "D3")};
    KvHwMpcs controllers;
    // flash [0, 0x200) and [0x1800, 0x10000): boot is covered in part, app in one piece.
    controllers.mpcs.insert(QStringLiteral("mpc0"), std::make_shared<KvHwMpc>(KvHwMpc::OfMemory(), QStringLiteral("mpc0"),
                                                                             QStringLiteral("flash"), 0x0, 0x200, 0x20));
    controllers.mpcs.insert(QStringLiteral("mpc1"),
                            std::make_shared<KvHwMpc>(KvHwMpc::OfMemory(), QStringLiteral("mpc1"), QStringLiteral("flash"),
                                                      0x1800, 0xE800, 0x20));
    QList<ZelMemoryViewRegion> views;
    for (const ZelMemoryViewRegion &view : model->memoryViewRegions(QStringLiteral("flash"))) {
        // Only the flash_ns view is kept; the ASSERT below makes sure exactly one matches.
        if (view.mapId == QLatin1String("flash_ns"))
            views.append(view);
    }
    ASSERT_EQ(views.size(), 1);
    const std::optional<QList<ZelBusMasterAccessItem>> items =
        model->busMasterAccessItems(core("CORE_NAME_CM33_0"), views, controllers);
    ASSERT_TRUE(items.has_value());
    QStringList texts;
    for (const ZelBusMasterAccessItem &item : *items) {
        QStringList access;
        for (const ZelContextAccess &context : item.contextAccess)
            access << QStringLiteral("%1:%2%3%4")
                          .arg(context.contextKey, context.read ? "R" : "", context.write ? "W" : "",
                               context.nonSecure ? "N" : "");
        texts << QStringLiteral("%1 %2 %3@%4+%5")
                     .arg(item.domain.domainId, item.region.name, access.join(QLatin1Char(',')))
                     .arg(item.start, 0, 16)
                     .arg(item.length, 0, 16);
    }
    // boot (0 to 0x3ff) is clipped to mpc0's part, 0+0x200. app (0x1000 to 0x2fff) is clipped to
    // mpc1's start, 0x1800+0x1800. D1's context 0 has read and write; D2 adds context 1 with read
    // and non-secure.
    EXPECT_EQ(texts, (QStringList{"D1 boot 0:RW@0+200", "D2 app 0:RW,1:RN@1800+1800"}));

    // Without an MPC file there are no memory items at all.
    EXPECT_EQ(model->busMasterAccessItems(core("CORE_NAME_CM33_0"), views), std::nullopt);
}
