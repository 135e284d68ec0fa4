/*
 * Tests reading IP connectivity data. loadIpConnectivityFile turns one ArchIP document, plain or
 * packed and optionally validated against its version's schema, into a KvIpConnectivity record.
 * loadIpConnectivityMap walks a folder into a KvIpConnectivityMap grouped by sas name and version,
 * and findIpConnectivity looks records up in it. A table of body fragments runs under every schema
 * version 1 to 5; other tests cover root and namespace failures, schema differences between
 * versions, folder walking, and that every parse path gives the same record as readArchIp on a
 * bare QXmlStreamReader, compared through describe's line dump.
 */
#include "tests/common/kvlargeipconnectivity.h"
#include "tests/devicedb/kvstudioviewtestsupport.h"
#include "tests/shared/gzip_testutils.h"

#include "shared/xmlparseexception.h"
#include "shared/xmlutils.h"
#include "toolkit/core/kvdevicedbschemas.h"
#include "toolkit/devicedb/kvdatafileresult.h"
#include "toolkit/devicedb/viewstudio/kvipconnectivityreader.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <unistd.h>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::devicedb;
using namespace velden::config_toolkit::devicedb::viewstudio;
using kvdevicedbtest::LogCapture;

namespace {

/// Files of one test in a temporary folder, plain or packed.
class TestFiles
{
public:
    // Joins the name under the temporary folder. With packed set, the bytes pass through
    // kvtest::packDataFile first. The path is returned so callers can match it in error messages.
    QString write(const QString &name, const QByteArray &bytes, bool packed = false)
    {
        const QString path = QDir(m_dir.path()).filePath(name);
        kvtest::writeFile(path, packed ? kvtest::packDataFile(bytes) : bytes);
        return path;
    }
    // Builds the path without creating a file, which lets tests name files that don't exist.
    QString path(const QString &name) const { return QDir(m_dir.path()).filePath(name); }
    QString folder() const { return m_dir.path(); }

private:
    // QTemporaryDir deletes the folder and everything in it when the TestFiles object is
    // destroyed.
    QTemporaryDir m_dir;
};

/// The root's required attributes in the version's schema.
QByteArray rootAttributes(int version)
{
    // Versions 1 and 2 get xml_version="1". From version 3 on it is left out, since the
    // V3DropsXmlVersion case shows that schema refuses it.
    QByteArray attributes = R"(type="sar" display_name="SAR" sas_name="sar" sas_version="2")";
    if (version <= 2)
        attributes += R"( xml_version="1")";
    return attributes;
}

QByteArray document(int version, const QByteArray &body, const QByteArray &root = QByteArray())
{
    return "<?xml version=\"1.0\"?>\n<ArchIP xmlns=\"" + ipConnectivityNamespace(version).toUtf8() + "\" "
        + (root.isEmpty() ? rootAttributes(version) : root) + ">\n" + body + "\n</ArchIP>\n";
}

using Check = std::function<void(const KvIpConnectivity &, int version)>;

/// One case of the table run for every schema version: the body under the root, and
/// either the check of the record or the text the error ends with.
struct FileCase
{
    // Shown through SCOPED_TRACE so a failure names its case.
    const char *name;
    QByteArray body;
    // An empty check means the case must fail to load.
    Check check;
    // The expected message suffix. An empty string matches any ending, so such a case only checks
    // the path-and-position prefix.
    QString errorEnd;
    /// Valid against the version's schema from this version on (0: never).
    int validFrom = 0;
};

// Kept in a function-local static, so the table is built once and shared by all five version runs.
// Port checks type before direction, while Term reports the direction, as the two
// BadTypeAndDirection cases require.
const std::vector<FileCase> &fileCases()
{
    static const std::vector<FileCase> cases = {
        {"DisplayNameFallsBackToTheName",
         R"(<Port name="p" type="DIGITAL" direction="OUTPUT" width="1"/>
            <Port name="q" display_name="" type="DIGITAL" direction="OUTPUT" width="1"/>
            <Port name="r" display_name="R" type="DIGITAL" direction="OUTPUT" width="1"/>
            <Block type="b" display_name="B" count="1"><Term name="t" display_name="" wire="w" type="ANALOG" direction="INPUT"/></Block>)",
         [](const KvIpConnectivity &ip, int) {
             // An empty display_name counts as absent, so "q" falls back to its name, just as "p"
             // does with no attribute.
             ASSERT_EQ(ip.ports.size(), 3u);
             EXPECT_EQ(ip.ports[0].displayName, "p");
             EXPECT_EQ(ip.ports[1].displayName, "q");
             EXPECT_EQ(ip.ports[2].displayName, "R");
             EXPECT_EQ(ip.ports[0].direction, KvDcDirection::OUTPUT);
             EXPECT_EQ(ip.ports[0].type, KvDcSignalType::DIGITAL);
             ASSERT_EQ(ip.blocks.size(), 1u);
             EXPECT_EQ(ip.blocks[0].terms.at(0).displayName, "t");
         },
         {}, 1},
        {"CostDefaultsAndBadCosts",
         R"(<Port name="p" type="ANALOG" direction="INPUT" width="1"/>
            <Port name="q" type="ANALOG" direction="INPUT" width="1" cost="abc"/>
            <Port name="r" type="ANALOG" direction="INPUT" width="1" cost="-5"/>
            <Port name="s" type="ANALOG" direction="INPUT" width="1" cost="7"/>
            <Wire name="w" width="1"/><Wire name="v" width="1" cost="3"/>
            <Mux name="m" count="1" capacity="1" type="ANALOG"><Input name="i" wire="w"/><Output name="o" wire="v"/></Mux>
            <Switch name="s" type="ANALOG" inputWire="w" outputWire="v"/>)",
         [](const KvIpConnectivity &ip, int) {
             ASSERT_EQ(ip.ports.size(), 4u);
             // A missing cost gives 50, while a cost that is not a number or is negative reads 0
             // rather than the default.
             EXPECT_EQ(ip.ports[0].cost, 50);
             EXPECT_EQ(ip.ports[1].cost, 0);
             EXPECT_EQ(ip.ports[2].cost, 0);
             EXPECT_EQ(ip.ports[3].cost, 7);
             // Wires default to cost 1. Muxes and switches default to 50, and a switch's count
             // defaults to "1".
             EXPECT_EQ(ip.wires.at(0).cost, 1);
             EXPECT_EQ(ip.wires.at(1).cost, 3);
             EXPECT_EQ(ip.muxes.at(0).cost, 50);
             EXPECT_TRUE(ip.muxes.at(0).physical);
             EXPECT_FALSE(ip.muxes.at(0).bidirectional);
             EXPECT_EQ(ip.switches.at(0).cost, 50);
             EXPECT_EQ(ip.switches.at(0).count, "1");
         }},
        {"MuxArmDefaults",
         R"(<Mux name="m" count="2" capacity="`${n}`" type="DIGITAL" physical="false" bidirectional="TRUE">
              <Input name="i" wire="w" value="3"/><Input name="j" wire="w" count="" value="1" register=""/>
              <Output name="o" wire="v" register="R" shift="2" mask="0x3" define="D" generateCode="false">
                <Define name="D" value="1" generateCode="true"/><Unknown><Define name="X" value="9"/></Unknown>
              </Output></Mux>)",
         [](const KvIpConnectivity &ip, int) {
             const KvIpMux &mux = ip.muxes.at(0);
             EXPECT_EQ(mux.capacity, "`${n}`");
             EXPECT_FALSE(mux.physical);
             EXPECT_TRUE(mux.bidirectional);
             EXPECT_EQ(mux.type, KvDcSignalType::DIGITAL);
             ASSERT_EQ(mux.inputs.size(), 2u);
             // An absent count stays std::nullopt, while count="" is present as an empty string.
             EXPECT_FALSE(mux.inputs[0].count.has_value());
             EXPECT_EQ(mux.inputs[1].count, QString());
             // An input with no generateCode reads "true".
             EXPECT_EQ(mux.inputs[0].generateCode, "true");
             EXPECT_EQ(mux.inputs[0].value, "3");
             const KvIpMuxArm &out = mux.outputs.at(0);
             EXPECT_EQ(out.registerName, "R");
             EXPECT_EQ(out.shift, "2");
             EXPECT_EQ(out.mask, "0x3");
             EXPECT_EQ(out.define, "D");
             EXPECT_EQ(out.generateCode, "false");
             ASSERT_EQ(out.defines.size(), 1u);
             // Both defaults show here: a Define without count reads "1", and the Define inside
             // Unknown is not collected, leaving one.
             EXPECT_EQ(out.defines[0].count, "1");
             EXPECT_EQ(out.defines[0].generateCode, "true");
         }},
        {"ArmWithValueAndDefineFails",
         R"(<Mux name="m" count="1" capacity="1" type="ANALOG"><Input name="i" wire="w"/>
              <Output name="o" wire="v" value="1"><Define name="D" value="1" generateCode="true" count="1"/></Output></Mux>)",
         {}, QStringLiteral("'Output' element of 'Mux' can't have both 'value' and register/define.")},
        {"InputWithValueAndRegisterFails",
         R"(<Mux name="m" count="1" capacity="1" type="ANALOG"><Input name="i" wire="w" value="1" register="R"/>
              <Output name="o" wire="v"/></Mux>)",
         {}, QStringLiteral("'Input' element of 'Mux' can't have both 'value' and register/define.")},
        {"LowerCaseSignalTypeFails", R"(<Port name="p" type="analog" direction="INPUT" width="1"/>)", {},
         QStringLiteral("Unrecognized signal type analog")},
        {"MissingSignalTypeFails", R"(<Wire name="w" width="1"/><Mux name="m" count="1" capacity="1"/>)", {},
         QStringLiteral("Unrecognized signal type ")},
        {"PortWithBadTypeAndDirectionReportsTheType",
         R"(<Port name="p" type="BOTH" direction="SIDEWAYS" width="1"/>)", {},
         QStringLiteral("Unrecognized signal type BOTH")},
        {"TermWithBadTypeAndDirectionReportsTheDirection",
         R"(<Block type="b" display_name="B" count="1"><Term name="t" wire="w" type="BOTH" direction="SIDEWAYS"/></Block>)",
         {}, QStringLiteral("Unrecognized direction SIDEWAYS")},
        {"SwitchWithBadTypeFails", R"(<Switch name="s" type="digital" inputWire="a" outputWire="b"/>)", {},
         QStringLiteral("Unrecognized signal type digital")},
        {"AnyDirectionIsReadInEveryVersion",
         R"(<Port name="p" type="ANALOG" direction="ANY" width="1"/>)",
         [](const KvIpConnectivity &ip, int) { EXPECT_EQ(ip.ports.at(0).direction, KvDcDirection::ANY); }, {}, 4},
        {"RegisterKindByVersion",
         R"(<Register name="a" mask="1" control="ROUTE_ENABLE"/><Register name="b" mask="2" type="ROUTE_ENABLE"/>
            <Register name="c" mask="3" type="OTHER" control="ROUTE_ENABLE"/>)",
         [](const KvIpConnectivity &ip, int version) {
             ASSERT_EQ(ip.registers.size(), 3u);
             // Version 1 reads the route-enable kind from control and later versions from type.
             // Register c has type OTHER and control ROUTE_ENABLE, so it is route-enable only in
             // version 1.
             EXPECT_EQ(ip.registers[0].routeEnable, version == 1);
             EXPECT_EQ(ip.registers[1].routeEnable, version != 1);
             EXPECT_EQ(ip.registers[2].routeEnable, version == 1);
             EXPECT_EQ(ip.registers[2].mask, "3");
         }},
        {"SwitchRegistersAndControlsByVersion",
         R"(<Switch name="s" type="ANALOG" inputWire="a" outputWire="b" count="2" cost="9">
              <Control type="DSI" signal="sig" valid="`${v}`"><Role name="r" valid="false"/></Control>
              <Register control="FIRMWARE" name="fw" mask="1" generateCode="maybe" count="4"/>
              <Register control="CLEAR" name="clr" mask="2"/>
              <Define name="D" value="1" generateCode="true" count="3"/></Switch>)",
         [](const KvIpConnectivity &ip, int version) {
             const KvIpSwitch &sw = ip.switches.at(0);
             EXPECT_EQ(sw.count, "2");
             EXPECT_EQ(sw.cost, 9);
             ASSERT_EQ(sw.registers.size(), 2u);
             ASSERT_EQ(sw.defines.size(), 1u);
             EXPECT_EQ(sw.defines[0].count, "3");
             const KvIpSwitchControl &first = sw.controls.at(0);
             EXPECT_EQ(first.type, "DSI");
             EXPECT_EQ(first.signal, "sig");
             EXPECT_EQ(first.valid, "`${v}`");
             EXPECT_EQ(first.count, "1");
             ASSERT_EQ(first.roles.size(), 1u);
             EXPECT_EQ(first.roles[0].name, "r");
             EXPECT_EQ(first.roles[0].valid, "false");
             // Up to version 2, a Register whose control is FIRMWARE also becomes a second control
             // with an empty signal, valid "true" and count "1", and its generateCode and count
             // are forced to "true" and "1". From version 3 the registers keep their own
             // attributes and only Control elements make controls.
             if (version <= 2) {
                 ASSERT_EQ(sw.controls.size(), 2u);
                 EXPECT_EQ(sw.controls[1].type, "FIRMWARE");
                 EXPECT_EQ(sw.controls[1].signal, QString());
                 EXPECT_EQ(sw.controls[1].valid, "true");
                 EXPECT_EQ(sw.controls[1].count, "1");
                 EXPECT_TRUE(sw.controls[1].roles.empty());
                 EXPECT_EQ(sw.registers[0].generateCode, "true");
                 EXPECT_EQ(sw.registers[0].count, "1");
                 EXPECT_EQ(sw.registers[1].generateCode, QString());
             } else {
                 EXPECT_EQ(sw.controls.size(), 1u);
                 EXPECT_EQ(sw.registers[0].generateCode, "maybe");
                 EXPECT_EQ(sw.registers[0].count, "4");
                 EXPECT_EQ(sw.registers[1].generateCode, QString());
             }
             EXPECT_EQ(sw.registers[1].count, "1");
             EXPECT_EQ(sw.registers[1].name, "clr");
             EXPECT_EQ(sw.registers[1].mask, "2");
         }},
        {"BlocksTermsAndTheirDefaults",
         R"(<Block type="b" display_name="B" display_path="P" count="`${n}`" valid="">
              <Variable name="x" value="1" exportToLookup="1"/><Term name="t" wire="w" type="DIGITAL" direction="IN_OUT" valid=""/>
              <Term name="u" wire="w" type="ANALOG" direction="INPUT" valid="false"/><DependentBlock type="clk"/>
              <DependentBlock type="pwr"/></Block>
            <Block type="c" display_name="C" count="1" requiredState="ENABLED" valid="`${v}`"/>)",
         [](const KvIpConnectivity &ip, int) {
             ASSERT_EQ(ip.blocks.size(), 2u);
             const KvIpBlock &b = ip.blocks[0];
             EXPECT_EQ(b.displayPath, "P");
             EXPECT_EQ(b.count, "`${n}`");
             // An empty valid reads "true". A missing requiredState reads "NONE", and originTag
             // stays 0.
             EXPECT_EQ(b.valid, "true");
             EXPECT_EQ(b.requiredState, "NONE");
             EXPECT_EQ(b.dependentBlocks, (QStringList{"clk", "pwr"}));
             EXPECT_EQ(b.originTag, 0);
             ASSERT_EQ(b.variables.size(), 1u);
             EXPECT_TRUE(b.variables[0].exportToLookup);
             ASSERT_EQ(b.terms.size(), 2u);
             EXPECT_EQ(b.terms[0].valid, "true");
             EXPECT_EQ(b.terms[0].direction, KvDcDirection::IN_OUT);
             EXPECT_EQ(b.terms[1].valid, "false");
             EXPECT_EQ(ip.blocks[1].requiredState, "ENABLED");
             EXPECT_EQ(ip.blocks[1].valid, "`${v}`");
         }},
        {"LaterConnectionReplacesTheEarlier",
         R"(<Include refName="amux" refVer="3" subBlock="true" count="2">
              <Variable name="lanes" value="2"/>
              <Connection wire="w" ref_port="a" valid="false"/><Connection wire="v" ref_port="c"/>
              <Connection wire="w" ref_port="b"/></Include>
            <Include refName="x" refVer="v2" subBlock="no" count="1"/>)",
         [](const KvIpConnectivity &ip, int) {
             ASSERT_EQ(ip.includes.size(), 2u);
             const KvIpInclude &include = ip.includes[0];
             EXPECT_EQ(include.refName, "amux");
             // refVer "3" reads 3 and "v2" reads 0. subBlock "true" is true and "no" is false.
             EXPECT_EQ(include.refVer, 3);
             EXPECT_TRUE(include.subBlock);
             EXPECT_EQ(include.count, "2");
             ASSERT_EQ(include.connections.size(), 2);
             // Connections are keyed by wire, so the third replaces the first. The map keeps two
             // entries, w points to b, and its valid reverts to "true" because the later element
             // has none.
             EXPECT_EQ(include.connections.value("w").refPort, "b");
             EXPECT_EQ(include.connections.value("w").valid, "true");
             EXPECT_EQ(include.connections.value("v").refPort, "c");
             EXPECT_EQ(include.variables.at(0).name, "lanes");
             EXPECT_EQ(ip.includes[1].refVer, 0);
             EXPECT_FALSE(ip.includes[1].subBlock);
         }},
        {"OtherElementsAreSkippedAtAnyLevel",
         R"(<Unknown><Port name="hidden" type="bad" direction="bad" width="1"/></Unknown>
            <Port name="p" type="ANALOG" direction="INPUT" width="1"><Port name="inner" type="bad"/></Port>
            <Wire name="w" width="1"/>)",
         [](const KvIpConnectivity &ip, int) {
             // Elements inside Unknown or nested in a Port are skipped without error, even though
             // their types are bad.
             ASSERT_EQ(ip.ports.size(), 1u);
             EXPECT_EQ(ip.ports[0].name, "p");
             EXPECT_EQ(ip.wires.size(), 1u);
         }},
        {"RootVariablesAndDependentBlocks",
         R"(<Variable name="a" value="1"/><Variable name="b" value="2" exportToLookup="true"/><DependentBlock type="clk"/>)",
         [](const KvIpConnectivity &ip, int) {
             ASSERT_EQ(ip.variables.size(), 2u);
             // Root variables without exportToLookup are false. This case is schema-valid only
             // from version 3.
             EXPECT_FALSE(ip.variables[0].exportToLookup);
             EXPECT_TRUE(ip.variables[1].exportToLookup);
             EXPECT_EQ(ip.dependentBlocks, QStringList{"clk"});
         },
         {}, 3},
        {"BrokenAfterTheRootFails",
         R"(<Port name="p" type="ANALOG" direction="INPUT" width="1"/><Port name="q" type="ANALOG" )", {},
         QString()},
    };
    return cases;
}

class IpConnectivityFile : public testing::TestWithParam<int>
{
protected:
    TestFiles files;
};

// Every case writes the same case.xml, overwriting the previous one, and loads it unvalidated
// first. A successful load must also show the common root values from rootAttributes: sas name
// "sar", sas version 2, requiredState "NONE" and originTag 0.
TEST_P(IpConnectivityFile, CasesOfTheVersion)
{
    const int version = GetParam();
    for (const FileCase &c : fileCases()) {
        SCOPED_TRACE(c.name);
        const QString path = files.write(QStringLiteral("case.xml"), document(version, c.body));
        const auto result = loadIpConnectivityFile(path, false);
        if (c.check) {
            ASSERT_FALSE(result.isError()) << result.error().message().toStdString();
            const KvIpConnectivity &ip = *result.value();
            EXPECT_EQ(ip.sasName, "sar");
            EXPECT_EQ(ip.sasVersion, 2);
            EXPECT_EQ(ip.requiredState, "NONE");
            EXPECT_EQ(ip.originTag, 0);
            c.check(ip, version);
        } else {
            EXPECT_TRUE(result.isError());
            EXPECT_FALSE(result.hasValue());
            const QString message = result.error().message();
            // Position messages name the file, then line and column.
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(path)
                                           + QStringLiteral("\\(\\d+,\\d+\\): "))
                            .match(message)
                            .hasMatch())
                << message.toStdString();
            // The message has to start with the path followed by "(line,col): " and end with the
            // case's text.
            EXPECT_TRUE(message.endsWith(c.errorEnd)) << message.toStdString();
        }
        // For example, AnyDirectionIsReadInEveryVersion has validFrom 4, so it is validated only
        // in the V4 and V5 runs. Cases with validFrom 0 are only read unvalidated.
        const bool valid = c.validFrom != 0 && version >= c.validFrom;
        if (valid) {
            const auto validated = loadIpConnectivityFile(path, true);
            EXPECT_FALSE(validated.isError()) << validated.error().message().toStdString();
        }
    }
}

TEST_P(IpConnectivityFile, PackedFileReadsAndValidatesLikeItsPlainForm)
{
    const int version = GetParam();
    const QByteArray body = R"(<Port name="p" type="ANALOG" direction="INPUT" width="1"/>)";
    const QString packed = files.write(QStringLiteral("packed.kvdata"), document(version, body), true);
    // A packed file is unpacked before both reading and schema validation.
    const auto result = loadIpConnectivityFile(packed, true);
    ASSERT_FALSE(result.isError()) << result.error().message().toStdString();
    EXPECT_EQ(result.value()->ports.size(), 1u);

    // Not valid in its schema: the validation's message, naming the file.
    const QString invalid = files.write(QStringLiteral("invalid.kvdata"),
                                        document(version, R"(<Port name="1p" type="ANALOG" direction="INPUT"/>)"),
                                        true);
    // The port name starts with a digit and width is missing, so validation fails with a message
    // naming the file. Read unvalidated, the same file loads, because the element readers don't
    // check these rules.
    const auto failed = loadIpConnectivityFile(invalid, true);
    ASSERT_TRUE(failed.isError());
    EXPECT_TRUE(failed.error().message().contains(invalid)) << failed.error().message().toStdString();
    EXPECT_FALSE(failed.hasValue());
    EXPECT_FALSE(loadIpConnectivityFile(invalid, false).isError());
}

// The suffix names the runs V1 to V5.
INSTANTIATE_TEST_SUITE_P(EverySchemaVersion, IpConnectivityFile, testing::Values(1, 2, 3, 4, 5),
                         [](const testing::TestParamInfo<int> &info) { return "V" + std::to_string(info.param); });

TEST(IpConnectivityFileRoot, RootAndNamespaceFailuresNameTheFileAndPosition)
{
    TestFiles files;
    const QByteArray attributes = R"(type="t" display_name="T" sas_name="n" sas_version="1")";
    const QByteArray v5 = ipConnectivityNamespace(5).toUtf8();
    const struct
    {
        const char *name;
        QByteArray bytes;
        QString message; // after the path and the position, the end of the root's start tag
    } cases[] = {
        {"NoDefaultNamespace", "<ArchIP " + attributes + "/>",
         QStringLiteral("Unsupported ip connectivity schema version: ")},
        {"PrefixedRoot", "<p:ArchIP xmlns:p=\"" + v5 + "\" " + attributes + "/>",
         QStringLiteral("Unsupported ip connectivity schema version: ")},
        {"OtherNamespace", "<ArchIP xmlns=\"urn:other\" " + attributes + "/>",
         QStringLiteral("Unsupported ip connectivity schema version: urn:other")},
        {"OtherHost",
         "<ArchIP xmlns=\"http://elsewhere.example/xsd/kvipconnectivity_v5\" " + attributes + "/>",
         QStringLiteral("Unsupported ip connectivity schema version: "
                        "http://elsewhere.example/xsd/kvipconnectivity_v5")},
        {"OtherRoot", "<View xmlns=\"" + v5 + "\"/>", QStringLiteral("Expected 'ArchIP' element.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = files.write(QStringLiteral("root.xml"), c.bytes);
        for (const bool validate : {false, true}) {
            const auto result = loadIpConnectivityFile(path, validate);
            ASSERT_TRUE(result.isError());
            const QString expected = path + QStringLiteral("(1,%1): ").arg(c.bytes.size()) + c.message;
            EXPECT_EQ(result.error().message().toStdString(), expected.toStdString());
        }
    }

    // Empty input, text that isn't XML, and a bare declaration all fail with a positioned message,
    // that is, the path followed by "(".
    for (const QByteArray &bytes : {QByteArray(), QByteArray("not xml at all"), QByteArray("<?xml version=\"1.0\"?>")}) {
        const QString path = files.write(QStringLiteral("empty.xml"), bytes);
        const auto result = loadIpConnectivityFile(path, false);
        ASSERT_TRUE(result.isError());
        EXPECT_TRUE(result.error().message().startsWith(path + QLatin1Char('('))) << result.error().message().toStdString();
    }

    // A file that can't be opened uses its own message form, "Could not open file: " plus the path
    // and ". ", with no position.
    const QString missing = files.path(QStringLiteral("missing.xml"));
    const auto notOpened = loadIpConnectivityFile(missing, false);
    ASSERT_TRUE(notOpened.isError());
    EXPECT_TRUE(notOpened.error().message().startsWith(QStringLiteral("Could not open file: ") + missing + ". "));

    // The packed signature followed by garbage fails at unpacking. That error is the path followed
    // by ": ", not a position.
    const QString badPacked =
        files.write(QStringLiteral("bad.kvdata"), tessaly::zel::shared_toolkit::packedDataFileSignature() + "garbage");
    const auto unpacked = loadIpConnectivityFile(badPacked, false);
    ASSERT_TRUE(unpacked.isError());
    EXPECT_TRUE(unpacked.error().message().startsWith(badPacked + ": ")) << unpacked.error().message().toStdString();
}

// Root loads succeed whatever sas_version holds. Decimal text is kept, negatives included.
// Non-numbers, the empty string, hex and values beyond int range all read 0. requiredState keeps
// its raw expression text.
TEST(IpConnectivityFileRoot, SasVersionTextsAndRootFields)
{
    TestFiles files;
    const struct
    {
        const char *text;
        int version;
    } cases[] = {{"300", 300}, {"x", 0}, {"-4", -4}, {"99999999999", 0}, {"", 0}, {"0x10", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const QByteArray root = QByteArray(R"(type="t" display_name="T" display_path="A/B" sas_name="n" )")
            + "sas_version=\"" + c.text + "\" requiredState=\"`${x}`\"";
        const auto result = loadIpConnectivityFile(files.write(QStringLiteral("v.xml"), document(5, "", root)), false);
        ASSERT_FALSE(result.isError()) << result.error().message().toStdString();
        EXPECT_EQ(result.value()->sasVersion, c.version);
        EXPECT_EQ(result.value()->displayPath, "A/B");
        EXPECT_EQ(result.value()->type, "t");
        EXPECT_EQ(result.value()->requiredState, "`${x}`");
    }
}

// With the closing tag cut off, the load must fail outright and must not return a record holding
// the two ports it already read.
TEST(IpConnectivityFileRoot, TruncatedPortListFailsInsteadOfLoadingPartly)
{
    TestFiles files;
    QByteArray bytes = document(5, R"(<Port name="a" type="ANALOG" direction="INPUT" width="1"/>
<Port name="b" type="ANALOG" direction="INPUT" width="1"/>)");
    bytes.truncate(bytes.indexOf("</ArchIP>"));
    const QString path = files.write(QStringLiteral("cut.xml"), bytes);
    for (const bool validate : {false, true}) {
        const auto result = loadIpConnectivityFile(path, validate);
        ASSERT_TRUE(result.isError());
        EXPECT_FALSE(result.hasValue());
        EXPECT_TRUE(result.error().message().contains(path)) << result.error().message().toStdString();
    }
}

// Versions 1 to 4 have their own schema file, and 0, 5, 6 and -1 all fall to version 5. Equal
// addresses on repeated calls show the function returns a reference to a stored string. For each
// version, the resource's targetNamespace must equal ipConnectivityNamespace and lie under the
// host followed by "/xsd/".
TEST(IpConnectivitySchemas, PathsNamespacesAndTheSharedHost)
{
    EXPECT_EQ(ipConnectivitySchemaPath(1), ":/dtd/kvipconnectivity_v1.xsd");
    EXPECT_EQ(ipConnectivitySchemaPath(4), ":/dtd/kvipconnectivity_v4.xsd");
    for (const int other : {0, 5, 6, -1})
        EXPECT_EQ(ipConnectivitySchemaPath(other), ":/dtd/kvipconnectivity_v5.xsd");
    EXPECT_EQ(&ipConnectivitySchemaPath(2), &ipConnectivitySchemaPath(2));
    for (int version = 1; version <= 5; ++version) {
        QFile file(ipConnectivitySchemaPath(version));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << version;
        QXmlStreamReader reader(&file);
        ASSERT_TRUE(reader.readNextStartElement());
        const QString expected = deviceDbSchemaNamespace(QStringLiteral("kvipconnectivity_v%1").arg(version));
        EXPECT_EQ(reader.attributes().value(QLatin1String("targetNamespace")).toString(), expected);
        EXPECT_EQ(ipConnectivityNamespace(version), expected);
        EXPECT_TRUE(expected.startsWith(deviceDbSchemaHost() + QStringLiteral("/xsd/")));
    }
}

// Every case is loaded with validation only, and the flag says whether that must succeed. An empty
// root falls back to rootAttributes for the case's version.
TEST(IpConnectivitySchemas, VersionDifferencesAreValidated)
{
    TestFiles files;
    const QByteArray port = R"(<Port name="p" type="ANALOG" direction="INPUT" width="1")";
    const struct
    {
        const char *name;
        int version;
        QByteArray body;
        QByteArray root;
        bool valid;
    } cases[] = {
        {"V1NeedsXmlVersion", 1, "", R"(type="t" display_name="T" sas_name="n" sas_version="1")", false},
        {"V3DropsXmlVersion", 3, "", R"(type="t" display_name="T" sas_name="n" sas_version="1" xml_version="1")", false},
        {"V3RequiredState", 3, "", R"(type="t" display_name="T" sas_name="n" sas_version="1" requiredState="ENABLED")", true},
        {"V4RequiredStateNoExpression", 4, "",
         R"(type="t" display_name="T" sas_name="n" sas_version="1" requiredState="`${x}`")", false},
        {"V5RequiredStateExpression", 5, "",
         R"(type="t" display_name="T" sas_name="n" sas_version="1" requiredState="`${x}`")", true},
        {"V5RootTypeIsAnIdentifier", 5, "", R"(type="1t" display_name="T" sas_name="n" sas_version="1")", false},
        {"V5SasVersionIsAByte", 5, "", R"(type="t" display_name="T" sas_name="n" sas_version="300")", false},
        {"V1RegisterControl", 1, R"(<Register name="r" mask="1" control="ROUTE_ENABLE"/>)", {}, true},
        {"V2RegisterType", 2, R"(<Register name="r" mask="1" type="ROUTE_ENABLE"/>)", {}, true},
        {"V2RegisterControlRefused", 2, R"(<Register name="r" mask="1" control="ROUTE_ENABLE"/>)", {}, false},
        {"V1PortWires", 1, port + R"( inputWire="w"/>)", {}, false},
        {"V2PortWires", 2, port + R"( inputWire="w"/>)", {}, true},
        {"V3AnyRefused", 3, R"(<Port name="p" type="ANALOG" direction="ANY" width="1"/>)", {}, false},
        {"V4Any", 4, R"(<Port name="p" type="ANALOG" direction="ANY" width="1" usageGroup="g"/>)", {}, true},
        {"V5WidthExpression", 5, R"(<Port name="`${n}`" type="ANALOG" direction="INPUT" width="`${w}`"/>)", {}, true},
        {"V5WidthNotANumber", 5, R"(<Port name="p" type="ANALOG" direction="INPUT" width="w"/>)", {}, false},
        {"V5CostPositive", 5, port + R"( cost="0"/>)", {}, false},
        {"V3OutputDefineRefused", 3,
         R"(<Mux name="m" count="1" capacity="1" type="ANALOG"><Input name="i" wire="w"/><Output name="o" wire="v"><Define name="d" value="1" generateCode="true" count="1"/></Output></Mux>)",
         {}, false},
        {"V4OutputDefine", 4,
         R"(<Mux name="m" count="1" capacity="1" type="ANALOG"><Input name="i" wire="w" register="r"/><Output name="o" wire="v"><Define name="d" value="1" generateCode="true" count="1"/></Output></Mux>)",
         {}, true},
        {"MuxNeedsAnOutput", 5, R"(<Mux name="m" count="1" capacity="1" type="ANALOG"><Input name="i" wire="w"/></Mux>)",
         {}, false},
        {"V2SwitchRegisterControl", 2,
         R"(<Switch name="s" type="ANALOG" inputWire="a" outputWire="b"><Register control="DSI" name="r" mask="1"/></Switch>)",
         {}, true},
        {"V3SwitchNeedsCount", 3, R"(<Switch name="s" type="ANALOG" inputWire="a" outputWire="b"/>)", {}, false},
        {"OrderIsChecked", 5, R"(<Wire name="w" width="1"/><Port name="p" type="ANALOG" direction="INPUT" width="1"/>)", {},
         false},
        {"V4BlockValid", 4, R"(<Block type="b" display_name="B" count="1" valid="false" prot_inst="x"/>)", {}, true},
        {"V3BlockValidRefused", 3, R"(<Block type="b" display_name="B" count="1" valid="false"/>)", {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = files.write(QStringLiteral("schema.xml"), document(c.version, c.body, c.root));
        const auto result = loadIpConnectivityFile(path, true);
        // The error message is printed on mismatch. It is meaningless for a case that succeeds,
        // but only appears when a case fails.
        EXPECT_EQ(!result.isError(), c.valid) << result.error().message().toStdString();
    }
}

// insert returns false for a name and version already present, and for nullptr. Records are
// grouped by sas name, so two versions of PORT give one key with two entries.
TEST(IpConnectivityMap, LookupsByExactNameAndVersion)
{
    KvIpConnectivityMap map;
    auto make = [](const QString &name, int version, const QString &displayName) {
        auto record = std::make_shared<KvIpConnectivity>();
        record->sasName = name;
        record->sasVersion = version;
        record->displayName = displayName;
        return record;
    };
    EXPECT_TRUE(map.insert(make("PORT", 1, "first")));
    EXPECT_TRUE(map.insert(make("PORT", 2, "second")));
    EXPECT_FALSE(map.insert(make("PORT", 1, "again")));
    EXPECT_FALSE(map.insert(nullptr));
    EXPECT_EQ(map.map.size(), 1u);
    EXPECT_EQ(map.map.at("PORT").size(), 2u);

    const KvResultOrError<const KvIpConnectivityMap *> ok(&map);
    // findIpConnectivity returns the same pointer as the map's own find.
    const auto found = findIpConnectivity(ok, "PORT", 1);
    ASSERT_FALSE(found.isError());
    EXPECT_EQ(found.value()->displayName, "first");
    EXPECT_EQ(found.value(), map.find("PORT", 1));

    const struct
    {
        const char *name;
        int version;
        const char *message;
    } missing[] = {{"port", 1, "IP Connectivity with name 'port', version '1' not found."},
                   {"PORT", 3, "IP Connectivity with name 'PORT', version '3' not found."},
                   {"%1", -2, "IP Connectivity with name '%1', version '-2' not found."}};
    for (const auto &m : missing) {
        const auto result = findIpConnectivity(ok, m.name, m.version);
        EXPECT_EQ(result.error().code(), -1);
        EXPECT_EQ(result.error().message(), m.message);
        EXPECT_FALSE(result.hasValue());
    }

    const KvIpConnectivityMap empty;
    // An empty map fails the lookup. An input that already holds an error passes that error
    // through unchanged.
    EXPECT_TRUE(findIpConnectivity(KvResultOrError<const KvIpConnectivityMap *>(&empty), "PORT", 1).isError());
    const KvResultOrError<const KvIpConnectivityMap *> failed(makeErrorInfo("the map failed"));
    EXPECT_EQ(findIpConnectivity(failed, "PORT", 1).error().message(), "the map failed");
}

// Builds a version-5 document with an empty body and only the root fields the folder tests vary.
QByteArray ipFile(const QByteArray &name, int version, const QByteArray &displayName)
{
    return document(5, "", "type=\"t\" display_name=\"" + displayName + "\" sas_name=\"" + name + "\" sas_version=\""
                               + QByteArray::number(version) + "\"");
}

// The files cover a subfolder two levels deep, a packed file with no extension, a .txt file and an
// XML file. Hidden files and files in hidden folders are left out. The non-XML and schema-invalid
// files are skipped without failing the map. Two files share name e and version 1.
TEST(IpConnectivityFolder, WalksSubfoldersSkipsHiddenAndBadFilesKeepsTheFirst)
{
    TestFiles files;
    QDir(files.folder()).mkpath(QStringLiteral("sub/deeper"));
    QDir(files.folder()).mkpath(QStringLiteral(".hiddenfolder"));
    files.write(QStringLiteral("a1.xml"), ipFile("a", 1, "one"));
    files.write(QStringLiteral("sub/a2"), ipFile("a", 2, "two"), true);
    files.write(QStringLiteral("sub/deeper/b5.txt"), ipFile("b", 5, "b"));
    files.write(QStringLiteral(".c1.xml"), ipFile("c", 1, "hidden"));
    files.write(QStringLiteral(".hiddenfolder/d1.xml"), ipFile("d", 1, "hidden"));
    files.write(QStringLiteral("dupA.xml"), ipFile("e", 1, "dupA"));
    files.write(QStringLiteral("sub/dupB.xml"), ipFile("e", 1, "dupB"));
    const QString notXml = files.write(QStringLiteral("notes.txt"), "plain words");
    const QString bad = files.write(QStringLiteral("bad.xml"), document(5, R"(<Port name="p" type="x"/>)"));

    // The folder's own order decides which duplicate stays.
    QString firstDuplicate;
    QDirIterator it(files.folder(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext() && firstDuplicate.isEmpty()) {
        const QString path = it.next();
        if (path.contains(QLatin1String("dup")))
            firstDuplicate = path.contains(QLatin1String("dupA")) ? "dupA" : "dupB";
    }

    LogCapture log;
    for (const bool validate : {false, true}) {
        const auto result = loadIpConnectivityMap(files.folder(), validate);
        ASSERT_FALSE(result.isError());
        // A successful result still carries an error object, with the message "Success!".
        EXPECT_EQ(result.error().message(), "Success!");
        const KvIpConnectivityMap &map = *result.value();
        EXPECT_EQ(map.map.size(), 3u);
        ASSERT_NE(map.find("a", 1), nullptr);
        EXPECT_EQ(map.find("a", 2)->displayName, "two");
        EXPECT_NE(map.find("b", 5), nullptr);
        EXPECT_EQ(map.map.count("c"), 0u);
        EXPECT_EQ(map.map.count("d"), 0u);
        EXPECT_EQ(map.find("e", 1)->displayName, firstDuplicate);
    }
    const QStringList lines = log.development();
    // Each skipped file logs one development line per load, so two loads give two. The invalid
    // file's line carries a position, because the path is followed by "(". Duplicates are dropped
    // silently.
    EXPECT_EQ(lines.filter(notXml).size(), 2) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.filter(bad + QLatin1Char('(')).size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.filter(QLatin1String("dup")).isEmpty());
}

// A missing path, a plain file, an empty path and a directory without read permission each fail
// with code -1 and a message naming the path. An empty folder succeeds with an empty map.
TEST(IpConnectivityFolder, AFolderThatCannotBeReadFailsAnEmptyOneGivesAnEmptyMap)
{
    TestFiles files;
    const QString file = files.write(QStringLiteral("a1.xml"), ipFile("a", 1, "one"));
    QStringList unreadable{files.path(QStringLiteral("missing")), file, QString()};
    const QString closed = files.path(QStringLiteral("closed"));
    ASSERT_TRUE(QDir().mkpath(closed));
    // Only where permissions bind (not for root).
    if (::geteuid() != 0) {
        ASSERT_TRUE(QFile::setPermissions(closed, QFileDevice::WriteOwner));
        unreadable << closed;
    }
    for (const QString &path : unreadable) {
        SCOPED_TRACE(path.toStdString());
        const auto result = loadIpConnectivityMap(path, true);
        EXPECT_EQ(result.error().code(), -1);
        EXPECT_EQ(result.error().message(), QStringLiteral("Cannot read the IP connectivity folder '%1'.").arg(path));
        EXPECT_FALSE(result.hasValue());
    }
    // Restores permissions so the temporary folder can be removed.
    QFile::setPermissions(closed, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const QString empty = files.path(QStringLiteral("empty"));
    ASSERT_TRUE(QDir().mkpath(empty));
    const auto result = loadIpConnectivityMap(empty, true);
    ASSERT_TRUE(result.isSuccess());
    // Success here comes with a non-null map, not a null pointer.
    ASSERT_TRUE(result.value());
    EXPECT_TRUE(result.value()->map.empty());
}

// The sample folder holds sar versions 1 and 5 and amux version 3. A file named hidden is not
// loaded. README.txt is the only file that fails to parse, giving exactly one positioned log line.
TEST(IpConnectivityFolder, SampleDeviceFolder)
{
    const QString folder =
        kvtest::fixturesDir() + QStringLiteral("/sample-library/devices/VM0S32/studio/ipconnectivity");
    LogCapture log;
    const auto result = loadIpConnectivityMap(folder, true);
    ASSERT_FALSE(result.isError());
    const KvIpConnectivityMap &map = *result.value();
    EXPECT_EQ(map.map.size(), 2u);
    EXPECT_EQ(map.map.at("sar").size(), 2u);
    EXPECT_EQ(map.map.count("hidden"), 0u);

    const KvIpConnectivity *v1 = map.find("sar", 1);
    ASSERT_NE(v1, nullptr);
    EXPECT_TRUE(v1->registers.at(0).routeEnable);
    EXPECT_EQ(v1->ports.at(1).displayName, "vminus");
    EXPECT_EQ(v1->switches.at(0).controls.size(), 1u);
    EXPECT_EQ(v1->muxes.at(0).inputs.at(1).count, QString("2"));
    EXPECT_EQ(v1->includes.at(0).connections.value("sarbus0").valid, "true");

    const KvIpConnectivity *v5 = map.find("sar", 5);
    ASSERT_NE(v5, nullptr);
    EXPECT_EQ(v5->requiredState, "`${ENABLED}`");
    EXPECT_EQ(v5->ports.at(0).direction, KvDcDirection::ANY);
    EXPECT_EQ(v5->ports.at(0).cost, 20);
    EXPECT_EQ(v5->muxes.at(0).outputs.at(0).defines.size(), 1u);
    EXPECT_EQ(v5->switches.at(0).controls.at(0).roles.at(0).valid, "`${channels > 2}`");
    EXPECT_TRUE(v5->includes.at(0).subBlock);

    const KvIpConnectivity *amux = map.find("amux", 3);
    ASSERT_NE(amux, nullptr);
    EXPECT_EQ(amux->muxes.at(0).capacity, "2");

    const QStringList lines = log.development();
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(folder + QStringLiteral("/README.txt("))) << lines[0].toStdString();
}

} // namespace

namespace {

// The generator writes 12 files, one of them in a "more" subfolder and three of them packed.
// Generating twice with the same options gives identical bytes. The whole folder must load and
// validate without a single log line, and each file has its own sas name.
TEST(IpConnectivityFolder, GeneratedLargeFolderIsValidAndReadWhole)
{
    QTemporaryDir dir;
    kvtest::LargeIpConnectivityOptions options;
    options.files = 12;
    options.portsPerFile = 3;
    options.muxesPerFile = 3;
    options.inputsPerMux = 5;
    const kvtest::LargeIpConnectivity generated = kvtest::writeLargeIpConnectivity(dir.path(), options);
    ASSERT_EQ(generated.files.size(), 12);
    EXPECT_EQ(generated.files.filter(QStringLiteral("/more/")).size(), 1);
    EXPECT_EQ(generated.files.filter(QStringLiteral(".kvdata")).size(), 3);
    EXPECT_EQ(kvtest::largeIpConnectivityDocument(2, options), kvtest::largeIpConnectivityDocument(2, options));

    LogCapture log;
    const auto result = loadIpConnectivityMap(generated.folder, true);
    ASSERT_FALSE(result.isError());
    EXPECT_TRUE(log.development().isEmpty()) << log.development().join('\n').toStdString();
    const KvIpConnectivityMap &map = *result.value();
    EXPECT_EQ(map.map.size(), 12u);
    const KvIpConnectivity *ip = map.find(QStringLiteral("ip_7"), 3);
    ASSERT_NE(ip, nullptr);
    ASSERT_EQ(ip->muxes.size(), 3u);
    EXPECT_EQ(ip->muxes[0].inputs.size(), 5u);
    EXPECT_EQ(ip->ports.size(), 3u);
    EXPECT_EQ(ip->includes.at(0).connections.size(), 1);
}

} // namespace

namespace {

// Formats a variable as one line for the record dump.
QString describe(const KvIpVariable &v)
{
    return QStringLiteral("var %1=%2 %3").arg(v.name, v.value).arg(v.exportToLookup);
}

// Formats a define as one line, with all four fields.
QString describe(const KvIpDefine &d)
{
    return QStringLiteral("define %1=%2 %3 %4").arg(d.name, d.value, d.generateCode, d.count);
}

/// Every field of the record, one line each, in the record's order.
QStringList describe(const KvIpConnectivity &ip)
{
    QStringList lines{QStringList{ip.type, ip.displayName, ip.displayPath, ip.sasName, ip.requiredState}.join('|'),
                      QString::number(ip.sasVersion), ip.dependentBlocks.join('|')};
    for (const KvIpRegister &r : ip.registers)
        lines << QStringLiteral("register %1 %2 %3").arg(r.name, r.mask).arg(r.routeEnable);
    for (const KvIpPort &p : ip.ports)
        lines << QStringList{p.name, p.displayName, p.width, p.inputWire, p.outputWire, p.usageGroup}.join('|')
                + QStringLiteral(" %1 %2 %3 %4").arg(int(p.direction)).arg(int(p.type)).arg(p.routable).arg(p.cost);
    for (const KvIpWire &w : ip.wires)
        lines << QStringLiteral("wire %1 %2 %3").arg(w.name, w.width).arg(w.cost);
    for (const KvIpMux &m : ip.muxes) {
        lines << QStringList{m.name, m.count, m.capacity, m.usageGroup}.join('|')
                + QStringLiteral(" %1 %2 %3 %4").arg(int(m.type)).arg(m.bidirectional).arg(m.physical).arg(m.cost);
        for (const auto *arms : {&m.inputs, &m.outputs}) {
            for (const KvIpMuxArm &a : *arms) {
                lines << QStringList{a.name, a.count.value_or(QStringLiteral("<none>")), a.wire, a.value, a.registerName,
                                     a.shift, a.mask, a.generateCode, a.define}
                             .join('|');
                for (const KvIpDefine &d : a.defines)
                    lines << describe(d);
            }
            // Emits "--" after the inputs and after the outputs, so an arm that moved between the
            // two lists changes the dump.
            lines << QStringLiteral("--");
        }
    }
    for (const KvIpSwitch &s : ip.switches) {
        lines << QStringList{s.name, s.inputWire, s.outputWire, s.count}.join('|')
                + QStringLiteral(" %1 %2").arg(int(s.type)).arg(s.cost);
        for (const KvIpSwitchControl &c : s.controls) {
            lines << QStringList{c.type, c.signal, c.valid, c.count}.join('|');
            for (const KvIpSwitchRole &r : c.roles)
                lines << QStringLiteral("role %1 %2").arg(r.name, r.valid);
        }
        for (const KvIpSwitchRegister &r : s.registers)
            lines << QStringList{r.name, r.mask, r.generateCode, r.count}.join('|');
        for (const KvIpDefine &d : s.defines)
            lines << describe(d);
    }
    for (const KvIpBlock &b : ip.blocks) {
        lines << QStringList{b.type, b.displayName, b.displayPath, b.count, b.requiredState, b.valid,
                             b.dependentBlocks.join(',')}
                     .join('|');
        for (const KvIpTerm &t : b.terms)
            lines << QStringList{t.name, t.displayName, t.wire, t.valid}.join('|')
                    + QStringLiteral(" %1 %2").arg(int(t.direction)).arg(int(t.type));
        for (const KvIpVariable &v : b.variables)
            lines << describe(v);
    }
    for (const KvIpInclude &i : ip.includes) {
        lines << QStringLiteral("include %1 %2 %3 %4").arg(i.refName).arg(i.refVer).arg(i.count).arg(i.subBlock);
        QStringList connections;
        for (auto it = i.connections.cbegin(); it != i.connections.cend(); ++it)
            connections << QStringList{it.key(), it.value().refPort, it.value().valid}.join('|');
        // Sorted so the comparison doesn't depend on the connection container's iteration order.
        connections.sort();
        lines << connections;
        for (const KvIpVariable &v : i.variables)
            lines << describe(v);
    }
    for (const KvIpVariable &v : ip.variables)
        lines << describe(v);
    return lines;
}

/// The element readers' record of the bytes, as the stream reader alone reads them.
std::optional<QStringList> streamRead(const QByteArray &bytes)
{
    QXmlStreamReader reader(bytes);
    try {
        const QString xmlns = tessaly::zel::shared_toolkit::xml_utils::readRootNamespace(reader, QStringLiteral("ArchIP"));
        const std::shared_ptr<KvIpConnectivity> record = readArchIp(reader, xmlns);
        if (reader.hasError())
            return std::nullopt;
        return describe(*record);
    } catch (const tessaly::zel::shared_toolkit::xml_utils::XmlParseException &) {
        return std::nullopt;
    }
}

// Whichever parser reads a file, validated or not, small or large, it gives the element
// readers' record.
TEST(IpConnectivityFile, GivesTheElementReadersRecord)
{
    const QString samples =
        kvtest::fixturesDir() + QStringLiteral("/sample-library/devices/VM0S32/studio/ipconnectivity/");
    QFile v1File(samples + QStringLiteral("sar_v1.xml"));
    ASSERT_TRUE(v1File.open(QIODevice::ReadOnly));
    const QByteArray v1 = v1File.readAll();
    kvtest::LargeIpConnectivityOptions options;
    options.muxesPerFile = 8;
    options.inputsPerMux = 30;
    const QByteArray large = kvtest::largeIpConnectivityDocument(4, options);
    // The large document must exceed kParallelValidationSize so that it exercises the loader's
    // size-dependent validation path.
    ASSERT_GT(large.size(), kParallelValidationSize);
    const QByteArray v5 = document(5, R"(<Port name="p" display_name="" type="DIGITAL" direction="OUTPUT" width="1" cost=" 7"/>
        <!-- c --><Register name="r" mask="&#x31;" type="ROUTE_ENABLE"><Extra/></Register>
        <Mux name="m" count="1" capacity="1" type="ANALOG"><Input name="i" wire="w" count=""><Define name="d" value="1"/></Input>
          <Other><Input name="lost" wire="w"/></Other><Output name="o" wire="w"/></Mux>
        <Switch name="s" type="ANALOG" inputWire="a" outputWire="b"><Control type="FIRMWARE"><Role name="r" valid="x"/></Control>
          <Register name="sr" mask="1" generateCode="true" count="2"/><Define name="sd" value="2"/></Switch>
        <Block type="b" display_name="B" count="1"><Term name="t" wire="w" type="ANALOG" direction="INPUT"/>
          <DependentBlock type="dep"/><Variable name="v" value="1" exportToLookup="1"/></Block>
        <Include refName="x" refVer="2" count="1" subBlock="true"><Connection wire="w" ref_port="p"/>
          <Connection wire="w" ref_port="q" valid=""/><Variable name="iv" value="2"/></Include>
        <Variable name="rv" value="3"/><DependentBlock type="rootdep"/>)");
    const struct
    {
        const char *name;
        QByteArray bytes;
        bool valid;
    } cases[] = {
        {"version 1 sample", v1, true},
        {"version 5 of every element", v5, false},
        {"large", large, true},
        {"content after the root", v5 + "<Extra/>text", false},
    };
    TestFiles files;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QStringList> expected = streamRead(c.bytes);
        ASSERT_TRUE(expected.has_value());
        const QString path = files.write(QStringLiteral("ip.xml"), c.bytes);
        for (const bool validate : {false, true}) {
            const auto result = loadIpConnectivityFile(path, validate);
            // The version-5 document breaks its schema, so with validation only the failure is
            // checked and the dump is not compared.
            if (validate && !c.valid) {
                EXPECT_TRUE(result.isError());
                continue;
            }
            ASSERT_FALSE(result.isError()) << result.error().message().toStdString();
            EXPECT_EQ(describe(*result.value()), *expected);
        }
    }
}

} // namespace
