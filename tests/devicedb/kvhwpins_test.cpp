/*
 * Tests the reader of pin description documents. Small helpers build version-tagged Pins XML from
 * pads, packages and pins, and each table row feeds a document to loadPins and compares the
 * printed outcome or error text. A second test requires loadPins to give, for each of many unusual
 * but parseable syntax forms, the same outcome that readPins gives over a QXmlStreamReader. The
 * remaining tests cover the pin name rewrite, the schema paths, the layout enumeration and a
 * packed file reading like its plain form.
 */
#include "toolkit/devicedb/kvhwpinpackage.h"

#include "tests/devicedb/kvlodrahwtestsupport.h"

#include "toolkit/core/kvdevicedbschemas.h"

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::devicedb::viewlodra;

namespace {

// Schema namespace for one version, built from the kvdatapins_v<N> name and turned into UTF-8
// bytes so it can be spliced into raw XML.
QByteArray ns(int version)
{
    return deviceDbSchemaNamespace(QStringLiteral("kvdatapins_v%1").arg(version)).toUtf8();
}

QByteArray pins(int version, const QByteArray &body)
{
    // The namespace and the xml_version attribute both take the same number; for example, pins(3,
    // kPads) declares version 3, which the table expects to fail with Unsupported version 3.
    return "<?xml version=\"1.0\"?>\n<Pins xmlns=\"" + ns(version) + "\" xml_version=\"" + QByteArray::number(version)
        + "\">\n" + body + "</Pins>\n";
}

QByteArray v2(const QByteArray &body)
{
    // Version 2 is the form most cases use.
    return pins(2, body);
}

// Pad number 1, type GPIO and supply VDDIO are fixed. The more text replaces the default port 0 /
// port_pin 1 attributes, so an empty string leaves both unset, and they print as -1 (pad B in the
// first case).
QByteArray pad(const QByteArray &name, const QByteArray &more = "port=\"0\" port_pin=\"1\"", const QByteArray &content = "")
{
    return "<Pad number=\"1\" name=\"" + name + "\" type=\"GPIO\" io_supply=\"VDDIO\" die=\"d\" " + more + ">" + content
        + "</Pad>";
}

QByteArray package(const QByteArray &name, const QByteArray &layout, const QByteArray &pinsXml)
{
    // Every package gets x=4 and y=2. The layout text goes in verbatim, so tests can pass unknown
    // or lower-case layout names.
    return "<Package name=\"" + name + "\" layout=\"" + layout + "\" x=\"4\" y=\"2\">" + pinsXml + "</Package>";
}

// A pin at position 1 that refers to pad A number 1; its dotted name P0.1 reads back as P0[1].
const QByteArray kPin = "<Pin position=\"1\" name=\"P0.1\"><Pad name=\"A\" number=\"1\"/></Pin>";
const QByteArray kPads = "<Pads>" + pad("A") + "</Pads>\n";
// Expected printout of pad("A"), shared by every case that includes kPads.
const QString kPadA = "pad A number 1 port 0 pin 1 type GPIO supply VDDIO";

TEST(KvHwPins, Table)
{
    // The expected texts show how the reader behaves. Pads and packages print sorted by name
    // whatever the file order, and layouts print as numbers: GRID 4, SPECIAL_CASE 5, COORDINATE 6,
    // COORDINATE_SQ 7. Pins keep file order, and pad references keep repeats (B,A,B). An empty
    // displayPosition prints empty and a missing one prints null. A number that fails to convert
    // reads 0, while port and pin read -1. An x too large for its type reads 0. Errors carry a
    // line and column, such as F(4,78) for the second pad.
    kvtest::expectHwCases(loadPins, {
        {"pads with fixed functions and a package",
         v2("<Pads>" + pad("B", "", "<FixedFunction type=\"IOMUX\" sel=\"3\" define=\"D\" block=\"uart\" inst=\"0\" "
                                    "signal=\"rx\" wire=\"0\"/><FixedFunction type=\"DSI\" sel=\"4\" define=\"E\" "
                                    "block=\"dsi\" inst=\"1\" signal=\"io\" wire=\"2\" connectionIndex=\"5\"/>")
            + pad("A") + "</Pads>\n<Packages>"
            + package("QFN", "GRID",
                      "<Pin position=\"2\" name=\"VDD\" displayPosition=\"\"><Pad name=\"B\" number=\"1\"/>"
                      "<Pad name=\"A\" number=\"1\"/><Pad name=\"B\" number=\"1\"/></Pin>"
                      "<Pin position=\"1\" name=\"P0.01\" displayPosition=\"A1\"/>")
            + "</Packages>\n"),
         true,
         kPadA + "\npad B number 1 port -1 pin -1 type GPIO supply VDDIO\n"
                 "  function IOMUX sel 3 define D uart[0].rx[0]\n  function DSI sel 4 define E dsi[1].io[2]#5\n"
                 "package QFN layout 4 x 4 y 2\n  pin 2 VDD pads B,A,B display \n  pin 1 P0[1] pads  display A1"},
        {"two pads of one number, and packages keyed by name",
         v2("<Pads>" + pad("A") + pad("C") + "</Pads>\n<Packages>" + package("Z", "SPECIAL_CASE", kPin)
            + package("Y", "COORDINATE_SQ", kPin) + "</Packages>\n"),
         true,
         kPadA + "\npad C number 1 port 0 pin 1 type GPIO supply VDDIO\npackage Y layout 7 x 4 y 2\n"
                 "  pin 1 P0[1] pads A display null\npackage Z layout 5 x 4 y 2\n  pin 1 P0[1] pads A display null"},
        {"version 1 reads a coordinate layout and a display position; only its schema refuses them",
         pins(1, kPads + "<Packages>" + package("Q", "COORDINATE", "<Pin position=\"1\" name=\"X\" displayPosition=\"D\"/>")
                 + "</Packages>\n"),
         false, kPadA + "\npackage Q layout 6 x 4 y 2\n  pin 1 X pads  display D"},
        {"Packages before Pads; a second Pads replaces the first",
         v2("<Packages>" + package("Q", "GRID", kPin) + "</Packages>\n<Pads>" + pad("Old") + "</Pads>" + kPads), false,
         kPadA + "\npackage Q layout 4 x 4 y 2\n  pin 1 P0[1] pads A display null"},
        {"ports and numbers that do not convert",
         v2("<Pads>" + pad("A", "port=\"x\" port_pin=\"1.5\"").replace("number=\"1\"", "number=\"n\"") + "</Pads>\n"
            "<Packages>" + package("Q", "GRID", kPin).replace("x=\"4\"", "x=\"99999999999\"") + "</Packages>\n"),
         false, "pad A number 0 port -1 pin -1 type GPIO supply VDDIO\npackage Q layout 4 x 0 y 2\n  pin 1 P0[1] pads A display null"},
        {"unknown elements skipped at every level",
         v2("<Note/><Pads><Pin/>" + pad("A", "port=\"0\" port_pin=\"1\"", "<Note/>") + "</Pads>\n<Packages><Pad/>"
            + package("Q", "GRID", "<Pad/><Pin position=\"1\" name=\"N\"><Note><Pad name=\"Z\"/></Note><Pad name=\"A\"/></Pin>")
            + "</Packages>\n"),
         false, kPadA + "\npackage Q layout 4 x 4 y 2\n  pin 1 N pads A display null"},
        {"a duplicate pad", v2("<Pads>" + pad("A") + "\n" + pad("A", "port=\"7\"") + "</Pads>\n"), false,
         "error -1: F(4,78): Duplicate pad A"},
        {"a duplicate package",
         v2(kPads + "<Packages>" + package("Q", "GRID", kPin) + "\n" + package("Q", "SPECIAL_CASE", kPin) + "</Packages>\n"),
         false, "error -1: F(5,124): Duplicate package Q"},
        {"a layout in lower case", v2(kPads + "<Packages>\n" + package("Q", "grid", kPin) + "</Packages>\n"), false,
         "error -1: F(5,44): Unrecognized layout type grid"},
        {"a fixed function without its signal",
         v2("<Pads>\n" + pad("A", "", "<FixedFunction type=\"IOMUX\" sel=\"3\" define=\"D\" block=\"uart\"/>") + "</Pads>\n"),
         false, "error -1: F(4,125): Expected signal attributes"},
        {"version 3", pins(3, kPads), false, "error -1: F(2,79): Unsupported version 3"},
    });
}

std::shared_ptr<KvHwPins> readPinsRoot(QXmlStreamReader &reader)
{
    // Reads a Pins document straight from a positioned stream reader into a fresh record; this is
    // the stream-reader path that expectLikeStreamRoad compares loadPins against.
    auto record = std::make_shared<KvHwPins>();
    readPins(reader, *record);
    return record;
}

TEST(KvHwPins, AnySyntaxReadsAsTheStreamReaderReadsIt)
{
    // The format names the root element Pins and lists the version 1 and version 2 schema paths.
    const KvLodraFileFormat format{QStringLiteral("Pins"), {pinsSchemaPath(1), pinsSchemaPath(2)}, false};
    const QByteArray full = kPads + "<Packages>" + package("Q", "GRID", kPin) + "</Packages>\n";
    // UTF-16 little-endian input is built by hand: the FF FE byte order mark, then the raw code
    // units of a document whose declaration names UTF-16. The byte count is text.size() * 2
    // because each QChar takes two bytes.
    QByteArray utf16("\xFF\xFE");
    const QString text = QString::fromUtf8(v2(full).replace("<?xml version=\"1.0\"?>", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>"));
    utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    // The same document with the root and Pads elements given a p prefix bound to the same
    // namespace URI, so only the qualified names change.
    QByteArray prefixed = v2(full);
    prefixed.replace("<Pins xmlns=", "<p:Pins xmlns:p=").replace("</Pins>", "</p:Pins>").replace("<Pads>", "<p:Pads>");
    prefixed.replace("</Pads>", "</p:Pads>");
    // Each document, whether well formed or not, must give loadPins the outcome that readPinsRoot
    // gives. The cases cover references, prefixes, stray text, encodings, trailing or missing
    // elements, and padded or signed numbers.
    kvtest::expectLikeStreamRoad(loadPins, format, readPinsRoot, {
        {"comments, instructions, references and CDATA",
         v2("<!-- c --><?pi x?>" + QByteArray(kPads).replace("name=\"A\"", "name=\"&#x41;&amp;\"") + "<Packages>"
            + package("Q&lt;", "GRID", "<Pin position=\"1\" name=\"P0.1\"><![CDATA[t]]><Pad name=\"A&amp;\"/></Pin>")
            + "</Packages>\n")},
        {"prefixed elements", prefixed},
        {"text inside elements", v2(QByteArray(kPads).replace("</Pad>", "text</Pad>") + "<Packages>text" + package("Q", "GRID", kPin) + "</Packages>\n")},
        {"UTF-16 with a byte order mark", utf16},
        {"an element after the root", v2(full) + "<Pins/>\n"},
        {"a document type", v2(full).replace("<?xml version=\"1.0\"?>", "<?xml version=\"1.0\"?><!DOCTYPE Pins []>")},
        {"an undeclared prefix", v2(kPads + "<x:Packages/>")},
        {"an unclosed element", v2(kPads).replace("</Pins>", "")},
        {"another root", "<Pads xml_version=\"1\"/>"},
        {"no element", "<?xml version=\"1.0\"?>\n"},
        {"a version with a sign and spaces", pins(2, full).replace("xml_version=\"2\"", "xml_version=\" +2 \"")},
        {"numbers with spaces",
         v2(QByteArray(kPads).replace("number=\"1\"", "number=\" 7 \"").replace("port_pin=\"1\"", "port_pin=\" 3\"") + "<Packages>"
            + package("Q", "GRID", kPin).replace("x=\"4\"", "x=\"4 \"") + "</Packages>\n")},
    });
}

TEST(KvHwPins, PinNamesRewriteDottedParts)
{
    // Pairs of a written pin name and the form rewritePinName returns. Each slash-separated part
    // of the form prefix.number has its dot turned into brackets, with the number normalised (01
    // becomes 1, and -1 is kept). Parts with a non-numeric or missing suffix, or with more than
    // one dot, stay as written, and empty parts between slashes are kept.
    const struct
    {
        const char *written;
        const char *read;
    } cases[] = {
        {"P0.1", "P0[1]"},      {"P0.01", "P0[1]"},       {"P1.2/P3.4", "P1[2]/P3[4]"},  {"VDDA", "VDDA"},
        {"A.B.C", "A.B.C"},     {"P0.1/XRES", "P0[1]/XRES"}, {"P0.-1", "P0[-1]"},       {"P0.x", "P0.x"},
        {"X.Y/P0.1", "X.Y/P0[1]"}, {".3", "[3]"},          {"P0.", "P0."},               {"a//b.2", "a//b[2]"},
        {"", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(rewritePinName(QString::fromUtf8(c.written)), QString::fromUtf8(c.read)) << c.written;
    }
    // indexedPinName appends the index in brackets, negative values included.
    EXPECT_EQ(indexedPinName(QStringLiteral("P7"), -2), QStringLiteral("P7[-2]"));
}

TEST(KvHwPins, SchemaPathsAndLayoutNames)
{
    EXPECT_EQ(pinsSchemaPath(1), QStringLiteral(":/dtd/kvdatapins_v1.xsd"));
    EXPECT_EQ(pinsSchemaPath(2), QStringLiteral(":/dtd/kvdatapins_v2.xsd"));
    // Version 0 maps to the version 2 schema path.
    EXPECT_EQ(pinsSchemaPath(0), QStringLiteral(":/dtd/kvdatapins_v2.xsd"));
    bool ok = false;
    // keyToValue reports success through ok; keys are case-sensitive, so Grid is not found.
    EXPECT_EQ(layoutTypeEnum().keyToValue("COORDINATE_SQ", &ok), 7);
    EXPECT_TRUE(ok);
    layoutTypeEnum().keyToValue("Grid", &ok);
    EXPECT_FALSE(ok);
}

TEST(KvHwPins, PackedFileReadsLikeItsPlainForm)
{
    // The same document is written once plain and once with the extra true flag as its packed
    // form, and the two outcome texts must match. The plain outcome is first checked not to be an
    // error, so the equality cannot pass merely because both loads failed.
    kvtest::DataFiles files;
    const QByteArray document = v2(kPads + "<Packages>" + package("Q", "GRID", kPin) + "</Packages>\n");
    const QString plain = kvtest::outcomeText(loadPins(files.write(QStringLiteral("a.kvdata"), document), true));
    EXPECT_FALSE(plain.startsWith(QLatin1String("error"))) << plain.toStdString();
    EXPECT_EQ(kvtest::outcomeText(loadPins(files.write(QStringLiteral("b.kvdata"), document, true), true)), plain);
}

} // namespace
