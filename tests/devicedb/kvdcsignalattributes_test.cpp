/*
 * Tests how KvDcSignalAttributes (block, inst, signal, wire, connectionIndex) are read from an XML
 * element, compared, ordered and hashed, and checks the Qt meta-enums of the namespace with their
 * string conversions. Element places a QXmlStreamReader on a test element so that
 * readSignalAttributes or readSignalAttributeTexts can read its attributes. On bad input the
 * reader is given a custom error and the values that did convert are still returned. The enum
 * cases show that text conversion needs the exact enumerator name and reports success through an
 * out flag.
 */
#include "toolkit/devicedb/kvdcenums.h"
#include "toolkit/devicedb/kvdcsignalattributes.h"

#include <QHash>
#include <QMetaEnum>
#include <QSet>
#include <QXmlStreamReader>

#include <boost/version.hpp>
#if BOOST_VERSION < 108100
#include <boost/container_hash/hash.hpp>
#endif

#include <gtest/gtest.h>

#include <map>

using namespace velden::config_toolkit::devicedb;

namespace {

/// The reader on the "E" element of the attribute text.
struct Element
{
    // The attributes are placed on E inside a root R that declares the prefix p. The first
    // readNextStartElement stops on R and the second on E, so attributes() are E's. The After
    // sibling would show if a reader moved past E.
    explicit Element(const QByteArray &attributes)
        : reader("<R xmlns:p=\"urn:p\"><E " + attributes + "/><After/></R>")
    {
        reader.readNextStartElement();
        reader.readNextStartElement();
    }
    QXmlStreamReader reader;
};

// Rules traced by the rows: connectionIndex that is missing or empty becomes -1 and one that does
// not convert becomes 0; numbers may carry a sign, but "1.5" and 4294967296 convert to 0 with an
// error; block and signal must be present and not empty, and wire must be present. Each failure
// sets the same error message.
TEST(KvDcSignalAttributes, ReadsAndChecksTheAttributes)
{
    struct Case
    {
        QByteArray attributes;
        KvDcSignalAttributes record;
        bool error;
    } cases[] = {
        {R"(block="tcpwm" inst="3" signal="tr_in" wire="0")", {"tcpwm", 3, "tr_in", 0, -1}, false},
        {R"(block="b" inst="1" signal="s" wire="2" connectionIndex="4")", {"b", 1, "s", 2, 4}, false},
        {R"(block="b" inst="1" signal="s" wire="2" connectionIndex="")", {"b", 1, "s", 2, -1}, false},
        {R"(block="b" inst="-2" signal="s" wire="+5")", {"b", -2, "s", 5, -1}, false},
        {R"(block="b" inst="1" signal="s" wire="2" connectionIndex="x")", {"b", 1, "s", 2, 0}, true},
        {R"(block="" inst="1" signal="s" wire="2")", {"", 1, "s", 2, -1}, true},
        {R"(block="b" inst="1" wire="2")", {"b", 1, "", 2, -1}, true},
        {R"(block="b" inst="1" signal="s" wire="1.5")", {"b", 1, "s", 0, -1}, true},
        {R"(block="b" inst="4294967296" signal="s" wire="1")", {"b", 0, "s", 1, -1}, true},
        {R"(block="b" inst="1" signal="s")", {"b", 1, "s", 0, -1}, true},
        // Prefixed attributes do not count.
        {R"(p:block="b" inst="1" signal="s" wire="1")", {"", 1, "s", 1, -1}, true},
        // Several wrong attributes: one error, the converted values kept.
        {R"(block="" inst="7" signal="" wire="w" connectionIndex="c")", {"", 7, "", 0, 0}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attributes.toStdString());
        Element element(c.attributes);
        const KvDcSignalAttributes record = readSignalAttributes(element.reader, element.reader.attributes());
        // The fields are printed one by one so that a failing case shows the whole record.
        EXPECT_EQ(record, c.record) << record.block.toStdString() << ' ' << record.inst << ' '
                                    << record.signal.toStdString() << ' ' << record.wire << ' '
                                    << record.connectionIndex;
        EXPECT_EQ(element.reader.hasError(), c.error);
        if (c.error) {
            EXPECT_EQ(element.reader.errorString(), QStringLiteral("Expected signal attributes"));
            EXPECT_EQ(element.reader.error(), QXmlStreamReader::CustomError);
        } else {
            // The reader stays on the element.
            EXPECT_EQ(element.reader.name(), QStringLiteral("E"));
            EXPECT_TRUE(element.reader.isStartElement());
        }
    }
}

TEST(KvDcSignalAttributes, TextsKeepWhatIsWritten)
{
    // Reading the raw texts converts nothing, so inst "x" raises no error; a missing wire stays a
    // null string while a missing connectionIndex reads "-1".
    Element absent(R"(block="b" inst="x" signal="s")");
    const KvDcSignalAttributeTexts texts = readSignalAttributeTexts(absent.reader, absent.reader.attributes());
    EXPECT_EQ(texts.block, QStringLiteral("b"));
    EXPECT_EQ(texts.inst, QStringLiteral("x"));
    EXPECT_EQ(texts.signal, QStringLiteral("s"));
    EXPECT_EQ(texts.wire, QString());
    EXPECT_EQ(texts.connectionIndex, QStringLiteral("-1"));
    EXPECT_FALSE(absent.reader.hasError());

    Element empty(R"(connectionIndex="")");
    // An empty connectionIndex stays empty and is not replaced by "-1".
    EXPECT_EQ(readSignalAttributeTexts(empty.reader, empty.reader.attributes()).connectionIndex, QString());
}

// Each neighbouring pair differs first in one field, in the order block, inst, signal, wire,
// connectionIndex. Block is compared case-sensitively, so "B" sorts before "a". The third check
// makes sure a record is never less than itself.
TEST(KvDcSignalAttributes, OrderedFieldByField)
{
    const std::vector<KvDcSignalAttributes> ascending = {
        {"B", 9, "z", 9, 9}, {"a", 0, "z", 9, 9}, {"a", 1, "a", 0, 0}, {"a", 1, "b", -1, 5},
        {"a", 1, "b", 0, -1}, {"a", 1, "b", 0, 0},
    };
    for (size_t i = 0; i + 1 < ascending.size(); ++i) {
        EXPECT_TRUE(ascending[i] < ascending[i + 1]) << i;
        EXPECT_FALSE(ascending[i + 1] < ascending[i]) << i;
        EXPECT_FALSE(ascending[i] < ascending[i]) << i;
    }
    // The records are inserted in reverse order, and std::map's smallest key is still the first
    // record, so the map orders by this same operator<.
    std::map<KvDcSignalAttributes, int> keyed;
    for (auto it = ascending.rbegin(); it != ascending.rend(); ++it)
        keyed.emplace(*it, 0);
    EXPECT_EQ(keyed.begin()->first, ascending.front());
}

// Copies hash alike, a different seed changes the hash, and swapping the inst and wire values (3
// and 1) changes it too, so field order matters.
TEST(KvDcSignalAttributes, HashCombinesTheFieldsInOrder)
{
    const KvDcSignalAttributes a{"tcpwm", 3, "tr_in", 1, -1};
    EXPECT_EQ(qHash(a, 0), qHash(KvDcSignalAttributes(a), 0));
    EXPECT_NE(qHash(a, 0), qHash(a, 1));
    EXPECT_NE(qHash(a, 0), qHash(KvDcSignalAttributes{"tcpwm", 1, "tr_in", 3, -1}, 0));
#if BOOST_VERSION < 108100
    // Boost's own 64-bit combining step, which this Boost release still has.
    std::uint64_t expected = 0;
    // Worked order: starting from 0, the combining step takes the seed 7, then block's hash with
    // seed 0, inst 3, signal's hash with seed 0, wire 1, and finally connectionIndex -1 as a
    // 64-bit value with all bits set.
    for (std::uint64_t value : {std::uint64_t(7), std::uint64_t(qHash(a.block, 0)), std::uint64_t(3),
                                std::uint64_t(qHash(a.signal, 0)), std::uint64_t(1), ~std::uint64_t(0)})
        boost::hash_detail::hash_combine_impl(expected, value);
    EXPECT_EQ(qHash(a, 7), size_t(expected));
#endif
    // The second a is dropped as a duplicate, while connectionIndex 0 against -1 gives a different
    // element, so two remain.
    QSet<KvDcSignalAttributes> set{a, a, {"tcpwm", 3, "tr_in", 1, 0}};
    EXPECT_EQ(set.size(), 2);
}

TEST(KvDcEnums, NamespaceDeclaresTheThreeEnumerationsInOrder)
{
    // The namespace's meta-object lists its enumerators in declaration order.
    const QMetaObject &mo = velden::config_toolkit::devicedb::staticMetaObject;
    ASSERT_EQ(mo.enumeratorCount(), 3);
    EXPECT_STREQ(mo.enumerator(0).name(), "KvDcSignalType");
    EXPECT_STREQ(mo.enumerator(1).name(), "KvDcDirection");
    EXPECT_STREQ(mo.enumerator(2).name(), "KvDcRegisterType");
    EXPECT_STREQ(mo.enumerator(2).valueToKey(1), "ROUTE_ENABLE");
}

TEST(KvDcEnums, ConvertBothWays)
{
    struct Case
    {
        const char *text;
        int direction; // -1: not a direction
        int signalType;
    } cases[] = {
        {"INPUT", 0, -1}, {"OUTPUT", 1, -1}, {"IN_OUT", 2, -1}, {"ANY", 3, -1},
        {"ANALOG", -1, 0}, {"DIGITAL", -1, 1}, {"in_out", -1, -1}, {"Digital", -1, -1},
        {"", -1, -1}, {" ANY", -1, -1}, {"KvDcDirection::ANY", -1, -1}, {"2", -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromLatin1(c.text);
        // ok starts as the opposite of the expected result, so each check proves the call wrote ok
        // rather than left it unchanged.
        bool ok = !(c.direction >= 0);
        EXPECT_EQ(directionFromString(text, &ok), c.direction);
        EXPECT_EQ(ok, c.direction >= 0);
        ok = !(c.signalType >= 0);
        EXPECT_EQ(signalTypeFromString(text, &ok), c.signalType);
        EXPECT_EQ(ok, c.signalType >= 0);
        if (c.direction >= 0)
            EXPECT_EQ(directionToString(KvDcDirection(c.direction)), text);
        if (c.signalType >= 0)
            EXPECT_EQ(signalTypeToString(KvDcSignalType(c.signalType)), text);
    }
    // Values outside the enumeration turn into an empty string.
    EXPECT_EQ(directionToString(KvDcDirection(7)), QString());
    EXPECT_EQ(signalTypeToString(KvDcSignalType(-1)), QString());
    bool ok = true;
    // A null view is not a direction: the result is -1 and ok is set to false.
    EXPECT_EQ(directionFromString(QStringView(), &ok), -1);
    EXPECT_FALSE(ok);
}

} // namespace
