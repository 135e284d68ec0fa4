// The ordering and lookup rules of the region screens: domain order and colours, core sets,
// the user-defined and all-cores tests, the covered size of a memory, the value type names.
#include "tests/memory/memoryeditortestsupport.h"

#include "toolkit/memory/zelregionrules.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDataStream>
#include <QVariant>

#include <cstdint>

using namespace velden::config_toolkit;
using namespace velden::base_configurator;

namespace {

// Builds a domain from Latin-1 id and label. The label defaults to empty, and the tests use that
// to check that domainLabel falls back to the id and that sorting then goes by the id.
ZelProtectionDomainParameterData domain(const char *id, const char *label = "")
{
    ZelProtectionDomainParameterData d;
    d.domainId = QString::fromLatin1(id);
    d.label = QString::fromLatin1(label);
    return d;
}

// Reduces domains to their ids in list order, so a sorted result compares directly with an
// expected id list.
QStringList ids(const QList<ZelProtectionDomainParameterData> &domains)
{
    QStringList list;
    for (const ZelProtectionDomainParameterData &d : domains)
        list << d.domainId;
    return list;
}

// Sets define to the same text as name; the core-set test shows that name alone decides equality
// and hash.
KvDcCore namedCore(const char *name)
{
    KvDcCore core;
    core.name = QString::fromLatin1(name);
    core.define = core.name;
    return core;
}

} // namespace

TEST(RegionRules, DomainOrderByLabel)
{
    struct Case
    {
        const char *name;
        QList<ZelProtectionDomainParameterData> domains; // in domain id order, as the model's map
        // Expected ids after sortProtectionDomains, first to last.
        QStringList order;
    };
    // Worked case: D1, D10, D9, d1 become D1, d1, D9, D10. The numbers compare as numbers (9
    // before 10), and D1 and d1 are equal apart from case, so they stay in input order. For the
    // empty label, a "Zeta", b "" (sorted as "b") and c "Alpha" give c, b, a. In the last two
    // cases, core02 and Core2 are equal and keep A before B, after a's Core1.
    const Case cases[] = {
        {"numbers compare as numbers", {domain("D1"), domain("D10"), domain("D9"), domain("d1")},
         {"D1", "d1", "D9", "D10"}},
        {"labels of the issue", {domain("D1"), domain("D2"), domain("d10")}, {"D1", "D2", "d10"}},
        {"an empty label sorts by its id", {domain("a", "Zeta"), domain("b"), domain("c", "Alpha")}, {"c", "b", "a"}},
        {"equal labels keep id order", {domain("A", "core02"), domain("B", "Core2"), domain("a", "Core1")},
         {"a", "A", "B"}},
        {"none", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // SCOPED_TRACE names the failing case in the output.
        EXPECT_EQ(ids(sortProtectionDomains(c.domains)), c.order);
    }
    // With no label the id is shown; with a label the label is shown.
    EXPECT_EQ(domainLabel(domain("D7")), QStringLiteral("D7"));
    EXPECT_EQ(domainLabel(domain("D7", "Seven")), QStringLiteral("Seven"));
}

TEST(RegionRules, DomainColoursFromThePalette)
{
    // The checks below count on exactly eight palette colours.
    ASSERT_EQ(defaultDomainColors().size(), 8);
    const QList<ZelProtectionDomainParameterData> three =
        sortProtectionDomains({domain("D1"), domain("D2"), domain("d10")});
    QHash<QString, QColor> colours;
    assignDomainColors(three, colours);
    EXPECT_EQ(colours.value(QStringLiteral("D1")).name(), QStringLiteral("#3b9b91"));
    EXPECT_EQ(colours.value(QStringLiteral("D2")).name(), QStringLiteral("#6cb4ad"));
    EXPECT_EQ(colours.value(QStringLiteral("d10")).name(), QStringLiteral("#b8deda"));

    // A colour kept for a domain the design no longer has stays out of the free list; a
    // domain with a colour keeps it.
    QHash<QString, QColor> kept{{QStringLiteral("gone"), QColor(0x3B9B91)}, {QStringLiteral("D2"), QColor(0x123456)}};
    // "gone" holds palette entry 0 (#3b9b91), so that colour is taken. D2 keeps its own #123456,
    // which leaves #6cb4ad free. D1 then gets the first free colour, #6cb4ad, and d10 gets
    // #b8deda.
    assignDomainColors(three, kept);
    EXPECT_EQ(kept.value(QStringLiteral("D1")).name(), QStringLiteral("#6cb4ad"));
    EXPECT_EQ(kept.value(QStringLiteral("D2")).name(), QStringLiteral("#123456"));
    EXPECT_EQ(kept.value(QStringLiteral("d10")).name(), QStringLiteral("#b8deda"));

    // Nine domains: eight palette colours in order, the ninth by its id's hash.
    QList<ZelProtectionDomainParameterData> nine;
    // Ids P1 to P9, appended in sorted order.
    for (int i = 1; i <= 9; ++i)
        nine.append(domain(qPrintable(QStringLiteral("P%1").arg(i))));
    QHash<QString, QColor> many;
    assignDomainColors(nine, many);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(many.value(QStringLiteral("P%1").arg(i + 1)), defaultDomainColors().at(i)) << i;
    const QColor ninth = many.value(QStringLiteral("P9"));
    // Once the palette is used up, the extra domain still gets a palette colour rather than a new
    // one.
    EXPECT_TRUE(defaultDomainColors().contains(ninth));
    // A fresh map gives P9 the same colour, so the choice is repeatable for the same input.
    QHash<QString, QColor> again;
    assignDomainColors(nine, again);
    EXPECT_EQ(again.value(QStringLiteral("P9")), ninth); // the same for the same id

    QList<QColor> free = defaultDomainColors();
    // An empty set removes nothing and returns 0.
    EXPECT_EQ(removeAssignedColors(free, {}), 0);
    // Only #6cb4ad (palette entry 1) is in the list; the other value matches nothing. The count is
    // 1, the list drops from 8 to 7, and #b8deda moves from index 2 to index 1.
    EXPECT_EQ(removeAssignedColors(free, {QColor(0x6CB4AD).rgb(), QColor(0x010203).rgb()}), 1);
    EXPECT_EQ(free.size(), 7);
    EXPECT_EQ(free.at(1).name(), QStringLiteral("#b8deda"));
}

TEST(RegionRules, CoreSetsHoldOneCorePerNaturalName)
{
    // Membership goes through KvDcCore's equality and qHash.
    QSet<KvDcCore> set;
    set.insert(namedCore("CORE_NAME_CM33_0"));
    KvDcCore same = namedCore("CORE_NAME_CM33_0");
    same.displayName = QStringLiteral("other fields take no part");
    set.insert(same);
    EXPECT_EQ(set.size(), 1);
    EXPECT_EQ(set.begin()->displayName, QString()); // the member stays as it was
    // The _S suffix makes a different natural name, so the set grows.
    set.insert(namedCore("CORE_NAME_CM33_0_S"));
    EXPECT_EQ(set.size(), 2);
    // Names equal in natural order are one member, so they hash alike.
    EXPECT_EQ(namedCore("core_name_cm33_00"), namedCore("CORE_NAME_CM33_0"));
    EXPECT_EQ(qHash(namedCore("core_name_cm33_00")), qHash(namedCore("CORE_NAME_CM33_0")));
    set.insert(namedCore("core_name_cm33_00"));
    EXPECT_EQ(set.size(), 2);
    // 1 and 10 differ as numbers.
    EXPECT_NE(namedCore("CORE_NAME_CM33_1"), namedCore("CORE_NAME_CM33_10"));
}

TEST(RegionRules, UserDefinedAndAllCoresTests)
{
    ZelMemoryRegion vendor;
    vendor.guid = QStringLiteral("5f1c2a4e-0001");
    // A region with no guid set counts as user-defined. One whose guid is the text user_defined
    // does not, nor does one with a vendor guid.
    ZelMemoryRegion user;
    ZelMemoryRegion lower;
    lower.guid = QStringLiteral("user_defined");
    EXPECT_FALSE(hasUserDefinedRegion({}));
    EXPECT_FALSE(hasUserDefinedRegion({vendor, lower}));
    EXPECT_TRUE(hasUserDefinedRegion({vendor, user}));

    // The fixture model supplies the device's cores by name.
    memtest::MemoryEditorFixture fixture;
    std::unique_ptr<ZelMemoryEditorModel> model = fixture.newModel();
    const auto cores = model->cores();
    const KvDcCore cm33 = cores.value(QStringLiteral("CORE_NAME_CM33_0"));
    const KvDcCore twin = cores.value(QStringLiteral("CORE_NAME_CM33_0_S"));
    const KvDcCore cm0 = cores.value(QStringLiteral("CORE_NAME_CM0P_1"));
    // Capabilities go in as an int; 0 is used for flash and sram.
    const int secure = int(KvHwMemoryCapability::Secure);
    // An empty core list passes.
    EXPECT_TRUE(allCoresSeeMemory(*model, QStringLiteral("secram"), {}, secure));
    EXPECT_TRUE(allCoresSeeMemory(*model, QStringLiteral("flash"), {cm33, twin, cm0}, 0));
    EXPECT_TRUE(allCoresSeeMemory(*model, QStringLiteral("secram"), {cm33, twin}, secure));
    EXPECT_FALSE(allCoresSeeMemory(*model, QStringLiteral("secram"), {twin, cm0}, secure));
    // cm0 alone does not see sram.
    EXPECT_FALSE(allCoresSeeMemory(*model, QStringLiteral("sram"), {cm0}, 0));
}

TEST(RegionRules, CoveredSizeCountsSharedBytesOnce)
{
    // kTop is the highest address, 2^64 - 1.
    constexpr std::uint64_t kTop = UINT64_MAX;
    struct Case
    {
        const char *name;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> regions; // address, size
        std::uint64_t covered;
    };
    // Overlapping works like this: 0x1000 to 0x10FF and 0x1080 to 0x117F join into 0x1000 to
    // 0x117F, which is 0x180 bytes. "Ends at 2^64" is 0x100 bytes up to the top plus 0x10 more.
    // "Passes 2^64" keeps only the 0x10 bytes from kTop - 0xF to kTop. "All of the address space"
    // covers 2^64 bytes, one more than 64 bits can hold, and expects kTop.
    const Case cases[] = {
        {"overlapping", {{0x1000, 0x100}, {0x1080, 0x100}}, 0x180},
        {"touching", {{0x0, 0x10}, {0x10, 0x10}}, 0x20},
        {"size 0", {{0x100, 0x0}}, 0},
        {"apart", {{0x0, 0x10}, {0x100, 0x10}}, 0x20},
        {"ends at 2^64", {{kTop - 0xFF, 0x100}, {0x0, 0x10}}, 0x110},
        {"passes 2^64 and is cut", {{kTop - 0xF, 0x100}}, 0x10},
        {"all of the address space", {{0x0, kTop}, {kTop, 0x1}}, kTop},
        {"none", {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh coverage for each case, so cases do not share spans.
        ZelAddressCoverage coverage;
        for (const auto &[address, size] : c.regions)
            coverage.add(address, size);
        EXPECT_EQ(coverage.size(), c.covered);
    }
}

TEST(RegionRules, GapsAreTheUncoveredStretchesOfARange)
{
    constexpr std::uint64_t kTop = UINT64_MAX;
    using Spans = std::vector<std::pair<std::uint64_t, std::uint64_t>>; // start, length
    struct Case
    {
        const char *name;
        Spans regions; // address, size
        // Ranges are half-open, from inclusive and to exclusive: 0x100 to 0x200 with nothing
        // covered is one gap of length 0x100.
        std::uint64_t from;
        std::uint64_t to;
        Spans gaps;
    };
    // Inside spans at 0x120 (0x20 long... ends 0x12F) and 0x180 to 0x19F leave 0x100 to 0x11F,
    // 0x130 to 0x17F and 0x1A0 to 0x1FF, in address order. At the top, coverage from kTop - 0xF
    // leaves kTop - 0x20 to kTop - 0x10, which is 0x11 bytes.
    const Case cases[] = {
        {"nothing covered", {}, 0x100, 0x200, {{0x100, 0x100}}},
        {"an empty range", {}, 0x200, 0x200, {}},
        {"a reversed range", {}, 0x200, 0x100, {}},
        {"covered around the range", {{0x0, 0x1000}}, 0x100, 0x200, {}},
        {"cut by spans inside",
         {{0x120, 0x10}, {0x180, 0x20}},
         0x100,
         0x200,
         {{0x100, 0x20}, {0x130, 0x50}, {0x1A0, 0x60}}},
        {"spans over both ends", {{0x0, 0x110}, {0x1F0, 0x100}}, 0x100, 0x200, {{0x110, 0xE0}}},
        {"touching spans leave nothing between", {{0x100, 0x80}, {0x180, 0x80}}, 0x100, 0x200, {}},
        {"empty spans cover nothing", {{0x150, 0x0}}, 0x100, 0x200, {{0x100, 0x100}}},
        {"spans below and above are ignored", {{0x0, 0x100}, {0x200, 0x10}}, 0x100, 0x200, {{0x100, 0x100}}},
        {"a span reaching 2^64", {{kTop - 0xF, 0x100}}, kTop - 0x20, kTop, {{kTop - 0x20, 0x11}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ZelAddressCoverage coverage;
        for (const auto &[address, size] : c.regions)
            coverage.add(address, size);
        // Gaps come back as (start, length) pairs and are copied into a std::vector to compare.
        const QList<std::pair<std::uint64_t, std::uint64_t>> gaps = coverage.gapsIn(c.from, c.to);
        EXPECT_EQ(Spans(gaps.cbegin(), gaps.cend()), c.gaps);
    }
}

TEST(RegionRules, ValueTypesTravelUnderTheirNames)
{
    // Registers the types before their names are read and before they go through a stream.
    registerRegionValueTypes();
    EXPECT_STREQ(QMetaType::fromType<ZelEditableFlags>().name(), "QFlags<velden::config_toolkit::ZelEditableFlag>");
    EXPECT_STREQ(QMetaType::fromType<devicedb::viewlodra::memory::KvHwMemoryCapabilities>().name(),
                 "QFlags<velden::config_toolkit::devicedb::viewlodra::memory::KvHwMemoryCapability>");
    EXPECT_STREQ(QMetaType::fromType<QList<ZelMoveTarget>>().name(), "QList<std::pair<QString,QString>>");
    EXPECT_STREQ(QMetaType::fromType<ZelMoveTarget>().name(), "std::pair<QString,QString>");

    // Through a stream, as the clipboard map carries them.
    const QList<QVariant> values{
        QVariant::fromValue(ZelEditableFlags(ZelEditableFlag::Name | ZelEditableFlag::Protection)),
        QVariant::fromValue(devicedb::viewlodra::memory::KvHwMemoryCapabilities(
            devicedb::viewlodra::memory::KvHwMemoryCapability::Secure)),
        QVariant::fromValue(QList<ZelMoveTarget>{{QStringLiteral("flash"), QStringLiteral("Flash")}})};
    // The writer has its own block, so it is done with bytes before the reader opens them.
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        for (const QVariant &value : values)
            out << value;
    }
    // Values are read back in the order they were written.
    QDataStream in(bytes);
    for (const QVariant &value : values) {
        QVariant read;
        in >> read;
        // ASSERT stops the loop at the first failed read, so later compares do not run on an
        // unread value.
        ASSERT_EQ(in.status(), QDataStream::Ok);
        EXPECT_EQ(read.metaType(), value.metaType());
        EXPECT_EQ(read, value);
    }
    // Another type gives an empty move-target list.
    EXPECT_TRUE(QVariant(42).value<QList<ZelMoveTarget>>().isEmpty());
}
