/*
 * Checks reading and writing of capability definition documents, which are JSON objects whose
 * capabilities array holds objects with name, token, category, description and types. Reading
 * keeps a definition for each well-formed element and adds an entry to the error list for each
 * fault, located by a slash path into the file. A malformed element is skipped while later ones
 * are still read. Writing sorts by token and reads back to the same definitions. Where a token
 * repeats, the reader keeps the first and reports the later one with its own prefix number.
 */
#include "query/core/manifestdb/capabilitydefinition.h"

#include "query/api/queryapierrorlist.h"
#include "tests/query/querytestutils.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace tessaly::zel::zelqueryapi;
using querytest::entries;

namespace {

// Appears verbatim in every expected message.
const char kFile[] = "https://host/caps.json";

/// A capabilities document of the element texts.
QByteArray document(const QStringList &elements)
{
    // Elements are raw JSON text, so a case can put a non-object such as 1 into the array.
    return "{\"capabilities\": [" + elements.join(',').toUtf8() + "]}";
}

QString capability(const QString &name, const QString &token, const QString &extra = QString())
{
    // The multi-argument arg() substitutes in one pass, so values are not re-scanned for
    // placeholders. %3 lets a case append properties, and the case that repeats types expects the
    // later array to be read.
    return QStringLiteral(R"({"name": "%1", "token": "%2", "category": "c", "description": "d", "types": ["t"]%3})")
        .arg(name, token, extra);
}

QStringList tokensOf(const QList<CapabilityDefinition> &definitions)
{
    QStringList tokens;
    for (const auto &definition : definitions)
        tokens.append(definition.token);
    return tokens;
}

} // namespace

TEST(CapabilityDefinitions, ReadsADocumentAndReportsEveryFault)
{
    struct Case
    {
        const char *name;
        QByteArray json;
        QStringList tokens;
        QStringList messages;
    };
    // Element paths are quoted in messages, while the path of the missing array in the
    // no-capabilities cases is not.
    const QString at0 = "In file 'https://host/caps.json' at '/capabilities/0'";
    const QString badToken =
        "4:In file 'https://host/caps.json' at '/capabilities/0/token' token name is not a valid identifier name";
    // The "not JSON" offset 18 is the length of the truncated input. A rejected element still
    // takes its index, so the object after the 1 is read while the fault is at /capabilities/0. An
    // empty name is rejected but a blank one is accepted. The JSON escape gives the token a real
    // line feed. A missing category hides the bad token 1. Duplicate checks are case-sensitive.
    const Case cases[] = {
        {"two definitions", document({capability("A", "a"), capability("B", "b_2")}), {"a", "b_2"}, {}},
        {"not JSON", "{\"capabilities\": [", {}, {"4:https://host/caps.json(18): unterminated array"}},
        {"an array", "[]", {}, {"4:https://host/caps.json: expected JSON object"}},
        {"no capabilities", "{}", {}, {"4:In file 'https://host/caps.json' at /capabilities expected JSON array"}},
        {"capabilities an object", R"({"capabilities": {}})", {},
         {"4:In file 'https://host/caps.json' at /capabilities expected JSON array"}},
        {"element not an object", document({"1", capability("A", "a")}), {"a"}, {"4:" + at0 + " expected JSON object"}},
        {"empty name", document({capability("", "a")}), {}, {"4:" + at0 + " expected string property 'name'"}},
        {"blank name", document({capability(" ", "a")}), {"a"}, {}},
        {"token starting with a digit", document({capability("A", "1a")}), {},
         {badToken}},
        {"empty token", document({capability("A", "")}), {},
         {badToken}},
        {"token with a line feed", document({capability("A", "a\\n")}), {},
         {badToken}},
        {"missing category and a bad token", document({R"({"name": "A", "token": "1", "description": "", "types": []})"}),
         {}, {"4:" + at0 + " expected string property 'category'"}},
        {"several faults in one object", document({R"({"token": 5, "types": "x"})"}), {},
         {"4:" + at0 + " expected string property 'name'", "4:" + at0 + " expected string property 'token'",
          "4:" + at0 + " expected string property 'category'", "4:" + at0 + " expected string property 'description'",
          "4:" + at0 + " expected array 'types'"}},
        {"a number among the types", document({capability("A", "a", R"(, "types": ["x", 5, null])")}), {},
         {"4:" + at0 + " expected string in type array but got '5'",
          "4:" + at0 + " expected string in type array but got 'null'"}},
        {"tokens differing in case", document({capability("A", "tok"), capability("B", "Tok")}), {"tok", "Tok"}, {}},
        {"duplicate token", document({capability("A", "tok"), capability("B", "tok")}), {"tok"},
         {"3:In file 'https://host/caps.json' at '/capabilities/1' discarded duplicate 'token'"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QueryAPIErrorList errors;
        const QList<CapabilityDefinition> definitions = readCapabilityDefinitions(c.json, kFile, errors);
        EXPECT_EQ(tokensOf(definitions), c.tokens);
        // On failure, every actual entry is printed, one per line.
        EXPECT_EQ(entries(errors), c.messages) << entries(errors).join("\n").toStdString();
    }
}

TEST(CapabilityDefinitions, KeepsTextsAndTypesAsWritten)
{
    QueryAPIErrorList errors;
    const QList<CapabilityDefinition> definitions = readCapabilityDefinitions(
        R"({"capabilities": [{"name": " N ", "token": "t", "category": "", "description": "", "types": ["x", "x", ""],
            "extra": 1}]})",
        kFile, errors);
    ASSERT_EQ(definitions.size(), 1);
    EXPECT_TRUE(errors.isEmpty());
    // Nothing is trimmed, repeated and empty types stay, and the unknown "extra" property is
    // ignored.
    EXPECT_EQ(definitions[0], (CapabilityDefinition{" N ", "t", "", "", {"x", "x", ""}}));
}

TEST(CapabilityDefinitions, WritesSortedByTokenAndReadsBack)
{
    const QList<CapabilityDefinition> definitions{
        {"lower", "b", "cat", "desc", {"lib", "app"}},
        {"upper", "Z", "", "", {}},
        {"first a", "a", "x", "y", {"t"}},
        {"second a", "a", "x", "y", {"t"}},
    };
    // Two definitions share token "a" and differ only in name, so the output shows which one
    // survives.
    const QByteArray written = writeCapabilityDefinitions(definitions);
    const QJsonObject root = QJsonDocument::fromJson(written).object();
    EXPECT_EQ(root.keys(), QStringList{"capabilities"});
    // The output is indented four spaces, as QJsonDocument's indented format writes it.
    EXPECT_TRUE(written.contains("\n    \"capabilities\""));

    QueryAPIErrorList errors;
    const QList<CapabilityDefinition> read = readCapabilityDefinitions(written, kFile, errors);
    // Sorting by code unit gives Z, a, a, b, and equal tokens keep their input order. Both a's are
    // written, then the reader discards the one at index 2 and keeps "first a".
    EXPECT_EQ(read, (QList<CapabilityDefinition>{definitions[1], definitions[2], definitions[0]}));
    EXPECT_EQ(entries(errors),
              QStringList{"3:In file 'https://host/caps.json' at '/capabilities/2' discarded duplicate 'token'"});
    // An empty list still writes the array, byte for byte as QJsonDocument's default indented
    // output.
    EXPECT_EQ(writeCapabilityDefinitions({}), QJsonDocument(QJsonObject{{"capabilities", QJsonArray()}}).toJson());
}

TEST(CapabilityDefinitions, FormatsLocationMessagesInOneStep)
{
    // All placeholders are filled in one pass: both %2 become the path, and the %2 inside the file
    // name stays literal.
    EXPECT_EQ(formatJsonLocationMessage("In file '%1' at '%2' expected non-empty valid array '%3'. Discarding the '%2' "
                                        "entry.",
                                        "f%2", "/sdks/0", "versions"),
              "In file 'f%2' at '/sdks/0' expected non-empty valid array 'versions'. Discarding the '/sdks/0' entry.");
}
