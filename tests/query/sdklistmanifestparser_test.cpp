#include "query/core/manifests/sdklistmanifestparser.h"

#include "tests/query/manifestparsing.h"
#include "tests/query/querytestutils.h"

#include <gtest/gtest.h>

using namespace tessaly::zel::zelqueryapi;
using namespace querytest;

namespace {

const QString kUrl = QStringLiteral("https://host/sdk-list.xml");
const QString kStart = "start 3 Starting to parse SDK list manifest with URL '" + kUrl + "'";
const QString kFinish = "finish 3 Finished parsing SDK list manifest with URL '" + kUrl + "' %1";

} // namespace

TEST(SdkListManifestParser, ReadsTheUrlsAsWritten)
{
    SdkListManifestParser parser(nullptr,
                                 "<sdk-manifest-list>\n<sdk-manifest><name>x</name></sdk-manifest>\n"
                                 "<sdk-manifest><uri> one.json </uri></sdk-manifest>\n"
                                 "<sdk-manifest><uri>\t\n</uri></sdk-manifest>\n"
                                 "<sdk-manifest><uri>https://cdn/two.json</uri></sdk-manifest>\n"
                                 "<group><sdk-manifest><uri>nested.json</uri></sdk-manifest></group>\n"
                                 "<sdk-manifest><uri>one.json</uri></sdk-manifest>\n"
                                 "</sdk-manifest-list>",
                                 QUrl(kUrl));
    StepRecorder steps(parser);
    EXPECT_TRUE(parser.parse());
    EXPECT_EQ(parser.manifestUrls(), (QList<QUrl>{QUrl("one.json"), QUrl("https://cdn/two.json"), QUrl("one.json")}));
    EXPECT_EQ(entries(parser.errors()),
              (QStringList{"3:The field \"URI\" is missing [url: " + kUrl + ", line: 2]",
                           "3:The field \"URI\" is missing [url: " + kUrl + ", line: 4]"}));
    EXPECT_EQ(steps.steps, (QStringList{kStart, "verbose 4 Found manifest URL: 'one.json'",
                                        "verbose 4 Found manifest URL: 'https://cdn/two.json'",
                                        "verbose 4 Found manifest URL: 'one.json'", kFinish.arg(1)}));
}

TEST(SdkListManifestParser, EmptyAndUnreadableDocuments)
{
    struct Case
    {
        const char *name;
        QString text;
        bool result;
        QString error;
    };
    const QList<Case> cases = {
        {"no children", "<sdk-manifest-list/>", true, QString()},
        {"another root", "<super-manifest/>",  false,
         "4:Expected <sdk-manifest-list> but found <super-manifest> [url: " + kUrl + ", line: 1]"},
        {"not well-formed", "<sdk-manifest-list><sdk-manifest>", false, "4:XML error parsing '" + kUrl + "'. Location "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SdkListManifestParser parser(nullptr, c.text, QUrl(kUrl));
        StepRecorder steps(parser);
        EXPECT_EQ(parser.parse(), c.result);
        EXPECT_TRUE(parser.manifestUrls().isEmpty());
        if (c.error.isEmpty()) {
            EXPECT_TRUE(parser.errors().isEmpty());
        } else {
            ASSERT_EQ(parser.errors().size(), 1);
            EXPECT_TRUE(entries(parser.errors()).first().startsWith(c.error));
        }
        EXPECT_EQ(steps.steps, (QStringList{kStart, kFinish.arg(int(c.result))}));
    }
}
