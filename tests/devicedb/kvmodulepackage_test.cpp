/*
 * Tests loadModulePackage, which reads a module package document and returns either a record or an
 * error with code -1. The record holds the module and inner package names, the layout and size,
 * external pins with their inner pins, and internal pins keyed by signal attributes. Table cases
 * go through kvtest::expectHwCases, each giving a document, a validate flag and the expected
 * record text or error text. Further tests cover a missing file, the choice of schema path, the
 * signal key texts and a sample package from the fixtures.
 */
#include "toolkit/devicedb/viewstudio/kvmodulepackage.h"

#include "tests/devicedb/kvlodrahwtestsupport.h"

#include "toolkit/core/kvdevicedbschemas.h"
#include "toolkit/devicedb/kvdcsignalattributes.h"

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::devicedb;
using namespace velden::config_toolkit::devicedb::viewstudio;

namespace {

QByteArray modulePackage(int version, const QByteArray &body, const QByteArray &header = "layout=\"GRID\" x=\"3\" y=\"4\"")
{
    // The version only selects the namespace; name, innerPackage and xml_version are the same for
    // every document built here.
    return "<?xml version=\"1.0\"?>\n<ModulePackage xmlns=\""
        + deviceDbSchemaNamespace(QStringLiteral("kvmodulepackage_v%1").arg(version)).toUtf8()
        + "\" xml_version=\"1\" name=\"SOM\" innerPackage=\"QFN\" " + header + ">\n" + body + "</ModulePackage>\n";
}

QByteArray v2(const QByteArray &body)
{
    return modulePackage(2, body);
}

const QByteArray kExternal = "<ExternalPin name=\"VDD\" position=\"1\"><InnerPin position=\"5\"/></ExternalPin>";
// The header line of the record text for the default header attributes.
const QString kHeader = "module SOM inner QFN layout 4 x 3 y 4";
// The record text for kExternal; "-" marks a connection that is absent.
const QString kVdd = "\n  external 1 VDD display  connection - inner 5";

TEST(KvModulePackage, Table)
{
    // The cases expect the following. An empty moduleConnection prints "-" like an absent one. For
    // a repeated external position the first pin stays, and for a repeated internal key the last
    // one stays. connectionIndex adds ":n" to the key, while -1 adds nothing. Unknown elements are
    // ignored at every level, and a nested InnerPin is not read. Sizes that are not an int read 0.
    // Errors name the position in the file.
    kvtest::expectHwCases(loadModulePackage, {
        {"external and internal pins",
         v2("<ExternalPin name=\"A\" position=\"P\" number=\"7\" displayPosition=\"A1\" moduleConnection=\"PWR\">"
            "<InnerPin position=\"P\"/><InnerPin position=\"P\"/><InnerPin position=\"Q\"/></ExternalPin>\n"
            "<ExternalPin name=\"B\" position=\"Q\" moduleConnection=\"\"/>\n"
            "<InternalPin block=\"A\" inst=\"0\" signal=\"B\" wire=\"3\"><InnerPin position=\"9\"/></InternalPin>\n"
            "<InternalPin block=\"A\" inst=\"0\" signal=\"B\" wire=\"3\" connectionIndex=\"2\"/>\n"),
         false,
         kHeader + "\n  external P A display A1 connection PWR inner P,P,Q\n  external Q B display  connection - inner "
                   "\n  internal A[0].B[3] inner 9\n  internal A[0].B[3]:2 inner "},
        {"the first external pin of a position and the last internal pin of a key stay",
         v2(kExternal + "<ExternalPin name=\"Other\" position=\"1\"/>\n"
            "<InternalPin block=\"A\" inst=\"0\" signal=\"B\" wire=\"3\"><InnerPin position=\"1\"/></InternalPin>"
            "<InternalPin block=\"A\" inst=\"0\" signal=\"B\" wire=\"3\"><InnerPin position=\"2\"/></InternalPin>\n"),
         true, kHeader + kVdd + "\n  internal A[0].B[3] inner 2"},
        {"internal pins before external ones and unknown elements at every level",
         v2("<Note><ExternalPin name=\"X\" position=\"9\"/></Note><InternalPin block=\"A\" inst=\"1\" signal=\"B\" "
            "wire=\"0\" connectionIndex=\"-1\"><Note/><InnerPin position=\"3\"><InnerPin position=\"4\"/></InnerPin>"
            "</InternalPin>" + kExternal + "\n"),
         false, kHeader + kVdd + "\n  internal A[1].B[0] inner 3"},
        {"sizes that are no int read 0; version 1 with a coordinate layout",
         modulePackage(1, kExternal + "\n", "layout=\"COORDINATE\" x=\"12abc\" y=\"0\""), false,
         "module SOM inner QFN layout 6 x 0 y 0" + kVdd},
        {"version 1 with a display position reads it; only its schema refuses it",
         modulePackage(1, "<ExternalPin name=\"VDD\" position=\"1\" displayPosition=\"D\"/>\n"), false,
         kHeader + "\n  external 1 VDD display D connection - inner "},
        {"version 1, valid", modulePackage(1, kExternal + "\n"), true, kHeader + kVdd},
        {"an unknown layout names file, line and column",
         modulePackage(2, kExternal, "layout=\"HEXAGON\" x=\"1\" y=\"1\""), false,
         "error -1: F(2,152): Unrecognized layout type HEXAGON"},
        {"an internal pin with bad signal attributes",
         v2(kExternal + "\n<InternalPin block=\"A\" inst=\"x\" signal=\"B\" wire=\"0\"/>\n"), false,
         "error -1: F(4,53): Expected signal attributes"},
        {"another root", "<?xml version=\"1.0\"?>\n<Package/>\n", false, "error -1: F(2,10): Unrecognized element Package"},
        {"malformed inside", v2(kExternal + "\n<ExternalPin name=\"a\" position=\"2\">\n"), false,
         "error -1: F(5,16): Opening and ending tag mismatch."},
    });
}

TEST(KvModulePackage, MissingFileAndSchemaPaths)
{
    kvtest::DataFiles files;
    const QString path = files.path(QStringLiteral("missing.xml"));
    // A missing file fails the same way with or without validation, before any schema is involved.
    for (bool validate : {false, true}) {
        const auto result = loadModulePackage(path, validate);
        ASSERT_FALSE(result.hasValue());
        EXPECT_EQ(result.error().code(), -1);
        EXPECT_TRUE(result.error().message().startsWith(QStringLiteral("Could not open file %1 : ").arg(path)))
            << result.error().message().toStdString();
    }
    EXPECT_EQ(modulePackageSchemaPath(1), QStringLiteral(":/dtd/kvmodulepackage_v1.xsd"));
    EXPECT_EQ(modulePackageSchemaPath(2), QStringLiteral(":/dtd/kvmodulepackage_v2.xsd"));
    // Versions above 2 use the version 2 schema.
    EXPECT_EQ(modulePackageSchemaPath(5), QStringLiteral(":/dtd/kvmodulepackage_v2.xsd"));
}

TEST(KvModulePackage, SignalTexts)
{
    // The fields are block, instance, signal, wire and connection index; "%1" in the block name is
    // printed literally and never substituted.
    KvDcSignalAttributes signal{QStringLiteral("tcpwm%1"), 2, QStringLiteral("tr"), 10, -1};
    EXPECT_EQ(signal.signalId(), QStringLiteral("tcpwm%1[2].tr[10]"));
    // With a connection index of -1 the connection key equals the signal key; from 0 up it gains
    // ":index".
    EXPECT_EQ(signal.connectionId(), QStringLiteral("tcpwm%1[2].tr[10]"));
    signal.connectionIndex = 0;
    EXPECT_EQ(signal.connectionId(), QStringLiteral("tcpwm%1[2].tr[10]:0"));
}

TEST(KvModulePackage, SampleModulePackageIsValid)
{
    const QString path =
        kvtest::fixturesDir() + QStringLiteral("/sample-library/modules/VM0S32-SOM/module/package.xml");
    // The sample package must pass schema validation, and its record text shows which pins it
    // holds.
    const auto result = loadModulePackage(path, true);
    ASSERT_TRUE(result.hasValue()) << result.error().message().toStdString();
    EXPECT_EQ(kvtest::recordText(*result.value()).toStdString(),
              "module SOM40 inner QFN32 layout 2 x 20 y 2\n"
              "  external 1 VDD display A1 connection PWR inner 5\n  external 2 GND display  connection GND inner 33\n"
              "  external 3 UART_RX display  connection - inner 1\n  external 4 UART_TX display  connection - inner 2\n"
              "  external 5 ADC_IN display  connection - inner 6,7\n"
              "  internal spi[0].miso[0] inner 4\n  internal spi[0].mosi[0] inner 3");
}

} // namespace
