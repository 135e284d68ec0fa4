#include "query/core/manifests/sdkmanifestparser.h"

#include "query/api/sdkidentity.h"
#include "tests/query/manifestparsing.h"
#include "tests/query/querytestutils.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace tessaly::zel::zelqueryapi;
using namespace querytest;

namespace {

const QString kUrl = QStringLiteral("https://host/sdk.json");

QString expectedString(const QString &location, const QString &key)
{
    return QStringLiteral("4:In file '%1' at '%2' expected string property '%3'").arg(kUrl, location, key);
}

QJsonObject asset(const QString &name, const QString &commit)
{
    return QJsonObject{{"reponame", name}, {"commit", commit}};
}

QJsonObject sdkVersion(const QString &version, const QJsonArray &assets = {})
{
    return QJsonObject{{"version", version}, {"description", "Version " + version}, {"assets", assets}};
}

QJsonObject sdk(const QString &id, const QJsonArray &versions)
{
    return QJsonObject{{"id", id}, {"name", "SDK " + id}, {"description", "About " + id}, {"versions", versions}};
}

QByteArray document(const QJsonArray &sdks)
{
    return QJsonDocument(QJsonObject{{"sdks", sdks}}).toJson();
}

struct Read
{
    bool result = false;
    QList<std::shared_ptr<const SdkGroup>> groups;
    QStringList errors;
    QStringList steps;
};

Read readSdks(const QByteArray &json, int mode = 1, const ManifestOrigin &origin = ManifestOrigin("doc", 0))
{
    SdkManifestParser parser(nullptr, json, QUrl(kUrl), 1, origin, mode);
    StepRecorder steps(parser);
    Read out;
    out.result = parser.parse();
    out.groups = parser.sdkGroups();
    out.errors = entries(parser.errors());
    out.steps = steps.steps;
    return out;
}

QStringList assetsOf(const SdkItem &item)
{
    QStringList out;
    for (const auto &key : item.assets())
        out.append(key->id + "@" + key->version);
    return out;
}

} // namespace

TEST(SdkManifestParser, ReadsSdksVersionsAndAssets)
{
    const Read r = readSdks(document(
        {sdk(" kit ", {sdkVersion(" 1.2.3 ", {asset(" lib-a ", " release-v1.0.0 "), asset("lib-b", "master")}),
                       sdkVersion("2", {})})}));
    EXPECT_TRUE(r.result);
    EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join('\n').toStdString();
    ASSERT_EQ(r.groups.size(), 1);
    const auto &group = *r.groups.first();
    EXPECT_EQ(group.id(), "kit");
    EXPECT_EQ(group.name(), "SDK  kit");
    EXPECT_EQ(group.description(), "About  kit");
    ASSERT_EQ(group.itemsRef().size(), 2);
    const auto &first = *group.itemsRef().first();
    EXPECT_EQ(first.id(), "kit");
    EXPECT_EQ(first.version().toString(true), "1.2.3");
    EXPECT_EQ(first.description(), "Version  1.2.3");
    EXPECT_EQ(assetsOf(first), (QStringList{"lib-a@release-v1.0.0", "lib-b@master"}));
    EXPECT_EQ(first.precedence(), 1);
    EXPECT_EQ(first.origin(), ManifestOrigin("doc", 0));
    EXPECT_EQ(group.itemsRef().last()->version().toString(true), "2.0");
    EXPECT_TRUE(assetsOf(*group.itemsRef().last()).isEmpty());
    EXPECT_EQ(r.steps, (QStringList{"start 3 Starting to parse SDK manifest with URL '" + kUrl + "'",
                                    "finish 3 Finished parsing SDK manifest with URL '" + kUrl + "' 1"}));
}

TEST(SdkManifestParser, MessagesAtTheirJsonPaths)
{
    const QString versionFormat =
        "3:In file '" + kUrl + "' at '/sdks/0/0' parsing 'version' with value '1.2.3.4.5' failed with error: 'Invalid "
        "version'. Expected format: up to four decimal numbers separated with a dot, like '1.2.3.4' or '1.2.3' or "
        "'1.2' or just '1'. Discarding the 'version' entry.";
    const QString noVersions = "3:In file '" + kUrl + "' at '/sdks/0' expected non-empty valid array 'versions'. "
                               "Discarding the '/sdks/0' entry.";
    struct Case
    {
        const char *name;
        QByteArray json;
        bool result;
        QStringList errors;
        int groups;
    };
    QJsonObject noName = sdk("a", {sdkVersion("1")});
    noName.remove("name");
    QJsonObject blankVersionDescription = sdkVersion("1");
    blankVersionDescription["description"] = "  ";
    QJsonObject assetsNotArray = sdkVersion("1");
    assetsNotArray["assets"] = 3;
    QJsonObject noVersionText = sdkVersion("1");
    noVersionText.remove("version");
    const QList<Case> cases = {
        {"empty object", "{}", false,
         {"4:In file '" + kUrl + "' at '/sdks' expected array 'sdks'"}, 0},
        {"array document", "[]", false, {"4:" + kUrl + ": expected JSON object"}, 0},
        {"syntax error", "{\"sdks\": [", false, {"4:" + kUrl + "(10): unterminated array"}, 0},
        {"five-part version", document({sdk("a", {sdkVersion("1.2.3.4.5")})}), true, {versionFormat, noVersions}, 0},
        {"missing name", document({noName}), false, {expectedString("/sdks/0", "name")}, 1},
        {"blank version description", document({sdk("a", {blankVersionDescription, sdkVersion("2")})}), false,
         {expectedString("/sdks/0/0", "description")}, 1},
        {"missing version text", document({sdk("a", {noVersionText})}), false,
         {expectedString("/sdks/0/0", "version"), noVersions}, 0},
        {"assets not an array", document({sdk("a", {assetsNotArray})}), false,
         {"4:In file '" + kUrl + "' at '/sdks/0/0' expected array 'assets'", noVersions}, 0},
        {"versions not an array", document({QJsonObject{{"id", "a"}, {"name", "n"}, {"description", "d"}}}), false,
         {"4:In file '" + kUrl + "' at '/sdks/0' expected array 'versions'"}, 0},
        {"elements that are no objects", document({1, sdk("b", {sdkVersion("1", {asset("x", "1"), "y"}), true})}),
         false,
         {"4:In file '" + kUrl + "' at '/sdks/0' expected JSON object",
          "4:In file '" + kUrl + "' at '/sdks/1/0/1' expected JSON object",
          "4:In file '" + kUrl + "' at '/sdks/1/1' expected JSON object"},
         1},
        {"third SDK's asset without commit",
         document({sdk("a", {sdkVersion("1")}), sdk("b", {sdkVersion("1")}),
                   sdk("c", {sdkVersion("1", {asset("x", "1"), QJsonObject{{"reponame", "y"}}})})}),
         false, {expectedString("/sdks/2/0/1", "commit")}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Read r = readSdks(c.json);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.errors, c.errors);
        EXPECT_EQ(r.groups.size(), c.groups);
        EXPECT_EQ(r.steps.last(),
                  QString("finish 3 Finished parsing SDK manifest with URL '%1' %2").arg(kUrl).arg(int(c.result)));
    }
}

TEST(SdkManifestParser, RepeatedIdsAreDroppedWithAllTheirNamesakes)
{
    const Read assets = readSdks(document(
        {sdk("a", {sdkVersion("1", {asset("Lib", "1"), asset("lib", "2"), asset("other", "3"), asset("LIB", "4")})})}));
    EXPECT_TRUE(assets.result);
    EXPECT_EQ(assets.errors, QStringList{"3:Duplicate asset definitions with reponame 'lib' detected in file '" + kUrl +
                                         "' at '/sdks/0/0'. Discarding all of them."});
    ASSERT_EQ(assets.groups.size(), 1);
    EXPECT_EQ(assetsOf(*assets.groups.first()->itemsRef().first()), QStringList{"other@3"});

    const Read sdks = readSdks(document({sdk("Kit", {sdkVersion("1")}), sdk("other", {sdkVersion("1")}),
                                         sdk("KIT", {sdkVersion("2")}), sdk("kit", {sdkVersion("3")})}));
    EXPECT_TRUE(sdks.result);
    EXPECT_EQ(sdks.errors, QStringList{"3:Duplicate SDK definitions with ID 'KIT' detected in file '" + kUrl +
                                       "'. Discarding all of them."});
    ASSERT_EQ(sdks.groups.size(), 1);
    EXPECT_EQ(sdks.groups.first()->id(), "other");
}

TEST(SdkManifestParser, LocalContentTakesTheOriginOfEachVersion)
{
    QJsonObject fromPack = sdkVersion("1");
    fromPack["sourceId"] = " pack-1 ";
    fromPack["sourceType"] = "PACK";
    const QJsonObject bare = sdkVersion("2");
    const QByteArray json = document({sdk("a", {fromPack, bare})});

    const Read local = readSdks(json, 2, ManifestOrigin("doc", 0));
    EXPECT_TRUE(local.result);
    EXPECT_EQ(local.errors, (QStringList{"2:In file '" + kUrl + "' at '/sdks/0/1' expected string property 'sourceId'",
                                         "2:In file '" + kUrl + "' at '/sdks/0/1' expected string property 'sourceType'"}));
    ASSERT_EQ(local.groups.size(), 1);
    EXPECT_EQ(local.groups.first()->itemsRef().at(0)->origin(), ManifestOrigin("pack-1", ManifestOrigin::InstalledPack));
    EXPECT_EQ(local.groups.first()->itemsRef().at(1)->origin(), ManifestOrigin("", ManifestOrigin::Unknown));

    for (const auto &[mode, origin] : {std::pair{1, ManifestOrigin("doc", 0)}, std::pair{2, ManifestOrigin("doc", 3)}}) {
        const Read other = readSdks(json, mode, origin);
        EXPECT_TRUE(other.errors.isEmpty());
        ASSERT_EQ(other.groups.size(), 1);
        EXPECT_EQ(other.groups.first()->itemsRef().at(0)->origin(), origin);
    }
}
