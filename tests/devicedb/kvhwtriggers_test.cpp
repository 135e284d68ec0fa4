/*
 * Tests loadTriggers on small trigger-layout documents built in memory. Helpers wrap a body in a
 * version-1 or version-2 TriggerLayout root and build TriggerGroup elements with shared signal
 * attributes. A table pairs each document with a flag and with either the expected text dump or
 * the expected error. Further tests check the error for a missing file, the schema paths, the
 * case-sensitive string-to-enum conversions, and that many syntactic forms of a document read the
 * same through the loader as through readTriggerLayout on the stream reader alone.
 */
#include "toolkit/devicedb/kvhwtriggers.h"

#include "tests/devicedb/kvlodrahwtestsupport.h"

#include "toolkit/core/kvdevicedbschemas.h"

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::devicedb::viewlodra;

namespace {

// Returns the namespace URI of the given trigger schema version as UTF-8 bytes, so it can be
// joined straight into raw XML.
QByteArray ns(int version)
{
    return deviceDbSchemaNamespace(QStringLiteral("kvdatatriggers_v%1").arg(version)).toUtf8();
}

QByteArray v1(const QByteArray &body)
{
    return "<?xml version=\"1.0\"?>\n<TriggerLayout xmlns=\"" + ns(1) + "\" xml_version=\"1\">\n" + body + "</TriggerLayout>\n";
}

// Unlike v1, the root carries no xml_version attribute; the namespace alone marks version 2.
QByteArray v2(const QByteArray &body)
{
    return "<?xml version=\"1.0\"?>\n<TriggerLayout xmlns=\"" + ns(2) + "\">\n" + body + "</TriggerLayout>\n";
}

// Holds a full set of signal attributes (block, inst, signal, wire) used by every input and
// target; the dumps render it as tcpwm[0].tr[1].
const QByteArray kEnd = R"(block="tcpwm" inst="0" signal="tr" wire="1")";

// Builds a group named "g" plus its number. The default content is one EDGE input numbered 1 and
// one output numbered 2 whose single target has no number of its own and is LEVEL.
QByteArray group(const char *type, const char *number, const QByteArray &content =
                     "<Inputs><Input number=\"1\" define=\"IN\" " + kEnd + " trigger_on=\"EDGE\"/></Inputs>"
                     "<Outputs><Output number=\"2\"><Target " + kEnd + " trigger_on=\"LEVEL\"/></Output></Outputs>")
{
    return QByteArray("<TriggerGroup type=\"") + type + "\" name=\"g" + number + "\" number=\"" + number + "\">" + content
        + "</TriggerGroup>\n";
}

// The dump of group's default content. EDGE prints as 0, LEVEL as 1 and BOTH as 2, and the target
// prints as 2 because it takes its output's number.
const QString kGroupContent = "  input 1 tcpwm[0].tr[1] on 0 define IN\n  output\n    target 2 tcpwm[0].tr[1] on 1 define ";

// The group types MUX, ONE_TO_ONE and OTHER print as type 0, 1 and 2. Version-1 groups report peri
// 0, while version-2 groups take the inst of their enclosing Peri.
TEST(KvHwTriggers, Table)
{
    // Error columns count the characters up to where the reader stands. In "no namespace", F(1,15)
    // falls just after "<TriggerLayout>", which is 15 characters long.
    kvtest::expectHwCases(loadTriggers, {
        {"version 1 without groups", v1(""), true, ""},
        {"version 2 Peri instances in order",
         v2("<Peri inst=\"3\">" + group("MUX", "0") + "</Peri><Peri inst=\"5\">" + group("ONE_TO_ONE", "1") + "</Peri>\n"),
         true, "group 0 g0 type 0 peri 3\n" + kGroupContent + "\ngroup 1 g1 type 1 peri 5\n" + kGroupContent},
        {"version 1 groups have Peri 0", v1(group("MUX", "0") + group("OTHER", "7")), true,
         "group 0 g0 type 0 peri 0\n" + kGroupContent + "\ngroup 7 g7 type 2 peri 0\n" + kGroupContent},
        {"the version-1 namespace picks the layout whatever xml_version says",
         "<TriggerLayout xmlns=\"" + ns(1) + "\" xml_version=\"7\">" + group("MUX", "0") + "</TriggerLayout>", true,
         "group 0 g0 type 0 peri 0\n" + kGroupContent},
        {"an Output without targets; unknown and misplaced elements skipped",
         v1(group("MUX", "0", "<Outputs><Input number=\"9\" " + kEnd + " trigger_on=\"EDGE\"/><Output number=\"4\"/>"
                              "<Zz/></Outputs><Inputs/>")),
         false, "group 0 g0 type 0 peri 0\n  output"},
        {"numbers that do not convert read 0; -1 takes the target's own",
         v1(group("MUX", "abc", "<Inputs><Input number=\"abc\" " + kEnd + " trigger_on=\"BOTH\"/></Inputs><Outputs>"
                                "<Output number=\"-1\"><Target " + kEnd + " trigger_on=\"EDGE\"/><Target number=\"6\" "
                                + kEnd + " trigger_on=\"EDGE\"/></Output></Outputs>")),
         false,
         "group 0 gabc type 0 peri 0\n  input 0 tcpwm[0].tr[1] on 2 define \n  output\n"
         "    target 0 tcpwm[0].tr[1] on 0 define \n    target 6 tcpwm[0].tr[1] on 0 define "},
        {"a lower-case group type", v1("\n" + group("mux", "0")), false,
         "error -1: F(4,46): Unrecognized trigger group type mux"},
        {"an unknown trigger type",
         v1("\n" + group("MUX", "0", "<Inputs><Input number=\"1\" " + kEnd + " trigger_on=\"RISING\"/></Inputs>")), false,
         "error -1: F(4,137): Unrecognized trigger type RISING"},
        {"the trigger type wins over bad attributes",
         v1("\n" + group("MUX", "0", "<Inputs><Input number=\"1\" block=\"b\" trigger_on=\"RISING\"/></Inputs>")), false,
         "error -1: F(4,103): Unrecognized trigger type RISING"},
        {"bad attributes", v1("\n" + group("MUX", "0", "<Inputs><Input number=\"1\" block=\"b\" trigger_on=\"EDGE\"/></Inputs>")),
         false, "error -1: F(4,101): Expected signal attributes"},
        {"no namespace", "<TriggerLayout>" + group("MUX", "0") + "</TriggerLayout>", false,
         "error -1: F(1,15): Unsupported trigger layout schema version: "},
        {"another file's namespace",
         "<TriggerLayout xmlns=\"" + deviceDbSchemaNamespace(QStringLiteral("kvdatadsis_v1")).toUtf8() + "\"/>", false,
         "error -1: F(1,73): Unsupported trigger layout schema version: "
             + deviceDbSchemaNamespace(QStringLiteral("kvdatadsis_v1"))},
        {"another root", "<TriggerLayouts xmlns=\"" + ns(1) + "\"/>", false,
         "error -1: F(1,78): Expected 'TriggerLayout' element."},
    });
}

// A file that can't be read must yield an error whose message begins with the path and ": ", with
// and without validation.
TEST(KvHwTriggers, MissingFileNamesThePath)
{
    kvtest::DataFiles files;
    const QString path = files.path(QStringLiteral("missing.kvdata"));
    for (bool validate : {false, true}) {
        const auto result = loadTriggers(path, validate);
        ASSERT_FALSE(result.hasValue());
        EXPECT_TRUE(result.error().message().startsWith(path + QStringLiteral(": "))) << result.error().message().toStdString();
    }
}

// Any version other than 1 maps to the version-2 schema, so 7 gives v2. On failure the conversions
// still return an enum value (MUX for "Mux", BOTH for ""), so callers must check ok rather than
// the value.
TEST(KvHwTriggers, SchemaPathsAndTexts)
{
    EXPECT_EQ(triggersSchemaPath(1), QStringLiteral(":/dtd/kvdatatriggers_v1.xsd"));
    EXPECT_EQ(triggersSchemaPath(2), QStringLiteral(":/dtd/kvdatatriggers_v2.xsd"));
    EXPECT_EQ(triggersSchemaPath(7), QStringLiteral(":/dtd/kvdatatriggers_v2.xsd"));
    bool ok = false;
    EXPECT_EQ(triggerGroupTypeFromString(u"ONE_TO_ONE", &ok), KvHwTriggerGroupType::ONE_TO_ONE);
    EXPECT_TRUE(ok);
    EXPECT_EQ(triggerGroupTypeFromString(u"Mux", &ok), KvHwTriggerGroupType::MUX);
    EXPECT_FALSE(ok);
    EXPECT_EQ(triggerTypeFromString(u"LEVEL", &ok), KvHwTriggerType::LEVEL);
    EXPECT_TRUE(ok);
    EXPECT_EQ(triggerTypeFromString(u"", &ok), KvHwTriggerType::BOTH);
    EXPECT_FALSE(ok);
}

// The format names the root element and both schema paths. Each document must give from
// loadTriggers what readTriggerLayout alone gives from the stream reader.
TEST(KvHwTriggers, AnySyntaxReadsAsTheStreamReaderReadsIt)
{
    const KvLodraFileFormat format{QStringLiteral("TriggerLayout"), {triggersSchemaPath(1), triggersSchemaPath(2)}, true};
    // Covers two Peri elements, all three group types, an output without targets, and a BOTH
    // target with its own define.
    const QByteArray v2Body = "<Peri inst=\"3\">" + group("MUX", "0") + "</Peri><Peri inst=\"5\">" + group("ONE_TO_ONE", "1")
        + group("OTHER", "2", "<Outputs><Output number=\"4\"/><Output number=\"5\"><Target " + kEnd
                                   + " trigger_on=\"BOTH\" define=\"D\"/></Output></Outputs>")
        + "</Peri>\n";
    // Takes the syntactic variants of one version-2 and one version-1 document and collects them
    // in one list.
    auto documents = kvtest::syntaxForms(v2(v2Body));
    const auto v1Forms = kvtest::syntaxForms(v1(group("MUX", "0") + group("OTHER", "7")));
    documents.insert(documents.end(), v1Forms.begin(), v1Forms.end());
    // Hand-written cases add prefixed roots, missing or empty namespaces, version-2 groups outside
    // a Peri, repeated lists, padded or signed numbers, padded types, and bad types or attributes
    // on targets.
    documents.insert(documents.end(), {
        {"a prefixed root that declares the default namespace",
         "<p:TriggerLayout xmlns:p=\"" + ns(1) + "\" xmlns=\"" + ns(2) + "\">" + v2Body + "</p:TriggerLayout>"},
        {"the default namespace of version 1 under a version 2 prefix",
         "<p:TriggerLayout xmlns:p=\"" + ns(2) + "\" xmlns=\"" + ns(1) + "\">" + group("MUX", "0") + "</p:TriggerLayout>"},
        {"no namespace", "<TriggerLayout>" + group("MUX", "0") + "</TriggerLayout>"},
        {"an empty default namespace", "<TriggerLayout xmlns=\"\">" + group("MUX", "0") + "</TriggerLayout>"},
        {"version 2 groups outside a Peri", v2(group("MUX", "0") + "<Peri>" + group("MUX", "1") + "</Peri>")},
        {"second lists replace the first; misplaced elements skipped",
         v1(group("MUX", "0", "<Inputs><Input number=\"1\" " + kEnd + " trigger_on=\"EDGE\"/></Inputs><Inputs/><Outputs>"
                              "<Input number=\"9\" " + kEnd + " trigger_on=\"EDGE\"/><Output number=\"1\"><Zz/><Input/></Output>"
                              "</Outputs><Zz><TriggerGroup/></Zz>"))},
        {"padded and signed numbers",
         v2("<Peri inst=\" 3\">" + group("MUX", "+1", "<Inputs><Input number=\" 2 \" block=\"b\" inst=\" 1\" signal=\"s\" "
                                                      "wire=\"0\" trigger_on=\"EDGE\"/></Inputs>") + "</Peri>")},
        {"a padded trigger type", v1(group("MUX", "0", "<Inputs><Input number=\"1\" " + kEnd + " trigger_on=\" EDGE\"/></Inputs>"))},
        {"a padded group type", v1(group(" MUX", "0"))},
        {"an unknown trigger type of a target",
         v1(group("MUX", "0", "<Outputs><Output number=\"1\"><Target " + kEnd + " trigger_on=\"edge\"/></Output></Outputs>"))},
        {"bad signal attributes of a target",
         v1(group("MUX", "0", "<Outputs><Output number=\"1\"><Target block=\"b\" trigger_on=\"EDGE\"/></Output></Outputs>"))},
        {"tabs, line ends and references in values",
         v1(group("MUX", "0", "<Inputs><Input number=\"1\" block=\"a&#9;b\" inst=\"0\" signal=\"s\tt\" wire=\"0\" "
                              "trigger_on=\"EDGE\" define=\"&#10;D\"/></Inputs>"))},
    });
    kvtest::expectLikeStreamRoad(loadTriggers, format, readTriggerLayout, documents);
}

} // namespace
