/*
 * Runs ManifestParser on dependency manifest XML and checks the depender-dependee pairs, reported
 * errors, log errors and progress steps it produces. readDependencies does one parse with a log
 * capture and a step recorder attached, then flattens everything into a Read. It also checks the
 * start and finish step messages on every call. The tests show pairs kept in document order, and
 * that each fault drops only the element it affects while parsing goes on.
 */
#include "query/core/manifests/manifestparser.h"

#include "tests/query/manifestparsing.h"
#include "tests/query/querytestutils.h"

#include <gtest/gtest.h>

using namespace tessaly::zel::zelqueryapi;
using namespace querytest;

namespace {

const QString kUrl = QStringLiteral("https://host/deps.xml");

// pairs holds each dependency as "id/version -> id/version"; raw keeps the parser's own pairs so
// tests can compare depender identity.
struct Read
{
    bool result = false;
    QStringList pairs;
    QStringList errors;
    QStringList verbose;
    QStringList logErrors;
    QList<ManifestParser::DependencyPair> raw;
};

Read readDependencies(const QByteArray &xml)
{
    LogCapture log;
    // The URL given here appears in every error location and in the start step message checked
    // below.
    ManifestParser parser(log.logger(), QUrl(kUrl), xml, 0, {}, ManifestOrigin(), 1, nullptr);
    // Attached before parse so the start and finish steps are captured.
    StepRecorder steps(parser);
    Read out;
    out.result = parser.parse();
    for (const auto &[depender, dependee] : parser.dependencies())
        out.pairs.append(depender->id + "/" + depender->version + " -> " + dependee->id + "/" + dependee->version);
    out.raw = parser.dependencies();
    out.errors = entries(parser.errors());
    out.verbose = steps.of("verbose");
    out.logErrors = log.messagesOf("ERROR");
    // value(1) gives an empty string when fewer than two start steps exist, so the check fails
    // instead of reading past the end.
    EXPECT_EQ(steps.of("start").value(1), "start 5 Processing Dependency manifest: " + kUrl);
    // The finish message ends in 0 or 1, taken from the parse result.
    EXPECT_EQ(steps.of("finish").value(0),
              QString("finish 5 Finished processing Dependency manifest %1").arg(int(out.result)));
    return out;
}

} // namespace

TEST(DependencyManifest, PairsInDocumentOrder)
{
    const Read r = readDependencies(
        "<dependencies version=\"2.0\"><depender><id>app</id><versions>"
        "<version><commit>v1</commit><dependees><dependee><id>lib1</id><commit>a</commit></dependee>"
        "<dependee><id>lib2</id><commit>b</commit></dependee></dependees></version>"
        "<version><commit>v2</commit><dependees><dependee><id>lib1</id><commit>c</commit></dependee>"
        "<dependee><id>lib3</id><commit>d</commit></dependee></dependees></version>"
        "<version><commit>v3</commit><dependees/></version>"
        "</versions></depender></dependencies>");
    EXPECT_TRUE(r.result);
    // Version v3 has no dependees and adds no pair, though it still writes a verbose line.
    EXPECT_EQ(r.pairs, (QStringList{"app/v1 -> lib1/a", "app/v1 -> lib2/b", "app/v2 -> lib1/c", "app/v2 -> lib3/d"}));
    ASSERT_EQ(r.raw.size(), 4);
    // Both pairs of one version share the same depender object; the next version has another one.
    EXPECT_EQ(r.raw[0].first, r.raw[1].first); // one depender key per version
    EXPECT_NE(r.raw[1].first, r.raw[2].first);
    EXPECT_EQ(r.verbose,
              (QStringList{"verbose 6 Depender with ID: 'app' and commit: 'v1' depends on\n"
                           "\tdependee with ID: 'lib1' and commit: 'a'\n\tdependee with ID: 'lib2' and commit: 'b'",
                           "verbose 6 Depender with ID: 'app' and commit: 'v2' depends on\n"
                           "\tdependee with ID: 'lib1' and commit: 'c'\n\tdependee with ID: 'lib3' and commit: 'd'",
                           "verbose 6 Depender with ID: 'app' and commit: 'v3' depends on"}));
    EXPECT_TRUE(r.errors.isEmpty());
}

TEST(DependencyManifest, FaultsSkipOnlyWhatTheyConcern)
{
    struct Case
    {
        const char *name;
        QByteArray xml;
        QStringList pairs;
        QStringList errors;
        QStringList logErrors;
    };
    const QString at = " [url: " + kUrl + ", line: %1]";
    // Each case shows parsing carrying on past its fault. A depender without an id still yields a
    // pair with an empty id, and a depender without versions is skipped while the next one is
    // read. A dependee without a commit ends its own version, losing z/3 but keeping x/1, while v2
    // is still read. A commit of only whitespace is reported as empty rather than missing.
    const QList<Case> cases = {
        {"depender without id",
         "<dependencies>\n<depender><versions><version><commit>v1</commit><dependees><dependee><id>x</id>"
         "<commit>1</commit></dependee></dependees></version></versions></depender></dependencies>",
         {"/v1 -> x/1"},
         {"4:The required field \"id\" is missing." + at.arg(2)},
         {"The required field 'id' is empty or missing"}},
        {"depender without versions",
         "<dependencies>\n<depender><id>a</id></depender>\n<depender><id>b</id><versions><version><commit>v</commit>"
         "<dependees><dependee><id>x</id><commit>1</commit></dependee></dependees></version></versions></depender>"
         "</dependencies>",
         {"b/v -> x/1"},
         {"4:The required element \"versions\" is missing for the 'a' ID." + at.arg(2)},
         {}},
        {"version without dependees",
         "<dependencies><depender><id>a</id><versions><version><commit>v1</commit></version>"
         "<version><commit>v2</commit><dependees><dependee><id>x</id><commit>1</commit></dependee></dependees>"
         "</version></versions></depender></dependencies>",
         {"a/v2 -> x/1"},
         {"4:Missing the \"dependees\" element for the 'a' depender." + at.arg(0)},
         {}},
        {"dependee without commit stops its version",
         "<dependencies><depender><id>a</id><versions><version><commit>v1</commit><dependees>"
         "<dependee><id>x</id><commit>1</commit></dependee>\n<dependee><id>y</id></dependee>"
         "<dependee><id>z</id><commit>3</commit></dependee></dependees></version>"
         "<version><commit>v2</commit><dependees><dependee><id>x</id><commit>2</commit></dependee></dependees>"
         "</version></versions></depender></dependencies>",
         {"a/v1 -> x/1", "a/v2 -> x/2"},
         {"4:The required field \"commit\" is missing." + at.arg(2)},
         {"ManifestParser: Failed to parse Deps item a. Error: The required field 'commit' is empty or missing"}},
        {"version with empty commit",
         "<dependencies><depender><id>a</id><versions><version>\n<commit> </commit><dependees/></version>"
         "</versions></depender></dependencies>",
         {},
         {"4:The required field \"commit\" is empty." + at.arg(2)},
         {"ManifestParser: Failed to parse Deps item a. Error: The required field 'commit' is empty or missing"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Read r = readDependencies(c.xml);
        // Any single fault makes parse return false, even when pairs were produced.
        EXPECT_FALSE(r.result);
        EXPECT_EQ(r.pairs, c.pairs);
        EXPECT_EQ(r.errors, c.errors);
        EXPECT_EQ(r.logErrors, c.logErrors);
    }
}
