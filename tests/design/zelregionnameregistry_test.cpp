/*
 * Checks ZelRegionNameRegistry, which files each name under one or more keys and answers questions
 * per key. add reports true only when the name was new under every key, yet still adds it under
 * the keys that lacked it. names returns one shared empty set for unknown keys without creating
 * them. isUsed and isUsedOnCores are true when any of the given keys holds the name, and
 * uniqueName derives a free name from the same sets.
 */
#include "toolkit/design/zelregionnameregistry.h"

#include "tests/design/kvconversiontestsupport.h"

#include <gtest/gtest.h>

using namespace velden::config_toolkit;

namespace {

QString q(const char *text)
{
    return QString::fromUtf8(text);
}

std::set<QString> nameSet(std::initializer_list<const char *> names)
{
    std::set<QString> result;
    for (const char *name : names)
        result.insert(q(name));
    return result;
}

KvDcCoreSet cores(std::initializer_list<const char *> ids)
{
    KvDcCoreSet set;
    for (const char *id : ids) {
        KvDcCore core;
        core.name = q(id);
        set.insert(core);
    }
    return set;
}

} // namespace

TEST(ZelRegionNameRegistry, AddAnswersWhetherTheNameWasNewEverywhere)
{
    ZelRegionNameRegistry registry;
    EXPECT_TRUE(registry.add(q("sram"), {q("cm4")}));
    // Already under one of three keys: false, but added under the other two.
    EXPECT_FALSE(registry.add(q("sram"), {q("cm0p"), q("cm4"), q("dsp")}));
    EXPECT_EQ(registry.names(q("cm0p")), nameSet({"sram"}));
    EXPECT_EQ(registry.names(q("dsp")), nameSet({"sram"}));
    // With no keys there is nowhere the name could already be, so add answers true.
    EXPECT_TRUE(registry.add(q("x"), {}));
    // Names compare exactly, so a case variant counts as a new name.
    EXPECT_TRUE(registry.add(q("Sram"), {q("cm4")}));
    EXPECT_EQ(registry.names(q("cm4")), nameSet({"Sram", "sram"}));

    registry.clear();
    EXPECT_TRUE(registry.names(q("cm4")).empty());
}

TEST(ZelRegionNameRegistry, UnknownKeyHasTheSharedEmptySet)
{
    ZelRegionNameRegistry registry;
    const std::set<QString> &first = registry.names(q("none"));
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(&registry.names(q("other")), &first);
    // Asking did not add the key.
    registry.add(q("a"), {q("k")});
    EXPECT_EQ(&registry.names(q("none")), &first);
}

TEST(ZelRegionNameRegistry, UsedAndUniqueNames)
{
    ZelRegionNameRegistry registry;
    registry.add(q("sram"), {q("cm4")});
    registry.add(q("sram_1"), {q("cm0p")});
    registry.add(q("flash"), {q("cm0p")});
    registry.add(q("data_9"), {q("cm4")});

    const struct {
        const char *name;
        QStringList keys;
        bool used;
        const char *unique;
    } cases[] = {
        {"sram", {q("cm4"), q("cm0p")}, true, "sram_2"},
        {"sram", {q("cm4")}, true, "sram_1"},
        {"sram", {q("cm0p")}, false, "sram"},   // held by another key only
        {"SRAM", {q("cm4")}, false, "SRAM"},    // names compare exactly
        {"data_9", {q("cm4")}, true, "data_10"},
        {"flash", {}, false, "flash"},
        {"flash", {q("unknown"), q("cm0p")}, true, "flash_1"},
    };
    // uniqueName appends _1, _2 and so on until no given key holds the name, so sram under cm4 and
    // cm0p skips the held sram_1 and gives sram_2. A name already ending in a number continues
    // from it, so data_9 becomes data_10. Keys the registry never saw hold nothing.
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.keys.join(',').toStdString());
        EXPECT_EQ(registry.isUsed(q(c.name), c.keys), c.used);
        EXPECT_EQ(registry.uniqueName(q(c.name), c.keys), q(c.unique));
    }

    EXPECT_TRUE(registry.isUsedOnCores(q("sram"), cores({"cm0p", "cm4"})));
    EXPECT_FALSE(registry.isUsedOnCores(q("sram"), cores({"cm0p"})));
    EXPECT_FALSE(registry.isUsedOnCores(q("sram"), {}));
}
