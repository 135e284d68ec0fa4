/*
 * Exercises the manifest item classes through small factories. Each test fills a GroupSpec and an
 * ItemSpec, builds a group with libGroup, bspGroup or appGroup, puts an item on it and checks what
 * the item reports. The anonymous-namespace helpers shorten the common case of a library item
 * whose group fields keep their defaults. The tests cover copying group fields at construction,
 * checks on release numbers, tools and flow version ranges, newest-first ordering, board naming,
 * capability sets and their texts, and how the three kinds answer role and provide queries.
 */
#include "tests/query/manifestmodel.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tessaly::zel::zelqueryapi;
using namespace querytest;

namespace {

// An empty text gives a default-constructed Version; the range test uses it both for an absent
// bound and for an unknown tools version. Any other text is read as Latin-1 and parsed.
Version v(const char *text)
{
    return *text ? Version(QStringView(QString::fromLatin1(text))) : Version();
}

// Each call builds its own fresh group, so items never share one. The default GroupSpec leaves
// every group field at its default value.
std::shared_ptr<LibItem> library(const ItemSpec &spec, const GroupSpec &groupSpec = GroupSpec())
{
    return libItem(libGroup(groupSpec), spec);
}

// Most tests care only about the commit. Flow versions default to {1}, so the item still has a
// flow version unless a test passes another list.
ItemSpec commit(const QString &text, const QList<int> &flows = {1})
{
    ItemSpec spec;
    spec.commit = text;
    spec.flows = flows;
    return spec;
}

} // namespace

TEST(ManifestItem, CopiesTheGroupsFieldsAtConstruction)
{
    GroupSpec g;
    g.id = "lib";
    g.name = "Library";
    g.uri = QUrl("https://git.example/lib-repo.git");
    g.description = "about";
    g.required = "a";
    g.provided = "p";
    g.definitions = {{"A", "a", "", "", {"lib"}}};
    auto group = libGroup(g);
    // Availability is set before the item exists, so the later change to 0 can show that the item
    // kept its own copy.
    group->setAvailability(2);
    ItemSpec spec;
    // The surrounding spaces are kept: commit() returns the text unchanged, while versionKey()
    // still classifies it as a release and versionNum comes from the spec.
    spec.commit = " release-v1.2 ";
    spec.versionNum = "1.2";
    spec.origin = ManifestOrigin("pack", ManifestOrigin::InstalledPack);
    spec.precedence = 1;
    const auto item = libItem(group, spec);
    EXPECT_EQ(item->id(), "lib");
    EXPECT_EQ(item->name(), "Library");
    EXPECT_EQ(item->url(), g.uri);
    EXPECT_EQ(item->description(), "about");
    EXPECT_EQ(item->availability(), 2);
    EXPECT_EQ(item->groupRequiredCapabilitiesText(), "a");
    EXPECT_EQ(item->groupProvidedCapabilitiesText(), "p");
    EXPECT_EQ(item->capabilityDefinitions(), g.definitions);
    EXPECT_EQ(item->commit(), " release-v1.2 ");
    EXPECT_TRUE(item->versionKey().isRelease());
    EXPECT_EQ(item->versionNum(), "1.2");
    EXPECT_EQ(item->precedence(), 1);
    EXPECT_EQ(item->origin(), spec.origin);
    // Only an origin is given, and packId is expected to be empty, so an InstalledPack origin
    // alone does not fill it.
    EXPECT_TRUE(item->packId().isEmpty());
    EXPECT_EQ(item->repoName(), "lib-repo");

    // Later changes of the group do not reach the item.
    group->setAvailability(0);
    EXPECT_EQ(item->availability(), 2);
}

TEST(ManifestItem, RefusesABadReleaseNumber)
{
    // A commit that starts with release-v must carry a well-formed number, so the empty part
    // between the dots throws. Without the v, the text is not checked as a release number and is
    // accepted.
    EXPECT_THROW(library(commit("release-v1..2")), std::runtime_error);
    EXPECT_NO_THROW(library(commit("release-1..2")));
}

TEST(ManifestItem, ChecksTheToolsVersionRange)
{
    struct Case
    {
        const char *tools;
        const char *min;
        const char *max;
        bool supported;
    };
    const Case cases[] = {
        {"3.1", "", "", true},         {"3.1", "3.2", "", false},      {"3.1", "", "3.1", true},
        {"3.1", "", "3.0", false},     {"3.1", "0.0", "0.0", true},    {"3.1.5", "", "3.1", false},
        {"", "", "", false},           {"3.2", "3.2", "3.2", true},    {"3.1.9", "3.2", "", false},
        {"3.1", "0.0.0.0", "3.1.0.0", true},
    };
    for (const Case &c : cases) {
        // Names a failing case in the output, for example "3.1.5 in [, 3.1]".
        SCOPED_TRACE(std::string(c.tools) + " in [" + c.min + ", " + c.max + "]");
        ItemSpec spec;
        spec.toolsMin = v(c.min);
        spec.toolsMax = v(c.max);
        EXPECT_EQ(library(spec)->supportsToolsVersion(v(c.tools)), c.supported);
    }
}

TEST(ManifestItem, FlowVersions)
{
    // maxFlowVersion is the largest listed value, so {2, 1} gives 2. An empty list reports 1, yet
    // an empty list supports no flow version, not even 1.
    EXPECT_EQ(library(commit("a", {1}))->maxFlowVersion(), 1);
    EXPECT_EQ(library(commit("a", {2, 1}))->maxFlowVersion(), 2);
    EXPECT_EQ(library(commit("a", {}))->maxFlowVersion(), 1);
    EXPECT_FALSE(library(commit("a", {}))->supportsFlowVersion(1));
    EXPECT_TRUE(library(commit("a", {1, 2}))->supportsFlowVersion(2));
}

TEST(ManifestItem, SortsNewestFirstKeepingTiesInOrder)
{
    auto group = libGroup(GroupSpec());
    const QList<std::shared_ptr<ManifestItem>> items{
        libItem(group, commit("release-v2.0.0", {1})), libItem(group, commit("master", {2})),
        libItem(group, commit("release-v1.0.0", {1, 2})), libItem(group, commit("latest-v1.X", {2})),
        libItem(group, commit("release-v1.0", {1, 2})),
    };
    // release-v2.0.0 sorts last although its number is highest, because it is the only item whose
    // highest flow version is 1. Among the items that reach flow 2, latest-v1.X comes before the
    // releases and the releases come before master.
    EXPECT_EQ(commitsOf(sortNewestFirst(items)),
              (QStringList{"latest-v1.X", "release-v1.0.0", "release-v1.0", "master", "release-v2.0.0"}));
    // Equal items keep the order they came in, whichever it is.
    const QList<std::shared_ptr<ManifestItem>> swapped{items[4], items[2]};
    EXPECT_EQ(commitsOf(sortNewestFirst(swapped)), (QStringList{"release-v1.0", "release-v1.0.0"}));
    // isNewerThan is strict. latest-v1.X beats release-v1.0.0, while release-v1.0.0 and
    // release-v1.0 are each not newer than the other, which is why the sort must keep their input
    // order.
    EXPECT_TRUE(ManifestItem::isNewerThan(items[3], items[2]));
    EXPECT_FALSE(ManifestItem::isNewerThan(items[2], items[4]));
    EXPECT_FALSE(ManifestItem::isNewerThan(items[4], items[2]));
}

TEST(ManifestItem, NamesTheBoardWithoutTargetPrefix)
{
    GroupSpec g;
    g.uri = QUrl("https://git.example/TARGET_KIT_ABC.git");
    // Only an upper-case TARGET_ prefix is stripped from the repository name; the lower-case form
    // is kept whole.
    EXPECT_EQ(library(ItemSpec(), g)->bspName(), "KIT_ABC");
    g.uri = QUrl("https://git.example/target_kit_abc.git");
    EXPECT_EQ(library(ItemSpec(), g)->bspName(), "target_kit_abc");
}

TEST(LibItem, BuildsItsCapabilitiesFromGroupAndVersionTexts)
{
    GroupSpec g;
    g.required = "a";
    ItemSpec spec;
    spec.required = "b";
    const auto plain = library(spec, g);
    // With no V2 texts, the V2 set equals the V1 set, which is the union of the group's and the
    // version's requirements.
    EXPECT_EQ(plain->requiredCapabilities().tokens(), (QSet<QString>{"a", "b"}));
    EXPECT_EQ(plain->requiredCapabilitiesV2().tokens(), (QSet<QString>{"a", "b"}));

    // The version's V2 text replaces its V1 text in the V2 set, so b goes away. The brackets are
    // removed, but the comma stays inside one token, c,d.
    spec.requiredV2 = "[c,d]";
    EXPECT_EQ(library(spec, g)->requiredCapabilitiesV2().tokens(), (QSet<QString>{"a", "c,d"}));
    // The group's V2 text likewise replaces the group's V1 text, so a goes away and e stands next
    // to c,d.
    g.requiredV2 = "e";
    EXPECT_EQ(library(spec, g)->requiredCapabilitiesV2().tokens(), (QSet<QString>{"e", "c,d"}));

    // An invalid token parsed for both requirement sets is recorded once.
    ItemSpec invalid;
    invalid.required = "9lives x";
    invalid.provided = "9lives y-z";
    // The list keeps first-seen order. y-z from the provided text is rejected too, so provided
    // texts are checked as well as required ones.
    EXPECT_EQ(library(invalid)->invalidCapabilityTokens(), (QStringList{"9lives", "y-z"}));
}

TEST(LibItem, CapabilityTexts)
{
    struct Case
    {
        const char *provided;
        const char *required;
        QString v1;
        QString v2;
    };
    const QString p = "Provided capabilities: x";
    const QString r = "Required capabilities: [a],[b]";
    // V1 joins the provided and required lines with one newline, while V2 puts a blank line
    // between them. Required tokens appear bracketed and comma-joined, so "a b" becomes [a],[b]. A
    // side with no tokens drops its line, and no tokens at all give an empty text.
    const Case cases[] = {
        {"x", "a b", p + "\n" + r, p + "\n\n" + r},
        {"", "a b", r, r},
        {"x", "", p, p},
        {"", "", "", ""},
    };
    for (const Case &c : cases) {
        ItemSpec spec;
        spec.provided = c.provided;
        spec.required = c.required;
        const auto item = library(spec);
        EXPECT_EQ(item->capabilitiesText(), c.v1);
        EXPECT_EQ(item->capabilitiesTextV2(), c.v2);
    }
}

TEST(ManifestItems, KindsAnswerTheirRoles)
{
    GroupSpec g;
    g.defaultLocation = 1;
    auto board = bspGroup(g);
    ItemSpec spec;
    // The bsp_gen4 token makes bspGenerations report 4, both for a board and for a library.
    spec.provided = "bsp_gen4";
    const auto bsp = bspItem(board, spec);
    const auto app = appItem(appGroup(g), spec);
    const auto lib = libItem(libGroup(g), spec);

    EXPECT_TRUE(bsp->isBsp() && !bsp->isLib() && !bsp->isApp());
    EXPECT_TRUE(app->isApp() && !app->isBsp() && !app->isLib());
    EXPECT_TRUE(lib->isLib() && !lib->isBsp() && !lib->isApp());
    EXPECT_EQ(dynamicCastLibItem(lib), lib);
    EXPECT_FALSE(dynamicCastLibItem(bsp));
    EXPECT_FALSE(dynamicCastLibItem(nullptr));

    // A board shows only provided capabilities and an app only required ones. Each kind prints its
    // heading even when it has no tokens.
    EXPECT_EQ(bsp->capabilitiesText(), "Provided capabilities: bsp_gen4");
    EXPECT_EQ(bspItem(board)->capabilitiesText(), "Provided capabilities: ");
    EXPECT_EQ(app->capabilitiesText(), "Required capabilities: ");
    EXPECT_EQ(app->providedCapabilities().text(), "Provided capabilities: ");
    EXPECT_FALSE(bsp->requiredCapabilitiesV2().hasTokens());
    EXPECT_EQ(bsp->bspGenerations(), QList<int>{4});
    EXPECT_EQ(lib->bspGenerations(), QList<int>{4});

    // A board takes the version's location over the group's. An app reports 1 although its group
    // says 2. A library takes the group's 2.
    EXPECT_EQ(bsp->defaultLocation(), 1);
    spec.versionLocation = 2;
    EXPECT_EQ(bspItem(board, spec)->defaultLocation(), 2);
    g.defaultLocation = 2;
    EXPECT_EQ(appItem(appGroup(g))->defaultLocation(), 1);
    EXPECT_EQ(libItem(libGroup(g))->defaultLocation(), 2);
}

TEST(ManifestItems, ProvideAlongTheKindsAndTheirRequirements)
{
    GroupSpec g;
    ItemSpec provides;
    provides.provided = "a b";
    ItemSpec needs;
    needs.required = "a";
    ItemSpec requiresMissing;
    requiresMissing.required = "z";
    const auto board = bspItem(bspGroup(g), provides);
    const auto lib = libItem(libGroup(g), provides);
    const auto libNeeding = libItem(libGroup(g), needs);
    const auto app = appItem(appGroup(g), needs);
    const auto appMissing = appItem(appGroup(g), requiresMissing);
    const auto appFree = appItem(appGroup(g));

    // Here a board provides to a library and an app whose needs it covers but does not receive
    // from them. An app does not provide to another app, even one with no needs. A library
    // provides to another library. A board without capabilities still serves an app that needs
    // nothing, while the unmet z blocks appMissing.
    EXPECT_TRUE(board->canProvideTo(*libNeeding));
    EXPECT_TRUE(board->canProvideTo(*app));
    EXPECT_FALSE(libNeeding->canProvideTo(*board));
    EXPECT_FALSE(app->canProvideTo(*board));
    EXPECT_FALSE(app->canProvideTo(*appFree));
    EXPECT_TRUE(lib->canProvideTo(*libNeeding));
    EXPECT_FALSE(board->canProvideTo(*appMissing));
    EXPECT_TRUE(bspItem(bspGroup(g))->canProvideTo(*appFree));
    EXPECT_TRUE(app->capabilitiesMatch(*board));

    // V2 requirements, when present, decide.
    ItemSpec v2;
    v2.required = "a";
    v2.requiredV2 = "z";
    // The board covers the V1 requirement a, so this refusal comes from z alone.
    EXPECT_FALSE(board->canProvideTo(*appItem(appGroup(g), v2)));

    // Compatibility needs a shared flow version.
    ItemSpec flow2 = needs;
    flow2.flows = {2};
    // app and the board share flow 1. flow2 has the same requirements but only flow 2, so
    // compatibility fails on the flow version alone.
    EXPECT_TRUE(app->isCompatibleWith(*board));
    EXPECT_FALSE(appItem(appGroup(g), flow2)->isCompatibleWith(*board));
}

TEST(AppItem, MatchesKeywordsIgnoringCase)
{
    GroupSpec g;
    g.keywords = {"Bluetooth", "low-power"};
    const auto app = appItem(appGroup(g));
    // A word matches when it is a case-insensitive substring of a group keyword. An empty word
    // matches nothing, and an empty list gives false.
    EXPECT_TRUE(app->matchesKeywords({"", "tooth"}));
    EXPECT_TRUE(app->matchesKeywords({"POWER"}));
    EXPECT_FALSE(app->matchesKeywords({"", "wifi"}));
    EXPECT_FALSE(app->matchesKeywords({}));
}
