/*
 * Tests the reader of DSI layout documents. dsiXml wraps DSI elements in a DSILayout root, and
 * connection and dsi build its children, so each table row checks loadPldArray's printed result or
 * error. The printouts show DSIs ordered by number, keeping the first DSI of a repeated number,
 * and connections grouped by type value and then bit, with their ends in file order. Later tests
 * check connection type names and require loadPldArray to match readDsiLayout on a stream reader
 * across many syntax forms.
 */
#include "toolkit/devicedb/kvhwpldarray.h"

#include "tests/devicedb/kvlodrahwtestsupport.h"

#include "toolkit/core/kvdevicedbschemas.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::devicedb::viewlodra;

namespace {

// The version argument is the whole attribute text, so a caller can pass another number, a padded
// value, or an empty string that drops the attribute.
QByteArray dsiXml(const QByteArray &body, const QByteArray &version = "xml_version=\"1\"")
{
    return "<?xml version=\"1.0\"?>\n<DSILayout xmlns=\"" + deviceDbSchemaNamespace(QStringLiteral("kvdatadsis_v1")).toUtf8()
        + "\" " + version + ">\n" + body + "</DSILayout>\n";
}

// Each connection has inst 0, signal s and wire 0, and prints as block[0].s[0]; only the type, bit
// and block vary.
QByteArray connection(const char *type, int bit, const char *block = "udb")
{
    return QByteArray("<Connection type=\"") + type + "\" bit=\"" + QByteArray::number(bit) + "\" block=\"" + block
        + "\" inst=\"0\" signal=\"s\" wire=\"0\"/>";
}

QByteArray dsi(const char *number, const QByteArray &connections)
{
    return QByteArray("<DSI number=\"") + number + "\"><Connections>" + connections + "</Connections></DSI>\n";
}

TEST(KvHwPldArray, Table)
{
    // Printed keys are type value/bit: IN_P reads 0, OUT_P 1, PORT_OE 3 and PORT_IF 4, so the
    // fourth row lists 0/9, 1/2, 1/4 with ends x y z, then 3/1 and 4/0. A DSI number that fails to
    // convert reads 0. Version 0 passes and version 2 fails. A lower-case type is refused, but
    // missing signal attributes are reported before it. A root without a namespace still reads.
    kvtest::expectHwCases(loadPldArray, {
        {"no DSIs", dsiXml(""), true, ""},
        {"the first DSI of a number stays",
         dsiXml(dsi("2", connection("IN_P", 0, "a")) + dsi("2", connection("IN_P", 0, "b") + connection("OUT_P", 1) + connection("OUT_T", 2))),
         true, "dsi 2 (2)\n  0/0 a[0].s[0]"},
        {"DSIs by number", dsiXml(dsi("5", connection("IN_P", 0)) + dsi("1", connection("IN_P", 0)) + dsi("3", connection("IN_P", 0))),
         true, "dsi 1 (1)\n  0/0 udb[0].s[0]\ndsi 3 (3)\n  0/0 udb[0].s[0]\ndsi 5 (5)\n  0/0 udb[0].s[0]"},
        {"keys by type value, then bit; ends collect in order",
         dsiXml(dsi("0", connection("PORT_IF", 0) + connection("OUT_P", 4, "x") + connection("PORT_OE", 1)
                             + connection("OUT_P", 4, "y") + connection("IN_P", 9) + connection("OUT_P", 4, "z")
                             + connection("OUT_P", 2))),
         true,
         "dsi 0 (0)\n  0/9 udb[0].s[0]\n  1/2 udb[0].s[0]\n  1/4 x[0].s[0] y[0].s[0] z[0].s[0]\n  3/1 udb[0].s[0]\n"
         "  4/0 udb[0].s[0]"},
        {"unknown elements skipped; a bad number reads 0",
         dsiXml("<DSI number=\"q\"><Zz/><Connections><Zz/>" + connection("IN_P", 0) + "</Connections></DSI>"), false,
         "dsi 0 (0)\n  0/0 udb[0].s[0]"},
        {"version 0", dsiXml("", "xml_version=\"0\""), true, ""},
        {"version 2", dsiXml("", "xml_version=\"2\""), false, "error -1: F(2,84): Unsupported version 2"},
        {"a lower-case type", dsiXml(dsi("0", "\n" + connection("in_p", 0))), false,
         "error -1: F(4,74): Unrecognized connection_type in_p"},
        {"bad attributes win over the type", dsiXml(dsi("0", "\n<Connection type=\"in_p\" bit=\"0\"/>")), false,
         "error -1: F(4,33): Expected signal attributes"},
        {"another root", "<DSILayoutX xml_version=\"1\"/>", false, "error -1: F(1,29): Unrecognized element DSILayoutX"},
        {"no namespace", "<DSILayout xml_version=\"1\">" + dsi("1", connection("IN_P", 0)) + "</DSILayout>", false,
         "dsi 1 (1)\n  0/0 udb[0].s[0]"},
    });
}

TEST(KvHwPldArray, ConnectionTypeNames)
{
    std::ostringstream stream;
    // Streaming a named type prints its name; 9, which has no name, prints as its number.
    stream << KvHwDsi::ConnectionType::PORT_OE << ' ' << KvHwDsi::ConnectionType(9);
    EXPECT_EQ(stream.str(), "PORT_OE 9");
    // The meta-object class name carries the full namespace path.
    EXPECT_EQ(QByteArray(KvHwDsi::staticMetaObject.className()),
              QByteArray("velden::config_toolkit::devicedb::viewlodra::KvHwDsi"));
    EXPECT_EQ(dsisSchemaPath(), QStringLiteral(":/dtd/kvdatadsis_v1.xsd"));
}

std::shared_ptr<KvHwPldArray> readPldArrayRoot(QXmlStreamReader &reader)
{
    auto record = std::make_shared<KvHwPldArray>();
    // Stream-reader counterpart of the file loader: readDsiLayout's DSI list is stored into a new
    // record.
    record->dsis = readDsiLayout(reader);
    return record;
}

TEST(KvHwPldArray, AnySyntaxReadsAsTheStreamReaderReadsIt)
{
    const KvLodraFileFormat format{QStringLiteral("DSILayout"), {dsisSchemaPath()}, false};
    // The body mixes a repeated DSI number 2, numbers out of order, and several OUT_P ends on one
    // bit, so each syntax form exercises the ordering rules.
    const QByteArray body = dsi("2", connection("IN_P", 0, "a")) + dsi("2", connection("OUT_P", 1))
        + dsi("0", connection("PORT_IF", 0) + connection("OUT_P", 4, "x") + connection("OUT_P", 4, "y") + connection("OUT_T", 2));
    // syntaxForms supplies the generic variants of this document. The extra rows add DSI-specific
    // ones, among them a lower-case type, which the table shows is refused, so error outcomes are
    // compared as well.
    auto documents = kvtest::syntaxForms(dsiXml(body));
    documents.insert(documents.end(), {
        {"a lower-case type", dsiXml(dsi("0", connection("in_p", 0)))},
        {"a padded type", dsiXml(dsi("0", connection(" IN_P", 0)))},
        {"a type by its number or scoped name",
         dsiXml(dsi("0", connection("0", 0)) + dsi("1", connection("ConnectionType::IN_P", 0)))},
        {"bad signal attributes", dsiXml(dsi("0", "<Connection type=\"IN_P\" bit=\"0\" block=\"b\"/>"))},
        {"padded and signed numbers",
         dsiXml("<DSI number=\" 3\"><Connections><Connection type=\"IN_P\" bit=\"+2 \" block=\"b\" inst=\" 0\" signal=\"s\" "
                "wire=\"1\"/></Connections></DSI>")},
        {"a second Connections replaces the first; other elements skipped",
         dsiXml("<DSI number=\"1\"><Connections>" + connection("IN_P", 0) + "</Connections><Zz/><Connections><Zz/>"
                + connection("OUT_P", 1) + "</Connections></DSI><Zz><DSI number=\"2\"/></Zz>")},
        {"tabs, line ends and references in values", dsiXml(dsi("0", connection("IN_P", 0, "a&#9;b\tc&#10;")))},
        {"version 2", dsiXml(body, "xml_version=\"2\"")},
        {"a version with a sign and spaces", dsiXml(body, "xml_version=\" +1 \"")},
        {"no version", dsiXml(body, "")},
    });
    kvtest::expectLikeStreamRoad(loadPldArray, format, readPldArrayRoot, documents);
}

} // namespace
