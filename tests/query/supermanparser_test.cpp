#include "query/core/manifests/supermanparser.h"

#include "tests/query/manifestparsing.h"
#include "tests/query/querytestutils.h"

#include <gtest/gtest.h>

using namespace tessaly::zel::zelqueryapi;
using namespace querytest;

namespace {

const QString kUrl = QStringLiteral("https://host/super.xml");

struct Read
{
    bool result = false;
    QStringList entries;
    QUrl sdkList;
    QStringList errors;
    QStringList steps;
};

QString urlText(const QUrl &url)
{
    return url.isEmpty() ? QStringLiteral("-") : url.toString();
}

Read readSuperManifest(const QString &text)
{
    SuperManParser parser(nullptr, text, QUrl(kUrl));
    StepRecorder steps(parser);
    Read out;
    out.result = parser.parse();
    for (const SuperManifestEntry &entry : parser.manifestEntries())
        out.entries.append(urlText(entry.manifestUrl) + " " + urlText(entry.dependencyUrl) + " " +
                           urlText(entry.capabilityUrl));
    out.sdkList = parser.sdkListUrl();
    out.errors = querytest::entries(parser.errors());
    out.steps = steps.steps;
    return out;
}

} // namespace

TEST(SuperManParser, EntriesByKindThenDocumentOrder)
{
    const Read r = readSuperManifest(
        "<super-manifest version=\"2.0\" sdk_list_url=\" sdks/list.xml \">\n"
        "<board-manifest-list>\n"
        "  <board-manifest dependency-url=\"b-deps.xml\" capability-url=\"   \"><uri>\n  board.xml\n  </uri></board-manifest>\n"
        "  <board-manifest dependency-url=\"orphan-deps.xml\"/>\n"
        "  <app-manifest><uri>misplaced.xml</uri></app-manifest>\n"
        "</board-manifest-list>\n"
        "<app-manifest-list><app-manifest capability-url=\"caps.json\"><uri>https://other/app.xml</uri><uri>second.xml</uri>"
        "</app-manifest></app-manifest-list>\n"
        "<board-manifest-list><board-manifest><uri>board2.xml</uri></board-manifest></board-manifest-list>\n"
        "<middleware-manifest-list><middleware-manifest><uri>mw.xml</uri></middleware-manifest>"
        "<middleware-manifest><uri>mw.xml</uri></middleware-manifest></middleware-manifest-list>\n"
        "<Super-manifest/><odd a=\"b\"/>\n"
        "</super-manifest>\n");
    EXPECT_TRUE(r.result);
    EXPECT_EQ(r.entries, (QStringList{"https://other/app.xml - caps.json", "board.xml b-deps.xml -", "board2.xml - -",
                                      "mw.xml - -", "mw.xml - -"}));
    EXPECT_EQ(r.sdkList, QUrl("sdks/list.xml"));
    EXPECT_TRUE(r.sdkList.isRelative());
    EXPECT_EQ(r.errors, QStringList{"3:The field \"URI\" is missing [url: " + kUrl + ", line: 6]"}) << r.errors.join("|").toStdString();
    EXPECT_EQ(r.steps.first(), "start 3 Starting to parse super manifest with URL '" + kUrl + "'");
    EXPECT_TRUE(r.steps.contains("verbose 5 Found SDK list manifest Url: 'sdks/list.xml'"));
    EXPECT_TRUE(r.steps.contains("verbose 5 Found manifest Url: 'board.xml'"));
    EXPECT_TRUE(r.steps.contains("verbose 5 Found dependency manifest Url: 'orphan-deps.xml'"));
    EXPECT_TRUE(r.steps.contains("finish 4 Finished processing manifest list: 'board' 0"));
    EXPECT_TRUE(r.steps.contains("finish 4 Finished processing manifest list: 'app' 1"));
    EXPECT_EQ(r.steps.filter("capability manifest").size(), 1);
    EXPECT_EQ(r.steps.last(), "finish 3 Finished parsing super manifest with URL '" + kUrl + "' 1");
}

TEST(SuperManParser, EmptyDocumentsAreValid)
{
    for (const char *text : {"<super-manifest/>", "<super-manifest version=\"2.0\"><app-manifest-list/>"
                                                  "<board-manifest-list/><middleware-manifest-list/></super-manifest>"}) {
        const Read r = readSuperManifest(text);
        EXPECT_TRUE(r.result);
        EXPECT_TRUE(r.entries.isEmpty());
        EXPECT_TRUE(r.sdkList.isEmpty());
        EXPECT_TRUE(r.errors.isEmpty());
    }
}

TEST(SuperManParser, UnreadableDocuments)
{
    struct Case
    {
        const char *name;
        QString text;
        QString error;
    };
    const QList<Case> cases = {
        {"wrong case of the root", "<?xml version=\"1.0\"?>\n<Super-Manifest/>",
         "4:Expected <super-manifest> but found <Super-Manifest> [url: " + kUrl + ", line: 2]"},
        {"another root", "<sdk-manifest-list/>",
         "4:Expected <super-manifest> but found <sdk-manifest-list> [url: " + kUrl + ", line: 1]"},
        {"not well-formed", "<super-manifest>",
         "4:XML error parsing '" + kUrl + "'. Location 1,16. Error: "},
        {"oversized", "<super-manifest>" + QString(ManifestParserBase::kMaximumDocumentSize, ' ') + "</super-manifest>",
         "4:The document '" + kUrl + "' is larger than"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Read r = readSuperManifest(c.text);
        EXPECT_FALSE(r.result);
        ASSERT_EQ(r.errors.size(), 1);
        EXPECT_TRUE(r.errors.first().startsWith(c.error)) << r.errors.first().toStdString();
        EXPECT_EQ(r.steps, QStringList{"finish 3 Finished parsing super manifest with URL '" + kUrl + "' 0"});
    }
}
