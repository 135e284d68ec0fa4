/*
 * Checks the clock layout loader by building ClockLayout documents in memory, writing them to
 * files and loading them with and without schema validation. Each case compares either a text
 * rendering of the record or the error message. clocksXml wraps a body in the root element, end
 * builds the attributes of one endpoint, and load turns a result into text or into an error with
 * the path cut off. The table cases fix which layout each version selects, how repeated groups,
 * lists and roots resolve, and which errors stop the load. The last test passes the loader, a
 * reference root reader and many syntax variants to a shared helper, so both roads must read each
 * document alike.
 */
#include "toolkit/devicedb/kvhwclocks.h"

#include "tests/common/kvlodrahwtext.h"
#include "tests/devicedb/devicedbtestfiles.h"
#include "tests/devicedb/kvlodrahwtestsupport.h"

#include "toolkit/core/kvdevicedbschemas.h"

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::devicedb;
using namespace velden::config_toolkit::devicedb::viewlodra;

namespace {

// schemaVersion only picks the namespace name, so 2 gives "kvdataclocks_v2". The version text goes
// into xml_version unchanged, which lets a case make the two disagree, as "the version alone picks
// the layout" does with namespace 2 and version "1".
QByteArray clocksXml(int schemaVersion, const QByteArray &version, const QByteArray &body)
{
    return "<?xml version=\"1.0\"?>\n<ClockLayout xmlns=\""
        + deviceDbSchemaNamespace(QStringLiteral("kvdataclocks_v%1").arg(schemaVersion)).toUtf8() + "\" xml_version=\""
        + version + "\">\n" + body + "</ClockLayout>\n";
}

// Yields attributes in the order block, inst, signal, wire. For example, end("spi", 1) gives
// block="spi" inst="1" signal="clk" wire="0", which the expected text renders as spi[1].clk[0].
QByteArray end(const char *block, int inst, const char *signal = "clk", int wire = 0)
{
    return QByteArray("block=\"") + block + "\" inst=\"" + QByteArray::number(inst) + "\" signal=\"" + signal
        + "\" wire=\"" + QByteArray::number(wire) + "\"";
}

// load sets exactly one of the two fields; the other stays an empty QString.
struct Loaded
{
    QString text;
    QString error;
};

// Every call writes the same file name, so each case overwrites the file of the one before. On
// failure the first path.size() characters are dropped, so the expectations begin at
// "(line,column)" and do not depend on the temporary directory.
Loaded load(kvtest::DataFiles &files, const QByteArray &bytes, bool validate = false)
{
    const QString path = files.write(QStringLiteral("clocks.kvdata"), bytes);
    const auto result = loadClocks(path, validate);
    if (!result.hasValue())
        return {QString(), result.error().message().mid(path.size())};
    // On success the record is rendered as lines joined by newlines without a trailing one, and
    // the error stays empty.
    return {kvtest::recordText(*result.value()), QString()};
}

TEST(KvHwClocks, LayoutsByVersion)
{
    // One root, clk_hf wire 0, feeds peri[0].clk[0]; rootLine is its rendering, with the sysclk[0]
    // prefix the loader adds.
    const QByteArray roots = "<Roots><Root signal=\"clk_hf\" wire=\"0\"><Connection " + end("peri", 0) + "/></Root></Roots>\n";
    // The outputs are written as number 1 and then 0, yet the expected text lists output 0 first,
    // so outputs come out ordered by number. Each divider type renders as int/fract/count, such as
    // 8/0/2.
    const QByteArray v1Peri = "<Peri><Dividers><Type int_size=\"8\" fract_size=\"0\" count=\"2\"/>"
                              "<Type int_size=\"16\" fract_size=\"5\" count=\"1\"/></Dividers>"
                              "<Outputs><Connection number=\"1\" " + end("spi", 0) + "/><Connection number=\"0\" "
        + end("uart", 0) + "/></Outputs></Peri>\n";
    // Both groups carry number 3. Where groups are read, only the first survives, so the
    // expectation keeps dividers 8/0/1 and the uart output and drops the spi output.
    const QByteArray groups = "<Group number=\"3\"><Dividers><Type int_size=\"8\" fract_size=\"0\" count=\"1\"/></Dividers>"
                              "<Outputs><Connection number=\"0\" " + end("uart", 0) + "/></Outputs></Group>"
                              "<Group number=\"3\"><Dividers><Type int_size=\"1\" fract_size=\"1\" count=\"1\"/></Dividers>"
                              "<Outputs><Connection number=\"0\" " + end("spi", 0) + "/></Outputs></Group>";
    const QString rootLine = QStringLiteral("root sysclk[0].clk_hf[0] -> peri[0].clk[0]\n");
    // schemaValid tells whether the validated load must succeed; its text is compared only then.
    // In the version 3 case two Peri elements with inst 1 merge: group 1 keeps the dividers of its
    // first occurrence, 1/0/1, and group 2 is added after it.
    struct Case
    {
        const char *name;
        QByteArray document;
        bool schemaValid;
        QString text;
    } cases[] = {
        {"version 1: one group -1", clocksXml(1, "1", roots + v1Peri), true,
         rootLine + "peri 0 group -1 dividers 8/0/2 16/5/1\nperi 0 group -1 output 0 uart[0].clk[0]\n"
                    "peri 0 group -1 output 1 spi[0].clk[0]"},
        {"version 2: the first group of a number stays", clocksXml(2, "2", roots + "<Peri>" + groups + "</Peri>\n"), true,
         rootLine + "peri 0 group 3 dividers 8/0/1\nperi 0 group 3 output 0 uart[0].clk[0]"},
        {"version 3: Peri instances add up", clocksXml(3, "3", roots +
             "<Peri inst=\"1\"><Group number=\"0\"><Dividers/><Outputs/></Group>"
             "<Group number=\"1\"><Dividers><Type int_size=\"1\" fract_size=\"0\" count=\"1\"/></Dividers><Outputs/></Group></Peri>"
             "<Peri inst=\"1\"><Group number=\"1\"><Dividers/><Outputs/></Group>"
             "<Group number=\"2\"><Dividers/><Outputs/></Group></Peri>\n"), false,
         rootLine + "peri 1 group 0 dividers \nperi 1 group 1 dividers 1/0/1\nperi 1 group 2 dividers "},
        {"version 3 root frequencies are not read", clocksXml(3, "3",
             "<Roots><Root signal=\"clk_hf\" wire=\"0\" LPStamaxFreq=\"1\" ULPStamaxFreq=\"2\" MFStamaxFreq=\"3\">"
             "<Connection " + end("peri", 0) + "/></Root></Roots><Peri inst=\"0\">" + groups + "</Peri>\n"), true,
         rootLine + "peri 0 group 3 dividers 8/0/1\nperi 0 group 3 output 0 uart[0].clk[0]"},
        {"the version alone picks the layout", clocksXml(2, "1", roots + "<Peri>" + groups + "</Peri>\n"), true,
         rootLine + "peri 0 group -1 dividers "},
        {"version 0 reads the version 1 layout", clocksXml(1, "0", roots + v1Peri), true,
         rootLine + "peri 0 group -1 dividers 8/0/2 16/5/1\nperi 0 group -1 output 0 uart[0].clk[0]\n"
                    "peri 0 group -1 output 1 spi[0].clk[0]"},
        {"negative versions too", clocksXml(1, "-3", "<Peri><Dividers/><Outputs/></Peri>" + roots), false,
         rootLine + "peri 0 group -1 dividers "},
        {"without a Peri inst, instance 0; Peri before Roots", clocksXml(3, "3",
             "<Peri><Group number=\"0\"><Dividers/><Outputs/></Group></Peri><Other/>" + roots), false,
         rootLine + "peri 0 group 0 dividers "},
        {"roots by signal then wire; a Root without connections", clocksXml(1, "1",
             "<Roots><Root signal=\"b\" wire=\"1\"/><Root signal=\"b\" wire=\"0\"/><Root signal=\"a\" wire=\"7\"/></Roots>"
             "<Peri><Dividers/><Outputs/></Peri>\n"), true,
         "root sysclk[0].a[7] -> \nroot sysclk[0].b[0] -> \nroot sysclk[0].b[1] -> \nperi 0 group -1 dividers "},
        {"a second Outputs replaces the first", clocksXml(1, "1",
             "<Roots/><Peri><Dividers/><Outputs><Connection number=\"0\" " + end("uart", 0) + "/></Outputs>"
             "<Outputs><Connection number=\"5\" " + end("spi", 0) + "/></Outputs></Peri>\n"), false,
         "peri 0 group -1 dividers \nperi 0 group -1 output 5 spi[0].clk[0]"},
    };
    kvtest::DataFiles files;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case, including those the schema rejects, must load without validation and render
        // exactly the expected text.
        const Loaded plain = load(files, c.document);
        EXPECT_EQ(plain.error.toStdString(), "");
        EXPECT_EQ(plain.text.toStdString(), c.text.toStdString());
        const Loaded validated = load(files, c.document, true);
        // Only success or failure is compared here; the error is streamed so a failing case shows
        // why.
        EXPECT_EQ(validated.error.isEmpty(), c.schemaValid) << validated.error.toStdString();
        if (c.schemaValid)
            EXPECT_EQ(validated.text.toStdString(), c.text.toStdString());
    }
}

TEST(KvHwClocks, Failures)
{
    // A minimal Peri with empty lists, used so that only the part under test can fail.
    const QByteArray peri = "<Peri><Dividers/><Outputs/></Peri>";
    struct Case
    {
        const char *name;
        QByteArray document;
        // Empty means the position is not fixed and only the message suffix is checked.
        QString error; // after the path
    } cases[] = {
        {"duplicate root", clocksXml(1, "1", "<Roots>\n<Root signal=\"clk\" wire=\"0\"/>\n<Root signal=\"clk\" wire=\"0\">\n</Root>\n</Roots>" + peri),
         QStringLiteral("(6,7): Duplicate root clock clk[0]")},
        {"duplicate root wins over bad attributes", clocksXml(1, "1",
             "<Roots>\n<Root signal=\"clk\" wire=\"0\"/>\n<Root signal=\"clk\" wire=\"0\"><Connection block=\"x\"/></Root></Roots>"),
         QStringLiteral("(5,51): Duplicate root clock clk[0]")},
        {"duplicate output", clocksXml(2, "2", "<Roots/><Peri><Group number=\"0\"><Outputs>\n<Connection number=\"4\" "
             + end("a", 0) + "/>\n<Connection number=\"4\" " + end("b", 0) + "/></Outputs></Group></Peri>"),
         QStringLiteral("(5,65): Duplicate clock output connection 4")},
        {"duplicate output wins over bad attributes", clocksXml(2, "2", "<Roots/><Peri><Group number=\"0\"><Outputs>"
             "<Connection number=\"4\" " + end("a", 0) + "/><Connection number=\"4\" block=\"b\"/></Outputs></Group></Peri>"),
         QString()},
        {"incomplete signal attributes", clocksXml(1, "1", "<Roots><Root signal=\"clk\" wire=\"0\">\n<Connection block=\"b\" inst=\"x\" signal=\"s\" wire=\"0\"/></Root></Roots>"),
         QStringLiteral("(4,52): Expected signal attributes")},
        {"version 4", clocksXml(3, "4", peri), QStringLiteral("(2,88): Unsupported version 4")},
    };
    kvtest::DataFiles files;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Loaded loaded = load(files, c.document);
        // A failed load never yields text.
        EXPECT_EQ(loaded.text, QString());
        // The case "duplicate output wins over bad attributes" lands here: only its message is
        // fixed, so just the suffix is checked.
        if (c.error.isEmpty())
            EXPECT_TRUE(loaded.error.endsWith(QLatin1String("Duplicate clock output connection 4"))) << loaded.error.toStdString();
        else
            EXPECT_EQ(loaded.error.toStdString(), c.error.toStdString());
    }
}

TEST(KvHwClocks, SchemaPathsByVersion)
{
    EXPECT_EQ(clocksSchemaPath(1), QStringLiteral(":/dtd/kvdataclocks_v1.xsd"));
    EXPECT_EQ(clocksSchemaPath(2), QStringLiteral(":/dtd/kvdataclocks_v2.xsd"));
    EXPECT_EQ(clocksSchemaPath(3), QStringLiteral(":/dtd/kvdataclocks_v3.xsd"));
}

// Serves as the reference road: it fills a fresh record from a reader that the helper has already
// positioned, using the same readClockLayout the loader uses.
std::shared_ptr<KvHwClocks> readClocksRoot(QXmlStreamReader &reader)
{
    auto clocks = std::make_shared<KvHwClocks>();
    readClockLayout(reader, *clocks);
    return clocks;
}

TEST(KvHwClocks, AnySyntaxReadsAsTheStreamReaderReadsIt)
{
    // The root element name and the three schema paths, one per layout version.
    const KvLodraFileFormat format{QStringLiteral("ClockLayout"), {clocksSchemaPath(1), clocksSchemaPath(2), clocksSchemaPath(3)},
                                   false};
    // Two roots, one with two connections and one with none, so that both shapes appear in every
    // variant.
    const QByteArray roots = "<Roots><Root signal=\"clk_hf\" wire=\"0\"><Connection " + end("peri", 0) + "/><Connection "
        + end("spi", 1) + "/></Root><Root signal=\"clk_lf\" wire=\"1\"/></Roots>\n";
    const QByteArray v1Peri = "<Peri inst=\"1\"><Dividers><Type int_size=\"8\" fract_size=\"0\" count=\"2\"/></Dividers>"
                              "<Outputs><Connection number=\"1\" " + end("spi", 0) + "/><Connection number=\"0\" "
        + end("uart", 0) + "/></Outputs></Peri>\n";
    // Two Peri elements share inst 2 and repeat groups 1 and 3, so merging and first-wins rules
    // are exercised in every syntax form.
    const QByteArray groups = "<Peri inst=\"2\"><Group number=\"3\"><Dividers><Type int_size=\"8\" fract_size=\"0\" count=\"1\"/>"
                              "</Dividers><Outputs><Connection number=\"0\" " + end("uart", 0) + "/></Outputs></Group>"
                              "<Group number=\"3\"><Outputs/></Group><Group number=\"1\"><Dividers/></Group></Peri>\n"
                              "<Peri inst=\"2\"><Group number=\"1\"/><Group number=\"4\"/></Peri>\n";
    // syntaxForms turns one document into a list of named variants. The version 1 forms are
    // appended so the older layout goes through the same variants.
    auto documents = kvtest::syntaxForms(clocksXml(3, "3", roots + groups));
    const auto v1Forms = kvtest::syntaxForms(clocksXml(1, "1", roots + v1Peri));
    documents.insert(documents.end(), v1Forms.begin(), v1Forms.end());
    // Each of these extra documents adds an edge on top of the syntax variants: mismatched
    // versions, an unsupported version, signed and padded numbers, duplicates, lists that replace
    // earlier ones, unknown elements and character references.
    documents.insert(documents.end(), {
        {"version 2", clocksXml(2, "2", roots + groups)},
        {"version 0 reads the version 1 layout", clocksXml(1, "0", v1Peri + roots)},
        {"a negative version", clocksXml(1, "-2", v1Peri + roots)},
        {"version 4", clocksXml(3, "4", roots)},
        {"a version with a sign and spaces", clocksXml(3, " +3 ", roots + groups)},
        {"a duplicate root", clocksXml(1, "1", "<Roots><Root signal=\"clk\" wire=\"0\"/><Root signal=\"clk\" wire=\" 0\"/></Roots>")},
        {"a second Roots replaces the first",
         clocksXml(1, "1", roots + "<Roots><Root signal=\"x\" wire=\"2\"/></Roots><Roots><Zz/><Root signal=\"y\"><Zz/></Root></Roots>")},
        {"a duplicate output", clocksXml(2, "2", "<Peri><Group number=\"0\"><Outputs><Connection number=\"4\" " + end("a", 0)
                                                 + "/><Connection number=\"4\" " + end("b", 0) + "/></Outputs></Group></Peri>")},
        {"bad signal attributes of an output",
         clocksXml(1, "1", "<Peri><Outputs><Connection number=\"4\" block=\"b\" inst=\"0\" signal=\"s\"/></Outputs></Peri>")},
        {"bad signal attributes of a root connection",
         clocksXml(1, "1", "<Roots><Root signal=\"clk\" wire=\"0\"><Connection block=\"b\" inst=\"x\" signal=\"s\" wire=\"0\"/>"
                           "</Root></Roots>")},
        {"second lists replace the first; other elements skipped",
         clocksXml(1, "1", "<Peri><Dividers><Type int_size=\"1\"/></Dividers><Dividers><Zz/><Type count=\"3\"><Zz/></Type>"
                           "</Dividers><Outputs><Connection number=\"1\" " + end("a", 0) + "/></Outputs><Outputs><Zz/>"
                           "</Outputs><Group number=\"1\"/></Peri><Zz><Peri inst=\"5\"/></Zz>")},
        {"version 3 groups with other elements",
         clocksXml(3, "3", "<Peri inst=\"1\"><Dividers/><Zz/><Group number=\"2\"><Zz/><Dividers><Type int_size=\"2\"/><Zz/>"
                           "</Dividers></Group></Peri>")},
        {"padded and signed numbers",
         clocksXml(3, "3", "<Roots><Root signal=\"c\" wire=\" 1\"><Connection block=\"b\" inst=\"+0\" signal=\"s\" wire=\"2 \"/>"
                           "</Root></Roots><Peri inst=\" 4\"><Group number=\"-1\"><Dividers><Type int_size=\" 8\" "
                           "fract_size=\"+1\" count=\"x\"/></Dividers><Outputs><Connection number=\" 2\" " + end("u", 0)
                           + "/></Outputs></Group></Peri>")},
        {"tabs, line ends and references in values",
         clocksXml(1, "1", "<Roots><Root signal=\"a&#9;b\tc&#10;\" wire=\"0\"><Connection block=\"x&#x41;\" inst=\"0\" "
                           "signal=\"s\ty\" wire=\"0\"/></Root></Roots>")},
    });
    // Hands over the file loader, the format and the reference reader so the helper can read each
    // document both ways and compare the results.
    kvtest::expectLikeStreamRoad(loadClocks, format, readClocksRoot, documents);
}

} // namespace
