/*
 * Tests the JSON helpers. These cover naming value types, checking a value's type, and reading
 * string lists. They also cover inserting defaults, building arrays, and placing parse errors at a
 * line and column. Failures surface as KvJsonException, whose message thrownMessage turns into a
 * comparable optional string. Most checks are tables traced one case at a time.
 */
#include "toolkit/core/kvjson.h"
#include "toolkit/core/kvjsonexception.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <gtest/gtest.h>

#include <optional>

using namespace velden::config_toolkit;

namespace {

QJsonObject parseObject(const char *json)
{
    // Input that is not a JSON object, or not valid at all, yields an empty object.
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// The message of the KvJsonException the call throws, or nothing when it does not throw.
template <typename Call>
std::optional<std::string> thrownMessage(Call call)
{
    // Only KvJsonException is caught; any other exception escapes and fails the test, so each case
    // must throw exactly that type or nothing.
    try {
        call();
    } catch (const KvJsonException &e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

} // namespace

TEST(KvJson, TypeNames)
{
    const std::pair<QJsonValue::Type, const char *> cases[] = {
        {QJsonValue::Null, "null"},         {QJsonValue::Bool, "bool"},     {QJsonValue::Double, "double"},
        {QJsonValue::String, "string"},     {QJsonValue::Array, "array"},   {QJsonValue::Object, "object"},
        {QJsonValue::Undefined, "undefined"}, {QJsonValue::Type(0x42), "unknown"},
    };
    for (const auto &[type, name] : cases)
        EXPECT_EQ(jsonTypeName(type), QLatin1String(name));
}

TEST(KvJson, ExpectJsonTypeMessages)
{
    const QJsonObject object = parseObject(R"({"core": {"version": 1.5}, "name": "x", "none": null})");
    struct Case { QJsonValue value; QJsonValue::Type expected; const char *path; const char *message; };
    // Each message is "<path>: expected <wanted> but found <actual>". An empty path still leaves
    // the leading ": ", and an absent key reports "undefined".
    const Case cases[] = {
        {object.value("core").toObject().value("version"), QJsonValue::String, "core.version",
         "core.version: expected string but found double"},
        {object.value("name"), QJsonValue::Double, "", ": expected double but found string"},
        {object.value("absent"), QJsonValue::Object, "absent", "absent: expected object but found undefined"},
        {object.value("none"), QJsonValue::Array, "none", "none: expected array but found null"},
        // A path holding placeholders is taken literally.
        {QJsonValue(true), QJsonValue::String, "%2.%3", "%2.%3: expected string but found bool"},
        {QJsonValue(QJsonArray()), QJsonValue::Object, "ü", "ü: expected object but found array"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(thrownMessage([&] { expectJsonType(c.value, c.expected, QString::fromUtf8(c.path)); }),
                  std::string(c.message));
    }
    // On a match the check returns the type rather than throwing.
    EXPECT_EQ(expectJsonType(object.value("name"), QJsonValue::String, "name"), QJsonValue::String);
    EXPECT_EQ(expectJsonString(object.value("name"), "name"), QStringLiteral("x"));
    EXPECT_EQ(thrownMessage([&] { expectJsonArray(object.value("name"), "name"); }),
              std::string("name: expected array but found string"));
}

TEST(KvJson, ReadJsonStringListTable)
{
    struct Case { const char *json; QStringList list; const char *message; };
    // A lone string is taken as a one-element list and empty strings are kept. A wrong element
    // type is reported against the key, not the element index, and an absent or non-array value is
    // reported as a missing array.
    const Case cases[] = {
        {R"({"k": "a"})", {"a"}, nullptr},
        {R"({"k": ["a", "b", ""]})", {"a", "b", ""}, nullptr},
        {R"({"k": []})", {}, nullptr},
        {R"({"k": ["a", 1]})", {}, "k: expected string but found double"},
        {R"({})", {}, "k: expected array but found undefined"},
        {R"({"k": 3})", {}, "k: expected array but found double"},
        {R"({"k": {"a": "b"}})", {}, "k: expected array but found object"},
        {R"({"k": [["a"]]})", {}, "k: expected string but found array"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const QJsonObject object = parseObject(c.json);
        QStringList list;
        // The list is assigned only if the call returns, so failing cases leave it empty.
        const auto message = thrownMessage([&] { list = readJsonStringList(object, "k"); });
        if (c.message) {
            EXPECT_EQ(message, std::string(c.message));
        } else {
            EXPECT_EQ(message, std::nullopt);
            EXPECT_EQ(list, c.list);
        }
    }
}

TEST(KvJson, ValueOrInsertKeepsPresentValues)
{
    QJsonObject object = parseObject(R"({"n": null, "x": 1})");
    // A present null counts as present, so it is kept and the default 5 is not inserted.
    EXPECT_TRUE(jsonValueOrInsert(object, "n", 5).value().isNull());
    EXPECT_EQ(jsonValueOrInsert(object, "x", 5).value().toInt(), 1);
    auto inserted = jsonValueOrInsert(object, "y", QStringLiteral("new"));
    // The returned entry points at the newly inserted key, and the insertion changes the object
    // itself.
    EXPECT_EQ(inserted.key(), QStringLiteral("y"));
    EXPECT_EQ(object.value("y").toString(), QStringLiteral("new"));
    EXPECT_EQ(object.size(), 3);

    // Mixed doubles and integers, including negative and zero values, are stored in order.
    EXPECT_EQ(toJsonArray({1.5, -2, 0}), QJsonArray({1.5, -2, 0}));
    EXPECT_TRUE(toJsonArray({}).isEmpty());
}

TEST(KvJson, ParseErrorPositions)
{
    struct Case { const char *prefix; QByteArray document; int offset; const char *position; };
    const Case cases[] = {
        {"props.json", "line1\nline two here", 12, "props.json:2:7: "},
        {"", "abc", 2, "1:3: "},
        {"p", "ab\ncd", 1, "p:1:2: "},
        // An error located at a line feed is reported at column 1 of the following line.
        {"p", "ab\ncd", 2, "p:2:1: "},
        {"p", "ab\ncd", 4, "p:2:2: "},
        {"p", "\n\n\nx", 3, "p:4:1: "},
        {"p", "", 0, "p:1:1: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.position);
        QJsonParseError error;
        // The error is built by hand so that only the position arithmetic is under test; the error
        // code just fixes the trailing text.
        error.offset = c.offset;
        error.error = QJsonParseError::IllegalValue;
        EXPECT_EQ(formatJsonParseError(QString::fromUtf8(c.prefix), c.document, error),
                  QString::fromUtf8(c.position) + error.errorString());
    }

    // The missing colon after "b" makes the parser fail at an offset chosen by Qt, so only the
    // prefix and the error text are checked.
    const QByteArray broken = "{\n  \"a\": 1,\n  \"b\" 2\n}";
    QJsonParseError error;
    EXPECT_TRUE(QJsonDocument::fromJson(broken, &error).isNull());
    const QString text = formatJsonParseError(QStringLiteral("props.json"), broken, error);
    EXPECT_TRUE(text.startsWith(QStringLiteral("props.json:"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(error.errorString()));
}

TEST(KvJson, ExceptionCarriesUtf8Text)
{
    const KvJsonException e(QStringLiteral("grüß"));
    // what() is read through the runtime_error base, so the UTF-8 text must live in the standard
    // exception, not only in a derived accessor.
    const std::runtime_error &base = e;
    EXPECT_STREQ(base.what(), "gr\xC3\xBC\xC3\x9F");
    const KvJsonException copy = e;
    // A copy must carry the same text.
    EXPECT_STREQ(copy.what(), e.what());
}
