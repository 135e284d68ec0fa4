#include "query/api/orvanepack.h"
#include "query/core/orvanepackdb.h"

#include <gtest/gtest.h>

using namespace tessaly::zel::zelqueryapi;

namespace {

OrvanePack pack(const QString &guid, const QString &featureId, bool earlyAccess = false,
                const QList<DocumentationLink> &documentation = {})
{
    return OrvanePack(guid, featureId, "Title " + featureId, Version(1, 2), 12, QDir("/packs/" + featureId), "exe",
                      "image", "uninstall", "description", "tags", "help", "licenses", "release", earlyAccess,
                      documentation);
}

} // namespace

TEST(OrvanePackDb, LooksUpUsablePacksExactlyAndInOrder)
{
    OrvanePackDb db;
    EXPECT_EQ(db.packCount(), 0);
    EXPECT_FALSE(db.findPackByFeatureId("radio"));
    db.addPack(pack("g-1", "radio", false, {DocumentationLink("Guide", "/doc/a", "help")}));
    db.addPack(pack("g-1", "wifi", false, {DocumentationLink("Ref", "/doc/b", "help"), DocumentationLink()}));
    db.addPack(pack("g-2", "radio"));

    EXPECT_EQ(db.packCount(), 3);
    ASSERT_TRUE(db.findPackByFeatureId("radio"));
    EXPECT_EQ(db.findPackByFeatureId("radio")->guid(), "g-1");
    EXPECT_FALSE(db.findPackByFeatureId("Radio"));
    ASSERT_TRUE(db.findPackByGuid("g-1"));
    EXPECT_EQ(db.findPackByGuid("g-1")->featureId(), "radio");
    EXPECT_FALSE(db.findPackByGuid("G-1"));
    EXPECT_EQ(db.packs().size(), 3);
    EXPECT_EQ(db.packs().at(1)->featureId(), "wifi");
    const auto links = db.documentation();
    ASSERT_EQ(links.size(), 3);
    EXPECT_EQ(links.at(0).title(), "Guide");
    EXPECT_EQ(links.at(1).title(), "Ref");
    EXPECT_EQ(db.packs().first()->path().path(), "/packs/radio");
}

TEST(OrvanePackDb, KeepsDisabledEarlyAccessPacksByGuid)
{
    OrvanePackDb db;
    EXPECT_TRUE(db.disabledEarlyAccessGuids().isEmpty());
    EXPECT_EQ(db.disabledEarlyAccessPath("g"), QString());
    EXPECT_EQ(db.disabledEarlyAccessGuidForPath("/anything"), QString());
    EXPECT_EQ(db.disabledEarlyAccessTitleForFeatureId("x"), QString());

    db.addDisabledEarlyAccessPack("g-b", "/packs/old", "Old", "eap-b");
    db.addDisabledEarlyAccessPack("g-b", "/packs/x/../b", "Beta", "EAP-X");
    db.addDisabledEarlyAccessPack("g-a", "file:///packs/a/", "Alpha", "eap-x");
    EXPECT_EQ(db.disabledEarlyAccessGuids(), (QStringList{"g-a", "g-b"}));
    EXPECT_EQ(db.disabledEarlyAccessPath("g-b"), "/packs/b");
    EXPECT_EQ(db.disabledEarlyAccessPath("g-a"), "/packs/a");
    EXPECT_EQ(db.disabledEarlyAccessTitle("g-b"), "Beta");
    EXPECT_EQ(db.disabledEarlyAccessTitle("G-B"), QString());
    // The last in guid order whose feature id matches ignoring case.
    EXPECT_EQ(db.disabledEarlyAccessTitleForFeatureId("eap-x"), "Beta");
    EXPECT_EQ(db.packCount(), 0);
}

TEST(OrvanePackDb, FindsTheDisabledPackHoldingAPath)
{
    OrvanePackDb db;
    db.addDisabledEarlyAccessPack("g-1", "/packs/abc", "Abc", "eap-abc");
    db.addDisabledEarlyAccessPack("g-2", "/packs/eap", "Eap", "eap-eap");
    db.addDisabledEarlyAccessPack("g-3", "/", "Root", "eap-root");
    OrvanePackDb noRoot;
    noRoot.addDisabledEarlyAccessPack("g-1", "/packs/abc", "Abc", "eap-abc");
    noRoot.addDisabledEarlyAccessPack("g-2", "/packs/eap", "Eap", "eap-eap");

    struct Case
    {
        const char *path;
        const char *guid; // in noRoot
        const char *featureId;
    };
    const Case cases[] = {
        {"/packs/abc", "g-1", "eap-abc"},
        {"/packs/abc/", "g-1", "eap-abc"},
        {"/packs/abc/x/file.c", "g-1", "eap-abc"},
        {"file:///packs/abc/x/file.c", "g-1", "eap-abc"},
        {"FILE:///packs/eap/x", "g-2", "eap-eap"},
        {"/packs/eap/../abc/z", "g-1", "eap-abc"},
        {"/packs//eap/./x", "g-2", "eap-eap"},
        {"/packs/abcdef/file", "", ""},
        {"/packs/ab", "", ""},
        {"/PACKS/abc/x", "", ""},
        {"/elsewhere", "", ""},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(noRoot.disabledEarlyAccessGuidForPath(c.path), QString(c.guid));
        EXPECT_EQ(noRoot.disabledEarlyAccessFeatureIdForPath(c.path), QString(c.featureId));
    }
    // The first record in guid order that holds the path wins.
    EXPECT_EQ(db.disabledEarlyAccessGuidForPath("/packs/eap/x"), "g-2");
    EXPECT_EQ(db.disabledEarlyAccessGuidForPath("/packs/abcdef"), "g-3");
}

TEST(OrvanePackDb, ListsEarlyAccessFeatureIdsUsableFirst)
{
    OrvanePackDb db;
    EXPECT_TRUE(db.earlyAccessFeatureIds().isEmpty());
    db.addDisabledEarlyAccessPack("g-z", "/packs/z", "Z", "eap-z");
    db.addPack(pack("g-1", "plain"));
    db.addPack(pack("g-2", "eap-on", true));
    db.addDisabledEarlyAccessPack("g-a", "/packs/a", "A", "eap-a");
    // A record inside another's folder reports the feature id of the first holder in guid order.
    db.addDisabledEarlyAccessPack("g-b", "/packs/a/inner", "B", "eap-b");
    EXPECT_EQ(db.earlyAccessFeatureIds(), (QStringList{"eap-on", "eap-a", "eap-a", "eap-z"}));
}
