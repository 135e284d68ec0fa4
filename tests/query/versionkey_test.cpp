/*
 * These tests check how VersionKey sorts branch-style names into three kinds: named, release and
 * latest. They also cover how VersionKey orders names, and how ItemKey, which pairs an id with a
 * version name, handles equality, hashing and ordering.
 */
#include "query/api/manifestitems.h"
#include "query/core/manifestdb/versionkey.h"

#include <gtest/gtest.h>

#include <QSet>

#include <stdexcept>

using namespace tessaly::zel::zelqueryapi;

TEST(VersionKey, ClassifiesVersionNames)
{
    struct Case
    {
        const char *name;
        char kind; // 'n' named, 'r' release, 'l' latest
        QString version;
    };
    // Prefixes match in any case after trimming, but name() returns the text exactly as given. A
    // latest name needs X or x as its last part, which is dropped, so "latest-v2.X" gives "2.0".
    // Any name that does not fit a pattern, such as "release-2.1" without the v or
    // "latest-v2.x.1", counts as named.
    const Case cases[] = {
        {"release-v2.1.0", 'r', "2.1.0"},
        {"latest-v2.X", 'l', "2.0"},
        {"master", 'n', ""},
        {" release-v2.1.0 ", 'r', "2.1.0"},
        {"Release-V2.1", 'r', "2.1"},
        {"LATEST-v2.x", 'l', "2.0"},
        {"RELEASE-v4", 'r', "4.0"},
        {"release-v1.2.3.4", 'r', "1.2.3.4"},
        {"latest-v2.x.1", 'n', ""},
        {"release-2.1", 'n', ""},
        {"1.2.3", 'n', ""},
        {"release-v", 'n', ""},
        {"latest-vX.X", 'n', ""},
        {"", 'n', ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const VersionKey key{QString::fromUtf8(c.name)};
        EXPECT_EQ(key.name(), QString::fromUtf8(c.name));
        EXPECT_EQ(key.isNamed(), c.kind == 'n');
        EXPECT_EQ(key.isRelease(), c.kind == 'r');
        EXPECT_EQ(key.isLatest(), c.kind == 'l');
        EXPECT_EQ(key.version().toString(true), c.version);
        // Named keys hold an invalid version, with major and build both -1.
        if (c.kind == 'n') {
            EXPECT_EQ(key.version().major(), -1);
            EXPECT_EQ(key.version().build(), -1);
        }
    }
}

TEST(VersionKey, RefusesBadNumbersOfReleaseAndLatestNames)
{
    // A name with a valid prefix but a malformed or over-large number throws instead of falling
    // back to named.
    for (const char *name : {"release-v1..2", "release-v.1", "release-v1.", "release-v1.2.3.4.5",
                             "release-v99999999999999999999", "latest-v99999999999999999999.X"}) {
        SCOPED_TRACE(name);
        try {
            VersionKey key{QString::fromUtf8(name)};
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error &error) {
            EXPECT_STREQ(error.what(), "Invalid version");
        }
    }
}

TEST(VersionKey, OrdersNamedThenReleasesThenLatestBranches)
{
    // Ascending; each name sorts after the one before it.
    const char *ascending[] = {"Master",         "develop",        "master",          "release-v0.1",
                               "release-v1.2",   "release-v1.10",  "release-v5.0.0",  "release-v9.9.9",
                               "release-v10.0.0", "latest-v1.X",   "latest-v2.X",     "latest-v3.X"};
    const int count = int(std::size(ascending));
    // Every ordered pair is checked, so both directions and self-comparison are covered.
    for (int i = 0; i < count; ++i) {
        for (int j = 0; j < count; ++j) {
            const int result = VersionKey(ascending[i]).compare(VersionKey(ascending[j]));
            SCOPED_TRACE(std::string(ascending[i]) + " vs " + ascending[j]);
            if (i < j)
                EXPECT_LT(result, 0);
            else if (i > j)
                EXPECT_GT(result, 0);
            else
                EXPECT_EQ(result, 0);
        }
    }

    struct Equal
    {
        const char *a;
        const char *b;
    };
    // For release and latest keys, missing parts count as zero, and case and surrounding spaces do
    // not matter.
    const Equal equal[] = {
        {"release-v3", "release-v3.0.0"},
        {"release-v1.2", "release-v1.2.0"},
        {"Release-V1.2", " release-v1.2 "},
        {"LATEST-v2.X", "latest-v2.x"},
    };
    for (const Equal &c : equal)
        EXPECT_EQ(VersionKey(c.a).compare(VersionKey(c.b)), 0) << c.a << " vs " << c.b;
    // Named keys compare their exact texts.
    EXPECT_NE(VersionKey("master").compare(VersionKey(" master")), 0);
    EXPECT_NE(VersionKey("master").compare(VersionKey("Master")), 0);
    // A latest branch sorts after any release, whatever the numbers.
    EXPECT_GT(VersionKey("latest-v1.X").compare(VersionKey("release-v9.0.0")), 0);
}

TEST(ItemKey, ComparesIdThenVersionCaseSensitively)
{
    // ItemKey compares both strings exactly, so "release-v1.0" and "release-v1.0.0" give different
    // ItemKeys even though their VersionKeys are equal.
    const ItemKey lib("lib", "release-v1.0.0");
    EXPECT_EQ(lib, ItemKey("lib", "release-v1.0.0"));
    EXPECT_EQ(qHash(lib, 7), qHash(ItemKey("lib", "release-v1.0.0"), 7));
    EXPECT_NE(ItemKey("A", "v"), ItemKey("a", "v"));
    // Equal version keys, different item keys.
    EXPECT_NE(ItemKey("lib", "release-v1.0"), lib);

    // The id decides first, with "A" sorting before "a", and the version name breaks ties.
    EXPECT_LT(ItemKey::compare(ItemKey("A", "z"), ItemKey("a", "a")), 0);
    EXPECT_LT(ItemKey::compare(ItemKey("a", "a"), ItemKey("a", "b")), 0);
    EXPECT_GT(ItemKey::compare(ItemKey("b", "a"), ItemKey("a", "z")), 0);
    EXPECT_TRUE(ItemKey("a", "a") < ItemKey("a", "b"));
    EXPECT_FALSE(ItemKey("a", "b") < ItemKey("a", "b"));

    // The duplicate "lib" key collapses into one entry, while "Lib" stays separate, so the set
    // holds two keys.
    const QSet<ItemKey> keys{lib, ItemKey("lib", "release-v1.0.0"), ItemKey("Lib", "release-v1.0.0")};
    EXPECT_EQ(keys.size(), 2);
}
