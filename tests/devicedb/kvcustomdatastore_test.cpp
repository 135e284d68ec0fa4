/*
 * Tests that the custom-data store read from a file matches what the XML stream reader alone gives
 * for the same bytes. The inputs cover nesting, duplicates, namespaces, depth, defects and empty
 * input. Further tests check that lookup strings held by two stores are logged in sorted order.
 * They also check that the entries container behaves like a string map: the first value is kept,
 * copies hold their own strings, equality ignores insertion order, and merges move the other
 * store's entries in. Each read runs under its own LogCapture, so messages never leak from one
 * case into the next.
 */
#include "toolkit/devicedb/kvcustomdatastore.h"

#include "tests/devicedb/kvstudioviewtestsupport.h"
#include "toolkit/core/kvxmlroot.h"

#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::devicedb;
using kvdevicedbtest::LogCapture;

namespace {

// Holds one read's outcome: the store, plus the development messages and local warnings logged
// while it was built.
struct Read
{
    KvCustomDataStore store;
    QStringList development;
    QStringList warnings;
};

// Reads through loadCustomDataFile inside a fresh LogCapture, so each case sees only the messages
// of its own read, both development and local warnings.
Read loadFile(const QString &path)
{
    LogCapture log;
    Read read;
    read.store = loadCustomDataFile(path);
    read.development = log.development();
    read.warnings = log.localWarnings();
    return read;
}

/// The same bytes through the stream reader alone.
Read streamRead(const QByteArray &bytes)
{
    // Only development messages are taken here; warnings stays empty, so the first test compares
    // development messages alone.
    LogCapture log;
    Read read;
    QXmlStreamReader reader(bytes);
    // When readRootElement fails, no elements are read and the store stays default-constructed;
    // readCustomDataElements gets an empty string as its first argument.
    if (readRootElement(reader))
        read.store = readCustomDataElements(QString(), reader);
    read.development = log.development();
    return read;
}

} // namespace

// Every file gives the store and the messages of the stream reader, whichever parser reads it.
TEST(KvCustomDataStore, FileGivesTheStreamReadersStoreAndMessages)
{
    // Seventy nested keyed E elements inside Root, used as the depth-limit case so that both
    // readers must agree at that depth.
    QByteArray deep = "<Root>";
    for (int i = 0; i < 70; ++i)
        deep += "<E key=\"" + QByteArray::number(i) + "\" v=\"x\">";
    for (int i = 0; i < 70; ++i)
        deep += "</E>";
    deep += "</Root>";
    // Each case pairs a trace label with the bytes to write; the labels name the behaviour under
    // test, from nested and duplicate keys to defects, a refused document type and empty input.
    const std::vector<std::pair<const char *, QByteArray>> cases = {
        {"nested, unkeyed content left out, text, comments, instructions and CDATA ignored",
         R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- head --><CustomData>
  <A key="a" v="1" w="">text<B key="b" w="x"/><Skip n="1"><C key="c" v="lost"><D key="d"/></C></Skip>
    <B key="b2" w="y"/></A><?pi data?>
  <A key="a2" v="2"/><![CDATA[<X key="x" v="no"/>]]>
  <NoKey Key="k" v="1"/>
</CustomData><!-- tail -->)"},
        {"duplicates logged once per attribute, the first value kept",
         R"(<R><T key="t" a="1" b="2"/><T key="t" a="3" b="4" c="5"/><T key="u" a="6"/></R>)"},
        {"siblings of many names, duplicates between elements without a key",
         R"(<R><A key="1" v="a"/><B key="1" v="b"/><N v="0"/><C key="1" v="c"/><A key="1" v="x"/><D key="1" v="d"/>)"
         R"(<E key="1" v="e"/><N2 v="0"/><B key="1" v="y" w="z"/><F key="1" v="f"/><A key="2" v="g"><A key="1" v="h"/></A>)"
         R"(<N3/><A key="2" v="i"/></R>)"},
        {"keys repeating from one parent to the next, empty keys, more than a few children",
         R"(<R><P key="p1"><A key="r0" v="1"/><A key="" v="2"/><A key="r2"/><A key="r3"/><A key="r4"/><A key="r5"/>)"
         R"(<A key="r6"/><A key="r7"/><A key="r8" v="3"/><A key="r9"/></P>)"
         R"(<P key="p2"><A key="r0" v="4"/><A key="" v="5"/><A key="x"/><A key="r3"/><A key="r3" v="6"/><A key="r5"/>)"
         R"(<A key="r6"/><A key="r7"/><A key="r8" v="7"/><A key="r9"/><A key="r10"/></P>)"
         R"(<Q key="p1"><A key="r0" v="8"/><B key="r0"/></Q><P key="p3"><A key="" v="9"/></P></R>)"},
        {"namespaces: local names, a prefixed key is no key",
         R"(<r:Root xmlns:r="urn:r" xmlns:p="urn:p" xmlns="urn:d"><p:E key="k" p:v="1" w="&amp;&#10;&lt;&#x41;"/><E p:key="x" v="2"/></r:Root>)"},
        {"attribute values normalized", "<R><E key=\"e\" v=\"a\tb\nc\r\nd\"/></R>"},
        {"depth limit", deep},
        {"defect: what came before stays", R"(<Root><Kept key="k" v="1"/><Lost key="l")"},
        {"defect after the root", "<R><E key=\"e\" v=\"1\"/></R><junk"},
        {"document type refused", R"(<!DOCTYPE R [<!ENTITY e "x">]><R><E key="e" v="&e;"/></R>)"},
        {"undeclared prefix", R"(<R><E key="e" q:v="1"/></R>)"},
        {"empty", ""},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // One file path is overwritten by every case, so each loadFile sees only that case's bytes.
    const QString path = dir.filePath(QStringLiteral("customdata.xml"));
    for (const auto &[name, bytes] : cases) {
        SCOPED_TRACE(name);
        kvtest::writeFile(path, bytes);
        const Read file = loadFile(path);
        const Read expected = streamRead(bytes);
        // Container equality would not notice a different iteration order, so the std::equal below
        // also requires the file store to yield its entries in the stream read's order.
        EXPECT_EQ(file.store.entries, expected.store.entries);
        EXPECT_TRUE(std::equal(file.store.entries.begin(), file.store.entries.end(), expected.store.entries.begin(),
                               expected.store.entries.end()))
            << "entries in reading order";
        EXPECT_EQ(file.store.index, expected.store.index);
        for (const auto &[lookup, keys] : expected.store.index) {
            const auto read = file.store.index.find(lookup);
            ASSERT_NE(read, file.store.index.end());
            // QString equality treats a null string and an empty one as equal, so this loop
            // compares null-ness key by key, up to the shorter list, to keep absent keys apart
            // from empty ones.
            for (qsizetype i = 0; i < std::min(keys.size(), read->second.size()); ++i)
                EXPECT_EQ(read->second.at(i).isNull(), keys.at(i).isNull()) << lookup.toStdString();
        }
        // The file's own messages (file name, position) come only from a defect.
        QStringList fileMessages = file.development;
        // Messages containing the file path are the loader's own defect reports; once they are
        // removed, what is left must equal what the stream reader logs for the same bytes.
        fileMessages.removeIf([&path](const QString &m) { return m.contains(path); });
        EXPECT_EQ(fileMessages, expected.development);
    }
    // F is never closed, so the document ends in a defect after both start tags.
    kvtest::writeFile(path, "<R><E key=\"e\" v=\"1\"/><F key=\"f\" v=\"2\"></R>");
    const Read defect = loadFile(path);
    EXPECT_EQ(defect.store.entries.size(), 2u); // both start tags came before the defect
    ASSERT_EQ(defect.warnings.size(), 1);
    // The single local warning must begin with the path and position 1, because the whole document
    // is written on one line.
    EXPECT_TRUE(defect.warnings.front().startsWith(path + QStringLiteral(":1:"))) << defect.warnings.front().toStdString();
}

// Lookup strings both stores hold are logged in ascending order, whichever store is larger.
TEST(KvCustomDataStore, IncompatibleEntriesAreLoggedInOrder)
{
    KvCustomDataStore small;
    KvCustomDataStore large;
    // Three lookups are shared by both stores with different values, so each one conflicts; the
    // larger store also gets twenty lookups the smaller one lacks.
    for (const char *lookup : {"/Z[@key=\"z\"]/@v", "/A[@key=\"a\"]/@v", "/M[@key=\"m\"]/@v"}) {
        small.entries.emplace(QString::fromUtf8(lookup), QStringLiteral("1"));
        large.entries.emplace(QString::fromUtf8(lookup), QStringLiteral("2"));
    }
    for (int i = 0; i < 20; ++i)
        large.entries.emplace(QStringLiteral("/B[@key=\"%1\"]/@v").arg(i), QStringLiteral("3"));
    // Expected in ascending order A, M, Z even though Z was added first; the texts carry the outer
    // quotes and escaped inner quotes found in the captured message.
    const QStringList expected = {
        QStringLiteral("\"Multiple entries found in incompatible locations with lookup string '/A[@key=\\\"a\\\"]/@v'.\""),
        QStringLiteral("\"Multiple entries found in incompatible locations with lookup string '/M[@key=\\\"m\\\"]/@v'.\""),
        QStringLiteral("\"Multiple entries found in incompatible locations with lookup string '/Z[@key=\\\"z\\\"]/@v'.\""),
    };
    // Calling from each side shows that the logged order does not depend on which store drives the
    // comparison.
    for (const bool smallFirst : {true, false}) {
        SCOPED_TRACE(smallFirst ? "smaller store first" : "larger store first");
        LogCapture log;
        if (smallFirst)
            small.logIncompatibleEntries(large);
        else
            large.logIncompatibleEntries(small);
        EXPECT_EQ(log.development(), expected);
    }
}

// The entries answer like a map of strings: the first value of a lookup string stays,
// lookups find what was added across growth, copies and merges own their strings.
TEST(KvCustomDataStore, EntriesAnswerLikeAMapOfStrings)
{
    KvCustomDataEntries entries;
    // An empty container: find gives end, and at throws std::out_of_range as a standard map does.
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(entries.find(u"/A[@key=\"a\"]/@v"), entries.end());
    EXPECT_THROW(entries.at(u"/A[@key=\"a\"]/@v"), std::out_of_range);
    const int count = 5000; // many times the first table
    for (int i = 0; i < count; ++i) {
        const QString lookup = QStringLiteral("/E[@key=\"%1\"]/@v").arg(i);
        EXPECT_TRUE(entries.emplace(lookup, QString::number(i)).second);
    }
    // Adding an existing lookup again returns false and an iterator to the kept first value, 7,
    // not to later.
    const auto again = entries.emplace(u"/E[@key=\"7\"]/@v", u"later");
    EXPECT_FALSE(again.second);
    EXPECT_EQ(again.first->second, u"7");
    // An empty value is still a real entry and counts toward the size, hence count + 1 below.
    EXPECT_TRUE(entries.emplace(u"/E[@key=\"empty\"]/@v", u"").second);
    EXPECT_TRUE(entries.at(u"/E[@key=\"empty\"]/@v").isEmpty());
    ASSERT_EQ(entries.size(), size_t(count + 1));
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(entries.at(QStringLiteral("/E[@key=\"%1\"]/@v").arg(i)), QString::number(i)) << i;
    // Key 5000 is one past the last key added, and @w differs only in the attribute, so neither is
    // found.
    EXPECT_EQ(entries.count(u"/E[@key=\"5000\"]/@v"), 0u);
    EXPECT_EQ(entries.count(u"/E[@key=\"1\"]/@w"), 0u);

    // A copy outlives its source; equality ignores the order of adding.
    auto source = std::make_unique<KvCustomDataEntries>(entries);
    const KvCustomDataEntries copy = *source;
    source.reset();
    EXPECT_EQ(copy, entries);
    KvCustomDataEntries reversed;
    // Refills a second container in reverse iteration order; equality must still hold, and one
    // extra entry must break it.
    for (auto it = entries.end(); it != entries.begin();) {
        --it;
        reversed.emplace(it->first, it->second);
    }
    EXPECT_EQ(reversed, entries);
    reversed.emplace(u"/Extra[@key=\"x\"]/@v", u"1");
    EXPECT_NE(reversed, entries);

    // mine merges other by move, expected is the result, and other must be left empty afterwards.
    struct MergeCase
    {
        const char *name;
        KvCustomDataEntries mine;
        KvCustomDataEntries other;
        KvCustomDataEntries expected;
    };
    const QString a = QStringLiteral("/A[@key=\"a\"]/@v");
    const QString b = QStringLiteral("/B[@key=\"b\"]/@v");
    const QString c = QStringLiteral("/C[@key=\"c\"]/@v");
    std::vector<MergeCase> cases;
    cases.push_back({"into an empty store", {}, {{a, u"1"}}, {{a, u"1"}}});
    cases.push_back({"an empty store", {{a, u"1"}}, {}, {{a, u"1"}}});
    // In both orders the shared lookup keeps mine's value 1 over x, and lookups found only in
    // other are added.
    cases.push_back({"the larger store first: its values win", {{a, u"1"}, {b, u"2"}}, {{a, u"x"}, {c, u"3"}}, {{a, u"1"}, {b, u"2"}, {c, u"3"}}});
    cases.push_back({"the smaller store first: its values still win", {{a, u"1"}}, {{a, u"x"}, {b, u"2"}, {c, u"3"}}, {{a, u"1"}, {b, u"2"}, {c, u"3"}}});
    for (MergeCase &merge : cases) {
        SCOPED_TRACE(merge.name);
        merge.mine.merge(std::move(merge.other));
        EXPECT_EQ(merge.mine, merge.expected);
        EXPECT_TRUE(merge.other.empty());
    }
}
