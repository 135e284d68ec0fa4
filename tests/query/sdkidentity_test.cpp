#include "query/api/sdkidentity.h"

#include "tests/query/manifestfakes.h"
#include "tests/query/querytestutils.h"

#include <gtest/gtest.h>

#include <optional>

using namespace tessaly::zel::zelqueryapi;
using namespace querytest;

namespace {

QStringList versionsOf(const QList<std::shared_ptr<const SdkItem>> &items)
{
    QStringList versions;
    for (const auto &item : items)
        versions.append(item->version().toString(true));
    return versions;
}

} // namespace

TEST(SdkIdentity, GroupsListTheirVersionsNewestFirst)
{
    const auto group = sdkGroup("s", {sdkItem("s", Version(1, 0)), sdkItem("s", Version(3, 0)),
                                      sdkItem("s", Version(2, 0))});
    EXPECT_EQ(versionsOf(group->items()), (QStringList{"3.0", "2.0", "1.0"}));
    EXPECT_EQ(versionsOf(group->itemsRef()), (QStringList{"1.0", "3.0", "2.0"}));

    const auto item = sdkItem("s", Version(1, 0), {{"repo", "release-v1.0.0"}});
    EXPECT_TRUE(item->containsAsset(ItemKey("repo", "release-v1.0.0")));
    EXPECT_FALSE(item->containsAsset(ItemKey("Repo", "release-v1.0.0")));
    EXPECT_FALSE(item->containsAsset(ItemKey("repo", "release-v1.0")));
}

TEST(SdkIdentity, EqualityIgnoresTheOrigin)
{
    const SdkIdentity a("sdk", Version(2, 0), ManifestOrigin("", ManifestOrigin::SystemSuperManifest));
    const SdkIdentity b("sdk", Version(2, 0, 0), ManifestOrigin("pack", ManifestOrigin::InstalledPack));
    EXPECT_EQ(a, b);
    EXPECT_NE(a, SdkIdentity("SDK", Version(2, 0)));
    EXPECT_NE(a, SdkIdentity("sdk", Version(2, 1)));
    EXPECT_EQ(std::optional<SdkIdentity>(), std::optional<SdkIdentity>());
    EXPECT_NE(std::optional<SdkIdentity>(a), std::optional<SdkIdentity>());
    EXPECT_EQ(std::optional<SdkIdentity>(a), std::optional<SdkIdentity>(b));
}

TEST(SdkIdentity, OriginNames)
{
    struct Case
    {
        int kind;
        const char *written;
        int readBack;
    };
    const Case cases[] = {
        {ManifestOrigin::SystemSuperManifest, "public", ManifestOrigin::SystemSuperManifest},
        {ManifestOrigin::InstalledPack, "pack", ManifestOrigin::InstalledPack},
        {ManifestOrigin::EnabledEarlyAccessPack, "pack", ManifestOrigin::InstalledPack},
        {ManifestOrigin::UserSuperManifest, "", ManifestOrigin::Unknown},
        {ManifestOrigin::InactivePack, "", ManifestOrigin::Unknown},
        {ManifestOrigin::Unknown, "", ManifestOrigin::Unknown},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        const SdkIdentity identity("s", Version(1, 0), ManifestOrigin("x", c.kind));
        EXPECT_EQ(identity.originName(), c.written);
        EXPECT_EQ(sdkOriginKind(identity.originName()), c.readBack);
    }
    EXPECT_EQ(sdkOriginKind("PUBLIC"), ManifestOrigin::SystemSuperManifest);
    EXPECT_EQ(sdkOriginKind("Pack"), ManifestOrigin::InstalledPack);
    EXPECT_EQ(sdkOriginKind("user"), ManifestOrigin::Unknown);
}

TEST(SdkIdentity, MatchesByIdIgnoringCaseAndByVersionValue)
{
    const auto first = sdkItem("mysdk", Version(2, 0, 0));
    const auto second = sdkItem("mysdk", Version(2, 0, 0, 0));
    const QList<std::shared_ptr<const SdkGroup>> groups = {sdkGroup("other", {sdkItem("other", Version(2, 0))}),
                                                           sdkGroup("mysdk", {sdkItem("mysdk", Version(1, 0)), first,
                                                                              second})};
    const QString message = "no %1 %2 in %3";
    struct Case
    {
        const char *name;
        QString id;
        Version version;
        std::shared_ptr<const SdkItem> found;
        QStringList errors;
    };
    const Case cases[] = {
        {"id of another case, version with fewer parts: the first equal one", "MySdk", Version(2, 0), first, {}},
        {"no such id", "none", Version(2, 0, 1), nullptr, {"3:no none 2.0.1 in the place"}},
        {"no such version", "mysdk", Version(3, 1), nullptr, {"3:no mysdk 3.1 in the place"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QueryAPIErrorList errors;
        EXPECT_EQ(matchSdkIdentity(c.id, c.version, groups, errors, message, {"the place"}, 3), c.found);
        EXPECT_EQ(entries(errors), c.errors);
    }
}

TEST(SdkIdentity, FromTheSettings)
{
    const auto sdk = sdkItem("mysdk", Version(2, 0, 0));
    const QList<std::shared_ptr<const SdkGroup>> groups = {sdkGroup("mysdk", {sdk})};
    const QString noMatch = "3:SDK ID \"%1\" and version \"%2\", from the Centralized Settings, has no match in the "
                            "manifest database";
    struct Case
    {
        const char *name;
        QString id;
        QString version;
        int mode;
        std::shared_ptr<const SdkItem> found;
        QStringList errors;
    };
    const Case cases[] = {
        {"match", "MySdk", "2.0", 1, sdk, {}},
        {"empty version", "mysdk", "", 1, nullptr, {}},
        {"empty id", "", "2.0", 1, nullptr, {}},
        {"mode 3 never selects", "mysdk", "2.0", 3, nullptr, {}},
        {"unreadable version",
         "mysdk",
         "abc",
         1,
         nullptr,
         {"3:Couldn't parse SDK version string of 'abc' from the Centralized Settings. Error: Invalid version"}},
        {"unknown id", "nosdk", "2.0", 1, nullptr, {noMatch.arg("nosdk", "2.0")}},
        {"unknown version", "mysdk", " 2.1.3 ", 2, nullptr, {noMatch.arg("mysdk", "2.1.3")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto settings = std::make_shared<FakeSettings>();
        settings->values.insert(SettingSdkId, c.id);
        settings->values.insert(SettingSdkVersion, c.version);
        QueryAPIErrorList errors;
        EXPECT_EQ(sdkIdentityFromSettings(settings, c.mode, groups, errors), c.found);
        EXPECT_EQ(entries(errors), c.errors);
    }
}
