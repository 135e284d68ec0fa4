/*
 * Checks the connections loader. Documents list Connection elements with Target children, and
 * repeatCount expands one element into that many connections, with "$idx" in every target text
 * replaced by the copy index. The table cases go through expectHwCases, each giving a name, a
 * document, a schema-valid flag and the expected rendering or error line. Other tests fix two
 * bounds on expansion, checked over all elements together: the number of connections must stay
 * within kMaxConnections, and the memory that connectionsMemory estimates must stay within 64 MiB.
 */
#include "toolkit/devicedb/kvhwconnections.h"

#include "tests/devicedb/kvlodrahwtestsupport.h"

#include "toolkit/core/kvdevicedbschemas.h"

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::devicedb::viewlodra;

namespace {

// The namespace of version 1, the only one these documents use.
QByteArray ns()
{
    return deviceDbSchemaNamespace(QStringLiteral("kvdataconnections_v1")).toUtf8();
}

QByteArray connections(const QByteArray &body)
{
    return "<?xml version=\"1.0\"?>\n<Connections xmlns=\"" + ns() + "\">\n" + body + "</Connections>\n";
}

// Attribute texts go in verbatim so cases can carry "$idx", signs, fractions or other values that
// are not numbers.
QByteArray target(const QByteArray &block, const QByteArray &inst, const QByteArray &signal, const QByteArray &wire)
{
    return "<Target block=\"" + block + "\" inst=\"" + inst + "\" signal=\"" + signal + "\" wire=\"" + wire + "\"/>";
}

// Two fixed targets; one connection of them renders as "connection a[0].s[1] b[2].t[3]".
const QByteArray kPair = target("a", "0", "s", "1") + target("b", "2", "t", "3");

// Among the cases: "$idx" with no repeatCount reads 0, and a non-integer or negative repeatCount
// gives no connections. "$IDX" is not substituted, and numbers that are not decimal integers read
// 0. A missing or foreign namespace fails as "Unsupported version" followed by the namespace text.
TEST(KvHwConnections, Table)
{
    kvtest::expectHwCases(loadConnections, {
        {"no connections", connections(""), true, ""},
        {"one connection without repeatCount: $idx reads 0",
         connections("<Connection>" + target("a", "$idx", "s", "1") + target("b", "2", "t", "3") + "</Connection>\n"),
         true, "connection a[0].s[1] b[2].t[3]"},
        {"a repeat count expands every text of every target",
         connections("<Connection repeatCount=\"3\">" + target("tcpwm$idx", "$idx", "tr_$idx", "5")
                     + target("b", "1", "t", "$idx") + "</Connection>\n<Connection>" + kPair + "</Connection>\n"),
         true,
         "connection tcpwm0[0].tr_0[5] b[1].t[0]\nconnection tcpwm1[1].tr_1[5] b[1].t[1]\n"
         "connection tcpwm2[2].tr_2[5] b[1].t[2]\nconnection a[0].s[1] b[2].t[3]"},
        {"a repeat count of 0 makes none; the next element continues",
         connections("<Connection repeatCount=\"0\">" + kPair + "</Connection><Connection>" + kPair + "</Connection>\n"),
         true, "connection a[0].s[1] b[2].t[3]"},
        {"repeat counts that are no int or negative make none",
         connections("<Connection repeatCount=\"x\">" + kPair + "</Connection><Connection repeatCount=\"-2\">" + kPair
                     + "</Connection>\n"),
         false, ""},
        {"upper-case placeholder, hexadecimal and fractions read 0",
         connections("<Connection>" + target("a", "$IDX", "s", "0x10") + target("b", "1.5", "t", "-3") + "</Connection>\n"),
         false, "connection a[0].s[0] b[0].t[-3]"},
        {"without validation: no targets, one target, a connection index, unknown elements",
         connections("<Connection repeatCount=\"2\"/><Connection><Note/>"
                     "<Target block=\"c\" inst=\"$idx\" signal=\"u\" wire=\"1\" connectionIndex=\"$idx\"><Note/></Target>"
                     "</Connection><Other><Connection>" + kPair + "</Connection></Other>\n"),
         false, "connection \nconnection \nconnection c[0].u[1]#0"},
        {"missing attributes read empty and 0",
         connections("<Connection><Target/><Target block=\"b\"/></Connection>\n"), false, "connection [0].[0] b[0].[0]"},
        {"no namespace", "<Connections><Connection>" + kPair + "</Connection></Connections>", false,
         "error -1: F(1,13): Unsupported version "},
        {"another namespace", "<Connections xmlns=\"urn:x\"/>", false, "error -1: F(1,28): Unsupported version urn:x"},
        {"another root", "<?xml version=\"1.0\"?>\n<Connection xmlns=\"" + ns() + "\"/>", false,
         "error -1: F(2,77): Expected 'Connections' element."},
        {"no element", "<?xml version=\"1.0\"?>\n", false, "error -1: F(2,0): Premature end of document."},
    });
}

TEST(KvHwConnections, RepeatCountsThatWouldPassTheLimitFailTheLoad)
{
    // The limit as text, so a case can reach it exactly with one element.
    const QByteArray limit = QByteArray::number(kMaxConnections);
    const struct
    {
        const char *name;
        QByteArray body;
        QString outcome;
    } cases[] = {
        {"one element beyond the limit",
         "<Connection repeatCount=\"2147483647\">" + kPair + "</Connection>\n", "error -1: F(3,146): The repeat count "
         "2147483647 would make more than 1000000 connections"},
        {"the limit reached over two elements",
         "<Connection repeatCount=\"" + limit + "\"/>\n<Connection>" + kPair + "</Connection>\n",
         "error -1: F(4,121): The repeat count 1 would make more than 1000000 connections"},
        {"many targets repeated",
         "<Connection repeatCount=\"600000\">" + kPair + kPair + kPair + kPair + kPair + kPair + kPair
             + "</Connection>\n",
         "error -1: F(3,718): The repeat count 600000 would make connections of more than 64 MiB"},
        {"the memory of two elements together",
         "<Connection repeatCount=\"200000\">" + kPair + "</Connection>\n<Connection repeatCount=\"200000\">" + kPair
             + "</Connection>\n",
         "error -1: F(4,142): The repeat count 200000 would make connections of more than 64 MiB"},
    };
    kvtest::DataFiles files;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case reuses the same file name, and outcomeText renders the result against this
        // path.
        const QString path = files.write(QStringLiteral("c.kvdata"), connections(c.body));
        EXPECT_EQ(kvtest::outcomeText(loadConnections(path, false), path).toStdString(), c.outcome.toStdString());
    }
    // Up to the limit the expansion is whole.
    const QString path = files.write(QStringLiteral("c.kvdata"),
                                     connections("<Connection repeatCount=\"" + limit + "\"/>\n"));
    const auto result = loadConnections(path, false);
    ASSERT_TRUE(result.hasValue()) << result.error().message().toStdString();
    // Exactly kMaxConnections entries, each with no targets, so reaching the limit itself is
    // allowed.
    EXPECT_EQ(result.value()->connections.size(), size_t(kMaxConnections));
}

TEST(KvHwConnections, ASmallFileThatWouldExpandToMuchMemoryIsRefused)
{
    // Four targets with "$idx" in every text, a million times: a few hundred bytes of file.
    const QByteArray indexed = target("tcpwm$idx", "$idx", "tr_$idx", "$idx");
    const QByteArray file =
        connections("<Connection repeatCount=\"1000000\">" + indexed + indexed + indexed + indexed + "</Connection>\n");
    // Keeps the file small so that the refusal comes from the estimated expansion, not from the
    // size of the input.
    ASSERT_LT(file.size(), 600);
    kvtest::DataFiles files;
    const QString path = files.write(QStringLiteral("c.kvdata"), file);
    EXPECT_EQ(kvtest::outcomeText(loadConnections(path, false), path).toStdString(),
              "error -1: F(3,319): The repeat count 1000000 would make connections of more than 64 MiB");

    // Within the memory bound the expansion is whole.
    const QString small = files.write(QStringLiteral("s.kvdata"),
                                      connections("<Connection repeatCount=\"50000\">" + indexed + indexed + indexed
                                                  + indexed + "</Connection>\n"));
    // Without validation, so the result depends only on the expansion bounds.
    const auto result = loadConnections(small, false);
    ASSERT_TRUE(result.hasValue()) << result.error().message().toStdString();
    ASSERT_EQ(result.value()->connections.size(), 50000u);
    // The last copy has index 49999 substituted into the block, instance, signal and wire texts
    // alike.
    EXPECT_EQ(result.value()->connections.back().front().signalId(), "tcpwm49999[49999].tr_49999[49999]");
}

// connectionsMemory(count, texts) estimates the bytes of count copies of one connection. A zero or
// negative count gives 0, and without "$idx" the estimate is linear in count.
TEST(KvHwConnections, MemoryReckoning)
{
    const KvDcSignalAttributeTexts plain{"uart", "0", "tx", "0", "-1"};
    const KvDcSignalAttributeTexts indexed{"uart$idx", "$idx", "tx$idx", "0", "-1"};
    EXPECT_EQ(connectionsMemory(0, {plain}), 0);
    EXPECT_EQ(connectionsMemory(-3, {plain}), 0);
    // Each copy weighs the same; the index only grows the texts that hold "$idx".
    EXPECT_EQ(connectionsMemory(1000, {plain}), 1000 * connectionsMemory(1, {plain}));
    // With ten copies every index has one digit, so the indexed texts add a fixed amount per copy
    // over the plain ones.
    EXPECT_EQ(connectionsMemory(10, {indexed}), connectionsMemory(10, {plain}) + 10 * 2 * 8);
    // At 100000 copies longer indexes make the indexed estimate exceed that fixed growth.
    EXPECT_GT(connectionsMemory(100000, {indexed}), connectionsMemory(100000, {plain}) + 100000 * 2 * 8);
    EXPECT_GT(connectionsMemory(1, {plain, plain}), connectionsMemory(1, {plain}));
    // An empty target list still costs at least one vector object per copy.
    EXPECT_GE(connectionsMemory(1, {}), qint64(sizeof(std::vector<velden::config_toolkit::devicedb::KvDcSignalAttributes>)));
}

TEST(KvHwConnections, SchemaPathAndMissingFile)
{
    EXPECT_EQ(connectionsSchemaPath(), QStringLiteral(":/dtd/kvdataconnections_v1.xsd"));
    kvtest::DataFiles files;
    // path() names the file without writing it, so the file does not exist.
    const QString path = files.path(QStringLiteral("missing.kvdata"));
    const auto result = loadConnections(path, false);
    ASSERT_FALSE(result.hasValue());
    // A missing file has no line or column, so the message is the path followed by ": ".
    EXPECT_TRUE(result.error().message().startsWith(path + QStringLiteral(": "))) << result.error().message().toStdString();
}

} // namespace
