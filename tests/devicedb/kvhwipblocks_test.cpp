/*
 * Checks how loadIpBlocks reads an IpBlocks document. IpBlock elements give a version per type,
 * and IpParameter elements list instances with named parameters. The table test compares each
 * outcome with an expected text that lists instances by type and instance number, each with its
 * type, version and parameters sorted by name. The second test requires that loadIpBlocks and a
 * reference reader built on readIpBlocks agree on many documents, faulty ones included.
 */
#include "toolkit/devicedb/kvhwipblocks.h"

#include "tests/devicedb/kvlodrahwtestsupport.h"

#include "toolkit/core/kvdevicedbschemas.h"

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::devicedb::viewlodra;

namespace {

// The version defaults to "1"; other cases pass 0, 2 or a padded signed text to exercise the check
// on the root.
QByteArray ipXml(const QByteArray &body, const QByteArray &version = "1")
{
    return "<?xml version=\"1.0\"?>\n<IpBlocks xmlns=\"" + deviceDbSchemaNamespace(QStringLiteral("kvdataipblocks_v1")).toUtf8()
        + "\" xml_version=\"" + version + "\">\n" + body + "</IpBlocks>\n";
}

QByteArray block(const char *type, const char *version)
{
    return QByteArray("<IpBlock type=\"") + type + "\" version=\"" + version + "\"/>\n";
}

// Without parameters the IpParameter has no Parameter children, and its expected text then ends in
// a space after the version.
QByteArray parameter(const QByteArray &attributes, const QByteArray &parameters = QByteArray())
{
    return "<IpParameter " + attributes + ">" + parameters + "</IpParameter>";
}

TEST(KvHwIpBlocks, Table)
{
    kvtest::expectHwCases(loadIpBlocks, {
        {"type from block or type; versions",
         ipXml(block("uart", "2") + block("tcpwm", "1") + "<IpParameters>"
               + parameter("block=\"uart\" inst=\"1\"", "<Parameter name=\"B\" value=\"2\"/><Parameter name=\"A\" value=\"x\"/>")
               + parameter("block=\"uart\" inst=\"0\"") + parameter("type=\"tcpwm\" block=\"timer\" inst=\"0\"")
               + parameter("type=\"\" block=\"spi\" inst=\"0\"") + "</IpParameters>\n"),
         false,
         "spi[0] (spi) v0 \ntcpwm[0] (tcpwm) v1 \nuart[0] (uart) v2 \nuart[1] (uart) v2 A=0 B=2"},
        {"IpParameters before the IpBlocks gives version 0; several IpParameters add up",
         ipXml("<IpParameters>" + parameter("block=\"uart\" inst=\"0\"") + "</IpParameters>" + block("uart", "2")
               + "<IpParameters>" + parameter("block=\"uart\" inst=\"1\"") + "</IpParameters>"),
         false, "uart[0] (uart) v0 \nuart[1] (uart) v2 "},
        {"an instance number under two types",
         ipXml(block("a", "1") + block("b", "1") + "<IpParameters>" + parameter("block=\"a\" inst=\"3\"")
               + parameter("block=\"b\" inst=\"3\"") + "</IpParameters>"),
         true, "a[3] (a) v1 \nb[3] (b) v1 "},
        {"version 0", ipXml(block("a", "1") + "<IpParameters>" + parameter("block=\"a\" inst=\"0\"") + "</IpParameters>", "0"),
         true, "a[0] (a) v1 "},
        {"duplicate instance",
         ipXml(block("a", "1") + "<IpParameters>" + parameter("block=\"a\" inst=\"3\"") + "\n"
               + parameter("type=\"a\" block=\"x\" inst=\"3\"") + "</IpParameters>"),
         false, "error -1: F(5,55): Duplicate IpParameter instance 3"},
        {"duplicate parameter",
         ipXml(block("a", "1") + "<IpParameters>" + parameter("block=\"a\" inst=\"3\"", "<Parameter name=\"N\" value=\"1\"/>\n<Parameter name=\"N\" value=\"2\"/>") + "</IpParameters>"),
         false, "error -1: F(5,31): Duplicate parameter N"},
        {"duplicate IpBlock type", ipXml(block("a", "1") + block("a", "2")), false,
         "error -1: F(4,31): Duplicate IpBlock type a"},
        {"version 2", ipXml(block("a", "1"), "2"), false, "error -1: F(2,87): Unsupported version 2"},
    });
    // The schema is read from the Qt resource path shown.
    EXPECT_EQ(ipBlocksSchemaPath(), QStringLiteral(":/dtd/kvdataipblocks_v1.xsd"));
}

// This reference reader fills a record with readIpBlocks working on a QXmlStreamReader.
std::shared_ptr<KvHwIpBlocks> readIpBlocksRoot(QXmlStreamReader &reader)
{
    auto record = std::make_shared<KvHwIpBlocks>();
    record->blocks = readIpBlocks(reader);
    return record;
}

TEST(KvHwIpBlocks, AnySyntaxReadsAsTheStreamReaderReadsIt)
{
    const KvLodraFileFormat format{QStringLiteral("IpBlocks"), {ipBlocksSchemaPath()}, false};
    const QByteArray body = block("uart", "2") + block("tcpwm", "1") + "<IpParameters>"
        + parameter("block=\"uart\" inst=\"1\"", "<Parameter name=\"B\" value=\"2\"/><Parameter name=\"A\" value=\"x\"/>")
        + parameter("block=\"uart\" inst=\"0\"") + parameter("type=\"tcpwm\" block=\"timer\" inst=\"0\"")
        + parameter("type=\"\" block=\"spi\" inst=\"0\"") + "</IpParameters>\n";
    auto documents = kvtest::syntaxForms(ipXml(body));
    // Besides the base document's forms, these add padded and signed numbers, character
    // references, unknown Zz elements at several depths, duplicates and versions the loader may
    // reject. Each must read as the reference reads it.
    documents.insert(documents.end(), {
        {"a duplicate instance",
         ipXml("<IpParameters>" + parameter("block=\"a\" inst=\"3\"") + parameter("type=\"a\" inst=\" 3\"") + "</IpParameters>")},
        {"a duplicate parameter",
         ipXml("<IpParameters>" + parameter("block=\"a\" inst=\"3\"", "<Parameter name=\"N\" value=\"1\"/><Parameter name=\"N\"/>")
               + "</IpParameters>")},
        {"a duplicate IpBlock type", ipXml(block("a", "1") + block("a", "2"))},
        {"versions of blocks read after their parameters, and other elements skipped",
         ipXml("<IpParameters>" + parameter("block=\"a\" inst=\"0\"") + "<Zz/></IpParameters>" + block("a", "2")
               + "<Zz><IpParameters>" + parameter("block=\"a\" inst=\"1\"") + "</IpParameters></Zz><IpParameters>"
               + parameter("block=\"a\" inst=\"2\"", "<Zz/><Parameter name=\"P\" value=\" 4\"><Zz/></Parameter>") + "</IpParameters>")},
        {"padded and signed numbers",
         ipXml(block("a", " +3") + "<IpParameters>" + parameter("block=\"a\" inst=\"-1 \"", "<Parameter name=\"P\" value=\"+7\"/>")
               + "</IpParameters>")},
        {"tabs, line ends and references in values",
         ipXml(block("a&#9;b", "1") + "<IpParameters>" + parameter("block=\"a&#9;b\" inst=\"0\"", "<Parameter name=\"p\tq&#10;\" value=\"1\"/>")
               + "</IpParameters>")},
        {"version 2", ipXml(body, "2")},
        {"a version with a sign and spaces", ipXml(body, " +1 ")},
    });
    kvtest::expectLikeStreamRoad(loadIpBlocks, format, readIpBlocksRoot, documents);
}

} // namespace
