/*
 * Checks manifest groups of the three kinds (library, board and application) as the shared
 * querytest builders create them from a GroupSpec and fill them with items built from an ItemSpec.
 * A group with no items reports its own spec fields, while a group with items shows fields of its
 * newest item. The stored list keeps insertion order, and sorting happens only on request. Other
 * tests cover lookup and removal, representative and latest-release selection, narrowing copies
 * that share item pointers, and clones. They also cover compatibility between boards and
 * applications, capability text, repository URI matching and the typed item builders, which need
 * the group held by a shared pointer.
 */
#include "tests/query/manifestmodel.h"

#include <gtest/gtest.h>

using namespace tessaly::zel::zelqueryapi;
using namespace querytest;

namespace {

// Builds an ItemSpec that sets only the commit and the flow versions. Other fields keep their
// defaults, and the default flow list {1} means every item built here supports flow 1 unless a
// test passes its own list.
ItemSpec version(const QString &commit, const QList<int> &flows = {1})
{
    ItemSpec spec;
    spec.commit = commit;
    spec.flows = flows;
    return spec;
}

/// A library group of the commits, added in that order.
std::shared_ptr<LibGroup> groupOf(const QStringList &commits, const GroupSpec &spec = GroupSpec())
{
    // Each item is built by libItem with the same group it is added to. Repeated commits are
    // stored as repeated entries, which the removal test relies on.
    auto group = libGroup(spec);
    for (const QString &commit : commits)
        group->addItem(libItem(group, version(commit)));
    return group;
}

QString commitOf(const std::shared_ptr<ManifestItem> &item)
{
    return item ? item->commit() : QStringLiteral("<none>");
}

} // namespace

// A group with no items has to answer from its GroupSpec alone. Every lookup, representative and
// latest-release query yields null or empty, and the type name depends only on the kind of group.
TEST(ManifestGroup, WithoutItemsReportsItsOwnFields)
{
    GroupSpec spec;
    spec.name = "Own";
    spec.description = "own text";
    spec.summary = "board summary";
    spec.documentationUrl = QUrl("https://docs.example/b");
    spec.mcu = "MCU1";
    const auto group = libGroup(spec);
    EXPECT_EQ(group->displayName(), "Own");
    EXPECT_EQ(group->description(), "own text");
    EXPECT_TRUE(group->sortedItems().isEmpty());
    EXPECT_FALSE(group->findItem("release-v1.0.0"));
    EXPECT_FALSE(group->representativeItem(0));
    EXPECT_FALSE(group->latestReleaseOfMajor(1));
    EXPECT_FALSE(group->hasItems());
    // No file URL was set, and fileUrl is expected to equal uri.
    EXPECT_EQ(group->fileUrl(), group->uri());
    EXPECT_EQ(group->typeName(), "Middleware");

    const auto board = bspGroup(spec);
    EXPECT_EQ(board->summary(), "board summary");
    EXPECT_EQ(board->documentationUrl(), QUrl("https://docs.example/b"));
    // chips() returns a pair whose first member carries the spec's mcu value.
    EXPECT_EQ(board->chips().first, "MCU1");
    EXPECT_EQ(board->typeName(), "Board");
    EXPECT_EQ(appGroup(spec)->typeName(), "Application");
}

// The newest item decides the shown fields even when it was built against a different group with
// other spec values. Removing it brings back the older item's values.
TEST(ManifestGroup, FieldsShownComeFromTheNewestItem)
{
    GroupSpec spec;
    spec.name = "Old name";
    spec.summary = "old";
    auto board = bspGroup(spec);
    board->addItem(bspItem(board, version("release-v1.0.0")));
    GroupSpec newer = spec;
    newer.name = "New name";
    newer.summary = "new";
    auto other = bspGroup(newer);
    // The v2 item is built with the other group, so it carries the new name and summary although
    // it is added to board.
    board->addItem(bspItem(other, version("release-v2.0.0")));
    EXPECT_EQ(board->displayName(), "New name");
    EXPECT_EQ(board->summary(), "new");
    // A fresh item with the same commit stands in for the stored one, so removeItem does not need
    // the stored pointer.
    board->removeItem(bspItem(other, version("release-v2.0.0")));
    EXPECT_EQ(board->displayName(), "Old name");
    EXPECT_EQ(board->summary(), "old");
    // Only the v1 entry is left after the removal.
    EXPECT_EQ(commitsOf(board->items()), QStringList{"release-v1.0.0"});
}

// items() returns insertion order and sortedItems() a newly ordered list, while sortItems()
// reorders the stored list by a different rule. The three orders must be told apart.
TEST(ManifestGroup, KeepsItemsStoredAndSortsThemOnDemand)
{
    auto group = libGroup(GroupSpec());
    group->addItem(libItem(group, version("release-v1.2.0", {1})));
    group->addItem(libItem(group, version("latest-v1.X", {1})));
    group->addItem(libItem(group, version("master", {1, 2})));
    EXPECT_EQ(commitsOf(group->items()), (QStringList{"release-v1.2.0", "latest-v1.X", "master"}));
    // Newest first is expected: master, which lists flows 1 and 2, ranks above latest-v1.X and
    // release-v1.2.0, which list only flow 1.
    EXPECT_EQ(commitsOf(group->sortedItems()), (QStringList{"master", "latest-v1.X", "release-v1.2.0"}));
    group->addItem(libItem(group, version("release-v9.0.0", {2})));
    // release-v9.0.0, listing only flow 2, is expected at the top, ahead of master.
    EXPECT_EQ(commitsOf(group->sortedItems()),
              (QStringList{"release-v9.0.0", "master", "latest-v1.X", "release-v1.2.0"}));
    QStringList libCommits;
    for (const auto &item : group->libItems())
        libCommits.append(item->commit());
    // libItems is expected to give the same order as sortedItems, not the stored insertion order.
    EXPECT_EQ(libCommits, commitsOf(group->sortedItems()));

    // sortItems orders the stored list by version key only.
    group->sortItems();
    // This order differs from sortedItems above. Code that needs the newest-first view must call
    // sortedItems rather than rely on the stored order after sortItems.
    EXPECT_EQ(commitsOf(group->items()), (QStringList{"latest-v1.X", "release-v9.0.0", "release-v1.2.0", "master"}));

    EXPECT_EQ(commitOf(group->findItem("master")), "master");
    // Commit lookup is case-sensitive: "Master" finds nothing.
    EXPECT_FALSE(group->findItem("Master"));
    EXPECT_TRUE(group->hasItem("latest-v1.X"));
    // True because master and release-v9.0.0 list flow 2.
    EXPECT_TRUE(group->supportsFlowVersion(2));
    group->clearItems();
    // After clearItems the sorted view is empty as well.
    EXPECT_TRUE(group->sortedItems().isEmpty());
}

// When two items share a commit or compare as equal versions, the result is expected to be fixed
// by the items and their stored order.
TEST(ManifestGroup, FindsTheNewestOfEqualCommitsAndItemsOfTheSameVersionInStoredOrder)
{
    auto group = libGroup(GroupSpec());
    const auto oneFlow = libItem(group, version("release-v1.0.0", {1}));
    const auto twoFlows = libItem(group, version("release-v1.0.0", {1, 2}));
    group->setItems({oneFlow, twoFlows});
    // Of two items with the same commit, the one listing flows 1 and 2, stored second, is expected
    // back.
    EXPECT_EQ(group->findItem("release-v1.0.0"), twoFlows);

    // release-v1.0 and release-v1.0.0 compare equal: the stored order decides, every time.
    for (const bool shortFirst : {true, false}) {
        auto ties = libGroup(GroupSpec());
        GroupSpec named;
        named.name = "short";
        // Each tie item is built against its own group, named short or long, so displayName
        // reveals which item the group treats as newest.
        const auto shortName = libItem(libGroup(named), version("release-v1.0"));
        named.name = "long";
        const auto longName = libItem(libGroup(named), version("release-v1.0.0"));
        ties->setItems(shortFirst ? QList<std::shared_ptr<ManifestItem>>{shortName, longName}
                                  : QList<std::shared_ptr<ManifestItem>>{longName, shortName});
        // In both runs the item stored first supplies the name.
        EXPECT_EQ(ties->displayName(), shortFirst ? "short" : "long");
    }
}

// removeItem drops one entry that matches the given item's identity, while removeItemInstance
// matches the pointer itself.
TEST(ManifestGroup, RemovesByIdentityOrInstance)
{
    auto group = groupOf({"a", "b", "a"});
    const auto stranger = libItem(group, version("a"));
    // The stranger is a different object with commit a. Only the first of the two stored a entries
    // is removed, leaving b then a.
    group->removeItem(stranger);
    EXPECT_EQ(commitsOf(group->items()), (QStringList{"b", "a"}));
    // Removing a commit that is absent changes nothing.
    group->removeItem(libItem(group, version("zzz")));
    EXPECT_EQ(group->items().size(), 2);
    const auto b = group->items().first();
    group->addItem(b);
    // b is now stored twice as the same pointer. The expected result {a} shows that
    // removeItemInstance drops both entries.
    group->removeItemInstance(b);
    EXPECT_EQ(commitsOf(group->items()), QStringList{"a"});
}

// Adds two enabled early-access versions, release-v1.0.0 and latest-v1.X, and two plain ones,
// release-v2.0.0 and latest-v2.X.
TEST(ManifestGroup, RepresentativeItem)
{
    auto group = libGroup(GroupSpec());
    ItemSpec early = version("release-v1.0.0");
    early.origin = ManifestOrigin("eap", ManifestOrigin::EnabledEarlyAccessPack);
    ItemSpec earlyLatest = version("latest-v1.X");
    earlyLatest.origin = early.origin;
    group->addItem(libItem(group, early));
    group->addItem(libItem(group, version("release-v2.0.0")));
    group->addItem(libItem(group, version("latest-v2.X")));
    group->addItem(libItem(group, earlyLatest));
    struct Case
    {
        int flags;
        const char *commit;
    };
    // In this table, flags 1 and 3 pick the early-access versions, and flags 2 and 3 pick a
    // release commit over a latest one. With flags 0 the plain latest-v2.X wins.
    const Case cases[] = {{0, "latest-v2.X"}, {1, "latest-v1.X"}, {2, "release-v2.0.0"}, {3, "release-v1.0.0"}};
    for (const Case &c : cases) {
        EXPECT_EQ(commitOf(group->representativeItem(c.flags)), c.commit) << c.flags;
        // representativeLibItem is expected to agree with representativeItem for every flag value.
        EXPECT_EQ(commitOf(group->representativeLibItem(c.flags)), c.commit) << c.flags;
    }
    // With flags 2 and only a latest commit there is no release to pick, so the result is null.
    EXPECT_FALSE(groupOf({"latest-v1.X"})->representativeItem(2));
}

TEST(ManifestGroup, LatestReleaseOfMajor)
{
    struct Case
    {
        const char *name;
        QStringList commits;
        QStringList notForLocking;
        QStringList earlyAccess;
        int major;
        const char *chosen;
    };
    // Releases of the asked major compare part by part as numbers, so 3.10.0 beats 3.1.2. A
    // missing minor or patch counts as 0, so release-v3.0.1 beats release-v3. Versions marked not
    // for locking are skipped, and an enabled early-access release of that major, 3.1.0 here, is
    // preferred over a higher plain 3.2.0.
    const Case cases[] = {
        {"greatest minor and patch", {"release-v3", "release-v3.1", "release-v3.1.2", "release-v3.10.0"}, {}, {}, 3,
         "release-v3.10.0"},
        {"a major alone reads as N.0 and qualifies", {"release-v3"}, {}, {}, 3, "release-v3"},
        {"N.0.1 after N", {"release-v3", "release-v3.0.1"}, {}, {}, 3, "release-v3.0.1"},
        {"no release of the major", {"release-v2.9", "latest-v3.X"}, {}, {}, 3, "<none>"},
        {"minor without patch qualifies", {"release-v3", "release-v3.1"}, {}, {}, 3, "release-v3.1"},
        {"other majors and kinds ignored", {"release-v4.0.0", "latest-v3.X", "master", "release-v3.0.1"}, {}, {}, 3,
         "release-v3.0.1"},
        {"not for locking skipped", {"release-v3.2.0", "release-v3.1.0"}, {"release-v3.2.0"}, {}, 3,
         "release-v3.1.0"},
        {"enabled early access first", {"release-v3.2.0", "release-v3.1.0"}, {}, {"release-v3.1.0"}, 3,
         "release-v3.1.0"},
        {"early access of another major ignored", {"release-v3.2.0", "release-v4.1.0"}, {}, {"release-v4.1.0"}, 3,
         "release-v3.2.0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every row starts from a fresh group, so rows cannot affect each other.
        auto group = libGroup(GroupSpec());
        for (const QString &commit : c.commits) {
            ItemSpec spec = version(commit);
            // Each commit listed in the row's notForLocking or earlyAccess column gets that flag
            // or origin, and every other commit keeps the defaults.
            spec.notForLocking = c.notForLocking.contains(commit);
            if (c.earlyAccess.contains(commit))
                spec.origin = ManifestOrigin("eap", ManifestOrigin::EnabledEarlyAccessPack);
            group->addItem(libItem(group, spec));
        }
        EXPECT_EQ(commitOf(group->latestReleaseOfMajor(c.major)), c.chosen);
    }
}

// Narrowing methods return new groups that hold the very same item pointers and copy the pack id
// and availability. The original group keeps all its items until removeExcludedItems changes it in
// place.
TEST(ManifestGroup, NarrowingCopiesShareTheItems)
{
    GroupSpec spec;
    spec.precedence = 1;
    auto group = libGroup(spec);
    ItemSpec old = version("release-v1.0.0");
    old.toolsMax = Version(3, 0);
    ItemSpec current = version("release-v2.0.0");
    current.toolsMin = Version(3, 1);
    group->addItem(libItem(group, old));
    group->addItem(libItem(group, current));
    group->setPackId("pack");
    group->setAvailability(1);
    group->setFileUrl(QUrl("file:///packs/g"));

    // release-v1.0.0 allows tools only up to 3.0, so it drops out for 3.1. release-v2.0.0 needs at
    // least 3.1 and stays.
    const auto narrowed = group->filteredByToolsVersion(Version(3, 1));
    EXPECT_EQ(commitsOf(narrowed->items()), QStringList{"release-v2.0.0"});
    // The kept entry is the same pointer as the original group's last item, not a copy.
    EXPECT_EQ(narrowed->items().first(), group->items().last());
    EXPECT_EQ(narrowed->packId(), "pack");
    EXPECT_EQ(narrowed->availability(), 1);
    EXPECT_EQ(narrowed->fileUrl(), narrowed->uri());
    // The copy keeps the library kind, not just the ManifestGroup base.
    EXPECT_TRUE(std::dynamic_pointer_cast<LibGroup>(narrowed));
    EXPECT_EQ(group->items().size(), 2);
    // Against an empty Version neither item qualifies, so the copy is empty.
    EXPECT_TRUE(group->filteredByToolsVersion(Version())->items().isEmpty());

    // Keys use the group id g. Only the key mapped to 1 loses its item: release-v2.0.0, mapped to
    // 0, is kept, so the value and not mere presence in the map decides.
    ExcludedItems excluded{{ItemKey("g", "release-v1.0.0"), 1}, {ItemKey("g", "release-v2.0.0"), 0}};
    EXPECT_EQ(commitsOf(group->withoutExcludedItems(&excluded)->items()), QStringList{"release-v2.0.0"});
    // A null map excludes nothing.
    EXPECT_EQ(group->withoutExcludedItems(nullptr)->items().size(), 2);
    // Unlike withoutExcludedItems, this call changes the group itself.
    group->removeExcludedItems(excluded);
    EXPECT_EQ(commitsOf(group->items()), QStringList{"release-v2.0.0"});
}

// Every kind clones into the same concrete type along with its kind's fields. Fields a kind does
// not keep stay empty even when the spec sets them.
TEST(ManifestGroup, ClonesEveryKindWithItsFields)
{
    GroupSpec spec;
    spec.summary = "s";
    spec.mutexGroup = "m";
    spec.libraryType = 2;
    spec.hidden = true;
    spec.keywords = {"k"};
    spec.requiredV2 = "r2";
    spec.required = "r";
    spec.provided = "p";
    // clone returns a base pointer. If the concrete kind were lost, the cast would yield null and
    // the ASSERT would stop the test.
    const auto board = std::dynamic_pointer_cast<BspGroup>(bspGroup(spec)->clone());
    ASSERT_TRUE(board);
    EXPECT_EQ(board->summary(), "s");
    // A board is expected to keep no required capability text, although the spec sets one.
    EXPECT_TRUE(board->requiredCapabilitiesText().isEmpty());
    const auto lib = std::dynamic_pointer_cast<LibGroup>(libGroup(spec)->clone());
    ASSERT_TRUE(lib);
    EXPECT_EQ(lib->mutexGroup(), "m");
    EXPECT_EQ(lib->libraryType(), 2);
    EXPECT_TRUE(lib->isHidden());
    EXPECT_EQ(lib->requiredCapabilitiesV2Text(), "r2");
    EXPECT_EQ(lib->providedCapabilitiesText(), "p");
    const auto app = std::dynamic_pointer_cast<AppGroup>(appGroup(spec)->clone());
    ASSERT_TRUE(app);
    EXPECT_EQ(app->keywords(), QStringList{"k"});
    // An application is expected to keep no provided capability text.
    EXPECT_TRUE(app->providedCapabilitiesText().isEmpty());
    // shared_from_this works on the clone, so the clone is owned by the returned shared pointer.
    EXPECT_EQ(app->shared_from_this(), app);
}

// A board version provides radio, and the application versions require radio or wifi, so only the
// radio one is compatible.
TEST(ManifestGroup, CompatibilityAcrossGroups)
{
    GroupSpec spec;
    auto boards = bspGroup(spec);
    ItemSpec provides = version("release-v1.0.0");
    provides.provided = "radio";
    boards->addItem(bspItem(boards, provides));
    auto apps = appGroup(spec);
    ItemSpec needsRadio = version("release-v1.0.0");
    needsRadio.required = "radio";
    ItemSpec needsWifi = version("release-v2.0.0");
    needsWifi.required = "wifi";
    const auto radioApp = appItem(apps, needsRadio);
    const auto wifiApp = appItem(apps, needsWifi);
    apps->addItem(radioApp);
    apps->addItem(wifiApp);

    // Both firstCompatibleItem and firstCompatibleAppItem return the radio application item for
    // the board version.
    EXPECT_EQ(apps->firstCompatibleItem(*boards->items().first()), radioApp);
    EXPECT_EQ(apps->firstCompatibleAppItem(*boards->items().first()), radioApp);
    EXPECT_TRUE(boards->hasCompatibleItem(*radioApp));
    EXPECT_FALSE(boards->hasCompatibleItem(*wifiApp));
    // Compatibility is expected both ways between the groups while at least one pair of versions
    // matches.
    EXPECT_TRUE(apps->isCompatibleWith(*boards));
    EXPECT_TRUE(boards->isCompatibleWith(*apps));
    apps->removeItem(radioApp);
    // With the radio version gone only wifi is required, which no board version provides.
    EXPECT_FALSE(apps->isCompatibleWith(*boards));
    // Commits are compared only when bspItems holds exactly one entry. Otherwise an empty list is
    // compared and the expectation fails.
    EXPECT_EQ(commitsOf(boards->bspItems().size() == 1 ? boards->items() : QList<std::shared_ptr<ManifestItem>>()),
              QStringList{"release-v1.0.0"});
    EXPECT_EQ(apps->appItems().size(), 1);
}

// capabilitiesText returns the provided text when it is not empty, and the required text
// otherwise.
TEST(ManifestGroup, CapabilitiesTextIsTheProvidedOrElseTheRequiredText)
{
    const struct
    {
        const char *name;
        QString required;
        QString provided;
        QString expected;
    } cases[] = {
        {"provided only", "", "cap_a", "cap_a"},
        {"required only", "cap_b", "", "cap_b"},
        {"both: the provided wins", "cap_b", "cap_a", "cap_a"},
        {"neither", "", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GroupSpec spec;
        spec.required = c.required;
        spec.provided = c.provided;
        // Each row builds a new library group whose spec sets only the two texts.
        EXPECT_EQ(libGroup(spec)->capabilitiesText(), c.expected);
    }
    // A board has no required text and an application no provided text.
    GroupSpec spec;
    spec.required = "cap_req";
    spec.provided = "cap_prov";
    // The board ignores the required text and the application ignores the provided one, so each
    // shows the only text its kind keeps.
    EXPECT_EQ(bspGroup(spec)->capabilitiesText(), "cap_prov");
    EXPECT_EQ(appGroup(spec)->capabilitiesText(), "cap_req");
}

// matchesUri compares repository locations loosely. The .git suffix, its letter case and a
// trailing slash do not matter, but the scheme, the organisation path and the repository name do.
TEST(ManifestGroup, MatchesUriOfTheSameRepository)
{
    GroupSpec spec;
    spec.uri = QUrl("https://git.example/org/lib.git");
    const auto group = libGroup(spec);
    const struct
    {
        const char *url;
        bool matches;
    } cases[] = {
        {"https://git.example/org/lib.git", true},
        {"https://git.example/org/lib", true},
        {"https://git.example/org/lib.GIT/", true},
        {"https://git.example/org/lib2.git", false},
        {"https://git.example/other/lib.git", false},
        {"http://git.example/org/lib.git", false},
        {"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        // An empty URL never matches.
        EXPECT_EQ(group->matchesUri(QUrl(c.url)), c.matches);
    }
}

// The typed builders fill the new item's group-level fields from the group, add the item to the
// group and return the concrete item pointer.
TEST(ManifestGroup, EveryKindBuildsAndAddsItsOwnItems)
{
    GroupSpec spec;
    spec.id = "asset";
    spec.name = "Asset";
    spec.description = "about it";
    spec.keywords = {"wifi"};
    spec.libraryType = 2;

    const auto board = bspGroup(spec);
    const std::shared_ptr<BspItem> bsp =
        board->addBspItem("1.0", "release-v1.0.0", QString(), QString(), {1, 2}, Version(), Version(), "cap_a",
                          QUrl(), false, 1, 2, 1, ManifestOrigin());
    ASSERT_TRUE(bsp);
    EXPECT_EQ(commitsOf(board->items()), QStringList{"release-v1.0.0"});
    EXPECT_EQ(board->items().first(), bsp);
    // Id and name come from the group's spec, not from the builder arguments.
    EXPECT_EQ(bsp->id(), "asset");
    EXPECT_EQ(bsp->name(), "Asset");
    EXPECT_EQ(bsp->defaultLocation(), 2);
    // The sorted view follows the new item.
    board->addBspItem("2.0", "release-v2.0.0", QString(), QString(), {1}, Version(), Version(), QString(), QUrl(),
                      false, 1, 0, 1, ManifestOrigin());
    // release-v1.0.0, which lists flows 1 and 2, is expected before release-v2.0.0, which lists
    // only flow 1.
    EXPECT_EQ(commitsOf(board->sortedItems()), (QStringList{"release-v1.0.0", "release-v2.0.0"}));

    const auto library = libGroup(spec);
    const std::shared_ptr<LibItem> lib =
        library->addLibItem("1.0", "release-v1.0.0", QString(), QString(), {2}, Version(), Version(), QString(),
                            QString(), "cap_b", QUrl(), false, 2, 1, false, 0, ManifestOrigin());
    ASSERT_TRUE(lib);
    EXPECT_EQ(library->libItems(), QList<std::shared_ptr<LibItem>>{lib});
    // libraryType and description are taken from the group's spec.
    EXPECT_EQ(lib->libraryType(), 2);
    EXPECT_EQ(lib->description(), "about it");

    const auto application = appGroup(spec);
    const std::shared_ptr<AppItem> app = application->addAppItem(
        "1.0", "release-v1.0.0", QString(), {2}, Version(), Version(), QString(), QString(), QUrl(), 0,
        ManifestOrigin());
    ASSERT_TRUE(app);
    EXPECT_EQ(application->appItems(), QList<std::shared_ptr<AppItem>>{app});
    // Keywords are taken from the application group's spec.
    EXPECT_EQ(app->keywords(), QStringList{"wifi"});
}

// Groups created directly, not owned by a shared pointer, make the builders throw
// std::bad_weak_ptr. That is the exception shared_from_this throws when no shared pointer owns the
// object.
TEST(ManifestGroup, ItemBuildersNeedAGroupHeldByASharedPointer)
{
    BspGroup board(nullptr, "b", "B", QUrl(), QString(), QString(), QString(), 0, {}, {}, QUrl(), QString(), 1);
    EXPECT_THROW(board.addBspItem("1.0", "release-v1.0.0", QString(), QString(), {1}, Version(), Version(), QString(),
                                  QUrl(), false, 1, 0, 0, ManifestOrigin()),
                 std::bad_weak_ptr);
    // The throw leaves the group without items, so no half-built item is stored.
    EXPECT_FALSE(board.hasItems());

    LibGroup library(nullptr, "l", "L", QUrl(), QString(), QString(), QString(), QString(), 0, {}, QString(),
                     QString(), 0, 1, false);
    EXPECT_THROW(library.addLibItem("1.0", "release-v1.0.0", QString(), QString(), {1}, Version(), Version(),
                                    QString(), QString(), QString(), QUrl(), false, 0, 1, false, 0, ManifestOrigin()),
                 std::bad_weak_ptr);
    EXPECT_FALSE(library.hasItems());

    AppGroup application(nullptr, "a", "A", QUrl(), QString(), QString(), QString(), 0, {}, {}, QString());
    EXPECT_THROW(application.addAppItem("1.0", "release-v1.0.0", QString(), {1}, Version(), Version(), QString(),
                                        QString(), QUrl(), 0, ManifestOrigin()),
                 std::bad_weak_ptr);
    EXPECT_FALSE(application.hasItems());
}
