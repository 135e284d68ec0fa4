/*
 * Tests the device modifier's per-location cache and the conversion of back-end location records.
 * A test subclass makes the protected cache accessors public and fills three locations, each with
 * every cache flag and one alias, before each case. handleChangedLocations must emit the changed
 * ids once and drop the entries of those ids. It must also clear the cached location list and
 * strip only the personality-with-parameters flag from every other entry. The other tests check
 * what the modifier reports from its manager and device, and how KvLocationInfo copies the fields
 * of an rpc::LocationInfo and maps its display mode.
 */
#include "tests/design/kvdesignfiletestsupport.h"

#include "toolkit/design/kvdesignfiledevicemodifier.h"
#include "toolkit/design/kvlocationinfo.h"

#include <gtest/gtest.h>

using namespace kvtest;
using velden::config_toolkit::KvDesignFileDeviceModifier;
using velden::config_toolkit::KvDeviceInfo;
using velden::config_toolkit::KvLocationCacheEntry;
using velden::config_toolkit::KvLocationIdSet;
using velden::config_toolkit::KvLocationInfo;

namespace {

// Makes cacheEntry and storeAvailableLocations public so a test can seed the cache directly,
// without asking the back end.
class CachingModifier : public KvDesignFileDeviceModifier
{
public:
    using KvDesignFileDeviceModifier::KvDesignFileDeviceModifier;
    using KvDesignFileDeviceModifier::cacheEntry;
    using KvDesignFileDeviceModifier::storeAvailableLocations;

    // Every location of the list with everything cached.
    void fill(const QStringList &ids)
    {
        std::vector<KvLocationInfo> locations;
        for (const QString &id : ids) {
            // The entry is written in place through the returned reference, so each id ends up
            // with all five flags and the alias "<id>_alias".
            KvLocationCacheEntry &entry = cacheEntry(id);
            entry.flags = KvLocationCacheEntry::Aliases | KvLocationCacheEntry::LockReasons
                          | KvLocationCacheEntry::PersonalityTemplates | KvLocationCacheEntry::Personality
                          | KvLocationCacheEntry::PersonalityWithParams;
            entry.aliases = {id + QStringLiteral("_alias")};
            locations.emplace_back(id, id, std::vector<KvLocationInfo>{}, QString(), 0, 0, QString(), QString(), 0);
        }
        // The list is stored after every entry is seeded. This gives handleChangedLocations both a
        // filled cache and a filled location list to clear.
        storeAvailableLocations(std::move(locations));
    }
};

} // namespace

TEST(DesignFileDeviceModifier, ChangedLocationsDropTheirCache)
{
    // Every flag that fill() sets except PersonalityWithParams: what an entry of an unchanged
    // location still carries after a change.
    const int allButParams = KvLocationCacheEntry::Aliases | KvLocationCacheEntry::LockReasons
                             | KvLocationCacheEntry::PersonalityTemplates | KvLocationCacheEntry::Personality;
    struct Case
    {
        const char *name;
        KvLocationIdSet changed;
        QStringList dropped;
        QStringList kept;
    };
    // Case 2 names x, which was never cached. It is still emitted as given but drops nothing. Case
    // 3 emits one empty set and drops no entry.
    const std::vector<Case> cases = {
        {"one location", {QStringLiteral("a")}, {QStringLiteral("a")}, {QStringLiteral("b"), QStringLiteral("c")}},
        {"two locations and an unknown one",
         {QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("x")},
         {QStringLiteral("a"), QStringLiteral("c")},
         {QStringLiteral("b")}},
        {"nothing", {}, {}, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
    };
    auto *prompts = new RecordingPrompts;
    MockedDesignFileManager manager(prompts, std::make_shared<MockConfiguratorServer>());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh modifier per case, so each case starts from the same three filled entries,
        // whatever the previous case dropped.
        CachingModifier modifier(&manager, KvDeviceInfo(QStringLiteral("A"), QStringLiteral("dev0"),
                                                        QStringLiteral("A"), QString()));
        modifier.fill({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        std::vector<KvLocationIdSet> emitted;
        QObject::connect(&modifier, &KvDesignFileDeviceModifier::locationChanged,
                         [&](const KvLocationIdSet &ids) { emitted.push_back(ids); });

        modifier.handleChangedLocations(c.changed);

        // The signal fires exactly once with the set passed in, unknown ids and the empty set
        // included.
        EXPECT_EQ(emitted, std::vector<KvLocationIdSet>{c.changed});
        // The location list is cleared on every call, even when nothing changed.
        EXPECT_TRUE(modifier.cachedLocations().empty());
        for (const QString &id : c.dropped)
            EXPECT_EQ(modifier.cachedEntry(id), nullptr) << id.toStdString();
        for (const QString &id : c.kept) {
            const KvLocationCacheEntry *entry = modifier.cachedEntry(id);
            ASSERT_NE(entry, nullptr) << id.toStdString();
            // Unchanged locations keep everything but the personality read with parameters.
            EXPECT_EQ(entry->flags, allButParams);
            EXPECT_EQ(entry->aliases, QStringList{id + QStringLiteral("_alias")});
        }
    }
}

// The modifier reports the device it was built with and the manager's prompts. A manager with no
// design open has no catalog, so the modifier reports none either.
TEST(DesignFileDeviceModifier, PassesTheManagerThrough)
{
    auto *prompts = new RecordingPrompts;
    MockedDesignFileManager manager(prompts, std::make_shared<MockConfiguratorServer>());
    const KvDeviceInfo device(QStringLiteral("A"), QStringLiteral("dev0"), QStringLiteral("A (0)"),
                              QStringLiteral("mcu"));
    CachingModifier modifier(&manager, device);
    EXPECT_EQ(modifier.device(), device);
    EXPECT_EQ(modifier.userPrompts(), prompts);
    EXPECT_EQ(modifier.deviceCatalog(), nullptr);

    modifier.fill({QStringLiteral("a")});
    // clearCaches drops both the per-location entries and the stored location list.
    modifier.clearCaches();
    EXPECT_EQ(modifier.cachedEntry(QStringLiteral("a")), nullptr);
    EXPECT_TRUE(modifier.cachedLocations().empty());
}

// KvLocationInfo maps the display mode as follows: unset gives 0, STATIC gives 1, DYNAMIC gives 2,
// and an out-of-range value such as 7 also gives 0.
TEST(DesignFileDeviceModifier, LocationsFromTheBackEnd)
{
    struct Case
    {
        std::optional<rpc::LocationDisplayMode::type> mode;
        int displayMode;
    };
    const std::vector<Case> cases = {
        {std::nullopt, 0},
        {rpc::LocationDisplayMode::STATIC, 1},
        {rpc::LocationDisplayMode::DYNAMIC, 2},
        {static_cast<rpc::LocationDisplayMode::type>(7), 0},
    };
    for (const Case &c : cases) {
        rpc::LocationInfo info = locationInfo("dev0", "uart[0]");
        info.__set_displayName("UART 0");
        info.__set_displayPath("Peripherals/UART 0");
        info.__set_categoryName("Peripherals");
        info.__set_type("uart");
        // Indexes count whether or not they are marked as set.
        info.idx = 3;
        info.maxIdx = 7;
        if (c.mode)
            info.__set_displayMode(*c.mode);

        // Built straight from the wire record: id, names, path, category, type and indexes are
        // copied, and children start empty.
        const KvLocationInfo location(info);

        EXPECT_EQ(location.id(), QStringLiteral("uart[0]"));
        EXPECT_EQ(location.displayName(), QStringLiteral("UART 0"));
        EXPECT_EQ(location.displayPath(), QStringLiteral("Peripherals/UART 0"));
        EXPECT_EQ(location.categoryName(), QStringLiteral("Peripherals"));
        EXPECT_EQ(location.type(), QStringLiteral("uart"));
        EXPECT_EQ(location.idx(), 3);
        EXPECT_EQ(location.maxIdx(), 7);
        EXPECT_EQ(location.displayMode(), c.displayMode);
        EXPECT_TRUE(location.children().empty());
    }
}
