/*
 * Checks the device features loader. A DeviceFeatures document lists Feature elements, where each
 * name becomes a map key and the types attribute becomes a list split on commas with every part
 * trimmed. featuresXml wraps a body with the namespace and a version attribute that a case can
 * replace or drop. The tests cover splitting, repeated type lists, many names in scrambled order,
 * duplicate names, large files validated alongside the read from several threads, skipped foreign
 * elements and the positions given in errors. One test also compares the loader with a stream
 * reader road.
 */
#include "toolkit/devicedb/kvhwfeatures.h"

#include "tests/devicedb/devicedbtestfiles.h"
#include "tests/devicedb/kvlodrahwtestsupport.h"
#include "toolkit/devicedb/kvdatafileresult.h"

#include <QSet>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::devicedb::viewlodra;

namespace {

using FeatureMap = std::map<QString, QStringList>;

// Passing an empty version leaves the root without xml_version, which the loader reports as
// "Unsupported version " with nothing after it.
QByteArray featuresXml(const QByteArray &body, const QByteArray &version = "xml_version=\"1\"")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DeviceFeatures "
           "xmlns=\"http://schemas.tessaly.example/xsd/kvdatafeatures_v1\" "
        + version + ">\n" + body + "</DeviceFeatures>\n";
}

// The empty part after a trailing comma and between two commas is kept. An empty attribute gives
// one empty string, while no attribute gives an empty list. Spaces and tabs around parts are
// trimmed.
TEST(KvHwFeatures, ReadsNamesAndTypes)
{
    struct Case
    {
        QByteArray feature;
        QStringList types;
    } cases[] = {
        {R"(<Feature name="F" types="mcu"/>)", {"mcu"}},
        {R"(<Feature name="F" types=" mcu ,  analog	"/>)", {"mcu", "analog"}},
        {R"(<Feature name="F" types="a,,b"/>)", {"a", "", "b"}},
        {R"(<Feature name="F" types=""/>)", {""}},
        {R"(<Feature name="F"/>)", {}},
        {R"(<Feature name="F" types="a,"/>)", {"a", ""}},
    };
    kvtest::DataFiles files;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.feature.toStdString());
        // Validation must not change what is read.
        for (bool validate : {false, true}) {
            const auto result = loadFeatures(files.write(QStringLiteral("f.kvdata"), featuresXml(c.feature + "\n")),
                                             validate);
            ASSERT_TRUE(result.hasValue()) << result.error().message().toStdString();
            EXPECT_EQ(result.value()->features, (FeatureMap{{QStringLiteral("F"), c.types}}));
        }
    }
}

// The reference road: it reads the features map from a reader positioned by the shared helper and
// wraps it in a fresh record.
std::shared_ptr<KvHwFeatures> readFeaturesRoot(QXmlStreamReader &reader)
{
    auto record = std::make_shared<KvHwFeatures>();
    record->features = readDeviceFeatures(reader);
    return record;
}

TEST(KvHwFeatures, AnySyntaxReadsAsTheStreamReaderReadsIt)
{
    const KvLodraFileFormat format{QStringLiteral("DeviceFeatures"), {featuresSchemaPath()}, false};
    const QByteArray two = "  <Feature name=\"A\" types=\"x, y\"/>\n  <Feature name=\"B\"/>\n";
    // Some documents are malformed (an unclosed element, a second root), so the two roads must
    // agree on failures as well as on records.
    kvtest::expectLikeStreamRoad(loadFeatures, format, readFeaturesRoot, {
        {"comments, references and CDATA",
         featuresXml("<!-- c --><Feature name=\"&#x41;&lt;\" types=\"a&amp;b\"><![CDATA[t]]></Feature>\n")},
        {"text and elements inside a feature", featuresXml("  <Feature name=\"A\">t<X><Feature name=\"B\"/></X></Feature>\n")},
        {"an element after the root", featuresXml(two) + "<DeviceFeatures/>"},
        {"a document type", featuresXml(two).replace("?>\n", "?>\n<!DOCTYPE DeviceFeatures []>\n")},
        {"an unclosed element", featuresXml(two).replace("</DeviceFeatures>", "<Feature>")},
        {"a duplicate", featuresXml(two + two)},
        {"a version with spaces", featuresXml(two, "xml_version=\" 1 \"")},
        {"a name with spaces", featuresXml("  <Feature name=\" A  B \" types=\" x \"/>\n")},
    });
}

TEST(KvHwFeatures, RepeatedListsOfTypesReadAsWritten)
{
    // More distinct lists than the reader keeps split, each used twice, and lists that differ
    // only in spaces.
    QByteArray body;
    FeatureMap expected;
    // Forty type lists, each given to two features named with suffixes a and b, so every list
    // appears twice.
    for (int i = 0; i < 40; ++i) {
        const QByteArray types = "t" + QByteArray::number(i) + ", u";
        for (const char *copy : {"a", "b"}) {
            const QByteArray name = "F" + QByteArray::number(i) + copy;
            body += "<Feature name=\"" + name + "\" types=\"" + types + "\"/>\n";
            expected[QString::fromLatin1(name)] = {QStringLiteral("t%1").arg(i), QStringLiteral("u")};
        }
    }
    // Three lists that differ only in spaces all read as x and y, so trimming is applied to each
    // of them.
    body += "<Feature name=\"S1\" types=\"x,y\"/><Feature name=\"S2\" types=\"x ,y\"/><Feature name=\"S3\" types=\"x,y \"/>";
    expected[QStringLiteral("S1")] = expected[QStringLiteral("S2")] = expected[QStringLiteral("S3")] = QStringList{"x", "y"};
    kvtest::DataFiles files;
    const QString path = files.write(QStringLiteral("f.kvdata"), featuresXml(body));
    for (bool validate : {false, true}) {
        const auto result = loadFeatures(path, validate);
        ASSERT_TRUE(result.hasValue()) << result.error().message().toStdString();
        EXPECT_EQ(result.value()->features, expected);
    }
}

TEST(KvHwFeatures, ManyNamesInAnyOrderReadAsAMap)
{
    // Names in a scrambled order: shared prefixes, short and very long, names that begin others,
    // names equal up to their last character, characters beyond ASCII (a surrogate pair too) and
    // one character names.
    QStringList names;
    // 700 rounds of three names each. The F names repeat, because i%37 and i%5 cycle, so
    // removeDuplicates later removes the copies.
    for (int i = 0; i < 700; ++i) {
        names << QStringLiteral("FEATURE_%1_PRESENT").arg(i) << QStringLiteral("FEATURE_%1").arg(i)
              << QStringLiteral("F%1").arg(i % 37) + QString(i % 5, QLatin1Char('_'));
    }
    // Names of more than 300 characters that differ only near their end.
    for (int i = 0; i < 60; ++i)
        names << QLatin1Char('L') + QString(300, QLatin1Char('x')) + QString::number(i % 13) + QString(i % 4, QLatin1Char('y'));
    names << QString::fromUtf8("\xc3\xa9t\xc3\xa9") << QString::fromUtf8("\xe2\x82\xac")
          << QString::fromUtf8("\xf0\x9f\x98\x80x") << QString::fromUtf8("\xef\xbd\x81") << QStringLiteral("F")
          << QStringLiteral("a") << QStringLiteral("Z");
    names.removeDuplicates();
    // Position i takes name (i*7919) mod n. The assertion below proves that every index appears
    // exactly once, so the order is a permutation.
    std::vector<int> order(names.size());
    for (int i = 0; i < int(order.size()); ++i)
        order[i] = int((qint64(i) * 7919) % names.size());
    ASSERT_EQ(QSet<int>(order.begin(), order.end()).size(), names.size());

    // Writes every name in the scrambled order, with type t0, t1 or t2 by its index, and appends
    // extra after the last feature.
    const auto document = [&](const QString &extra) {
        QByteArray body;
        for (int i : order)
            body += "<Feature name=\"" + names[i].toUtf8() + "\" types=\"t" + QByteArray::number(i % 3) + "\"/>\n";
        return featuresXml(body + extra.toUtf8());
    };
    FeatureMap expected;
    for (int i = 0; i < names.size(); ++i)
        expected.emplace(names[i], QStringList{QStringLiteral("t%1").arg(i % 3)});

    kvtest::DataFiles files;
    const QString path = files.write(QStringLiteral("f.kvdata"), document(QString()));
    for (bool validate : {false, true}) {
        const auto result = loadFeatures(path, validate);
        ASSERT_TRUE(result.hasValue()) << result.error().message().toStdString();
        EXPECT_EQ(result.value()->features, expected);
    }

    // A name repeated far from its first use is still a duplicate.
    const QString repeated =
        files.write(QStringLiteral("r.kvdata"), document(QStringLiteral("<Feature name=\"%1\"/>\n").arg(names[order[3]])));
    // A duplicate fails in both modes, and the message ends with the repeated name.
    for (bool validate : {false, true}) {
        const auto result = loadFeatures(repeated, validate);
        ASSERT_FALSE(result.hasValue());
        EXPECT_TRUE(result.error().message().endsWith(QStringLiteral("): Duplicate parameter ") + names[order[3]]))
            << result.error().message().toStdString();
    }
}

// Large files validate beside their read: one after another, from several threads at once, valid
// or not, each gets its own verdict.
TEST(KvHwFeatures, LargeFilesValidatedBesideTheReadEachGetTheirOwnVerdict)
{
    // 1500 features make the file larger than kParallelValidationSize, so the validation path for
    // large files is taken.
    QByteArray body;
    for (int i = 0; i < 1500; ++i)
        body += "<Feature name=\"FEATURE_" + QByteArray::number(i) + "\" types=\"mcu\"/>\n";
    const QByteArray valid = featuresXml(body);
    ASSERT_GT(valid.size(), devicedb::kParallelValidationSize);
    kvtest::DataFiles files;
    const QString good = files.write(QStringLiteral("good.kvdata"), valid);
    // Renaming one name attribute to nom breaks the schema, while the rest of the file stays
    // unchanged.
    const QString bad =
        files.write(QStringLiteral("bad.kvdata"), QByteArray(valid).replace("name=\"FEATURE_7\"", "nom=\"FEATURE_7\""));
    // The good file must load all 1500 features. The bad one must fail with a schema message that
    // names its own path, so a verdict handed to the wrong load would show up.
    const auto check = [&](const QString &path) {
        const auto result = loadFeatures(path, true);
        if (path == good)
            return result.hasValue() && result.value()->features.size() == 1500;
        return !result.hasValue() && result.error().message().startsWith(QStringLiteral("schema validation failed"))
            && result.error().message().contains(bad);
    };
    // Alternating sequential loads check that no verdict carries over from one load to the next.
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(check(good)) << round;
        EXPECT_TRUE(check(bad)) << round;
    }
    std::vector<std::thread> threads;
    std::atomic<int> right{0};
    // Four threads run three rounds each and switch files by (t + round) % 2, so good and bad
    // loads overlap; 4 × 3 gives the 12 expected right checks.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
                right += check((t + round) % 2 == 0 ? good : bad) ? 1 : 0;
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(right.load(), 12);
}

TEST(KvHwFeatures, KeepsNamesAsWrittenAndSkipsOtherElements)
{
    kvtest::DataFiles files;
    // Elements inside a Feature are skipped, and a Feature nested in another element is not read.
    // Names are case sensitive, spaces in names are kept, and a missing name reads as an empty
    // key.
    const QByteArray body = R"(  <Feature name="cm4" types="mcu"><Extra><Deeper/></Extra></Feature>
  <Other name="X"><Feature name="inner"/></Other>
  <Feature name="CM4" types="secure"/>
  <Feature name=" spaced "/>
  <Feature types="nameless"/>
)";
    // Read without validation, since the schema rejects this body.
    const auto result = loadFeatures(files.write(QStringLiteral("f.kvdata"), featuresXml(body), true), false);
    ASSERT_TRUE(result.hasValue()) << result.error().message().toStdString();
    const FeatureMap expected{{"CM4", {"secure"}}, {"cm4", {"mcu"}}, {" spaced ", {}}, {"", {"nameless"}}};
    EXPECT_EQ(result.value()->features, expected);
    // The schema knows no other elements and demands the name.
    EXPECT_TRUE(loadFeatures(files.write(QStringLiteral("v.kvdata"), featuresXml(body)), true).isError());
}

TEST(KvHwFeatures, Failures)
{
    struct Case
    {
        QByteArray document;
        bool validate;
        QString message; // after "path(line,column): "; empty: loads as an empty map
        int line;
    } cases[] = {
        {featuresXml("  <Feature name=\"A\"/>\n  <Feature name=\"B\"/>\n  <Feature name=\"A\" types=\"x\"/>\n"), false,
         QStringLiteral("Duplicate parameter A"), 5},
        {featuresXml("  <Feature name=\"A\"/>\n", "xml_version=\"2\""), false, QStringLiteral("Unsupported version 2"), 2},
        {featuresXml("  <Feature name=\"A\"/>\n", "xml_version=\"x\""), false, QStringLiteral("Unsupported version x"), 2},
        {featuresXml("  <Feature name=\"A\"/>\n", ""), false, QStringLiteral("Unsupported version "), 2},
        {featuresXml("  <Feature name=\"A\"/>\n", "xml_version=\"0\""), false, QString(), 0},
        {featuresXml("", "xml_version=\"1\""), false, QString(), 0},
        {"<?xml version=\"1.0\"?>\n<Features xml_version=\"1\"/>\n", false, QStringLiteral("Unrecognized element Features"), 2},
    };
    kvtest::DataFiles files;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.document.toStdString());
        const QString path = files.write(QStringLiteral("f.kvdata"), c.document);
        const auto result = loadFeatures(path, c.validate);
        if (c.message.isEmpty()) {
            ASSERT_TRUE(result.hasValue()) << result.error().message().toStdString();
            continue;
        }
        // Every failure uses code -1, and the message is the path, the position, then the text.
        EXPECT_FALSE(result.hasValue());
        EXPECT_EQ(result.error().code(), -1);
        EXPECT_TRUE(result.error().message().startsWith(path + QStringLiteral("(%1,").arg(c.line)))
            << result.error().message().toStdString();
        EXPECT_TRUE(result.error().message().endsWith(QStringLiteral("): ") + c.message))
            << result.error().message().toStdString();
    }
}

TEST(KvHwFeatures, SchemaDemandsAFeatureAndTheVersion)
{
    kvtest::DataFiles files;
    // The schema requires at least one Feature and the xml_version attribute; both failures name
    // the file with a position.
    for (const QByteArray &document : {featuresXml(""), featuresXml("  <Feature name=\"A\"/>\n", "")}) {
        const auto result = loadFeatures(files.write(QStringLiteral("f.kvdata"), document), true);
        EXPECT_FALSE(result.hasValue());
        EXPECT_TRUE(result.error().message().contains(QStringLiteral("f.kvdata("))) << result.error().message().toStdString();
    }
    const auto missing = loadFeatures(files.path(QStringLiteral("missing.kvdata")), false);
    EXPECT_FALSE(missing.hasValue());
    // A missing file has no position, only the path and ": ".
    EXPECT_TRUE(missing.error().message().startsWith(files.path(QStringLiteral("missing.kvdata")) + QStringLiteral(": ")));
}

} // namespace

namespace {

// The file name holds "%2" and "%1", and the message must start with that path exactly as written,
// followed by the position.
TEST(KvHwFeatures, PathWithPlaceholderTextIsQuotedAsItStands)
{
    kvtest::DataFiles files;
    const QString path = files.write(QStringLiteral("100%2 %1.kvdata"), featuresXml("  <Feature name=\"A\"/>\n", ""));
    const auto result = loadFeatures(path, false);
    ASSERT_FALSE(result.hasValue());
    EXPECT_TRUE(result.error().message().startsWith(path + QStringLiteral("(2,")))
        << result.error().message().toStdString();
    EXPECT_TRUE(result.error().message().endsWith(QStringLiteral("): Unsupported version ")));
}

} // namespace
