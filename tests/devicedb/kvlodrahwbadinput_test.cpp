// The bad inputs that every data-file loader of the device database that reads
// through the lodra loading frame must meet the same way: one table of cases, run
// over each loader.

#include "tests/common/kvlodrahwtext.h"
#include "tests/devicedb/devicedbtestfiles.h"

#include "shared/xmlschemaset.h"
#include "toolkit/core/kvdevicedbschemas.h"
#include "toolkit/devicedb/viewstudio/kvmodulepackage.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::devicedb::viewlodra;
using velden::config_toolkit::devicedb::viewstudio::KvHwMpcLocations;
using velden::config_toolkit::devicedb::viewstudio::KvHwModulePinPackage;
using velden::config_toolkit::devicedb::viewstudio::loadModulePackage;
using velden::config_toolkit::devicedb::viewstudio::loadMpcLocations;

namespace {

using LoadText = std::function<QString(const QString &path, bool validate)>;

/// The record's text, or "error <code>: <message>"; checks that a result carries
/// exactly one of the two.
template <typename T, typename Loader>
LoadText loadText(Loader loader)
{
    // Wraps a typed loader into the one LoadText signature, so rows for different record types fit
    // in one table. The loader is captured by value and called with the same path and validation
    // flag.
    return [loader](const QString &path, bool validate) {
        const KvResultOrError<std::shared_ptr<T>> result = loader(path, validate);
        // A result must hold exactly one of a value and an error. Both or neither fails the test,
        // whatever outcome the case expects.
        EXPECT_NE(result.hasValue(), result.error().isError());
        // A held value must also point to a record, so a success never carries a null pointer.
        EXPECT_TRUE(!result.hasValue() || result.value() != nullptr);
        // Every test compares these texts, never the records, so successes and failures are
        // checked with the same string functions.
        return kvtest::outcomeText(result);
    };
}

// One row of the table: how to build a valid document for one loader, and what that loader is
// expected to say about each bad input.
struct HwLoader
{
    // Used in the test names once its spaces are removed.
    const char *name;
    // Name of the root element. WrongRoot and the schema cases edit the document by searching for
    // this text.
    const char *root;
    // Schema name. It gives both the namespace of a valid root and the resource
    // ':/dtd/<schema>.xsd' that the schema test validates against.
    const char *schema;
    /// Highest xml_version; 0 when the loader does not read it.
    int highestVersion;
    /// A valid document body under the root, reaching every depth the reader knows.
    QByteArray body;
    // The typed loader wrapped by loadText; it returns the outcome text.
    LoadText load;
    /// The error text before the namespace of a root in an unknown namespace; empty
    /// when the loader does not look at the namespace.
    QString namespaceError = QString();
    /// The root is checked by its namespace reader ("Expected '%1' element.").
    bool rootByNamespace = false;
    /// Further attributes of a valid root.
    QByteArray rootAttributes = QByteArray();
    /// The version attribute of a valid root when the loader does not read one.
    QByteArray unreadVersion = QByteArray();

    // Builds a document whose declaration names UTF-8. The root carries, in this order, the
    // namespace, the version attribute and rootAttributes, each left out when empty. For example,
    // root InterruptLayout with xml_version="1" and namespace N gives <InterruptLayout xmlns="N"
    // xml_version="1">, followed by the body and the closing tag.
    QByteArray document(const QByteArray &versionAttribute, const QByteArray &xmlns) const
    {
        // The UTF-16 and XML 1.1 tests replace the version and encoding texts of this declaration
        // by exact match, so they must stay as written.
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + QByteArray(root);
        if (!xmlns.isEmpty())
            xml += " xmlns=\"" + xmlns + "\"";
        if (!versionAttribute.isEmpty())
            xml += " " + versionAttribute;
        if (!rootAttributes.isEmpty())
            xml += " " + rootAttributes;
        // The body goes inside the root unchanged. The closing root tag is emitted only here, and
        // the schema test finds it by text to insert before it.
        return xml + ">\n" + body + "</" + root + ">\n";
    }
    // Namespace of the loader's own schema, as a valid root carries it.
    QByteArray ownNamespace() const { return deviceDbSchemaNamespace(QLatin1String(schema)).toUtf8(); }
    QByteArray valid() const
    {
        // A loader that reads versions gets its highest, so clocks gets xml_version="3". A loader
        // that reads none gets unreadVersion, which is empty except in the module package row.
        return document(highestVersion ? "xml_version=\"" + QByteArray::number(highestVersion) + "\"" : unreadVersion,
                        ownNamespace());
    }
};

// Attributes of one connection end, shared by most bodies. Its ' wire="0"' is what the schema test
// turns into a non-number.
const QByteArray kEnd = R"(block="b" inst="0" signal="s" wire="0")";

std::vector<HwLoader> hwLoaders()
{
    // Rows fill the fields in declaration order. Only triggers and connections check the namespace
    // and the root by namespace reader. Only the module package adds root attributes and a fixed
    // version. Rows with highestVersion 0 read no version, so VersionTexts expects them to load
    // whatever the attribute says.
    return {
        {"clocks", "ClockLayout", "kvdataclocks_v3", 3,
         "<Roots><Root signal=\"clk\" wire=\"0\"><Connection " + kEnd + "/></Root></Roots>\n"
         "<Peri inst=\"1\"><Group number=\"0\"><Dividers><Type int_size=\"8\" fract_size=\"0\" count=\"1\"/></Dividers>"
         "<Outputs><Connection number=\"0\" " + kEnd + "/></Outputs></Group></Peri>\n",
         loadText<KvHwClocks>(loadClocks)},
        {"interrupts", "InterruptLayout", "kvdatainterrupts_v1", 1,
         "<Interrupt number=\"3\" " + kEnd + " deep_sleep=\"true\"/>\n", loadText<KvHwInterrupts>(loadInterrupts)},
        {"amux bus", "AmuxBus", "kvdataamuxbus_v1", 1,
         "<Segments><Segment name=\"a\" bus=\"a\" define=\"A\"><Pad number=\"1\" name=\"P1\"/>"
         "<Connection name=\"c\" " + kEnd + "/></Segment></Segments>\n"
         "<Switches><Switch number=\"0\" register=\"r\" leftA=\"a\" leftAMask=\"1\" leftB=\"b\" leftBMask=\"2\" "
         "rightA=\"c\" rightAMask=\"3\" rightB=\"d\" rightBMask=\"4\"/></Switches>\n",
         loadText<KvHwAmuxBus>(loadAmuxBus)},
        {"triggers", "TriggerLayout", "kvdatatriggers_v2", 0,
         "<Peri inst=\"2\"><TriggerGroup type=\"MUX\" name=\"g\" number=\"0\">"
         "<Inputs><Input number=\"1\" define=\"I\" " + kEnd + " trigger_on=\"EDGE\"/></Inputs>"
         "<Outputs><Output number=\"0\"><Target " + kEnd + " trigger_on=\"LEVEL\"/></Output></Outputs>"
         "</TriggerGroup></Peri>\n",
         loadText<KvHwTriggers>(loadTriggers), QStringLiteral("Unsupported trigger layout schema version: "), true},
        {"DSIs", "DSILayout", "kvdatadsis_v1", 1,
         "<DSI number=\"0\"><Connections><Connection type=\"OUT_P\" bit=\"1\" " + kEnd + "/></Connections></DSI>\n",
         loadText<KvHwPldArray>(loadPldArray)},
        {"IP blocks", "IpBlocks", "kvdataipblocks_v1", 1,
         "<IpBlock type=\"uart\" version=\"2\"/>\n<IpParameters><IpParameter block=\"uart\" inst=\"0\">"
         "<Parameter name=\"N\" value=\"4\"/></IpParameter></IpParameters>\n",
         loadText<KvHwIpBlocks>(loadIpBlocks)},
        {"pins", "Pins", "kvdatapins_v2", 2,
         "<Pads><Pad number=\"0\" name=\"A\" type=\"GPIO\" io_supply=\"V\" die=\"d\" port=\"0\" port_pin=\"1\">"
         "<FixedFunction type=\"IOMUX\" sel=\"1\" define=\"D\" " + kEnd + "/></Pad></Pads>\n"
         "<Packages><Package name=\"Q\" layout=\"COORDINATE\" x=\"1\" y=\"1\"><Pin position=\"1\" name=\"P0.1\" "
         "displayPosition=\"A\"><Pad name=\"A\" number=\"0\"/></Pin></Package></Packages>\n",
         loadText<KvHwPins>(loadPins)},
        {"connections", "Connections", "kvdataconnections_v1", 0,
         "<Connection repeatCount=\"2\"><Target block=\"a\" inst=\"$idx\" signal=\"s\" wire=\"0\"/>"
         "<Target block=\"b\" inst=\"0\" signal=\"t\" wire=\"$idx\"/></Connection>\n",
         loadText<KvHwConnections>(loadConnections), QStringLiteral("Unsupported version "), true},
        {"MPC locations", "MpcLocations", "kvmpclocations_v1", 0,
         "<MpcLocation mpcId=\"m\" location=\"memory[0].mpc[1]\"/>\n", loadText<KvHwMpcLocations>(loadMpcLocations)},
        {"module package", "ModulePackage", "kvmodulepackage_v2", 0,
         "<ExternalPin name=\"E\" position=\"1\" displayPosition=\"A\" moduleConnection=\"PWR\">"
         "<InnerPin position=\"1\"/></ExternalPin>\n<InternalPin " + kEnd + "><InnerPin position=\"2\"/></InternalPin>\n",
         loadText<KvHwModulePinPackage>(loadModulePackage), QString(), false,
         "name=\"M\" innerPackage=\"Q\" layout=\"COORDINATE_SQ\" x=\"0\" y=\"0\"", "xml_version=\"2\""},
    };
}

// Each test runs once per row. Every load writes the bytes to a file and hands its path to that
// row's loader.
class LodraHwBadInput : public testing::TestWithParam<HwLoader>
{
protected:
    // Holds the written test files; every load here writes under the one name data.kvdata.
    kvtest::DataFiles files;

    // Writes the bytes, in the packed data-file form when asked. It records the path in m_path and
    // returns the loader's outcome text. expectPositioned and the path checks read m_path, so they
    // must follow the load they check.
    QString load(const QByteArray &bytes, bool validate, bool packed = false)
    {
        m_path = files.write(QStringLiteral("data.kvdata"), bytes, packed);
        return GetParam().load(m_path, validate);
    }
    /// "error -1: <path>(" followed by the position and the message; a failed
    /// validation may list several positioned problems after its own text.
    void expectPositioned(const QString &outcome, const QString &message = QString(), bool validation = false)
    {
        // A validation failure may put its own text before the path, so only the prefix and a
        // positioned path somewhere are required. Any other failure must name the path right after
        // the prefix.
        if (validation)
            EXPECT_TRUE(outcome.startsWith(QStringLiteral("error -1: ")) && outcome.contains(m_path + QLatin1Char('(')))
                << outcome.toStdString();
        else
            EXPECT_TRUE(outcome.startsWith(QStringLiteral("error -1: ") + m_path + QLatin1Char('('))) << outcome.toStdString();
        // The message must be the end of the text, after the closing bracket of the position. An
        // empty message checks only the position.
        if (!message.isEmpty())
            EXPECT_TRUE(outcome.endsWith(QStringLiteral("): ") + message)) << outcome.toStdString();
    }
    // Path of the file last written by load.
    QString m_path;
};

// A valid document must load to a non-empty, non-error text. Validation, on the plain and on the
// packed form, must give exactly that text.
TEST_P(LodraHwBadInput, ValidDocumentLoadsWithAndWithoutValidation)
{
    const HwLoader &loader = GetParam();
    const QString plain = load(loader.valid(), false);
    EXPECT_FALSE(plain.startsWith(QLatin1String("error"))) << plain.toStdString();
    EXPECT_FALSE(plain.isEmpty());
    EXPECT_EQ(load(loader.valid(), true), plain);
    EXPECT_EQ(load(loader.valid(), true, true), plain);
}

// Three inputs hold no element: an empty file, a declaration alone, and a declaration with a
// comment. Each must fail at a position in both modes, never with the root check's 'Unrecognized
// element' text, since no element was ever read.
TEST_P(LodraHwBadInput, NoElementGivesTheStreamReadersOwnError)
{
    for (const QByteArray &bytes : {QByteArray(), QByteArray("<?xml version=\"1.0\"?>\n"),
                                    QByteArray("<?xml version=\"1.0\"?>\n<!-- nothing -->\n")}) {
        for (bool validate : {false, true}) {
            const QString outcome = load(bytes, validate);
            // Passing validate also lets the validator's own text come before the path.
            expectPositioned(outcome, QString(), validate);
            EXPECT_FALSE(outcome.contains(QLatin1String("Unrecognized element"))) << outcome.toStdString();
        }
    }
}

// The valid document, with its declaration naming UTF-16 and stored as FF FE followed by its
// UTF-16 code units, must give the same text as its UTF-8 form in both modes.
TEST_P(LodraHwBadInput, Utf16FileReadsLikeItsUtf8Form)
{
    const HwLoader &loader = GetParam();
    const QString expected = load(loader.valid(), false);
    QByteArray utf16 = loader.valid().replace("UTF-8", "UTF-16");
    const QString text = QString::fromUtf8(utf16);
    QByteArray bytes("\xFF\xFE", 2);
    // size() counts UTF-16 code units, two bytes each.
    bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    EXPECT_EQ(load(bytes, false), expected);
    EXPECT_EQ(load(bytes, true), expected);
}

// Xerces reads XML 1.1, which the stream reader refuses: every road refuses it alike.
TEST_P(LodraHwBadInput, OtherXmlVersionFailsAsTheStreamReaderSays)
{
    const HwLoader &loader = GetParam();
    // Only the declaration changes; the ASSERT stops the test if the replacement found nothing.
    const QByteArray xml11 = loader.valid().replace("<?xml version=\"1.0\"", "<?xml version=\"1.1\"");
    ASSERT_TRUE(xml11.startsWith("<?xml version=\"1.1\""));
    const QString text = QString::fromUtf8(QByteArray(xml11).replace("UTF-8", "UTF-16"));
    QByteArray utf16("\xFF\xFE", 2);
    utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    // The UTF-8 and UTF-16 forms are each tried with and without validation and packing, eight
    // loads in all, each expecting the same positioned message.
    for (const QByteArray &bytes : {xml11, utf16}) {
        for (bool validate : {false, true}) {
            expectPositioned(load(bytes, validate), QStringLiteral("Unsupported XML version."));
            expectPositioned(load(bytes, validate, true), QStringLiteral("Unsupported XML version."));
        }
    }
}

// Renames the root's start and end tags to Other. Loaders that check the root through their
// namespace reader name the expected root, for example "Expected 'TriggerLayout' element."; the
// others name the element they found. With validation, only a positioned failure is required.
TEST_P(LodraHwBadInput, WrongRoot)
{
    const HwLoader &loader = GetParam();
    QByteArray bytes = loader.valid();
    bytes.replace("<" + QByteArray(loader.root), "<Other").replace("</" + QByteArray(loader.root), "</Other");
    const QString message = loader.rootByNamespace
        ? QStringLiteral("Expected '%1' element.").arg(QLatin1String(loader.root))
        : QStringLiteral("Unrecognized element Other");
    expectPositioned(load(bytes, false), message);
    expectPositioned(load(bytes, true), QString(), true);
}

// Tries three namespaces on an otherwise valid root: a foreign one, none, and that of another
// device-database schema.
TEST_P(LodraHwBadInput, WrongOrMissingNamespace)
{
    const HwLoader &loader = GetParam();
    // Version 1 lies within every reading loader's range, so only the namespace can make the load
    // fail.
    const QByteArray version = loader.highestVersion ? "xml_version=\"1\"" : QByteArray();
    for (const QByteArray &xmlns : {QByteArray("urn:other"), QByteArray(),
                                    deviceDbSchemaNamespace(QStringLiteral("kvdatafeatures_v1")).toUtf8()}) {
        SCOPED_TRACE(xmlns.toStdString());
        const QByteArray bytes = loader.document(version, xmlns);
        const QString plain = load(bytes, false);
        // Loaders with a namespace error fail with it followed by the namespace, which adds
        // nothing when the namespace is empty. The other loaders ignore the namespace and must
        // load.
        if (!loader.namespaceError.isEmpty())
            expectPositioned(plain, loader.namespaceError + QString::fromUtf8(xmlns));
        else
            EXPECT_FALSE(plain.startsWith(QLatin1String("error"))) << plain.toStdString();
        // With validation, each of the three namespaces fails, and the message names it.
        expectPositioned(load(bytes, true), QStringLiteral("Cannot find schema file for xmlns=%1.").arg(QString::fromUtf8(xmlns)));
    }
}

// Each version attribute text is loaded without validation, under the loader's own namespace.
TEST_P(LodraHwBadInput, VersionTexts)
{
    const HwLoader &loader = GetParam();
    // One past the highest, for example 4 for clocks, is the number expected to be refused as too
    // new.
    const QByteArray next = QByteArray::number(loader.highestVersion + 1);
    struct Case
    {
        QByteArray attribute;
        QString error; // empty: accepted
    } cases[] = {
        {"", QStringLiteral("Unsupported version ")},
        {"xml_version=\"\"", QStringLiteral("Unsupported version ")},
        {"xml_version=\"1.0\"", QStringLiteral("Unsupported version 1.0")},
        {"xml_version=\"x\"", QStringLiteral("Unsupported version x")},
        {"xml_version=\"" + next + "\"", QStringLiteral("Unsupported version ") + QString::fromLatin1(next)},
        {"xml_version=\"0\"", QString()},
        {"xml_version=\"-3\"", QString()},
    };
    // Loaders that read no version load whatever the attribute says.
    const QByteArray xmlns = loader.ownNamespace();
    // Missing, empty and non-integer texts are refused, with the text as read after 'Unsupported
    // version '. The values 0 and -3 must load.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attribute.toStdString());
        const QString outcome = load(loader.document(c.attribute, xmlns), false);
        // A loader with highestVersion 0 reads no version, so every case must load for it; next is
        // then 1.
        if (c.error.isEmpty() || loader.highestVersion == 0)
            EXPECT_FALSE(outcome.startsWith(QLatin1String("error"))) << outcome.toStdString();
        else
            expectPositioned(outcome, c.error);
    }
}

// Cuts a valid document at half its size and at four bytes before its end, which leaves the
// closing root tag unfinished. Both cuts must fail at a position in both modes.
TEST_P(LodraHwBadInput, TruncatedFileFailsWithoutARecord)
{
    const QByteArray valid = GetParam().valid();
    for (qsizetype cut : {valid.size() / 2, valid.size() - 4}) {
        expectPositioned(load(valid.left(cut), false));
        expectPositioned(load(valid.left(cut), true), QString(), true);
    }
}

// Damages a packed file three ways: the four bytes after the signature flipped with 0x5A, half the
// file, and the signature plus three bytes. Each must fail naming the path followed by ': ',
// without the '(' of a position that XML errors carry.
TEST_P(LodraHwBadInput, BrokenPackedFilesNameThePath)
{
    const QByteArray packed = kvtest::packDataFile(GetParam().valid());
    QByteArray badKey = packed;
    const qsizetype start = tessaly::zel::shared_toolkit::packedDataFileSignature().size();
    for (qsizetype i = start; i < start + 4; ++i)
        badKey[i] = char(badKey.at(i) ^ 0x5A);
    for (const QByteArray &bytes : {badKey, packed.left(packed.size() / 2), packed.left(start + 3)}) {
        for (bool validate : {false, true}) {
            const QString outcome = load(bytes, validate);
            EXPECT_TRUE(outcome.startsWith(QStringLiteral("error -1: ") + m_path + QStringLiteral(": ")))
                << outcome.toStdString();
        }
    }
}

// Inserts an Unknown element holding Interrupt and Connection after every start tag and
// empty-element tag. The plain load must skip each whole subtree, not read those known names
// inside it, and give the valid document's text. Validation must refuse the extra elements.
TEST_P(LodraHwBadInput, UnknownElementsAtEveryDepthAreSkipped)
{
    const QByteArray valid = GetParam().valid();
    QString text = QString::fromUtf8(valid);
    // After every start tag and every empty element, the root's included.
    static const QRegularExpression tag(QStringLiteral("(<[A-Za-z][^>]*>)"));
    text.replace(tag, QStringLiteral("\\1<Unknown a=\"1\"><Interrupt number=\"3\"/><Connection/></Unknown>"));
    const QByteArray cluttered = text.toUtf8();
    // Fails if the pattern matched nowhere.
    ASSERT_NE(cluttered, valid);
    const QString expected = load(valid, false);
    EXPECT_EQ(load(cluttered, false), expected);
    EXPECT_TRUE(load(cluttered, true).startsWith(QLatin1String("error"))) << load(cluttered, true).toStdString();
}

// Builds schema-invalid variants. Validated loading must fail with exactly the message
// XmlSchemaSet gives for the same file against the loader's own schema.
TEST_P(LodraHwBadInput, SchemaInvalidDocumentsFailWithTheValidatorsOwnMessage)
{
    const HwLoader &loader = GetParam();
    const QByteArray valid = loader.valid();
    // The trailing space makes this match the root's start tag only, not a longer element name
    // that begins with the root's name.
    const QByteArray rootStart = "<" + QByteArray(loader.root) + " ";
    const struct
    {
        const char *name;
        QByteArray document;
    } cases[] = {
        {"an undeclared element in the root",
         QByteArray(valid).replace("</" + QByteArray(loader.root) + ">", "<Undeclared/></" + QByteArray(loader.root) + ">")},
        {"an undeclared attribute on the root", QByteArray(valid).replace(rootStart, rootStart + "undeclared=\"1\" ")},
        {"a wire that is no number", valid.contains(" wire=\"0\"") ? QByteArray(valid).replace(" wire=\"0\"", " wire=\"x\"")
                                                                     : QByteArray()},
        {"two faults", QByteArray(valid)
                           .replace(rootStart, rootStart + "undeclared=\"1\" ")
                           .replace("</" + QByteArray(loader.root) + ">", "<Undeclared/></" + QByteArray(loader.root) + ">")},
    };
    // Makes the schema resources available before the ':/dtd/' path is added.
    ensureDeviceDbSchemaResources();
    tessaly::zel::shared_toolkit::xml_utils::XmlSchemaSet schemas;
    schemas.addSchema(QStringLiteral(":/dtd/%1.xsd").arg(QLatin1String(loader.schema)));
    for (const auto &c : cases) {
        // The wire case is empty for bodies without ' wire="0"', as in the IP blocks and MPC
        // locations rows, and is then skipped.
        if (c.document.isEmpty())
            continue;
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.document, valid);
        // This load writes the case to m_path, which the reference validation then reads, so the
        // load must come first.
        const QString validated = load(c.document, true);
        const KvErrorInfo expected = schemas.validateFile(m_path);
        ASSERT_TRUE(expected.isError());
        // The loader's text must be the validator's message after the 'error -1: ' prefix.
        EXPECT_EQ(validated.toStdString(), (QStringLiteral("error -1: ") + expected.message()).toStdString());
        EXPECT_TRUE(expected.message().startsWith(QStringLiteral("schema validation failed: \n") + m_path + QLatin1Char('(')))
            << expected.message().toStdString();
        // The packed form must fail with the same text.
        EXPECT_EQ(load(c.document, true, true), validated);
    }
}

// Test names come from each row's name with its spaces removed, since parameter names may hold
// only letters, digits and underscores; 'IP blocks' becomes 'IPblocks'.
INSTANTIATE_TEST_SUITE_P(EveryLoader, LodraHwBadInput, testing::ValuesIn(hwLoaders()),
                         [](const testing::TestParamInfo<HwLoader> &info) {
                             QString name = QString::fromLatin1(info.param.name);
                             name.remove(QLatin1Char(' '));
                             return name.toStdString();
                         });

} // namespace
