/*
 * Checks how loadInterrupts reads an InterruptLayout document. The table test wraps each body in
 * the versioned root and compares the outcome with an expected text, where error positions are
 * given as line and column with the file shown as F. The second test requires that loadInterrupts
 * and a reference reader give the same outcome, for many spellings of one document and for several
 * faulty ones.
 */
#include "toolkit/devicedb/kvhwinterrupts.h"

#include "tests/devicedb/kvlodrahwtestsupport.h"

#include "toolkit/core/kvdevicedbschemas.h"

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::devicedb::viewlodra;

namespace {

QByteArray interruptsXml(const QByteArray &body)
{
    return "<?xml version=\"1.0\"?>\n<InterruptLayout xmlns=\""
        + deviceDbSchemaNamespace(QStringLiteral("kvdatainterrupts_v1")).toUtf8() + "\" xml_version=\"1\">\n" + body
        + "</InterruptLayout>\n";
}

// The defaults give a complete uart signal that is not deep-sleep. An empty deepSleep drops that
// attribute, and a custom end may leave out block or add connectionIndex.
QByteArray interrupt(const QByteArray &number, const QByteArray &deepSleep = "deep_sleep=\"false\"",
                     const QByteArray &end = "block=\"uart\" inst=\"0\" signal=\"interrupt\" wire=\"0\"")
{
    // With number="3" and the defaults the element is 92 characters long, so F(4,92) points just
    // past the tag of the second interrupt.
    return "<Interrupt " + number + " " + end + " " + deepSleep + "/>\n";
}

TEST(KvHwInterrupts, Table)
{
    kvtest::expectHwCases(loadInterrupts, {
        {"ascending by number", interrupt("number=\"9\"") + interrupt("number=\"2\"") + interrupt("number=\"5\""), true,
         "2 uart[0].interrupt[0]\n5 uart[0].interrupt[0]\n9 uart[0].interrupt[0]"},
        {"deep sleep texts",
         interrupt("number=\"1\"", "deep_sleep=\"TRUE\"") + interrupt("number=\"2\"", "deep_sleep=\"1\"")
             + interrupt("number=\"3\"", "deep_sleep=\"false\"") + interrupt("number=\"4\"", "deep_sleep=\"0\"")
             + interrupt("number=\"5\"", "deep_sleep=\"yes\"") + interrupt("number=\"6\"", ""),
         false,
         "1 uart[0].interrupt[0] deep\n2 uart[0].interrupt[0] deep\n3 uart[0].interrupt[0]\n4 uart[0].interrupt[0]\n"
         "5 uart[0].interrupt[0]\n6 uart[0].interrupt[0]"},
        {"connection index kept",
         interrupt("number=\"1\"", "deep_sleep=\"true\"", "block=\"t\" inst=\"2\" signal=\"s\" wire=\"3\" connectionIndex=\"4\""),
         true, "1 t[2].s[3]#4 deep"},
        {"no interrupts", "", true, ""},
        {"other elements skipped", "<Other><Interrupt number=\"1\"/></Other>\n" + interrupt("number=\"1\""), false,
         "1 uart[0].interrupt[0]"},
        {"duplicate number", interrupt("number=\"3\"") + interrupt("number=\"3\""), true,
         "error -1: F(4,92): Duplicate interrupt 3"},
        {"missing or bad numbers are 0 and collide", interrupt("") + interrupt("number=\"x\""), false,
         "error -1: F(4,92): Duplicate interrupt 0"},
        {"missing block", interrupt("number=\"1\"", "deep_sleep=\"true\"", "inst=\"0\" signal=\"s\" wire=\"0\""), false,
         "error -1: F(3,70): Expected signal attributes"},
    }, interruptsXml);
}

// The reference record is filled by readInterruptLayout straight from a QXmlStreamReader.
std::shared_ptr<KvHwInterrupts> readInterruptsRoot(QXmlStreamReader &reader)
{
    auto record = std::make_shared<KvHwInterrupts>();
    record->interrupts = readInterruptLayout(reader);
    return record;
}

TEST(KvHwInterrupts, AnySyntaxReadsAsTheStreamReaderReadsIt)
{
    const KvLodraFileFormat format{QStringLiteral("InterruptLayout"), {interruptsSchemaPath()}, false};
    const QByteArray body = interrupt("number=\"9\"")
        + interrupt("number=\"2\"", "deep_sleep=\"true\"", "block=\"t\" inst=\"2\" signal=\"s\" wire=\"3\" connectionIndex=\"4\"");
    // The base body has one plain interrupt and one with every attribute, in unsorted order.
    // Faulty documents are then added. Each document only has to read as the reference reads it,
    // whatever that outcome is.
    auto documents = kvtest::syntaxForms(interruptsXml(body));
    documents.insert(documents.end(), {
        {"a duplicate number", interruptsXml(interrupt("number=\"3\"") + interrupt("number=\"3\""))},
        {"bad signal attributes", interruptsXml(interrupt("number=\"1\"", "", "block=\"b\" inst=\"x\" signal=\"s\" wire=\"0\""))},
        {"an empty connection index",
         interruptsXml(interrupt("number=\"1\"", "", "block=\"b\" inst=\"0\" signal=\"s\" wire=\"0\" connectionIndex=\"\""))},
        {"padded and signed numbers",
         interruptsXml(interrupt("number=\" 7 \"", "deep_sleep=\" true\"", "block=\"b\" inst=\"+1\" signal=\"s\" wire=\" 2\""))},
        {"tabs, line ends and references in values",
         interruptsXml(interrupt("number=\"1\"", "", "block=\"x\ty\" inst=\"0\" signal=\"a&#9;b&#10;\" wire=\"0\""))},
        {"a version with a sign and spaces", interruptsXml(body).replace("xml_version=\"1\"", "xml_version=\" +1 \"")},
        {"version 2", interruptsXml(body).replace("xml_version=\"1\"", "xml_version=\"2\"")},
        {"no version", interruptsXml(body).replace("xml_version=\"1\"", "")},
    });
    kvtest::expectLikeStreamRoad(loadInterrupts, format, readInterruptsRoot, documents);
}

} // namespace
