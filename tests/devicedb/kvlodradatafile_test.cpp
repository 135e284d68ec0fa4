/*
 * Exercises loadLodraDataFile and attributeValuesMayNormalize through small MemoryProtection
 * documents that kvtest::DataFiles writes to disk, plain or packed. Most tests build XML with
 * document() and load it through load(), which pairs readIds with a format naming the
 * MemoryProtection root and one schema resource. Each test then checks either the record's Mpc ids
 * or a failed result whose message starts with the file path. When the failure has a position, the
 * path is followed by a parenthesised line and column. The last test checks the byte-scanning
 * predicate on each text alone and again padded.
 */
#include "toolkit/devicedb/kvlodradatafile.h"

#include "tests/devicedb/devicedbtestfiles.h"
#include "toolkit/devicedb/kvlodrasaxread.h"

#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::devicedb::viewlodra;

namespace {

// Namespace that document() puts on each root, and the one the wrong-root test reuses; the
// namespace test shows a root outside it reads but fails validation.
const QByteArray kNs = "http://schemas.tessaly.example/xsd/kvdatampc_v1";

// A small record: the root's Mpc ids, read with the version rule of highest version 1.
struct Ids
{
    QStringList ids;
};

// Returns null when checkXmlVersion rejects the version for highest version 1. Otherwise it
// collects the mpcId of each child element named Mpc. A reader error after the loop also yields
// null, discarding ids already collected.
std::shared_ptr<Ids> readIds(QXmlStreamReader &reader)
{
    if (!checkXmlVersion(reader, 1))
        return nullptr;
    auto record = std::make_shared<Ids>();
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("Mpc"))
            record->ids.append(reader.attributes().value(QLatin1String("mpcId")).toString());
        // Skipping after every child, Mpc or not, keeps readNextStartElement at one depth, so Mpc
        // elements nested deeper are never counted.
        reader.skipCurrentElement();
    }
    return reader.hasError() ? nullptr : record;
}

// The third field selects root matching by namespace; the last namespace test shows a misnamed
// root then fails with Expected 'MemoryProtection' element.
KvLodraFileFormat format(bool rootByNamespace = false)
{
    return KvLodraFileFormat{QStringLiteral("MemoryProtection"), {QStringLiteral(":/dtd/kvdatampc_v1.xsd")},
                             rootByNamespace};
}

// Every test but the throwing one reads through here, so the same format and readIds apply;
// validate only toggles the schema check.
KvResultOrError<std::shared_ptr<Ids>> load(const QString &path, bool validate, bool rootByNamespace = false)
{
    return loadLodraDataFile<Ids>(path, validate, format(rootByNamespace), readIds);
}

QByteArray document(const QByteArray &rootAttributes, const QByteArray &body = "  <Mpc mpcId=\"a\" memoryId=\"m\" memoryOffset=\"0\" size=\"16\" blockSize=\"4\"/>\n")
{
    return "<?xml version=\"1.0\"?>\n<MemoryProtection xmlns=\"" + kNs + "\" " + rootAttributes + ">\n" + body
           + "</MemoryProtection>\n";
}

// Integer versions up to 1 pass, including 0 and -3. A missing, empty, non-integer or higher
// version fails with Unsupported version followed by the text as written, so a missing attribute
// yields an empty suffix.
TEST(KvLodraDataFile, VersionTexts)
{
    struct Case
    {
        QByteArray attributes;
        QString error; // empty: accepted
    } cases[] = {
        {"xml_version=\"1\"", {}},
        {"xml_version=\"0\"", {}},
        {"xml_version=\"-3\"", {}},
        {"", QStringLiteral("Unsupported version ")},
        {"xml_version=\"\"", QStringLiteral("Unsupported version ")},
        {"xml_version=\"1.0\"", QStringLiteral("Unsupported version 1.0")},
        {"xml_version=\"x\"", QStringLiteral("Unsupported version x")},
        {"xml_version=\"2\"", QStringLiteral("Unsupported version 2")},
    };
    kvtest::DataFiles files;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attributes.toStdString());
        const QString path = files.write(QStringLiteral("v.kvdata"), document(c.attributes));
        // Unvalidated, so only the reader's version rule decides the outcome.
        const auto result = load(path, false);
        if (c.error.isEmpty()) {
            ASSERT_TRUE(result.hasValue()) << result.error().message().toStdString();
            // A successful result still carries an error object, and its message is Success!.
            EXPECT_EQ(result.error().message(), QStringLiteral("Success!"));
            EXPECT_EQ(result.value()->ids, QStringList{QStringLiteral("a")});
        } else {
            EXPECT_FALSE(result.hasValue());
            EXPECT_EQ(result.error().code(), -1);
            // Reported at the root element's position.
            EXPECT_EQ(result.error().message(), QStringLiteral("%1(2,%2): %3")
                                                    .arg(path)
                                                    .arg(document(c.attributes).split('\n').at(1).size())
                                                    .arg(c.error));
        }
    }
}

// Each broken input must fail both unvalidated and validated, with code -1 and the path followed
// by '(' in the message.
TEST(KvLodraDataFile, BrokenFilesNameFileLineAndColumn)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QString errorPart; // expected inside "%4"
        // Marks failures raised by the XML parser itself, whose unvalidated message must not be
        // the loader's wrong-root text.
        bool readerOwnText;
    } cases[] = {
        {"empty file", QByteArray(), QString(), true},
        {"declaration only", "<?xml version=\"1.0\"?>\n", QString(), true},
        {"wrong root", "<?xml version=\"1.0\"?>\n<memoryProtection xml_version=\"1\"/>\n",
         QStringLiteral("Unrecognized element memoryProtection"), false},
        {"malformed", document("xml_version=\"1\"", "<Mpc mpcId=\"a\">\n"), QString(), true},
    };
    kvtest::DataFiles files;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = files.write(QStringLiteral("broken.kvdata"), c.bytes);
        for (bool validate : {false, true}) {
            SCOPED_TRACE(validate ? "validated" : "not validated");
            const auto result = load(path, validate);
            ASSERT_FALSE(result.hasValue());
            EXPECT_EQ(result.error().code(), -1);
            const QString message = result.error().message();
            EXPECT_TRUE(message.contains(path + QLatin1Char('('))) << message.toStdString();
            // Text checks apply only to unvalidated loads; validated loads are held only to the
            // path, the '(' and the code.
            if (c.readerOwnText && !validate)
                EXPECT_FALSE(message.contains(QStringLiteral("Unrecognized element"))) << message.toStdString();
            if (!c.errorPart.isEmpty() && !validate)
                EXPECT_TRUE(message.endsWith(QStringLiteral("): ") + c.errorPart)) << message.toStdString();
        }
    }
}

// The path is never written, so opening fails; the message is the path, a colon and a space, with
// no line and column.
TEST(KvLodraDataFile, UnopenableFileNamesThePath)
{
    kvtest::DataFiles files;
    const QString path = files.path(QStringLiteral("missing.kvdata"));
    for (bool validate : {false, true}) {
        const auto result = load(path, validate);
        ASSERT_FALSE(result.hasValue());
        EXPECT_EQ(result.error().code(), -1);
        EXPECT_TRUE(result.error().message().startsWith(path + QStringLiteral(": "))) << result.error().message().toStdString();
    }
}

// Packed files must give the same ids and the same accept or reject outcome as plain ones.
TEST(KvLodraDataFile, PlainAndPackedReadAndValidateAlike)
{
    kvtest::DataFiles files;
    const QByteArray valid = document("xml_version=\"1\"");
    // Valid for the reader, but the schema knows no Extra element.
    const QByteArray invalid = document("xml_version=\"1\"", "  <Extra/>\n");
    for (bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed" : "plain");
        const QString validPath = files.write(QStringLiteral("valid.kvdata"), valid, packed);
        const QString invalidPath = files.write(QStringLiteral("invalid.kvdata"), invalid, packed);
        for (bool validate : {false, true}) {
            SCOPED_TRACE(validate ? "validated" : "not validated");
            const auto good = load(validPath, validate);
            ASSERT_TRUE(good.hasValue()) << good.error().message().toStdString();
            EXPECT_EQ(good.value()->ids, QStringList{QStringLiteral("a")});

            const auto bad = load(invalidPath, validate);
            // Unvalidated, readIds just skips the unknown Extra child and the load succeeds;
            // validated, the schema rejects it.
            EXPECT_EQ(bad.hasValue(), !validate);
            if (validate) {
                // Schema failures are held only to a nonzero code, not to -1.
                EXPECT_NE(bad.error().code(), 0);
                EXPECT_TRUE(bad.error().message().contains(invalidPath)) << bad.error().message().toStdString();
            }
        }
    }
}

// Unvalidated reading ignores the root's namespace. Validation looks for a schema by xmlns and
// fails at column 52, the length of the 52-byte start tag <MemoryProtection xmlns="urn:other"
// xml_version="1">.
TEST(KvLodraDataFile, RootInAnyNamespaceIsReadButValidatesOnlyInItsOwn)
{
    kvtest::DataFiles files;
    const QString path = files.write(
        QStringLiteral("other.kvdata"),
        "<MemoryProtection xmlns=\"urn:other\" xml_version=\"1\"><Mpc mpcId=\"b\"/></MemoryProtection>");
    const auto plain = load(path, false);
    ASSERT_TRUE(plain.hasValue());
    EXPECT_EQ(plain.value()->ids, QStringList{QStringLiteral("b")});

    const auto validated = load(path, true);
    ASSERT_FALSE(validated.hasValue());
    EXPECT_EQ(validated.error().message().toStdString(),
              QStringLiteral("%1(1,52): Cannot find schema file for xmlns=urn:other.").arg(path).toStdString());
}

// Keeping only the first 30 packed bytes makes the load fail; the error is the path, a colon and a
// space, with no position.
TEST(KvLodraDataFile, UndecompressablePackedFileNamesThePath)
{
    kvtest::DataFiles files;
    const QString path = files.write(QStringLiteral("cut.kvdata"),
                                     kvtest::packDataFile(document("xml_version=\"1\"")).left(30));
    const auto result = load(path, false);
    ASSERT_FALSE(result.hasValue());
    EXPECT_TRUE(result.error().message().startsWith(path + QStringLiteral(": "))) << result.error().message().toStdString();
}

// An exception thrown by the reader callback becomes code -1 with the message path, ": ", and the
// exception text.
TEST(KvLodraDataFile, ExceptionsBecomeTheErrorResult)
{
    kvtest::DataFiles files;
    const QString path = files.write(QStringLiteral("ok.kvdata"), document("xml_version=\"1\""));
    const std::function<std::shared_ptr<Ids>(QXmlStreamReader &)> throwing = [](QXmlStreamReader &) -> std::shared_ptr<Ids> {
        throw std::runtime_error("reader broke");
    };
    const auto result = loadLodraDataFile<Ids>(path, false, format(), throwing);
    ASSERT_FALSE(result.hasValue());
    EXPECT_EQ(result.error().code(), -1);
    EXPECT_EQ(result.error().message(), path + QStringLiteral(": reader broke"));
}

TEST(KvLodraDataFile, RootByNamespaceNamesTheExpectedElement)
{
    kvtest::DataFiles files;
    const QString good = files.write(QStringLiteral("good.kvdata"), document("xml_version=\"1\""));
    const QString wrong = files.write(QStringLiteral("wrong.kvdata"), "<Other xmlns=\"" + kNs + "\"/>");
    EXPECT_TRUE(load(good, false, true).hasValue());
    const auto result = load(wrong, false, true);
    ASSERT_FALSE(result.hasValue());
    EXPECT_TRUE(result.error().message().startsWith(wrong + QStringLiteral("(1,")));
    EXPECT_TRUE(result.error().message().endsWith(QStringLiteral("Expected 'MemoryProtection' element.")));
}

} // namespace

// The cases show the predicate reads quote context, not single bytes. Whitespace just inside a
// quoted value, a numeric character reference, a NUL byte, or a space before a quote in text all
// count. Spacing around '=' or between attributes, a named reference, and a trailing '&' do not.
TEST(KvLodraDataFile, ValuesAValidatingParseMayFoldAreFoundAnywhereInTheFile)
{
    const struct
    {
        const char *name;
        QByteArray text;
        bool mayNormalize;
    } cases[] = {
        {"plain values", "<R a=\"1\" b='x' c = \"y\">t</R>", false},
        {"empty values", "<R a=\"\" b=''/>", false},
        {"space after an opening quote", "<R a=\" 1\"/>", true},
        {"space before a closing quote", "<R a=\"1 \"/>", true},
        {"tab after an opening quote after spaced equals", "<R a = '\t1'/>", true},
        {"character reference", "<R a=\"&#32;1\"/>", true},
        {"named reference", "<R a=\"&amp;\"/>", false},
        {"reference at the end", "<R/>&", false},
        {"NUL byte", QByteArray("<R/>\0", 5), true},
        {"quote in text after a space", "<R>a \"b\"</R>", true},
        {"quote in text", "<R>a\"b\"</R>", false},
        {"quote first", "\"<R/>", false},
        {"quote last after a space", "<R/> \"", true},
    };
    // Each case alone, and moved over every position of a sixteen-byte block.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(attributeValuesMayNormalize(c.text), c.mayNormalize);
        // Padded, a quote first or last no longer stands at an end of the text.
        if (c.text.startsWith('"') || c.text.endsWith('"'))
            continue;
        // Shifts 1 to 33 put the first byte at every offset modulo 16 at least twice, always with
        // 40 padding bytes in total. The padding holds only x and y, so the answer must not
        // change.
        for (int shift = 1; shift <= 33; ++shift) {
            SCOPED_TRACE(shift);
            const QByteArray padded = QByteArray(shift, 'x') + c.text + QByteArray(40 - shift, 'y');
            EXPECT_EQ(attributeValuesMayNormalize(padded), c.mayNormalize);
        }
    }
}
