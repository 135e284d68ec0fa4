/*
 * Exercises ManifestDbMaker by merging hand-built library, board and application groups into a
 * fresh database built for tools version 3.2, then checking lookups, listings and the errors each
 * merge returns. The anonymous-namespace helpers place each group at a fixed git URL derived from
 * a repository name and give it one "release-v1.0.0" item unless told otherwise. Most tests merge
 * with mode 1; mode 2 and mode 3 appear only where the kind-conflict rule differs. The checks
 * cover narrowing to the tools version and to an SDK, precedence and repository-name conflicts,
 * dependency validation, early-access passes, kit lookup, merge-order independence and duplicate
 * SDK definitions.
 */
#include "query/core/manifestdb/manifestdbmaker.h"

#include "tests/query/manifestmodel.h"
#include "tests/query/querytestutils.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include <utility>

using namespace tessaly::zel::zelqueryapi;
using namespace querytest;

namespace {

/// A group spec of the id at "https://git.example/<repo>.git".
GroupSpec at(const QString &id, const QString &repo, int precedence = 0)
{
    // The name is set equal to the id, so name-based checks such as bspItemsForKit's
    // found[0]->name() see the id.
    GroupSpec spec;
    spec.id = id;
    spec.name = id;
    // The repository name the database indexes is the last path segment without ".git"; for
    // example, repo "kit" gives ".../kit.git", which findGroupByRepoName("kit") matches.
    spec.uri = QUrl("https://git.example/" + repo + ".git");
    spec.precedence = precedence;
    return spec;
}

// A default Version() sets no minimum; giving Version(4, 0) hides the item from a database built
// for tools 3.2, as the first test shows.
ItemSpec release(const QString &commit, const Version &toolsMin = Version())
{
    ItemSpec spec;
    spec.commit = commit;
    spec.toolsMin = toolsMin;
    return spec;
}

// Each item is made through make(group, item) so it is bound to its group before it is added;
// items keep list order, and the same group pointer is returned.
template<typename Group, typename MakeItem>
std::shared_ptr<Group> withItems(std::shared_ptr<Group> group, MakeItem make, const QList<ItemSpec> &items)
{
    for (const ItemSpec &item : items)
        group->addItem(make(group, item));
    return group;
}

// The default single release gives the group one version; passing an explicit empty list would
// leave the group without items.
std::shared_ptr<LibGroup> library(const GroupSpec &spec, const QList<ItemSpec> &items = {release("release-v1.0.0")})
{
    return withItems(libGroup(spec), [](const auto &g, const ItemSpec &i) { return libItem(g, i); }, items);
}

std::shared_ptr<BspGroup> board(const GroupSpec &spec, const QList<ItemSpec> &items = {release("release-v1.0.0")})
{
    return withItems(bspGroup(spec), [](const auto &g, const ItemSpec &i) { return bspItem(g, i); }, items);
}

std::shared_ptr<AppGroup> application(const GroupSpec &spec, const QList<ItemSpec> &items = {release("release-v1.0.0")})
{
    return withItems(appGroup(spec), [](const auto &g, const ItemSpec &i) { return appItem(g, i); }, items);
}

// Keeps the order of the input, so the assertions also check that the database lists groups in id
// order.
QStringList idsOf(const QList<std::shared_ptr<ManifestGroup>> &groups)
{
    QStringList ids;
    for (const auto &group : groups)
        ids.append(group->id());
    return ids;
}

// Builds the message expected for each group discarded by a repository-name conflict; kind is the
// plural label, such as "Boards".
QString repoConflict(const QString &kind, const QString &id, const QString &repo)
{
    return QStringLiteral("4:All %1 with ID \"%2\" in this super-manifest will be discarded because found other item "
                          "which refers to the same git reponame (%3).")
        .arg(kind, id, repo);
}

} // namespace

TEST(ManifestDb, LookupsNarrowToTheToolsVersion)
{
    // lib-a has only a 4.0 item and lib-b has 4.0 and 0.9, so for tools 3.2 lib-a has nothing
    // usable and lib-b keeps only 0.9.
    ManifestDbMaker db(Version(3, 2));
    db.mergeGroup(library(at("lib-a", "repo-a"), {release("release-v1.0.0", Version(4, 0))}), 1);
    db.mergeGroup(library(at("lib-b", "repo-b"), {release("release-v1.0.0", Version(4, 0)), release("release-v0.9")}),
                  1);
    ASSERT_EQ(idsOf(db.allGroups()), (QStringList{"lib-a", "lib-b"}));

    // groupById returns the stored group even when no item suits the tools, while findGroup
    // returns null for it.
    EXPECT_TRUE(db.groupById("lib-a"));
    EXPECT_FALSE(db.findGroup("lib-a"));
    EXPECT_EQ(idsOf(db.filteredGroups()), QStringList{"lib-b"});
    const auto narrowed = db.findGroup("lib-b");
    ASSERT_TRUE(narrowed);
    EXPECT_EQ(commitsOf(narrowed->items()), QStringList{"release-v0.9"});
    // findGroup hands back a narrowed copy, not the stored group, which still holds both items.
    EXPECT_NE(narrowed, db.groupById("lib-b"));
    EXPECT_EQ(db.groupById("lib-b")->items().size(), 2);
    // findItem looks at stored items, so the 4.0 item of lib-a is found even though the tools
    // cannot use it.
    EXPECT_TRUE(db.findItem(ItemKey("lib-a", "release-v1.0.0")));
    EXPECT_FALSE(db.findItem(ItemKey("lib-a", "release-v9")));
    // The kind-specific lookups return null for a group of another kind.
    EXPECT_FALSE(db.findBspGroup("lib-b"));
    EXPECT_TRUE(db.findLibGroup("lib-b"));
    EXPECT_EQ(db.allLibGroups().size(), 2);
    EXPECT_TRUE(db.allBspGroups().isEmpty());
}

TEST(ManifestDb, ConstFormsListTheSameGroupsAsTheMutableForms)
{
    // lib-b holds 4.0, 0.9 and 0.8; the filter below drops 0.8 and the tools drop 4.0, so only 0.9
    // should remain.
    ManifestDbMaker db(Version(3, 2));
    db.mergeGroup(library(at("lib-a", "repo-a"), {release("release-v1.0.0", Version(4, 0))}), 1);
    db.mergeGroup(library(at("lib-b", "repo-b"), {release("release-v1.0.0", Version(4, 0)), release("release-v0.9"),
                                                  release("release-v0.8")}),
                  1);
    db.mergeGroup(board(at("bsp-c", "repo-c")), 1);
    const ManifestDbMaker &readOnly = db;
    const auto ids = [](const QList<std::shared_ptr<const ManifestGroup>> &groups) {
        QStringList result;
        for (const auto &group : groups)
            result.append(group->id());
        return result;
    };

    // The stored groups themselves, unnarrowed, in id order.
    const QList<std::shared_ptr<const ManifestGroup>> all = readOnly.allGroups(ManifestDbMaker::ConstGroups());
    // The ConstGroups tag selects the const overload; its list must match the mutable one in order
    // and content.
    ASSERT_EQ(ids(all), (QStringList{"bsp-c", "lib-a", "lib-b"}));
    // Each const entry must be the very object groupById returns, not a copy.
    for (const auto &group : all)
        EXPECT_EQ(group.get(), db.groupById(group->id()).get());

    // Narrowed, filtered copies, like the mutable form: lib-a keeps nothing for tools 3.2.
    const ManifestDbMaker::ItemFilter notOld = [](const std::shared_ptr<const ManifestItem> &item) {
        return item->commit() != "release-v0.8";
    };
    const QList<std::shared_ptr<const ManifestGroup>> kept =
        readOnly.filteredGroups(notOld, ManifestDbMaker::ConstGroups());
    ASSERT_EQ(ids(kept), (QStringList{"bsp-c", "lib-b"}));
    EXPECT_EQ(ids(kept), idsOf(db.filteredGroups(notOld)));
    // Filtered results are copies: lib-b's copy differs from the stored group, which keeps all
    // three items.
    EXPECT_NE(kept.at(1).get(), db.groupById("lib-b").get());
    EXPECT_EQ(commitsOf(kept.at(1)->items()), QStringList{"release-v0.9"});
    EXPECT_EQ(db.groupById("lib-b")->items().size(), 3);
    // An empty filter still narrows by tools version, so lib-a is still left out.
    EXPECT_EQ(ids(readOnly.filteredGroups({}, ManifestDbMaker::ConstGroups())), (QStringList{"bsp-c", "lib-b"}));
}

TEST(ManifestDb, FindsGroupsByRepositoryNameAndUrl)
{
    // Both applications use repository "shared"; the first has only a 4.0 item, which tools 3.2
    // cannot use.
    ManifestDbMaker db(Version(3, 2));
    // Two applications may share a repository.
    db.mergeGroup(application(at("a-app", "shared", 0), {release("release-v1.0.0", Version(4, 0))}), 1);
    db.mergeGroup(application(at("b-app", "shared", 0)), 1);
    ASSERT_EQ(idsOf(db.allGroups()), (QStringList{"a-app", "b-app"}));
    ASSERT_TRUE(db.findGroupByRepoName("shared"));
    // The repository-name lookup is expected to give the later merged group, b-app, and to be
    // case-sensitive.
    EXPECT_EQ(db.findGroupByRepoName("shared")->id(), "b-app");
    EXPECT_FALSE(db.findGroupByRepoName("Shared"));

    // groupByUrl ignores a trailing slash, a missing ".git" and the case of the ".git" suffix, and
    // always gives the first group, a-app.
    EXPECT_EQ(db.groupByUrl(QUrl("https://git.example/shared.git/"))->id(), "a-app");
    EXPECT_EQ(db.groupByUrl(QUrl("https://git.example/shared"))->id(), "a-app");
    EXPECT_EQ(db.groupByUrl(QUrl("https://git.example/shared.GIT"))->id(), "a-app");
    EXPECT_FALSE(db.groupByUrl(QUrl("https://git.example/other.git")));
    // The first group of the repository has no version for the tools: no further group is tried.
    EXPECT_FALSE(db.findGroupByUrl(QUrl("https://git.example/shared.git")));
}

TEST(ManifestDb, MergeRules)
{
    // One merge call in a case: the group is built lazily so each run gets fresh objects, and mode
    // is passed as mergeGroup's second argument.
    struct Step
    {
        std::function<std::shared_ptr<ManifestGroup>()> group;
        int mode;
    };
    // Expected outcome after all steps: the remaining ids, the errors of the last merge only, and
    // the keys of discardedIds().
    struct Case
    {
        const char *name;
        std::vector<Step> steps;
        QStringList ids;
        QStringList lastErrors;
        QStringList discardedIds;
    };
    // For example, b1 and b2 on repo "kit" at equal precedence are both dropped, the error names
    // b2 then b1, and both ids are recorded as discarded; when b2 arrives at precedence 2 instead,
    // it simply replaces b1.
    const Case cases[] = {
        {"repository name conflict at equal precedence",
         {{[] { return board(at("b1", "kit")); }, 1}, {[] { return board(at("b2", "kit")); }, 1}},
         {},
         {repoConflict("Boards", "b2", "kit"), repoConflict("Boards", "b1", "kit")},
         {"b1", "b2"}},
        {"higher precedence replaces the other id",
         {{[] { return board(at("b1", "kit", 0)); }, 1}, {[] { return board(at("b2", "kit", 2)); }, 1}},
         {"b2"}, {}, {}},
        {"lower precedence is dropped",
         {{[] { return board(at("b1", "kit", 2)); }, 1}, {[] { return board(at("b2", "kit", 0)); }, 1}},
         {"b1"}, {}, {}},
        {"a discarded repository refuses later groups up to its precedence",
         {{[] { return board(at("b1", "kit")); }, 1},
          {[] { return board(at("b2", "kit")); }, 1},
          {[] { return board(at("b3", "kit")); }, 1}},
         {}, {repoConflict("Boards", "b3", "kit")}, {"b1", "b2"}},
        {"a discarded repository lets a higher precedence in",
         {{[] { return board(at("b1", "kit")); }, 1},
          {[] { return board(at("b2", "kit")); }, 1},
          {[] { return board(at("b3", "kit", 1)); }, 1}},
         {"b3"}, {}, {"b1", "b2"}},
        {"two kinds under one id at one precedence",
         {{[] { return library(at("x", "lib")); }, 1}, {[] { return board(at("x", "lib")); }, 1}},
         {},
         {"3:\"Middleware\" and \"Board\" items with ID \"x\" were found in this super-manifest. All items with ID "
          "\"x\" in this super-manifest will be discarded."},
         {"x"}},
        {"a discarded id refuses silently",
         {{[] { return library(at("x", "lib")); }, 1},
          {[] { return board(at("x", "lib")); }, 1},
          {[] { return library(at("x", "lib2")); }, 1}},
         {}, {}, {"x"}},
        {"two kinds, online: the higher stays",
         {{[] { return library(at("x", "lib", 0)); }, 1}, {[] { return board(at("x", "lib", 2)); }, 1}}, {"x"}, {},
         {}},
        {"two kinds, local content: the held stays",
         {{[] { return library(at("x", "lib", 0)); }, 2}, {[] { return board(at("x", "lib", 2)); }, 2}}, {"x"}, {},
         {}},
        {"URIs differ at equal precedence",
         {{[] { return library(at("x", "one")); }, 1}, {[] { return library(at("x", "two")); }, 1}},
         {},
         {"4:The 'Middleware' group has conflict in 'URI' field. All manifest groups with ID \"x\" and precedence "
          "\"System\" will be discarded."},
         {"x"}},
        {"every version excluded earlier",
         {{[] { return library(at("x", "lib")); }, 1},
          {[] {
               // An item restricted to flows 1 and 2; after this merge, the third merge of a plain
               // x is expected to report that all items were filtered out, leaving no group and no
               // discarded id.
               ItemSpec flows = release("release-v1.0.0");
               flows.flows = {1, 2};
               return library(at("x", "lib"), {flows});
           },
           1},
          {[] { return library(at("x", "lib")); }, 1}},
         {},
         {"2:Middleware with ID \"x\" will be skipped since all items were filtered out due to merge conflicts."},
         {}},
    };
    // Each case runs against its own database, so discarded ids and indexes never carry over
    // between cases.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ManifestDbMaker db(Version(3, 2));
        QueryAPIErrorList last;
        for (const Step &step : c.steps)
            last = db.mergeGroup(step.group(), step.mode);
        EXPECT_EQ(idsOf(db.allGroups()), c.ids);
        EXPECT_EQ(entries(last), c.lastErrors);
        EXPECT_EQ(db.discardedIds().keys(), c.discardedIds);
    }
}

TEST(ManifestDb, TwoKindsInModeThreeTheIncomingStays)
{
    ManifestDbMaker db(Version(3, 2));
    // In mode 3, an incoming board at precedence 0 replaces a held library at precedence 2 with no
    // error, unlike mode 2, where the held group stays.
    db.mergeGroup(library(at("x", "lib", 2)), 3);
    EXPECT_TRUE(db.mergeGroup(board(at("x", "lib", 0)), 3).isEmpty());
    EXPECT_TRUE(db.bspGroupById("x"));
}

TEST(ManifestDb, MergedGroupsRelayTheirMessagesAndSortTheirVersions)
{
    ManifestDbMaker db(Version(3, 2));
    // The second group differs only in category, so it merges into the stored x instead of
    // conflicting.
    GroupSpec first = at("x", "lib");
    first.category = "A";
    GroupSpec second = first;
    second.category = "B";
    db.mergeGroup(library(first, {release("release-v1.0.0")}), 1);
    // The spy is attached after the first merge, so it counts only the messages relayed during the
    // second.
    QSignalSpy verbose(&db, &ManifestDbMaker::verboseOutput);
    EXPECT_TRUE(db.mergeGroup(library(second, {release("release-v2.0.0"), release("release-v1.0.0")}), 1).isEmpty());
    EXPECT_GE(verbose.size(), 1);
    // The merged versions come out newest first, even though 1.0.0 was held first.
    EXPECT_EQ(commitsOf(db.groupById("x")->items()), (QStringList{"release-v2.0.0", "release-v1.0.0"}));
    // The relay ends with the merge.
    const qsizetype relayed = verbose.size();
    // Scratch outputs for calling the group's own merge directly.
    ExcludedItems excluded;
    QueryAPIErrorList errors;
    GroupSpec third = first;
    third.category = "C";
    // Merging straight into the stored group outside ManifestDbMaker::mergeGroup must not reach
    // the database's verboseOutput, so the relay exists only during a database merge.
    db.groupById("x")->mergeGroup(library(third), excluded, 1, errors);
    EXPECT_EQ(verbose.size(), relayed);
}

TEST(ManifestDb, SdkViewHoldsTheSdksVersionsByRepositoryName)
{
    ManifestDbMaker db(Version(3, 2));
    db.mergeGroup(library(at("lib-id", "repo-r"), {release("release-v1.0.0"), release("release-v2.0.0")}), 1);
    db.mergeGroup(library(at("other", "repo-o")), 1);
    // The SDK pins repository "repo-r" to release-v2.0.0; "repo-o" is not listed.
    const auto sdk = sdkItem("sdk", Version(1, 0), {{"repo-r", "release-v2.0.0"}});
    db.setSdk(sdk);
    EXPECT_TRUE(db.hasSdk());
    // Setting an SDK turns on the SDK view: only groups whose repository the SDK names are listed,
    // each trimmed to the pinned commit.
    EXPECT_EQ(idsOf(db.allGroups()), QStringList{"lib-id"});
    EXPECT_EQ(commitsOf(db.groupById("lib-id")->items()), QStringList{"release-v2.0.0"});
    db.useSdkView(false);
    EXPECT_EQ(db.allGroups().size(), 2);
    db.useSdkView(true);
    EXPECT_EQ(db.allGroups().size(), 1);
    db.setSdk(nullptr);
    EXPECT_FALSE(db.hasSdk());
    // With no SDK set, turning the view on shows every group again.
    db.useSdkView(true);
    EXPECT_EQ(db.allGroups().size(), 2);
}

TEST(ManifestDb, ListingsAndRecords)
{
    ManifestDbMaker db(Version(3, 2));
    GroupSpec withDefinition = at("a", "a");
    // Both groups define token "tok"; only the first definition of a token is kept, so the list
    // holds "first" and "other".
    withDefinition.definitions = {{"first", "tok", "", "", {}}};
    GroupSpec sameToken = at("b", "b");
    sameToken.definitions = {{"second", "tok", "", "", {}}, {"other", "x", "", "", {}}};
    db.mergeGroup(library(withDefinition), 1);
    db.mergeGroup(library(sameToken), 1);
    const QList<CapabilityDefinition> definitions = db.capabilityDefinitions();
    ASSERT_EQ(definitions.size(), 2);
    EXPECT_EQ(definitions[0].name, "first");

    GroupSpec databaseSpec = at("db", "db");
    databaseSpec.libraryType = DeviceDbLibrary;
    // "latest-v2.X" is listed first, yet firstDeviceDbRelease is expected to pick release-v1.0.0.
    db.mergeGroup(library(databaseSpec, {release("latest-v2.X"), release("release-v1.0.0")}), 1);
    EXPECT_EQ(db.libGroupsOfType(DeviceDbLibrary).size(), 1);
    ASSERT_TRUE(db.firstDeviceDbRelease());
    EXPECT_EQ(db.firstDeviceDbRelease()->commit(), "release-v1.0.0");

    EXPECT_TRUE(db.lookupPairText("repo", "c").isEmpty());
    // The same repository and commit registered twice: the lookup gives the later pack, "pack2".
    db.addInactivePackItem("pack1", "repo", "c");
    db.addInactivePackItem("pack2", "repo", "c");
    EXPECT_EQ(db.lookupPairText("repo", "c"), "pack2");

    db.mergeGroup(application(at("app1", "shared")), 1);
    db.mergeGroup(application(at("app2", "shared")), 1);
    // Removal by repository name takes every group on that repository, here both applications.
    db.removeGroupsByRepoName("shared");
    EXPECT_FALSE(db.groupById("app1") || db.groupById("app2"));
    db.removeGroup(db.groupById("a"));
    EXPECT_FALSE(db.groupById("a"));
}

TEST(ManifestDb, LocalRepositoryGitDirsListExistingPackFolders)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QDir().mkpath(root.filePath("pack/lib"));
    QDir().mkpath(root.filePath("user/lib2"));
    ManifestDbMaker db(Version(3, 2));
    // Builds a library whose URI is a local folder under the temporary root, at the given
    // precedence.
    const auto local = [&](const QString &id, const QString &folder, int precedence) {
        GroupSpec spec = at(id, id, precedence);
        spec.uri = QUrl::fromLocalFile(root.filePath(folder));
        return library(spec);
    };
    db.mergeGroup(local("in-pack", "pack/lib", 1), 1);
    db.mergeGroup(local("missing", "pack/gone", 1), 1);
    db.mergeGroup(local("user", "user/lib2", 2), 1);
    db.mergeGroup(library(at("remote", "remote", 1)), 1);
    // Only in-pack is listed: the missing folder, the precedence-2 user folder and the remote URL
    // do not count, and the path is canonical with "/.git" appended.
    EXPECT_EQ(db.localRepositoryGitDirs(), QStringList{QDir(root.filePath("pack/lib")).canonicalPath() + "/.git"});
}

TEST(ManifestDb, DependencyData)
{
    ManifestDbMaker db(Version(3, 2));
    db.mergeGroup(library(at("a", "a")), 1);
    db.mergeGroup(library(at("b", "b")), 1);
    const ItemKey a("a", "release-v1.0.0");
    const ItemKey b("b", "release-v1.0.0");
    // Seven additions to a leave four entries: the repeated b is stored once, while the
    // differently cased "Release-v1.0.0", the self dependency a and the unknown c are each kept.
    db.addDependency(a, b);
    db.addDependency(a, b);
    db.addDependency(a, ItemKey("b", "Release-v1.0.0"));
    db.addDependency(a, a);
    db.addDependency(a, ItemKey("c", "release-v1.0.0"));
    db.addDependency(ItemKey("ghost", "v1"), b);
    db.addDependency(ItemKey("old", "v1"), b);
    EXPECT_EQ(db.dependenciesOf(a).size(), 4);

    QueryAPIErrorList errors;
    // The "old" depender is passed in the list given to applyDependencyManifest and is expected to
    // draw no error, unlike "ghost".
    db.applyDependencyManifest(errors, {ItemKey("old", "v1")});
    EXPECT_EQ(entries(errors),
              (QStringList{"3:\"a\" \"release-v1.0.0\" requires \"b\" \"Release-v1.0.0\" which is not present in the "
                           "manifest data.",
                           "3:Dependee \"a\" \"release-v1.0.0\" is the same as the depender.",
                           "3:\"a\" \"release-v1.0.0\" requires \"c\" \"release-v1.0.0\" which is not present in the "
                           "manifest data.",
                           "3:Found unknown depender \"ghost\" \"v1\" in the dependency manifest data."}));
    // After validation only the self dependency of a is dropped; dependees missing from the
    // manifest stay listed.
    EXPECT_EQ(db.dependenciesOf(a), (QList<ItemKey>{b, ItemKey("b", "Release-v1.0.0"), ItemKey("c", "release-v1.0.0")}));
    EXPECT_TRUE(db.dependenciesOf(ItemKey("ghost", "v1")).isEmpty());
    // The shared-pointer overload gives the same data and an empty list for a null key.
    EXPECT_EQ(db.dependenciesOf(std::make_shared<const ItemKey>("old", "v1")), QList<ItemKey>{b});
    EXPECT_TRUE(db.dependenciesOf(std::shared_ptr<const ItemKey>()).isEmpty());
    // Returns 1 the first time and 0 once the entries are gone.
    EXPECT_EQ(db.removeDependencies(a), 1);
    EXPECT_EQ(db.removeDependencies(a), 0);
}

TEST(ManifestDb, EarlyAccessPasses)
{
    // Items with this origin count as early access.
    const ManifestOrigin early("eap", ManifestOrigin::EnabledEarlyAccessPack);
    ItemSpec earlyVersion = release("release-v3.0.0");
    earlyVersion.origin = early;
    ManifestDbMaker db(Version(3, 2));
    db.mergeGroup(library(at("lib", "lib"), {release("release-v1.0.0"), release("release-v2.0.0"), earlyVersion}), 1);
    db.mergeGroup(library(at("plain", "plain"), {release("release-v1.0.0"), release("release-v2.0.0")}), 1);
    db.mergeGroup(board(at("b1", "b1"), {release("release-v1.0.0"), earlyVersion}), 1);
    db.mergeGroup(board(at("b2", "b2")), 1);

    // lib and b1 each hold an early version, yet each count is 1.
    EXPECT_EQ(db.earlyAccessItemCount(), 1);
    EXPECT_EQ(db.earlyAccessLibraryItemCount(), 1);
    // preferEarlyAccessItems trims only libraries that have an early item to that item; boards and
    // plain libraries keep everything.
    db.preferEarlyAccessItems();
    EXPECT_EQ(commitsOf(db.groupById("lib")->items()), QStringList{"release-v3.0.0"});
    EXPECT_EQ(db.groupById("plain")->items().size(), 2);
    EXPECT_EQ(db.groupById("b1")->items().size(), 2);
    // restrictToEarlyAccessItems trims boards to their early item and removes boards without one,
    // leaving libraries alone.
    db.restrictToEarlyAccessItems();
    EXPECT_EQ(commitsOf(db.groupById("b1")->items()), QStringList{"release-v3.0.0"});
    EXPECT_FALSE(db.groupById("b2"));
    EXPECT_EQ(db.groupById("plain")->items().size(), 2);

    // Early access boards that the tools cannot use are not counted.
    ManifestDbMaker tooOld(Version(1, 0));
    ItemSpec future = earlyVersion;
    future.toolsMin = Version(4, 0);
    // An early board version needing tools 4.0 cannot be used by tools 1.0, so it is not counted.
    tooOld.mergeGroup(board(at("b1", "b1"), {future, release("release-v1.0.0")}), 1);
    EXPECT_EQ(tooOld.earlyAccessItemCount(), 0);
}

TEST(ManifestDb, FindsBoardVersionsOfAKit)
{
    ManifestDbMaker db(Version(3, 2));
    GroupSpec kitBoard = at("b1", "b1");
    // Kit ids are read from the "[KitIds: ...]" part of the description with spaces around each id
    // ignored; b2 matches through its mcu field instead.
    kitBoard.description = "Board [KitIds: KIT_A , KIT_B] for tests";
    db.mergeGroup(board(kitBoard, {release("release-v1.0.0"), release("release-v2.0.0")}), 1);
    GroupSpec chipBoard = at("b2", "b2");
    chipBoard.mcu = "KIT_B";
    db.mergeGroup(board(chipBoard), 1);
    db.mergeGroup(board(at("b3", "b3")), 1);

    // One item per matching group in group order: b1 gives release-v1.0.0, not 2.0.0, and b3
    // matches nothing.
    const QList<std::shared_ptr<BspItem>> found = db.bspItemsForKit("KIT_B");
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0]->name(), "b1");
    EXPECT_EQ(found[0]->commit(), "release-v1.0.0");
    EXPECT_EQ(found[1]->name(), "b2");
    // Kit matching is case-sensitive.
    EXPECT_TRUE(db.bspItemsForKit("kit_b").isEmpty());
    EXPECT_EQ(db.bspItemsForKit("KIT_A").size(), 1);
}

TEST(ManifestDb, RepositoryIndexFollowsTakenOverUrisAndViews)
{
    ManifestDbMaker db(Version(3, 2));
    db.mergeGroup(library(at("x", "old", 0)), 1);
    // Precedence 2 lets the second x take over, and the repository index moves from "old" to
    // "new".
    EXPECT_TRUE(db.mergeGroup(library(at("x", "new", 2)), 1).isEmpty());
    ASSERT_TRUE(db.findGroupByRepoName("new"));
    EXPECT_EQ(db.findGroupByRepoName("new")->id(), "x");
    EXPECT_FALSE(db.findGroupByRepoName("old"));
    // A later group of the old repository no longer meets x.
    db.mergeGroup(library(at("y", "old", 0)), 1);
    EXPECT_EQ(idsOf(db.allGroups()), (QStringList{"x", "y"}));

    const auto sdk = sdkItem("sdk", Version(1, 0), {{"old", "release-v1.0.0"}});
    db.setSdk(sdk);
    // In the SDK view, which pins "old", only y is visible, so "new" is not found.
    EXPECT_EQ(db.findGroupByRepoName("old")->id(), "y");
    EXPECT_FALSE(db.findGroupByRepoName("new"));
    // Removing in the SDK view empties the view while both groups stay in the full store, as
    // turning the view off shows.
    db.removeGroupsByRepoName("old");
    EXPECT_TRUE(db.allGroups().isEmpty());
    db.useSdkView(false);
    EXPECT_EQ(idsOf(db.allGroups()), (QStringList{"x", "y"}));
    db.removeGroupsByRepoName("new");
    EXPECT_EQ(idsOf(db.allGroups()), QStringList{"y"});
    EXPECT_FALSE(db.findGroupByRepoName("new"));
}

TEST(ManifestDb, MergeOrderDoesNotChangeTheDatabase)
{
    // Ids arrive before, between and after the held ones; "m" comes twice, with a second version.
    const QStringList orders[] = {
        {"a", "m", "z", "f", "m", "q"},
        {"q", "m", "f", "z", "m", "a"},
        {"m", "z", "a", "m", "q", "f"},
    };
    const QStringList ids{"a", "f", "m", "q", "z"};
    for (const QStringList &order : orders) {
        SCOPED_TRACE(order.join(' ').toStdString());
        ManifestDbMaker db(Version(3, 2));
        bool secondM = false;
        for (const QString &id : order) {
            // std::exchange returns false the first time and sets secondM, so the first "m" gets
            // release-v1.0.0 and the second gets release-v1.1.0.
            const QString commit = id == "m" && std::exchange(secondM, true) ? "release-v1.1.0" : "release-v1.0.0";
            EXPECT_TRUE(db.mergeGroup(library(at(id, "repo-" + id), {release(commit)}), 1).isEmpty());
        }
        EXPECT_EQ(idsOf(db.allGroups()), ids);
        for (const QString &id : ids) {
            ASSERT_TRUE(db.findGroupByRepoName("repo-" + id));
            EXPECT_EQ(db.findGroupByRepoName("repo-" + id)->id(), id);
        }
        // Whatever the order of arrival, the two versions of m end up newest first.
        EXPECT_EQ(commitsOf(db.groupById("m")->items()), (QStringList{"release-v1.1.0", "release-v1.0.0"}));
        EXPECT_EQ(commitsOf(db.groupById("a")->items()), QStringList{"release-v1.0.0"});
    }
}

TEST(ManifestDb, SdkDefinitionsDefinedTwiceAreDiscarded)
{
    const QString duplicate = "3:Duplicate SDK definitions with ID '%1' detected. Discarding all of them.";
    const auto ids = [](const ManifestDbMaker &db) {
        QStringList out;
        for (const auto &group : db.sdkGroups())
            out.append(group->id());
        return out;
    };

    ManifestDbMaker db(Version(3, 2));
    QueryAPIErrorList errors;
    // Two new ids: nothing is duplicated, so no error is added.
    db.addSdkDefinitions({sdkGroup("kit-sdk", {}), sdkGroup("other", {})}, errors);
    EXPECT_TRUE(errors.isEmpty());
    // A held id arriving again in another case: both go, the warning names the held one.
    db.addSdkDefinitions({sdkGroup("KIT-SDK", {}), sdkGroup("new", {})}, errors);
    // "KIT-SDK" meets the held "kit-sdk" ignoring case: both are dropped and the warning uses the
    // held spelling.
    EXPECT_EQ(entries(errors), QStringList{duplicate.arg("kit-sdk")});
    EXPECT_EQ(ids(db), (QStringList{"other", "new"}));

    // Two incoming definitions of one id are not compared with each other.
    errors.clear();
    db.addSdkDefinitions({sdkGroup("twice", {}), sdkGroup("twice", {})}, errors);
    EXPECT_TRUE(errors.isEmpty());
    // Incoming definitions are appended after the held ones, and two equal incoming ids both stay.
    EXPECT_EQ(ids(db), (QStringList{"other", "new", "twice", "twice"}));

    // A held one met by two incoming ones: one warning, none of the three left.
    errors.clear();
    db.addSdkDefinitions({sdkGroup("OTHER", {}), sdkGroup("Other", {})}, errors);
    EXPECT_EQ(entries(errors), QStringList{duplicate.arg("other")});
    EXPECT_EQ(ids(db), (QStringList{"new", "twice", "twice"}));

    // A later definition stores the id again.
    errors.clear();
    db.addSdkDefinitions({sdkGroup("kit-sdk", {})}, errors);
    EXPECT_TRUE(errors.isEmpty());
    // The earlier discard leaves no lasting block, so "kit-sdk" is stored again at the end.
    EXPECT_EQ(ids(db).last(), "kit-sdk");
}
