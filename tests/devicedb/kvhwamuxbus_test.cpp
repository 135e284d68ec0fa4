/*
 * Tests loadAmuxBus, which reads an AMUX bus file of segments (bus ID, define, pads and
 * connections) and switches. The helpers build documents in the kvdataamuxbus_v1 namespace with a
 * chosen xml_version. The Table cases run through kvtest::expectHwCases, each giving the expected
 * text: a dump of the result or an "error -1: F(line,column): message" line. The second test runs
 * syntaxForms variants and edge cases through kvtest::expectLikeStreamRoad, which compares
 * loadAmuxBus with readAmuxBus driven from a QXmlStreamReader.
 */
#include "toolkit/devicedb/kvhwamuxbus.h"

#include "tests/devicedb/kvlodrahwtestsupport.h"

#include "toolkit/core/kvdevicedbschemas.h"

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::devicedb::viewlodra;

namespace {

QByteArray amuxXml(const QByteArray &body, const QByteArray &version = "1")
{
    return "<?xml version=\"1.0\"?>\n<AmuxBus xmlns=\"" + deviceDbSchemaNamespace(QStringLiteral("kvdataamuxbus_v1")).toUtf8()
        + "\" xml_version=\"" + version + "\">\n" + body + "</AmuxBus>\n";
}

// Only the connection name and block vary; an empty block makes the signal attributes invalid.
QByteArray connection(const char *name, const char *block = "sar")
{
    return QByteArray("<Connection name=\"") + name + "\" block=\"" + block + "\" inst=\"0\" signal=\"vplus\" wire=\"0\"/>";
}

// Every switch uses register R and masks 1 to 4, which the dump shows as "R la/1 lb/2 ra/3 rb/4".
QByteArray sw(const char *number)
{
    return QByteArray("<Switch number=\"") + number
        + "\" register=\"R\" leftA=\"la\" leftAMask=\"1\" leftB=\"lb\" leftBMask=\"2\" rightA=\"ra\" rightAMask=\"3\" "
          "rightB=\"rb\" rightBMask=\"4\"/>";
}

TEST(KvHwAmuxBus, Table)
{
    // Worked results: pads are sorted by number and connections by name case-sensitively (B, a,
    // z), while switches keep document order, duplicates included. The one-letter bus ID prints as
    // its character code (a gives 97), and a connection name may appear in two segments. Pad
    // numbers compare as integers, so "07" duplicates 7, and two missing or non-numeric numbers
    // both read 0 and collide. The duplicate connection is reported even though its block is
    // empty.
    kvtest::expectHwCases(loadAmuxBus, {
        {"pads and connections in order",
         amuxXml("<Segments><Segment name=\"s\" bus=\"a\" define=\"S\"><Pad number=\"3\" name=\"P3\"/><Pad number=\"1\" "
                 "name=\"P1\"/><Pad number=\"2\" name=\"P2\"/>" + connection("z") + connection("B") + connection("a")
                 + "</Segment></Segments>\n<Switches>" + sw("1") + sw("1") + "</Switches>\n"),
         true,
         "segment s bus 97 define S\n  pad 1 P1\n  pad 2 P2\n  pad 3 P3\n  connection B sar[0].vplus[0]\n"
         "  connection a sar[0].vplus[0]\n  connection z sar[0].vplus[0]\nswitch 1 R la/1 lb/2 ra/3 rb/4\n"
         "switch 1 R la/1 lb/2 ra/3 rb/4"},
        {"a connection name in two segments",
         amuxXml("<Segments><Segment name=\"s\" bus=\"a\" define=\"S\">" + connection("c") + "</Segment>"
                 "<Segment name=\"t\" bus=\"b\" define=\"T\">" + connection("c") + "</Segment></Segments><Switches/>\n"),
         true,
         "segment s bus 97 define S\n  connection c sar[0].vplus[0]\nsegment t bus 98 define T\n"
         "  connection c sar[0].vplus[0]"},
        {"the second Segments wins; no Switches",
         amuxXml("<Segments><Segment name=\"s\" bus=\"a\" define=\"S\"/></Segments><Segments><Segment name=\"t\" "
                 "bus=\"b\" define=\"T\"/></Segments><Other/>\n"),
         false, "segment t bus 98 define T"},
        {"a bus ID outside Latin-1 reads 0",
         amuxXml(QString::fromUtf8("<Segments><Segment name=\"s\" bus=\"\u03A9\" define=\"S\"/></Segments><Switches/>").toUtf8()),
         false, "segment s bus 0 define S"},
        {"version 0", amuxXml("<Segments/><Switches/>", "0"), true, ""},
        {"version 2", amuxXml("<Segments/><Switches/>", "2"), false, "error -1: F(2,85): Unsupported version 2"},
        {"pads 7 and 07",
         amuxXml("<Segments><Segment name=\"s\" bus=\"a\" define=\"S\"><Pad number=\"7\" name=\"a\"/>\n<Pad number=\"07\" name=\"b\"/></Segment></Segments>"),
         false, "error -1: F(4,27): Duplicate AMUX segment pad 7"},
        {"pads without numbers",
         amuxXml("<Segments><Segment name=\"s\" bus=\"a\" define=\"S\"><Pad name=\"a\"/>\n<Pad number=\"n\" name=\"b\"/></Segment></Segments>"),
         false, "error -1: F(4,26): Duplicate AMUX segment pad 0"},
        {"duplicate connection in a segment",
         amuxXml("<Segments><Segment name=\"s\" bus=\"a\" define=\"S\">" + connection("c") + "\n" + connection("c", "")
                 + "</Segment></Segments>"),
         false, "error -1: F(4,64): Duplicate AMUX connection c"},
        {"two-letter bus", amuxXml("<Segments>\n<Segment name=\"s\" bus=\"ab\" define=\"S\"/></Segments>"), false,
         "error -1: F(4,39): Invalid bus ID ab"},
        {"missing bus", amuxXml("<Segments>\n<Segment name=\"s\" define=\"S\"/></Segments>"), false,
         "error -1: F(4,30): Invalid bus ID "},
        {"bad connection", amuxXml("<Segments><Segment name=\"s\" bus=\"a\" define=\"S\">\n<Connection name=\"c\"/></Segment></Segments>"),
         false, "error -1: F(4,22): Expected signal attributes"},
    });
    // The schema is expected as a Qt resource path.
    EXPECT_EQ(amuxBusSchemaPath(), QStringLiteral(":/dtd/kvdataamuxbus_v1.xsd"));
}

// Adapts the value returned by readAmuxBus to the shared pointer that expectLikeStreamRoad takes.
std::shared_ptr<KvHwAmuxBus> readAmuxBusRoot(QXmlStreamReader &reader)
{
    return std::make_shared<KvHwAmuxBus>(readAmuxBus(reader));
}

TEST(KvHwAmuxBus, AnySyntaxReadsAsTheStreamReaderReadsIt)
{
    // The format names the AmuxBus root element and the AMUX schema path.
    const KvLodraFileFormat format{QStringLiteral("AmuxBus"), {amuxBusSchemaPath()}, false};
    const QByteArray segment = "<Segment name=\"s\" bus=\"a\" define=\"S\"><Pad number=\"3\" name=\"P3\"/><Pad number=\"1\" "
                               "name=\"P1\"/>" + connection("z") + connection("B") + "</Segment>";
    const QByteArray body = "<Segments>" + segment + "<Segment name=\"t\" bus=\"b\" define=\"T\"/></Segments>\n<Switches>"
        + sw("1") + sw("2") + "</Switches>\n";
    // The syntax variants of one valid document are extended with named documents that reach each
    // error path and odd value form, such as padded numbers, character references and a signed
    // version.
    auto documents = kvtest::syntaxForms(amuxXml(body));
    documents.insert(documents.end(), {
        {"a duplicate pad", amuxXml("<Segments><Segment name=\"s\" bus=\"a\" define=\"S\"><Pad number=\"7\" name=\"a\"/>"
                                    "<Pad number=\" 7\" name=\"b\"/></Segment></Segments>")},
        {"a duplicate connection",
         amuxXml("<Segments><Segment name=\"s\" bus=\"a\" define=\"S\">" + connection("c") + connection("c", "x")
                 + "</Segment></Segments>")},
        {"bad signal attributes", amuxXml("<Segments><Segment name=\"s\" bus=\"a\" define=\"S\">" + connection("c", "")
                                          + "</Segment></Segments>")},
        {"bus IDs of two letters, none, a reference and outside Latin-1",
         amuxXml(QString::fromUtf8("<Segments><Segment name=\"s\" bus=\"&#x3A9;\" define=\"S\"/><Segment name=\"t\" "
                                   "bus=\"\u03A9\" define=\"T\"/></Segments>").toUtf8())},
        {"a bus ID of two letters", amuxXml("<Segments><Segment name=\"s\" bus=\"ab\" define=\"S\"/></Segments>")},
        {"no bus ID", amuxXml("<Segments><Segment name=\"s\" define=\"S\"/></Segments>")},
        {"a padded bus ID", amuxXml("<Segments><Segment name=\"s\" bus=\" a\" define=\"S\"/></Segments>")},
        {"second lists replace the first; other elements skipped",
         amuxXml(body + "<Other><Segments/></Other><Segments><Zz/>" + segment + "</Segments><Switches><Zz/>" + sw("9")
                 + "</Switches>")},
        {"tabs, line ends and references in values",
         amuxXml("<Segments><Segment name=\"s&#9;\" bus=\"a\" define=\"S\tT\"><Pad number=\"1\" name=\"a&#10;\"/>"
                 "</Segment></Segments><Switches>" + sw("3").replace("leftA=\"la\"", "leftA=\" l&#x41;\"") + "</Switches>")},
        {"version 2", amuxXml(body, "2")},
        {"a version with a sign and spaces", amuxXml(body, " +1 ")},
    });
    kvtest::expectLikeStreamRoad(loadAmuxBus, format, readAmuxBusRoot, documents);
}

} // namespace
