/*
 * Tests how a studio view reads its Profiles into a resource category table, and the value
 * semantics of resource categories and diagram maps. Views are built in a StudioViewFolder from
 * viewXml fragments, and getProfiles returns the table. LogCapture is set up after a view is made,
 * yet it still sees profile warnings, so the profiles are read when getProfiles is first called.
 * The cases cover attribute defaults, purposes, includes, diagrams and the default-diagram rule,
 * pattern anchoring, hashing, equality and the registered enumerations.
 */
#include "tests/devicedb/kvstudioviewtestsupport.h"
#include "toolkit/devicedb/kvdiagramresourcemap.h"

#include <QHashFunctions>
#include <QMetaEnum>

#include <gtest/gtest.h>

#include <cstdint>
#include <unordered_map>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::devicedb::viewstudio;
using kvdevicedbtest::LogCapture;
using kvdevicedbtest::StudioViewFolder;
using kvdevicedbtest::viewXml;

namespace {

QByteArray profile(const QByteArray &attributes, const QByteArray &children = QByteArray(),
                   const QByteArray &element = "Profile")
{
    // Builds one profile element with all five descriptive attributes set; children fill its body,
    // and element lets a test use Profile2.
    return "<" + element + " displayName=\"P\" fileName=\"p\" description=\"d\" evalPriority=\"1\" "
        + "displayPriority=\"1\" " + attributes + ">" + children + "</" + element + ">";
}

QStringList displayNames(const KvHwResourceCategoryTable &table)
{
    // Display names in table order, so a test can compare the order of a whole table.
    QStringList names;
    for (const KvHwResourceCategoryEntry &entry : table.entries)
        names.append(entry.category.displayName);
    return names;
}

TEST(ResourceCategoryReader, ProfileAndProfile2InFileOrder)
{
    StudioViewFolder library;
    // Both Profile and Profile2 count, in file order across several Profiles blocks, while the
    // lower-case profile is skipped. Empty, non-numeric or out-of-range priorities read 0;
    // 2147483648 is one past the int maximum. Purpose text must match exactly, so analog and a
    // padded MEMORY read NONE. Resources become ^...$, and a profile without resources gets ^$.
    const auto view = library.view(viewXml(R"(<Profiles>
        <Profile displayName="A" fileName="a" description="first" evalPriority="7" displayPriority="-3" resources="a.*"/>
        <Profile2 displayName="B" purpose="ANALOG" evalPriority="" displayPriority="x" resources="b"/>
        <profile displayName="skipped"/>
        <Profile displayName="C" evalPriority="2147483648" purpose="analog"/>
        </Profiles>
        <Profiles><Profile displayName="D" purpose=" MEMORY"/></Profiles>)"));
    const auto &table = view->getProfiles();
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(displayNames(*table), (QStringList{"A", "B", "C", "D"}));
    const KvHwResourceCategory &a = table->entries[0].category;
    EXPECT_EQ(a.fileName, QStringLiteral("a"));
    EXPECT_EQ(a.description, QStringLiteral("first"));
    EXPECT_EQ(a.evalPriority, 7);
    EXPECT_EQ(a.displayPriority, -3);
    EXPECT_EQ(a.purpose, NONE);
    EXPECT_FALSE(a.includes.has_value());
    EXPECT_TRUE(a.diagrams.isEmpty());
    EXPECT_EQ(table->entries[0].resources.pattern(), QStringLiteral("^a.*$"));
    EXPECT_EQ(table->entries[1].category.purpose, ANALOG);
    EXPECT_EQ(table->entries[1].category.evalPriority, 0);
    EXPECT_EQ(table->entries[1].category.displayPriority, 0);
    EXPECT_EQ(table->entries[2].category.evalPriority, 0);
    EXPECT_EQ(table->entries[2].category.purpose, NONE);
    EXPECT_EQ(table->entries[2].resources.pattern(), QStringLiteral("^$"));
    EXPECT_EQ(table->entries[3].category.purpose, NONE);
}

TEST(ResourceCategoryReader, PurposeTexts)
{
    StudioViewFolder library;
    // One of each purpose text, with ANALOG on a Profile2; an empty purpose reads NONE.
    const auto view = library.view(viewXml("<Profiles>" + profile("purpose=\"MEMORY\"")
                                           + profile("purpose=\"ROUTING\"") + profile("purpose=\"ANALOG\"", {}, "Profile2")
                                           + profile("purpose=\"\"") + "</Profiles>"));
    const auto &entries = view->getProfiles()->entries;
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].category.purpose, MEMORY);
    EXPECT_EQ(entries[1].category.purpose, ROUTING);
    EXPECT_EQ(entries[2].category.purpose, ANALOG);
    EXPECT_EQ(entries[3].category.purpose, NONE);
}

TEST(ResourceCategoryReader, NoProfilesLeavesTableAbsent)
{
    StudioViewFolder library;
    // With no Profiles block, or one that holds no profile element, the table is absent rather
    // than empty.
    EXPECT_FALSE(library.view(viewXml(""))->getProfiles().has_value());
    EXPECT_FALSE(library.view(viewXml("<Profiles><Other/></Profiles>"), false, QStringLiteral("b"))
                     ->getProfiles()
                     .has_value());
}

TEST(ResourceCategoryReader, IncludesSecondReplacesFirst)
{
    StudioViewFolder library;
    // Only the last Includes of a profile is kept. public reads true for true, TRUE or 1, and
    // false for yes or empty; other children are skipped. An empty Includes element gives a
    // present but empty list, unlike having no Includes.
    const auto view = library.view(viewXml(
        "<Profiles>"
        + profile("", R"(<Includes><Include value="gone" public="true"/></Includes>
            <Includes><Include value="a" public="TRUE"/><Include value="b" public="1"/><Other/>
            <Include value="c" public="yes"/><Include value="d" public=""/></Includes>)")
        + profile("", "<Includes/>") + "</Profiles>"));
    const auto &entries = view->getProfiles()->entries;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].category.includes,
              (std::vector<KvProfileInclude>{{true, "a"}, {true, "b"}, {false, "c"}, {false, "d"}}));
    ASSERT_TRUE(entries[1].category.includes.has_value());
    EXPECT_TRUE(entries[1].category.includes->empty());
}

TEST(ResourceCategoryReader, EmptyDiagramTypeIsWarnedAndIgnored)
{
    StudioViewFolder library;
    const auto view = library.view(viewXml(
        "<Profiles><Profile displayName=\"Pins\" diagramType=\"\" resources=\"pin.*\"/></Profiles>"));
    // Created before the first getProfiles call, which is when the profile warnings are raised.
    LogCapture log;
    ASSERT_TRUE(view->getProfiles().has_value());
    EXPECT_TRUE(view->getProfiles()->entries[0].category.diagrams.isEmpty());
    EXPECT_EQ(log.localWarnings(),
              QStringList{"empty value for 'diagramType' attribute in profile 'Pins' - attribute ignored"});
}

TEST(ResourceCategoryReader, DiagramsLaterPairWins)
{
    StudioViewFolder library;
    // diagramType adds the default pair, and each Diagrams block appends its own, giving three
    // pairs. Lookups use the last matching pair: gpio3 gets B, spi gets C, and uart1 matches no
    // later pair so it gets A. A is also what findDiagramForResource returns.
    const auto view = library.view(viewXml(
        "<Profiles>"
        + profile(R"(diagramType="A")", R"(<Diagrams><Diagram type="B" resources="gpio.*"/></Diagrams>
                                          <Diagrams><Diagram type="C" resources="spi"/></Diagrams>)")
        + "</Profiles>"));
    const KvDiagramResourceMap &diagrams = view->getProfiles()->entries[0].category.diagrams;
    ASSERT_EQ(diagrams.size(), 3);
    EXPECT_EQ(diagrams.diagramForResource(QStringLiteral("gpio3")), QStringLiteral("B"));
    EXPECT_EQ(diagrams.diagramForResource(QStringLiteral("uart1")), QStringLiteral("A"));
    EXPECT_EQ(diagrams.diagramForResource(QStringLiteral("spi")), QStringLiteral("C"));
    EXPECT_EQ(diagrams.findDiagramForResource(), QStringLiteral("A"));
}

// One parameter row: the Diagram elements added after the usb one, and whether reading continues
// past the USB profile.
struct DefaultDiagramCase
{
    const char *name;
    QByteArray diagrams;
    bool passes;
};

class ResourceCategoryDefaultDiagram : public testing::TestWithParam<DefaultDiagramCase>
{
};

TEST_P(ResourceCategoryDefaultDiagram, MissingDefaultEndsTheRead)
{
    const DefaultDiagramCase &c = GetParam();
    StudioViewFolder library;
    // USB carries a usb diagram plus the case's extras, and a Later profile and a DeviceCategory
    // follow it. When USB has no default diagram, reading stops there: Later is never added, the
    // device category stays absent, and one warning is logged, prefixed with the view file path.
    const auto view = library.view(viewXml(
        "<Profiles>"
        + profile("", "<Diagrams><Diagram type=\"usbDiagram\" resources=\"usb\"/>" + c.diagrams + "</Diagrams>")
              .replace("displayName=\"P\"", "displayName=\"USB\"")
        + profile("").replace("displayName=\"P\"", "displayName=\"Later\"")
        + "</Profiles>\n<DeviceCategory>mcu</DeviceCategory>"));
    LogCapture log;
    const auto &table = view->getProfiles();
    ASSERT_TRUE(table.has_value());
    if (c.passes) {
        EXPECT_EQ(displayNames(*table), (QStringList{"USB", "Later"}));
        EXPECT_TRUE(view->getDeviceCategory().has_value());
        EXPECT_TRUE(log.localWarnings().isEmpty());
    } else {
        EXPECT_EQ(displayNames(*table), QStringList{"USB"});
        EXPECT_FALSE(view->getDeviceCategory().has_value());
        ASSERT_EQ(log.localWarnings().size(), 1);
        EXPECT_TRUE(log.localWarnings().first().endsWith(
            QStringLiteral("Profile for 'USB' contains diagram(s), without including a default diagram")));
        EXPECT_TRUE(log.localWarnings().first().startsWith(library.viewXmlPath() + QStringLiteral("(")));
    }
}

// These cases count a Diagram with a non-empty type and empty or missing resources as a default. A
// later pair with an empty type and a pattern that also matches hides it.
const DefaultDiagramCase kDefaultDiagramCases[] = {
    {"NoDefault", "", false},
    {"EmptyResourcesWithType", R"(<Diagram type="overview" resources=""/>)", true},
    {"MissingResourcesWithType", R"(<Diagram type="overview"/>)", true},
    {"EmptyResourcesWithoutType", R"(<Diagram type="" resources=""/>)", false},
    {"LaterEmptyTypeHidesDefault", R"(<Diagram type="overview" resources=""/><Diagram type="" resources=".*"/>)", false},
};

// The name generator labels each instance with its case name.
INSTANTIATE_TEST_SUITE_P(Cases, ResourceCategoryDefaultDiagram, testing::ValuesIn(kDefaultDiagramCases),
                         [](const testing::TestParamInfo<DefaultDiagramCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(ResourceCategoryReader, PatternsAreAnchoredWithoutGroup)
{
    StudioViewFolder library;
    // resources is wrapped in ^ and $ with no group, so alternation anchors only the outer ends:
    // ^uart matches uart0 and spi$ matches qspi. The invalid bad( is kept as an invalid expression
    // that never matches.
    const auto view = library.view(viewXml("<Profiles>" + profile(R"(resources="uart|spi")")
                                           + profile(R"(resources="bad(")") + "</Profiles>"));
    const auto &entries = view->getProfiles()->entries;
    ASSERT_EQ(entries.size(), 2u);
    const QRegularExpression &alternation = entries[0].resources;
    EXPECT_EQ(alternation.pattern(), QStringLiteral("^uart|spi$"));
    for (const char *name : {"uart0", "qspi", "spi"})
        EXPECT_TRUE(alternation.match(QString::fromLatin1(name)).hasMatch()) << name;
    EXPECT_FALSE(alternation.match(QStringLiteral("i2c")).hasMatch());
    EXPECT_FALSE(entries[1].resources.isValid());
    EXPECT_FALSE(entries[1].resources.match(QStringLiteral("bad(")).hasMatch());
}

TEST(ResourceCategoryTable, AddCategoryAppendsAndEmptiesCache)
{
    KvHwResourceCategoryTable table;
    // A stale cache entry is planted so the test can see addCategory clear it.
    table.cache.insert(QStringLiteral("uart0"), 0);
    KvHwResourceCategory category;
    category.displayName = QStringLiteral("Comm");
    table.addCategory(category, QRegularExpression(QStringLiteral("^uart.*$")));
    EXPECT_TRUE(table.cache.isEmpty());
    ASSERT_EQ(table.entries.size(), 1u);
    EXPECT_EQ(table.entries[0].category, category);
    EXPECT_EQ(table.entries[0].resources.pattern(), QStringLiteral("^uart.*$"));
}

KvHwResourceCategory sampleCategory()
{
    // Every field is set away from its default, so the hash and equality tests can change each
    // field in turn.
    KvHwResourceCategory c;
    c.purpose = ANALOG;
    c.fileName = QStringLiteral("analog");
    c.displayName = QStringLiteral("Analog");
    c.description = QStringLiteral("Analog blocks");
    c.evalPriority = -2;
    c.displayPriority = 5;
    c.includes = std::vector<KvProfileInclude>{{true, "sar"}, {false, "ctb"}};
    c.diagrams.append({QRegularExpression(QStringLiteral(".*")), QStringLiteral("analog")});
    return c;
}

// Values of the formula (64-bit hash_combine over the fields, Qt's string and expression
// hashes with seed 0), worked out apart from the code.
TEST(ResourceCategoryHash, FollowsTheFormula)
{
    KvHwResourceCategory c = sampleCategory();
    EXPECT_EQ(std::uint64_t(hashValue(c)), 11075685172201729293ULL);
    // std::hash and qHash both agree with hashValue.
    EXPECT_EQ(std::hash<KvHwResourceCategory>()(c), hashValue(c));
    EXPECT_EQ(qHash(c), hashValue(c));
    c.includes.reset();
    c.diagrams.clear();
    EXPECT_EQ(std::uint64_t(hashValue(c)), 17205648953797392960ULL);
    EXPECT_EQ(std::uint64_t(hashValue(KvHwResourceCategory())), 9315988064822933441ULL);
    // A present empty include list counts its size; an absent one adds nothing.
    KvHwResourceCategory emptyIncludes;
    emptyIncludes.includes.emplace();
    EXPECT_EQ(std::uint64_t(hashValue(emptyIncludes)), 9902200490769561621ULL);
    EXPECT_EQ(std::uint64_t(hashValue(otherHwResourceCategory())), 12806899983743637643ULL);
}

TEST(ResourceCategoryEquality, EveryFieldCounts)
{
    const KvHwResourceCategory base = sampleCategory();
    EXPECT_EQ(base, sampleCategory());
    EXPECT_EQ(hashValue(base), hashValue(sampleCategory()));

    // Each lambda changes one field, or one aspect of includes or diagrams: presence, size, flag,
    // order, pattern, pattern options or diagram name. Every change must break both equality and
    // hash equality.
    const std::function<void(KvHwResourceCategory &)> changes[] = {
        [](KvHwResourceCategory &c) { c.purpose = MEMORY; },
        [](KvHwResourceCategory &c) { c.fileName += 'x'; },
        [](KvHwResourceCategory &c) { c.displayName += 'x'; },
        [](KvHwResourceCategory &c) { c.description += 'x'; },
        [](KvHwResourceCategory &c) { c.evalPriority = 2; },
        [](KvHwResourceCategory &c) { c.displayPriority = 6; },
        [](KvHwResourceCategory &c) { c.includes.reset(); },
        [](KvHwResourceCategory &c) { c.includes->clear(); },
        [](KvHwResourceCategory &c) { (*c.includes)[0].isPublic = false; },
        [](KvHwResourceCategory &c) { std::swap((*c.includes)[0], (*c.includes)[1]); },
        [](KvHwResourceCategory &c) { c.diagrams.clear(); },
        [](KvHwResourceCategory &c) { c.diagrams[0].first = QRegularExpression(QStringLiteral(".+")); },
        [](KvHwResourceCategory &c) {
            c.diagrams[0].first.setPatternOptions(QRegularExpression::CaseInsensitiveOption);
        },
        [](KvHwResourceCategory &c) { c.diagrams[0].second = QStringLiteral("other"); },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        KvHwResourceCategory changed = sampleCategory();
        changes[i](changed);
        EXPECT_NE(changed, base) << "change " << i;
        EXPECT_NE(hashValue(changed), hashValue(base)) << "change " << i;
    }
}

TEST(ResourceCategoryEquality, AbsentAndEmptyIncludesDiffer)
{
    KvHwResourceCategory absent;
    KvHwResourceCategory empty;
    empty.includes.emplace();
    EXPECT_NE(absent, empty);
    EXPECT_NE(hashValue(absent), hashValue(empty));

    // Used as unordered_map keys, absent and empty includes stay apart, and a fresh default
    // category finds the absent entry: 1 + 10 gives 11.
    std::unordered_map<KvHwResourceCategory, int> tabs;
    tabs[absent] = 1;
    tabs[empty] = 2;
    tabs[KvHwResourceCategory()] += 10;
    EXPECT_EQ(tabs.size(), 2u);
    EXPECT_EQ(tabs[absent], 11);
}

TEST(DiagramResourceMap, LooksUpFromTheLastPair)
{
    KvDiagramResourceMap map;
    // An empty map gives an empty name and no default.
    EXPECT_TRUE(map.diagramForResource(QStringLiteral("x")).isEmpty());
    EXPECT_FALSE(map.findDiagramForResource().has_value());
    map.append({QRegularExpression(QStringLiteral("^$")), QStringLiteral("default")});
    map.append({QRegularExpression(QStringLiteral("uart")), QStringLiteral("serial")});
    EXPECT_EQ(map.diagramForResource(QStringLiteral("my_uart1")), QStringLiteral("serial")); // a match anywhere
    EXPECT_EQ(map.diagramForResource(QStringLiteral("spi")), QString());
    EXPECT_EQ(map.findDiagramForResource(), QStringLiteral("default"));
    // A later pair with an empty diagram that also matches an empty name takes over, so no default
    // is found.
    map.append({QRegularExpression(QStringLiteral(".*")), QString()});
    EXPECT_FALSE(map.findDiagramForResource().has_value());
}

} // namespace

namespace {

TEST(StudioViewEnumerations, RegisteredWithTheMetaObjectSystem)
{
    // Keys come back through QMetaEnum, so the enumeration is registered with the meta-object
    // system.
    const QMetaEnum modes = QMetaEnum::fromType<KvResourceDisplayMode>();
    EXPECT_STREQ(modes.valueToKey(0), "STATIC");
    EXPECT_STREQ(modes.valueToKey(1), "DYNAMIC");

    const struct
    {
        const char *key;
        int category;
    } categories[] = {{"POWER", 0}, {"DEDICATED", 1}, {"SENSEIO", 2}, {"GPIO", 3}, {"MODULE", 4},
                      {"gpio", -1}, {"", -1},        {"SENSIO", -1}, {" GPIO", -1}};
    // categoryFromKey maps exact keys to 0 through 4 and returns -1 for anything else, including
    // case, spelling and padding variants.
    for (const auto &c : categories)
        EXPECT_EQ(KvPadType::categoryFromKey(QString::fromLatin1(c.key)), c.category) << c.key;
}

} // namespace
