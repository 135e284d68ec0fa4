/*
 * Tests loading a woundings XML file into a record of five maps: memory, boolean, NA, remove-list
 * and index-resource woundings. streamRead runs the element readers directly over the same bytes
 * as a reference. The first test requires loadWoundings to agree with that reference on each
 * input, or to fail wherever it fails, with a message that begins with the path and a parenthesis.
 * Further tests cover merging of repeated entries, index parsing, positioned error messages, rules
 * that apply only under validation, and a missing file.
 */
#include "toolkit/devicedb/viewstudio/kvwoundings.h"

#include "tests/devicedb/kvstudioviewtestsupport.h"

#include "toolkit/core/kvxmlroot.h"

#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace velden::config_toolkit::devicedb::viewstudio;

namespace {

// Wraps the body in a namespaced Woundings root. The version argument is raw attribute text, so
// passing an empty string leaves the root with no version at all.
QByteArray woundingsXml(const QByteArray &body, const QByteArray &version = "xml_version=\"1\"")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Woundings "
           "xmlns=\"http://schemas.tessaly.example/xsd/kvchipresourcewoundings_v1\" "
        + version + ">\n" + body + "</Woundings>\n";
}

// Each instance owns its own temporary folder. write returns the path so it can be passed straight
// to loadWoundings.
class WoundingsFile
{
public:
    QString write(const QByteArray &bytes)
    {
        kvtest::writeFile(path(), bytes);
        return path();
    }
    QString path() const { return m_dir.filePath(QStringLiteral("woundings.xml")); }

private:
    QTemporaryDir m_dir;
};

/// The record of the element readers over the same bytes, or nothing when they fail.
std::optional<KvUddWoundingResourceMap> streamRead(const QByteArray &bytes)
{
    KvUddWoundingResourceMap record;
    QXmlStreamReader reader(bytes);
    // Fails when no root can be read or the root is not Woundings. A reader error after
    // readWoundings discards the partly filled record.
    if (!readRootElement(reader) || reader.name() != QLatin1String("Woundings"))
        return std::nullopt;
    readWoundings(reader, record);
    if (reader.hasError())
        return std::nullopt;
    return record;
}

} // namespace

// Whichever parser reads a file, it gives the element readers' record, or fails where they fail.
TEST(KvWoundings, FileGivesTheElementReadersRecord)
{
    // Mixes entity and character references, comments, a processing instruction, text, CDATA
    // holding a fake Block, and nested and unknown elements. The reference readers decide what
    // each of these contributes.
    const QByteArray body = R"(<MemoryWounding name="M&amp;1" memoryId="m"/><!-- note --><?pi x?>
  <BooleanWounding name="B"><Block name="a&#10;b"><Block name="inner"/></Block>text<![CDATA[<Block name="no"/>]]></BooleanWounding>
  <NaWounding name="N"><Other><Block name="deep"/></Other><Block name="n"/></NaWounding>
  <IndexResourceWounding name="I"><ResourceIndex index=" 7"><Block name="x"/></ResourceIndex><Block name="stray"/></IndexResourceWounding>
  <Unknown name="U"><BooleanWounding name="lost"/></Unknown>)";
    // Prefixes, attribute normalization, trailing content, a DOCTYPE, a broken end tag and Latin-1
    // encoding. Each case passes only if both readers succeed with equal maps or both fail.
    const std::vector<std::pair<const char *, QByteArray>> cases = {
        {"mixed content, nesting and references", woundingsXml(body)},
        {"prefixed elements and attributes",
         R"(<w:Woundings xmlns:w="urn:w" xmlns:o="urn:o" xml_version="1"><w:MemoryWounding o:name="p" name="n" memoryId="m"/>)"
         R"(<o:BooleanWounding name="B"><w:Block name="b"/></o:BooleanWounding></w:Woundings>)"},
        {"normalized attribute values", "<Woundings xml_version=\" 1 \"><NaWounding name=\"a\tb\nc\"/></Woundings>"},
        {"content after the root", woundingsXml(body) + "<Extra/>trailing"},
        {"document type refused", "<!DOCTYPE Woundings [<!ENTITY e \"x\">]><Woundings xml_version=\"1\"/>"},
        {"broken after a wounding", woundingsXml(body).replace("</NaWounding>", "</Na>")},
        {"Latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Woundings xml_version=\"1\"><NaWounding name=\"\xe9\"/>"
                    "</Woundings>"},
    };
    for (const auto &[name, bytes] : cases) {
        SCOPED_TRACE(name);
        const std::optional<KvUddWoundingResourceMap> expected = streamRead(bytes);
        WoundingsFile file;
        const auto result = loadWoundings(file.write(bytes), false);
        if (!expected) {
            EXPECT_TRUE(result.isError());
            // When the reference fails, loadWoundings must fail too, and its message must put a
            // position in parentheses right after the path.
            EXPECT_TRUE(result.error().message().startsWith(file.path() + QLatin1Char('(')))
                << result.error().message().toStdString();
            continue;
        }
        ASSERT_TRUE(result.isSuccess()) << result.error().message().toStdString();
        const KvUddWoundingResourceMap &record = *result.value();
        EXPECT_EQ(record.memoryWoundings, expected->memoryWoundings);
        EXPECT_EQ(record.booleanWoundings, expected->booleanWoundings);
        EXPECT_EQ(record.naWoundings, expected->naWoundings);
        EXPECT_EQ(record.removeListWoundings, expected->removeListWoundings);
        EXPECT_EQ(record.indexResourceWoundings, expected->indexResourceWoundings);
    }
}

TEST(KvWoundings, ReadsAndMergesTheFiveKinds)
{
    WoundingsFile file;
    const auto result = loadWoundings(file.write(woundingsXml(R"(
  <IndexResourceWounding name="I"><ResourceIndex index="2"><Block name="x"/></ResourceIndex>
    <ResourceIndex index="letters"><Block name="y"/></ResourceIndex>
    <ResourceIndex index="99999999999"><Block name="z"/></ResourceIndex>
    <ResourceIndex index="-3"><Block name="n"/><Unknown/></ResourceIndex></IndexResourceWounding>
  <MemoryWounding name="FLASH_KB" memoryId="flash0"><Inner/></MemoryWounding>
  <MemoryWounding name="OTHER" memoryId="flash0"/>
  <BooleanWounding name="B"><Block name="A"><Child/></Block><Block name="B"/></BooleanWounding>
  <BooleanWounding name="B"><Block name="C"/><Other/></BooleanWounding>
  <BooleanWounding name="E"/>
  <NaWounding name="N"><Block name="n1"/></NaWounding>
  <RemoveListWounding name="R"><Block name="r1"/></RemoveListWounding>
  <IndexResourceWounding name="EMPTY"/>
  <Unknown><Deep/></Unknown>
)")),
                                      false);
    ASSERT_TRUE(result.isSuccess()) << result.error().message().toStdString();
    const KvUddWoundingResourceMap &record = *result.value();
    // Memory woundings are keyed by memoryId with the name as value. Two entries share flash0 and
    // the first, FLASH_KB, is kept.
    EXPECT_EQ(record.memoryWoundings.at(QStringLiteral("flash0")), QStringLiteral("FLASH_KB"));
    // Repeated BooleanWounding B elements append their Blocks in document order, giving A, B, C.
    // Child and Other are skipped, and E is present with an empty list.
    EXPECT_EQ(record.booleanWoundings.at(QStringLiteral("B")), (std::vector<QString>{"A", "B", "C"}));
    EXPECT_TRUE(record.booleanWoundings.at(QStringLiteral("E")).empty());
    EXPECT_EQ(record.naWoundings.at(QStringLiteral("N")), std::vector<QString>{"n1"});
    EXPECT_EQ(record.removeListWoundings.at(QStringLiteral("R")), std::vector<QString>{"r1"});
    const auto &indexes = record.indexResourceWoundings.at(QStringLiteral("I"));
    // "2" maps to 2. "letters" and "99999999999" both land at index 0, so text that does not parse
    // as an int is stored under 0. "-3" keeps its sign.
    EXPECT_EQ(indexes.at(2), std::vector<QString>{"x"});
    EXPECT_EQ(indexes.at(0), (std::vector<QString>{"y", "z"}));
    EXPECT_EQ(indexes.at(-3), std::vector<QString>{"n"});
    EXPECT_TRUE(record.indexResourceWoundings.at(QStringLiteral("EMPTY")).empty());
}

TEST(KvWoundings, Failures)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        bool validate;
        const char *message; // after the path
    };
    // Messages are matched after the path. For example, "(2,97)" is the position where the version
    // is rejected, and a missing version is reported as an empty one. The last case fails only
    // because validation enforces element order.
    const std::vector<Case> cases = {
        {"version 2", woundingsXml("", "xml_version=\"2\""), false, "(2,97): Unsupported version 2"},
        {"no version", woundingsXml("", ""), false, "): Unsupported version "},
        {"other root", "<Parameters xml_version=\"1\"/>", false, "(1,29): Unrecognized element Parameters"},
        {"empty file", "", false, "(1,0): Premature end of document."},
        {"broken inside", woundingsXml("<MemoryWounding name=\"a\" memoryId=\"m\"/><BooleanWounding name=\"B\">").left(200),
         false, "Premature end of document."},
        {"order enforced by validation", woundingsXml(R"(<BooleanWounding name="B"><Block name="x"/></BooleanWounding>
            <MemoryWounding name="a" memoryId="m"/>)"),
         true, "MemoryWounding"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WoundingsFile file;
        const auto result = loadWoundings(file.write(c.bytes), c.validate);
        EXPECT_TRUE(result.isError());
        EXPECT_FALSE(result.hasValue());
        EXPECT_EQ(result.error().code(), -1);
        EXPECT_TRUE(result.error().message().contains(QString::fromUtf8(c.message)))
            << result.error().message().toStdString();
        // Only non-validating failures are required to start with the path, because the validation
        // message is checked just for naming MemoryWounding.
        if (!c.validate)
            EXPECT_TRUE(result.error().message().startsWith(file.path())) << result.error().message().toStdString();
    }
}

// Without validation, element order, versions 0 and -1, and content after the root are all
// accepted. Among the version cases, only version 2 and a missing version are rejected in the
// Failures test.
TEST(KvWoundings, LenientWithoutValidation)
{
    const QByteArray outOfOrder = woundingsXml(R"(<IndexResourceWounding name="I"><ResourceIndex index="1"><Block name="x"/></ResourceIndex></IndexResourceWounding>
        <MemoryWounding name="a" memoryId="m"/>)");
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    const std::vector<Case> cases = {
        {"order", outOfOrder},
        {"version 0", woundingsXml("", "xml_version=\"0\"")},
        {"version -1", woundingsXml("", "xml_version=\"-1\"")},
        {"trailing content", outOfOrder + "<Extra/>trailing"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WoundingsFile file;
        EXPECT_TRUE(loadWoundings(file.write(c.bytes), false).isSuccess());
    }
    WoundingsFile valid;
    // A well-ordered file also loads with validation on, so the failure case above comes from
    // ordering rather than from validation as a whole.
    EXPECT_TRUE(loadWoundings(valid.write(woundingsXml(R"(<MemoryWounding name="a" memoryId="m"/>)")), true).isSuccess());
}

TEST(KvWoundings, MissingFileNamesPathAndSystemError)
{
    // In both modes a missing file yields an error that begins with the requested path.
    for (const bool validate : {false, true}) {
        const auto result = loadWoundings(QStringLiteral("/nonexistent/woundings.xml"), validate);
        ASSERT_TRUE(result.isError());
        EXPECT_TRUE(result.error().message().startsWith(QStringLiteral("/nonexistent/woundings.xml")))
            << result.error().message().toStdString();
    }
    EXPECT_EQ(woundingsSchemaPath(), QStringLiteral(":/dtd/kvchipresourcewoundings_v1.xsd"));
}
