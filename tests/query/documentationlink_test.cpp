/*
 * Tests DocumentationLink, which is built from a JSON object and a base folder. The cases show
 * that a link is invalid when its path is missing or not an array, its type is not a string, or
 * its title is empty. A location keeps its text when it starts with a lower-case scheme and "://",
 * and is otherwise resolved to an absolute path under the base folder. The last test covers the
 * optional component filter, its case-insensitive matching and whether toJson writes it.
 */
#include "query/api/documentationlink.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using namespace tessaly::zel::zelqueryapi;

namespace {
QJsonObject object(const char *json)
{
    // Malformed JSON yields a null document, whose object() is empty.
    return QJsonDocument::fromJson(json).object();
}
} // namespace

TEST(DocumentationLink, ReadsValidObjectsOnly)
{
    const QDir base("/opt/tool");
    struct Case
    {
        const char *json;
        bool valid;
        QString location;
    };
    // An empty title makes the link invalid, yet its location is still resolved; in the other
    // invalid rows the location stays empty.
    const Case cases[] = {
        {R"({"type": "help", "title": "T", "location": "docs/index.html", "path": []})", true,
         "/opt/tool/docs/index.html"},
        {R"({"type": "help", "title": "T", "location": "/abs/x.html", "path": ["a"]})", true, "/abs/x.html"},
        {R"({"type": "help", "title": "T", "location": "https://host/doc", "path": []})", true, "https://host/doc"},
        {R"({"type": "help", "title": "T", "location": "docs/index.html", "path": "a"})", false, ""},
        {R"({"type": "help", "title": "T", "location": "docs/index.html"})", false, ""},
        {R"({"type": 1, "title": "T", "location": "x", "path": []})", false, ""},
        {R"({"type": "help", "title": "", "location": "x", "path": []})", false, "/opt/tool/x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const DocumentationLink link(object(c.json), base);
        EXPECT_EQ(link.isValid(), c.valid);
        EXPECT_EQ(link.location(), c.location);
    }
}

TEST(DocumentationLink, KeepsOnlyLowerCaseSchemeLocationsAsTheyAre)
{
    const QDir base("/opt/tool");
    struct Case
    {
        const char *location;
        bool url;
    };
    // A kept location needs a lower-case ASCII letter, then lower-case letters, digits, '+', '.'
    // or '-', then "://". So "HTTP", "9p", "ht_tp", "hé", an empty scheme, a single slash,
    // "mailto:", a leading space or a folder before the scheme each make the text a file path
    // under /opt/tool.
    const Case cases[] = {
        {"http://host/a", true},  {"a+b.c-9://x", true},  {"x://", true},          {"HTTP://host/a", false},
        {"9p://x", false},        {"ht_tp://x", false},   {"http:/x", false},      {"mailto:a@b", false},
        {"://x", false},          {"h\u00e9://x", false}, {"docs/http://x", false}, {" http://x", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.location);
        const QString location = QString::fromUtf8(c.location);
        // The location is pasted into the JSON unescaped; none of these texts holds a quote or a
        // backslash.
        const QByteArray json = QByteArray(R"({"type": "help", "title": "T", "path": [], "location": ")")
                                + c.location + "\"}";
        EXPECT_EQ(DocumentationLink(object(json.constData()), base).location(),
                  c.url ? location : base.absoluteFilePath(location));
    }
}

TEST(DocumentationLink, ComponentFilters)
{
    const QDir base("/opt/tool");
    // Without a components array the filter is empty and matches any component list, even an empty
    // one.
    const DocumentationLink none(object(R"({"type": "t", "title": "T", "location": "l", "path": [],
                                            "filters": {"other": 1}})"),
                                 base);
    EXPECT_TRUE(none.filterComponents().isEmpty());
    EXPECT_TRUE(none.filterComponentNames().isEmpty());
    EXPECT_TRUE(none.matchesComponents({}));
    const DocumentationLink notArray(object(R"({"type": "t", "title": "T", "location": "l", "path": [],
                                                "filters": {"components": "x"}})"),
                                     base);
    EXPECT_TRUE(notArray.filterComponentNames().isEmpty());

    // Non-string entries in path and components read as empty strings, so 2 and 7 both become "".
    const DocumentationLink filtered(object(R"({"type": "t", "title": "T", "location": "l", "path": ["p", 2],
                                                "filters": {"components": ["Radio", 7]}})"),
                                     base);
    EXPECT_EQ(filtered.filterComponentNames(), (QStringList{"Radio", ""}));
    EXPECT_EQ(filtered.pathTexts(), (QStringList{"p", ""}));
    // A match needs one listed component equal to a filter name, ignoring case: "RADIO" matches
    // "Radio", while "usb" alone matches nothing.
    EXPECT_TRUE(filtered.matchesComponents({"usb", "RADIO"}));
    EXPECT_FALSE(filtered.matchesComponents({"usb"}));
    const QJsonObject json = filtered.toJson("proj", true);
    EXPECT_EQ(json.value("project").toString(), "proj");
    EXPECT_EQ(json.value("location").toString(), "/opt/tool/l");
    EXPECT_EQ(json.value("filters").toObject().value("components").toArray().size(), 2);
    // The second argument decides whether the filters are written into the JSON.
    EXPECT_FALSE(filtered.toJson("proj", false).contains("filters"));
}
