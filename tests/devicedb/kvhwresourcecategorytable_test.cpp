/*
 * Tests lookups and list operations over resource categories. A table maps each resource name to
 * the category of the first profile whose pattern matches it, caches the names that matched, and
 * otherwise returns one shared Other category. Helpers sort category lists stably by display or
 * eval priority, merge a device's profiles into a list without duplicates, and resolve a name
 * through a device's views. category and table build inputs directly, while profile builds XML for
 * DeviceViews.
 */
#include "toolkit/devicedb/kvdcdevicewithvirtualdata.h"

#include "tests/devicedb/kvdcdevicetestsupport.h"
#include "toolkit/devicedb/viewstudio/kvhwresourcecategory.h"

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::devicedb;
using namespace velden::config_toolkit::devicedb::viewstudio;
using kvdevicedbtest::DeviceViews;

namespace {

static_assert(NONE == 0 && ROUTING == 1 && ANALOG == 2 && MEMORY == 3, "the panels choose by these numbers");

KvHwResourceCategory category(const char *name, int displayPriority = 0, int evalPriority = 0)
{
    KvHwResourceCategory c;
    // fileName is the lower-cased name, and both priorities default to 0.
    c.fileName = QString::fromLatin1(name).toLower();
    c.displayName = QString::fromLatin1(name);
    c.displayPriority = displayPriority;
    c.evalPriority = evalPriority;
    return c;
}

QStringList names(const std::vector<KvHwResourceCategory> &categories)
{
    QStringList result;
    for (const KvHwResourceCategory &c : categories)
        result.append(c.displayName);
    return result;
}

/// The table of profiles (display name, resources text), in this order.
KvHwResourceCategoryTable table(std::initializer_list<std::pair<const char *, const char *>> profiles)
{
    // Each profile becomes a category whose priority counts down from 10, and its resources text
    // becomes a pattern through resourcePattern.
    KvHwResourceCategoryTable t;
    int priority = 10;
    for (const auto &[name, resources] : profiles)
        t.addCategory(category(name, priority, priority--), resourcePattern(QString::fromLatin1(resources)));
    return t;
}

QByteArray profile(const char *name, const char *resources, const char *more = "")
{
    // Display and file names are both name, and more adds extra attributes.
    return QByteArray("<Profile displayName=\"") + name + "\" fileName=\"" + name + "\" resources=\"" + resources
        + "\" " + more + "/>";
}

} // namespace

TEST(KvHwResourceCategoryTable, FindCategory)
{
    // Broken holds an unclosed group, so it never matches; Wide is last and reads as ^.*x$, which
    // matches box.
    KvHwResourceCategoryTable t = table({{"Pins", "pin.*"}, {"Pin0", "pin0"}, {"Either", "uart|spi"},
                                         {"Broken", "(unclosed"}, {"Wide", ".*x"}});
    struct Case
    {
        const char *name;
        const char *category;
    };
    const Case cases[] = {
        {"pin0", "Pins"},       // the earlier profile wins, whatever the priorities
        {"pin7", "Pins"},
        {"uart2", "Either"},    // "^uart|spi$": the first alternative anchored at the start only
        {"xspi", "Either"},     // the last anchored at the end only
        {"spi1", "Other"},
        {"(unclosed", "Other"}, // an invalid pattern never matches
        {"box", "Wide"},
        {"PIN0", "Other"},      // case-sensitive
        {"", "Other"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(t.findCategory(QString::fromLatin1(c.name)).displayName, QString::fromLatin1(c.category)) << c.name;
    // Only names that matched a profile are cached; spi1 fell through to Other and is not.
    EXPECT_TRUE(t.cache.contains(QStringLiteral("pin0")));
    EXPECT_FALSE(t.cache.contains(QStringLiteral("spi1")));

    // A cached name answers from the cache: a changed pattern is not scanned again.
    t.entries[0].resources = QRegularExpression(QStringLiteral("^never$"));
    EXPECT_EQ(t.findCategory(QStringLiteral("pin7")).displayName, QStringLiteral("Pins"));
    // pin8 was never cached, so it is scanned against the changed pattern and gets Other.
    EXPECT_EQ(t.findCategory(QStringLiteral("pin8")).displayName, QStringLiteral("Other"));
    // Appending an entry empties the cache.
    t.addCategory(category("Late"), resourcePattern(QStringLiteral("late")));
    EXPECT_TRUE(t.cache.isEmpty());
    // With the cache emptied, pin7 is scanned again, and the changed pattern no longer matches.
    EXPECT_EQ(t.findCategory(QStringLiteral("pin7")).displayName, QStringLiteral("Other"));
}

TEST(KvHwResourceCategoryTable, SharedOtherCategory)
{
    KvHwResourceCategoryTable empty;
    // Every miss, from any table, returns a reference to the one object that
    // otherHwResourceCategory returns; its fields are checked below.
    const KvHwResourceCategory &first = empty.findCategory(QStringLiteral("a"));
    KvHwResourceCategoryTable other = table({{"A", "a"}});
    EXPECT_EQ(&other.findCategory(QStringLiteral("b")), &first);
    EXPECT_EQ(&otherHwResourceCategory(), &first);
    EXPECT_EQ(first.purpose, NONE);
    EXPECT_EQ(first.fileName, QStringLiteral("other"));
    EXPECT_EQ(first.displayName, QStringLiteral("Other"));
    EXPECT_EQ(first.description, QStringLiteral("Other Hardware Block configuration"));
    EXPECT_EQ(first.evalPriority, 1);
    EXPECT_EQ(first.displayPriority, 1);
    EXPECT_FALSE(first.includes.has_value());
    EXPECT_EQ(first.diagrams, KvDiagramResourceMap());
}

TEST(HwResourceCategories, StableSorts)
{
    // By display priority, ascending: B (-1), D (0), then A, C and E, tied at 2, kept in input
    // order. By eval priority: C (-3), A and E (0), then B and D (5). Neither sort changes the
    // input.
    const std::vector<KvHwResourceCategory> input{category("A", 2, 0), category("B", -1, 5), category("C", 2, -3),
                                                  category("D", 0, 5), category("E", 2, 0)};
    EXPECT_EQ(names(sortedHwResourceCategories(input)), (QStringList{"B", "D", "A", "C", "E"}));
    EXPECT_EQ(names(sortedHwResourceCategoriesByEvalPriority(input)), (QStringList{"C", "A", "E", "B", "D"}));
    EXPECT_EQ(names(input), (QStringList{"A", "B", "C", "D", "E"}));
    const std::vector<KvHwResourceCategory> same{category("X", 3), category("Y", 3), category("Z", 3)};
    EXPECT_EQ(names(sortedHwResourceCategories(same)), (QStringList{"X", "Y", "Z"}));
}

TEST(HwResourceCategories, MergeWithoutDuplicates)
{
    DeviceViews views;
    // Two equal profiles, one that differs only in its diagrams, one only by its Includes.
    views.partStudio("<Profiles>" + profile("A", "a") + profile("A", "a") + profile("A", "a", "diagramType=\"x\"")
                     + "<Profile displayName=\"A\" fileName=\"A\" resources=\"a\"><Includes/></Profile>"
                     + profile("B", "b") + "</Profiles>");
    const KvDcDevice &device = views.device();
    std::vector<KvHwResourceCategory> list{category("Z")};
    // The merge appends to list in place and returns the same contents. Of the four A profiles,
    // the exact duplicate is dropped, and the ones differing only in diagrams or in a present
    // empty Includes are kept.
    const std::vector<KvHwResourceCategory> merged = mergeHwResourceCategories(list, device);
    EXPECT_EQ(names(list), (QStringList{"Z", "A", "A", "A", "B"}));
    EXPECT_EQ(merged, list);
    EXPECT_FALSE(list[1].includes.has_value());
    EXPECT_TRUE(list[2].diagrams != list[1].diagrams);
    EXPECT_TRUE(list[3].includes.has_value());
    // Twice: nothing more.
    mergeHwResourceCategories(list, device);
    EXPECT_EQ(list.size(), 5u);
}

TEST(HwResourceCategories, DeviceLookupAndViewsWithoutProfiles)
{
    DeviceViews views;
    views.familyStudio("<Profiles>" + profile("Family", "f.*") + "</Profiles>");
    views.partStudio("<Profiles>" + profile("Clocks", "clk_.*") + profile("Pins", "pin.*") + "</Profiles>");
    const KvDcDevice &device = views.device();
    // The first view with profiles decides; the family's are not asked.
    const KvResultOrError<KvHwResourceCategory> clock = getHwResourceCategory(device, QStringLiteral("clk_hf"));
    ASSERT_TRUE(clock.isSuccess());
    // A success result still carries an error info, equal to the success one.
    EXPECT_EQ(clock.error().message(), KvErrorInfo::success().message());
    EXPECT_EQ(clock.value().displayName, QStringLiteral("Clocks"));
    // f1 matches only the family profile, which is never consulted, so it gets Other.
    EXPECT_EQ(getHwResourceCategory(device, QStringLiteral("f1")).value().displayName, QStringLiteral("Other"));
    EXPECT_EQ(getHwResourceCategory(device, QStringLiteral("pin1")).value().displayName, QStringLiteral("Pins"));

    DeviceViews bare;
    // A part view without Profiles: merging leaves the list empty, and a lookup succeeds with the
    // shared Other category.
    bare.partStudio("");
    const KvDcDevice &plain = bare.device();
    std::vector<KvHwResourceCategory> none;
    EXPECT_TRUE(mergeHwResourceCategories(none, plain).empty());
    const KvResultOrError<KvHwResourceCategory> other = getHwResourceCategory(plain, QStringLiteral("clk_hf"));
    ASSERT_TRUE(other.isSuccess());
    EXPECT_EQ(other.value(), otherHwResourceCategory());
}
