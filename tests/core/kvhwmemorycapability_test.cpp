/*
 * Checks that `KvHwMemoryCapability` is registered with Qt's meta-object system as a flag enum
 * whose keys have one bit each, in declaration order. It also checks the two conversions,
 * `memoryCapabilityFromString` from "|"-joined key text to flags and `memoryCapabilityKeyList`
 * from flags to key names, and that they invert each other for defined bits.
 */
#include "toolkit/core/kvhwmemorycapability.h"

#include <QMetaEnum>

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
using Cap = KvHwMemoryCapability;

TEST(KvHwMemoryCapability, IsRegisteredAsFlagsInDeclarationOrder)
{
    const QMetaObject &mo = devicedb::viewlodra::memory::staticMetaObject;
    const int index = mo.indexOfEnumerator("KvHwMemoryCapability");
    ASSERT_GE(index, 0);
    const QMetaEnum e = mo.enumerator(index);
    EXPECT_TRUE(e.isFlag());
    // `None` is 0 and every later key is the next single bit, so any set of capabilities fits in
    // the low 7 bits, 0x7F.
    const char *keys[] = {"None", "Executable", "Writable", "Readable", "Programmable", "Nonvolatile", "Secure", "ICache"};
    const int values[] = {0, 1, 2, 4, 8, 0x10, 0x20, 0x40};
    ASSERT_EQ(e.keyCount(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_STREQ(e.key(i), keys[i]);
        EXPECT_EQ(e.value(i), values[i]);
    }
}

// Parsing is all or nothing and case-sensitive. "icache", an unknown word ("Readable|Bogus"), an
// empty string or trailing non-ASCII text each give 0. "Readable|Writable|Secure" gives 4 + 2 +
// 0x20 = 0x26.
TEST(KvHwMemoryCapability, FromString)
{
    struct Case
    {
        const char *text;
        int expected;
    } cases[] = {
        {"Executable", 1},
        {"ICache", 0x40},
        {"Executable|Readable", 5},
        {"Readable|Writable|Secure", 0x26},
        {"None", 0},
        {"icache", 0},
        {"Flash", 0},
        {"", 0},
        {"Readable|Bogus", 0},
        {"Readable\u00e9", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(memoryCapabilityFromString(QString::fromUtf8(c.text)).toInt(), c.expected) << c.text;
}

// The key list follows bit order, not the order the flags were combined in: Writable|Executable
// lists Executable first. No flags gives ["None"]. 0x45 = 1 + 4 + 0x40 names three keys. Bit 0x80
// has no key, so it gives an empty list.
TEST(KvHwMemoryCapability, KeyList)
{
    struct Case
    {
        KvHwMemoryCapabilities flags;
        QStringList expected;
    } cases[] = {
        {{}, {QStringLiteral("None")}},
        {Cap::Readable, {QStringLiteral("Readable")}},
        {Cap::Writable | Cap::Executable, {QStringLiteral("Executable"), QStringLiteral("Writable")}},
        {KvHwMemoryCapabilities::fromInt(0x45),
         {QStringLiteral("Executable"), QStringLiteral("Readable"), QStringLiteral("ICache")}},
        {KvHwMemoryCapabilities::fromInt(0x7F),
         {QStringLiteral("Executable"), QStringLiteral("Writable"), QStringLiteral("Readable"),
          QStringLiteral("Programmable"), QStringLiteral("Nonvolatile"), QStringLiteral("Secure"),
          QStringLiteral("ICache")}},
        {KvHwMemoryCapabilities::fromInt(0x80), {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(memoryCapabilityKeyList(c.flags), c.expected) << c.flags.toInt();
        // Every key list names the flags it came from.
        if (c.flags.toInt() <= 0x7F) {
            EXPECT_EQ(memoryCapabilityFromString(c.expected.join(QLatin1Char('|'))), c.flags) << c.flags.toInt();
        }
    }
}
