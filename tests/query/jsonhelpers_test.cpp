/*
 * Checks the JSON helpers through a fixture whose Logger writes into a temporary file, so each
 * test can compare the error list against the lines actually logged. The error list is read with
 * entries() as "level:message" strings. addAndLog feeds the list and the log at once, and the
 * requireJson*Property helpers report missing or mistyped properties through it. readJsonFile and
 * collapseDoubleSlashes are checked on their own, without a logger.
 */
#include "query/core/jsonhelpers.h"

#include "query/api/queryapierrorlist.h"
#include "query/core/logger.h"
#include "query/core/queryerrors.h"
#include "tests/common/scopedenv.h"
#include "tests/common/testutils.h"
#include "tests/query/querytestutils.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

using namespace tessaly::zel::zelqueryapi;
using querytest::entries;
using kvtest::ScopedEnv;

namespace {


// A logger writing into a file of its own; the lines after the two start lines.
class LoggedTest : public ::testing::Test
{
protected:
    // The ScopedEnv guards live only until SetUp returns, so the Logger has to be built inside
    // this block to pick up the log file path and the nullptr level.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ScopedEnv file("ZEL_QUERY_API_LOG_FILE", path.toLocal8Bit());
        ScopedEnv level("ZEL_QUERY_API_LOG_LEVEL", nullptr);
        logger = std::make_unique<Logger>();
    }
    // Drops the final newline so split gives no empty last item, then skips the two start lines:
    // "h1\nh2\nA\n" becomes ["A"].
    QStringList logged() const
    {
        QString text = QString::fromUtf8(kvtest::readFile(path));
        text.chop(1);
        return text.split('\n').mid(2);
    }

    QTemporaryDir dir;
    // Initialised from dir, which is declared first and so already exists when this runs.
    QString path = dir.filePath("query.log");
    std::unique_ptr<Logger> logger;
    QueryAPIErrorList errors;
};

// One property of each kind the cases need: an array of two, a string and a number.
const QJsonObject kObject = QJsonDocument::fromJson(R"({"list": [1, 2], "name": "n", "number": 3})").object();

} // namespace

TEST_F(LoggedTest, AddAndLogAddsOnceButLogsEveryTime)
{
    // An empty message adds no entry and logs nothing; the repeated "broken" at level 4 is entered
    // once but logged twice, and a null logger still gets its entry.
    addAndLog(errors, logger.get(), QString(), QStringLiteral("ctx"), 4, 4);
    addAndLog(errors, logger.get(), QStringLiteral("broken"), QStringLiteral("ctx"), 4, 4);
    addAndLog(errors, logger.get(), QStringLiteral("broken"), QStringLiteral("ctx"), 4, 4);
    // Without a context the log line has no "ctx: " prefix; the entry keeps level 3 while the line
    // is logged as INFO.
    addAndLog(errors, logger.get(), QStringLiteral("broken"), 3, 2);
    addAndLog(errors, nullptr, QStringLiteral("unlogged"), 1, 1);
    EXPECT_EQ(entries(errors), (QStringList{"4:broken", "3:broken", "1:unlogged"}));
    EXPECT_EQ(logged(), (QStringList{"ERROR   : ctx: broken", "ERROR   : ctx: broken", "INFO    : broken"}));
}

TEST_F(LoggedTest, RequiredArrayProperty)
{
    struct Case
    {
        const char *key;
        bool optional;
        bool result;
        QString message;
    };
    // optional excuses only a missing key: a present "name" fails as not an array either way, and
    // every failure is entered at level 3.
    const Case cases[] = {
        {"list", false, true, {}},
        {"missing", true, true, {}},
        {"missing", false, false, "error parsing file 'f.json' - missing required property 'missing'"},
        {"name", true, false, "error parsing file 'f.json' - required property 'name' is not a JSON array"},
        {"name", false, false, "error parsing file 'f.json' - required property 'name' is not a JSON array"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.optional ? " optional" : ""));
        errors.clear();
        QJsonArray out;
        EXPECT_EQ(requireJsonArrayProperty("f.json", kObject, c.key, out, c.optional, errors, logger.get(), "ctx"),
                  c.result);
        EXPECT_EQ(entries(errors), c.message.isEmpty() ? QStringList() : QStringList{"3:" + c.message});
        if (c.result && QString(c.key) == "list")
            EXPECT_EQ(out.size(), 2);
    }
    // One ERROR line for each of the three failing cases, prefixed with the context passed in.
    EXPECT_EQ(logged().size(), 3);
    EXPECT_TRUE(logged().first().startsWith("ERROR   : ctx: error parsing file"));
}

TEST_F(LoggedTest, RequiredStringProperty)
{
    struct Case
    {
        const char *key;
        bool report;
        bool result;
        QString message;
    };
    // With report false a failing lookup still returns false, but it adds no entry and logs
    // nothing.
    const Case cases[] = {
        {"name", true, true, {}},
        {"missing", false, false, {}},
        {"number", false, false, {}},
        {"missing", true, false, "error parsing file 'f.json' - missing required property 'missing'"},
        {"number", true, false, "error parsing file 'f.json' - required property 'number' is not a string"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.report ? " reported" : ""));
        errors.clear();
        QString out;
        EXPECT_EQ(requireJsonStringProperty("f.json", kObject, c.key, out, c.report, errors, logger.get(), ""),
                  c.result);
        EXPECT_EQ(entries(errors), c.message.isEmpty() ? QStringList() : QStringList{"3:" + c.message});
    }
    // The separator stands even without a context; no logger, no line.
    EXPECT_EQ(logged().size(), 2);
    EXPECT_TRUE(logged().first().startsWith("ERROR   : : error parsing file"));
    errors.clear();
    QString out;
    // With a null logger the failure is still entered in the list.
    EXPECT_FALSE(requireJsonStringProperty("f.json", kObject, "number", out, true, errors, nullptr, "ctx"));
    EXPECT_EQ(errors.size(), 1);
}

TEST(JsonHelpers, ReadJsonFileGivesAnEmptyDocumentOnFailure)
{
    QTemporaryDir dir;
    kvtest::writeFile(dir.filePath("good.json"), R"({"a": 1})");
    kvtest::writeFile(dir.filePath("bad.json"), R"({"a": )");
    EXPECT_EQ(readJsonFile(dir.filePath("good.json")).object().value("a").toInt(), 1);
    // A parse error and a missing file both give a null document, so callers cannot tell them
    // apart.
    EXPECT_TRUE(readJsonFile(dir.filePath("bad.json")).isNull());
    EXPECT_TRUE(readJsonFile(dir.filePath("missing.json")).isNull());
}

TEST(JsonHelpers, CollapseDoubleSlashesDropsCommentsOutsideStrings)
{
    struct Case
    {
        QByteArray in;
        QByteArray out;
    };
    // A comment runs from // to the end of its line and takes the newline with it. An escaped
    // quote inside a string does not close it, but an escaped backslash before a quote does. An
    // unclosed string keeps everything after it, and single slashes and UTF-8 bytes pass through
    // unchanged.
    const Case cases[] = {
        {"{\"a\": 1}", "{\"a\": 1}"},
        {"{\"a\": 1, // one\n\"b\": 2}", "{\"a\": 1, \"b\": 2}"},
        {"{\"a\": 1} // last line", "{\"a\": 1} "},
        {"// only a comment\n", ""},
        {"{\"url\": \"https://host/x//y\"} // c", "{\"url\": \"https://host/x//y\"} "},
        {"{\"q\": \"say \\\"//\\\" \", // c\n\"b\": 1}", "{\"q\": \"say \\\"//\\\" \", \"b\": 1}"},
        {"{\"a\": \"x\\\\\"// c\n}", "{\"a\": \"x\\\\\"}"},
        {"{\"open\": \"no end // kept", "{\"open\": \"no end // kept"},
        {"a/b/ /c", "a/b/ /c"},
        {"\"\xc3\xa9//\" // \xc3\xa9\n", "\"\xc3\xa9//\" "},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(collapseDoubleSlashes(c.in), c.out);
    }
    const QByteArray withComment = "{\n  \"manifest\": \"https://example.org/m.xml\", // where\n  \"n\": 2\n}\n";
    QJsonParseError error;
    // End to end: the stripped text parses, and the URL's own // survives.
    const QJsonDocument parsed = QJsonDocument::fromJson(collapseDoubleSlashes(withComment), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_EQ(parsed.object().value("manifest").toString(), "https://example.org/m.xml");
}
