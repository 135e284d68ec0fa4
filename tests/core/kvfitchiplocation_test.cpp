/*
 * Tests KvFitChipLocation, a dotted path of name[index] segments. The tests cover parsing, segment
 * access and parents, building paths from parts, segment-wise ordering, a parse cache, and the
 * expansion of comma-separated range lists. parse returns a result holding either the location or
 * a code -1 error, while the text constructor throws KvFitChipLocationParseException with the same
 * message. Each failing table row checks both routes.
 */
#include "toolkit/core/kvfitchiplocation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace velden::config_toolkit::fitter::fitlib;

namespace {

QString q(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

TEST(KvFitChipLocation, ParsesPathsAndReportsMalformedOnes)
{
    struct Case
    {
        const char *text;
        QList<QString> names;
        QList<int> indices;
        const char *message; // empty when the parse succeeds
    };
    // The successful odd rows show what the parser accepts. A segment name is everything before
    // its last '[', so "a[1][2]" has the name "a[1]". A name may be empty or contain ']', and
    // "a[3x" still gives index 3. An empty text is a valid location with no segments. Stray dots,
    // a non-numeric or empty index, and an index too large for an int are errors.
    const Case cases[] = {
        {"", {}, {}, ""},
        {"a[0].b[1].c[5]", {"a", "b", "c"}, {0, 1, 5}, ""},
        {"a[-2]", {"a"}, {-2}, ""},
        {"[3]", {""}, {3}, ""},
        {"a[1][2]", {"a[1]"}, {2}, ""},
        {"a[3x", {"a"}, {3}, ""},
        {"a]b[7]", {"a]b"}, {7}, ""},
        {"a.b[1]", {}, {}, "Failed to parse location 'a.b[1]'. symbol '[' is expected but was not found."},
        {".a[1]", {}, {}, "Failed to parse location '.a[1]'. symbol '[' is expected but was not found."},
        {"a[1].", {}, {}, "Failed to parse location 'a[1].'. symbol '[' is expected but was not found."},
        {"a[1]..b[2]", {}, {}, "Failed to parse location 'a[1]..b[2]'. symbol '[' is expected but was not found."},
        {"a[x]", {}, {}, "Failed to parse location 'a[x]'. Cannot parse 'x' as integer"},
        {"a[]", {}, {}, "Failed to parse location 'a[]'. Cannot parse '' as integer"},
        {"a[", {}, {}, "Failed to parse location 'a['. Cannot parse '' as integer"},
        {"a[0].b[99999999999]", {}, {}, "Failed to parse location 'a[0].b[99999999999]'. Cannot parse '99999999999' as integer"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto result = KvFitChipLocation::parse(q(c.text));
        if (*c.message) {
            EXPECT_FALSE(result.hasValue());
            EXPECT_EQ(result.error().code(), -1);
            EXPECT_EQ(result.error().message(), q(c.message));
            try {
                // The constructor must throw exactly the message that the parse result reports.
                KvFitChipLocation location(q(c.text));
                ADD_FAILURE() << "constructor did not throw";
            } catch (const KvFitChipLocationParseException &e) {
                EXPECT_EQ(QString::fromUtf8(e.what()), q(c.message));
            }
            continue;
        }
        ASSERT_TRUE(result.hasValue());
        // A successful result carries the success code 0 as its error.
        EXPECT_EQ(result.error().code(), 0);
        // The original text is kept exactly as given.
        EXPECT_EQ(result.value().locationText(), q(c.text));
        EXPECT_EQ(result.value().segmentNames(), c.names);
        EXPECT_EQ(result.value().segmentIndices(), c.indices);
    }
}

TEST(KvFitChipLocation, SegmentsAndParent)
{
    const KvFitChipLocation location(q("a[0].b[1].c[5]"));
    EXPECT_EQ(location.segmentName(2), q("c"));
    EXPECT_EQ(location.segmentIndex(2), 5);
    // Positions outside the path give an empty name and index 0 instead of failing.
    for (int outside : {-1, 3}) {
        EXPECT_TRUE(location.segmentName(outside).isEmpty());
        EXPECT_EQ(location.segmentIndex(outside), 0);
    }

    struct Case
    {
        const char *text;
        const char *parentText;
        int parentSegments;
    };
    // The parent drops the last segment, so a one-segment or empty path has an empty parent.
    const Case cases[] = {
        {"a[0].b[1].c[5]", "a[0].b[1]", 2},
        {"a[1]", "", 0},
        {"", "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const KvFitChipLocation parent = KvFitChipLocation(q(c.text)).parent();
        EXPECT_EQ(parent.locationText(), q(c.parentText));
        EXPECT_EQ(parent.segmentCount(), c.parentSegments);
        EXPECT_EQ(parent.segmentIndices().size(), c.parentSegments);
    }
}

TEST(KvFitChipLocation, BuildsPathsFromParts)
{
    // A name and an index form one segment. The three-argument form appends that segment under the
    // given parent, joined by a dot.
    const KvFitChipLocation root(q("port"), 3);
    EXPECT_EQ(root.locationText(), q("port[3]"));
    const KvFitChipLocation pin(q("pin"), 7, root);
    EXPECT_EQ(pin.locationText(), q("port[3].pin[7]"));
    EXPECT_EQ(pin.segmentNames(), (QList<QString>{q("port"), q("pin")}));
    EXPECT_EQ(pin.segmentIndices(), (QList<int>{3, 7}));
    // An empty parent adds no leading dot.
    EXPECT_EQ(KvFitChipLocation(q("x"), 1, KvFitChipLocation()).locationText(), q("x[1]"));
    // Placeholders inside names stay literal.
    EXPECT_EQ(KvFitChipLocation(q("n%1"), 2, KvFitChipLocation(q("%2"), 4)).locationText(), q("%2[4].n%1[2]"));
    // Negative indices are written as they are.
    EXPECT_EQ(indexedName(q("sig"), -1), q("sig[-1]"));
}

TEST(KvFitChipLocation, OrdersSegmentWise)
{
    // Each entry sorts strictly before the next.
    const char *ordered[] = {"", "B[0]", "a[1]", "a[1].b[0]", "a[2]", "a[9]", "a[10]", "b[0]"};
    std::vector<KvFitChipLocation> locations;
    for (const char *text : ordered)
        locations.emplace_back(q(text));
    // Every pair is checked, so the order must be strict both ways and nothing may be less than
    // itself.
    for (size_t i = 0; i < locations.size(); ++i) {
        for (size_t j = 0; j < locations.size(); ++j) {
            SCOPED_TRACE(std::string(ordered[i]) + " vs " + ordered[j]);
            EXPECT_EQ(locations[i] < locations[j], i < j);
        }
    }
    // The texts play no part: equal segments are not less either way.
    const KvFitChipLocation built(q("other text"), {q("a")}, {1});
    EXPECT_FALSE(built < KvFitChipLocation(q("a[1]")));
    EXPECT_FALSE(KvFitChipLocation(q("a[1]")) < built);
}

TEST(KvFitChipLocation, CachedParseReturnsSameLocationAndThrowsForBadText)
{
    const KvFitChipLocation first = KvFitChipLocation::parseCached(q("cache[1].entry[2]"));
    const KvFitChipLocation second = KvFitChipLocation::parseCached(q("cache[1].entry[2]"));
    EXPECT_EQ(first.locationText(), second.locationText());
    EXPECT_EQ(second.segmentNames(), (QList<QString>{q("cache"), q("entry")}));
    EXPECT_EQ(second.segmentIndices(), (QList<int>{1, 2}));
    // The second answer is a copy of the first one's parse, not a parse of its own: both
    // share the same data, which two separate parses never do.
    EXPECT_EQ(first.locationText().constData(), second.locationText().constData());
    EXPECT_EQ(first.segmentNames().constData(), second.segmentNames().constData());
    EXPECT_EQ(first.segmentIndices().constData(), second.segmentIndices().constData());
    const KvFitChipLocation parsed(q("cache[1].entry[2]"));
    EXPECT_NE(parsed.segmentNames().constData(), second.segmentNames().constData());
    // Bad text must throw on every call, including the second one for the same text.
    for (int round = 0; round < 2; ++round)
        EXPECT_THROW(KvFitChipLocation::parseCached(q("cache.bad")), KvFitChipLocationParseException);
}

TEST(KvFitChipLocation, ExpandsRanges)
{
    struct Case
    {
        const char *text;
        std::vector<const char *> expected;
    };
    // Entries are split at commas and trimmed. A part holding only spaces becomes an empty name,
    // while parts with nothing between the commas give nothing. A range expands in ascending order
    // whatever order it is written in. Only a single segment with non-negative int bounds expands.
    // A range inside a dotted path, a negative bound, a bound that is no int, or a range too wide
    // stays as written.
    const Case cases[] = {
        {"  x[0:2] , ,y", {"x[0]", "x[1]", "x[2]", "", "y"}},
        {"a[3:1],a[1:3]", {"a[1]", "a[2]", "a[3]", "a[1]", "a[2]", "a[3]"}},
        {"z[2:2]", {"z[2]"}},
        {",,", {}},
        {"", {}},
        {"p.q[1:2]", {"p.q[1:2]"}},
        {"r[1:2].s[0]", {"r[1:2].s[0]"}},
        {"t[-1:2]", {"t[-1:2]"}},
        // Bounds that are no int, or ranges too wide to expand, stay as written.
        {"u[0:99999999999]", {"u[0:99999999999]"}},
        {"v[0:2000000000]", {"v[0:2000000000]"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<QString> result = expandLocationRanges(q(c.text));
        std::vector<QString> expected;
        for (const char *e : c.expected)
            expected.push_back(q(e));
        EXPECT_EQ(result, expected);
    }
}

TEST(KvFitChipLocation, ExpansionStopsAtItsLimit)
{
    // w[1022:0] gives 1023 names, w[0] up to w[1022]. The plain "x" still follows the unexpanded v
    // entry, giving 1025 entries in all, so the limit restricts what may be expanded rather than
    // how many entries come back.
    const std::vector<QString> result = expandLocationRanges(q("w[1022:0], v[0:1], x"));
    ASSERT_EQ(result.size(), 1025u);
    EXPECT_EQ(result.front(), q("w[0]"));
    EXPECT_EQ(result[1022], q("w[1022]"));
    // The next range would go beyond 1024 names and stays as written.
    EXPECT_EQ(result[1023], q("v[0:1]"));
    EXPECT_EQ(result[1024], q("x"));
    // w[1:1024] is exactly 1024 names and still expands, while w[0:1024] would be 1025 and stays
    // as written.
    EXPECT_EQ(expandLocationRanges(q("w[1:1024]")).size(), 1024u);
    EXPECT_EQ(expandLocationRanges(q("w[0:1024]")), std::vector<QString>{q("w[0:1024]")});
}
