// Resolving a project's indirect dependencies to one version per asset.
#include "query/core/content/dependencyresolver.h"

#include "query/api/queryapierrorlist.h"
#include "query/core/manifestdb/manifestdbmaker.h"
#include "query/core/projects/zelassetrequest.h"
#include "tests/query/manifestmodel.h"
#include "tests/query/querytestutils.h"

#include <gtest/gtest.h>

using namespace tessaly::zel::zelqueryapi;

namespace {

using RequestPtr = std::shared_ptr<AssetRequest>;

// The resolver names assets by URL in warnings and lookups, so every helper builds URLs the same
// way.
QString urlOf(const QString &repo)
{
    return "https://git.example/" + repo + ".git";
}

/// "b@release-v1.0.0" as a request of that repository and commit.
RequestPtr request(const QString &text, bool direct)
{
    // Without an '@' the commit is empty; with several, the commit keeps everything after the
    // first one.
    const QString repo = text.section('@', 0, 0);
    const QString commit = text.section('@', 1);
    return std::make_shared<ZelAssetRequest>(QUrl(urlOf(repo)), commit, repo, ZelAssetRequest::Shared,
                                             repo + "/" + commit, direct);
}

/// A database whose libraries have the versions named by the edges ("a@v1 -> b@v2").
std::shared_ptr<ManifestDbMaker> databaseOf(const QStringList &edges, const QStringList &more = {})
{
    // Versions per repository, without duplicates, in the order they first appear.
    QMap<QString, QStringList> versions;
    QList<QPair<QString, QString>> pairs;
    for (const QString &edge : edges) {
        const QString from = edge.section(" -> ", 0, 0);
        const QString to = edge.section(" -> ", 1);
        pairs.append({from, to});
        for (const QString &node : {from, to}) {
            if (!versions[node.section('@', 0, 0)].contains(node.section('@', 1)))
                versions[node.section('@', 0, 0)].append(node.section('@', 1));
        }
    }
    // Adds versions that no edge mentions, such as those of fixed requests, so the database has
    // items for them.
    for (const QString &node : more) {
        if (!versions[node.section('@', 0, 0)].contains(node.section('@', 1)))
            versions[node.section('@', 0, 0)].append(node.section('@', 1));
    }
    auto db = std::make_shared<ManifestDbMaker>(Version(3, 2));
    // QMap iterates in key order, so groups are merged alphabetically by repository.
    for (auto it = versions.cbegin(); it != versions.cend(); ++it) {
        querytest::GroupSpec spec;
        spec.id = it.key();
        spec.name = it.key();
        spec.uri = QUrl(urlOf(it.key()));
        auto group = querytest::libGroup(spec);
        for (const QString &commit : it.value()) {
            querytest::ItemSpec item;
            item.commit = commit;
            group->addItem(querytest::libItem(group, item));
        }
        db->mergeGroup(group, 1);
    }
    // Edges are added only after every group is merged, so both ends of each edge exist.
    for (const auto &[from, to] : pairs)
        db->addDependency(ItemKey(from.section('@', 0, 0), from.section('@', 1)),
                          ItemKey(to.section('@', 0, 0), to.section('@', 1)));
    return db;
}

QStringList texts(const QList<RequestPtr> &requests)
{
    QStringList out;
    // Keeps the set's order, so expectations also check where a replaced request ends up.
    for (const RequestPtr &r : requests)
        out.append(r->assetName() + "@" + r->commit());
    return out;
}

QString conflict(const QString &repo, const QString &kept, const QString &discarded)
{
    return QString("Warning: Multiple versions of \"%1\" requested. Keeping version \"%2\" and discarding version "
                   "\"%3\".")
        .arg(urlOf(repo), kept, discarded);
}

const QString r10 = "release-v1.0.0";
const QString r11 = "release-v1.1.0";
const QString r12 = "release-v1.2.0";
const QString r13 = "release-v1.3.0";
const QString r20 = "release-v2.0.0";

} // namespace

TEST(DependencyResolver, OneVersionPerAssetConflictsPruningDiamondsAndCycles)
{
    struct Case
    {
        const char *name;
        QStringList edges;
        QStringList direct;
        QStringList fixed;
        QStringList set;
        QStringList warnings;
    };
    // The set lists indirect requests only, so direct ones never appear. In the second case a
    // needs b at 1.2 and c needs b at 1.3, so 1.3 is kept and listed after c: a replaced request
    // moves to the end, while a kept one stays in place. In the fifth case b goes from 1.0 to 1.1
    // to 1.2 and ends at 1.2, but only the first conflict produces a warning. A direct request
    // always wins and warns only against another major version. latest-v1.X silently beats
    // releases of major 1.
    const Case cases[] = {
        {"a diamond brings its bottom once",
         {"a@" + r10 + " -> b@" + r10, "a@" + r10 + " -> c@" + r10, "b@" + r10 + " -> d@" + r10,
          "c@" + r10 + " -> d@" + r10},
         {"a@" + r10},
         {},
         {"b@" + r10, "c@" + r10, "d@" + r10},
         {}},
        {"a newer version replaces an older one",
         {"a@" + r10 + " -> b@" + r12, "a@" + r10 + " -> c@" + r10, "c@" + r10 + " -> b@" + r13},
         {"a@" + r10},
         {},
         {"c@" + r10, "b@" + r13},
         {conflict("b", r13, r12)}},
        {"an older version is discarded",
         {"a@" + r10 + " -> b@" + r13, "a@" + r10 + " -> c@" + r10, "c@" + r10 + " -> b@" + r12},
         {"a@" + r10},
         {},
         {"b@" + r13, "c@" + r10},
         {conflict("b", r13, r12)}},
        {"what only a superseded version needed is pruned",
         {"a@" + r10 + " -> b@" + r10, "a@" + r10 + " -> c@" + r10, "b@" + r10 + " -> d@" + r10,
          "c@" + r10 + " -> b@" + r11},
         {"a@" + r10},
         {},
         {"c@" + r10, "b@" + r11},
         {conflict("b", r11, r10)}},
        {"several conflicts on one asset warn once",
         {"a@" + r10 + " -> b@" + r10, "a@" + r10 + " -> c@" + r10, "a@" + r10 + " -> e@" + r10,
          "c@" + r10 + " -> b@" + r11, "e@" + r10 + " -> b@" + r12},
         {"a@" + r10},
         {},
         {"c@" + r10, "e@" + r10, "b@" + r12},
         {conflict("b", r11, r10)}},
        {"the direct request wins; another major warns",
         {"a@" + r10 + " -> x@" + r10},
         {"a@" + r10, "x@" + r20},
         {},
         {},
         {conflict("x", r20, r10)}},
        {"the direct request wins; the same major is silent",
         {"a@" + r10 + " -> x@" + r10},
         {"a@" + r10, "x@" + r12},
         {},
         {},
         {}},
        {"a direct branch is silent", {"a@" + r10 + " -> x@" + r10}, {"a@" + r10, "x@main"}, {}, {}, {}},
        {"a latest version silently replaces a release of its major",
         {"a@" + r10 + " -> b@latest-v1.X", "a@" + r10 + " -> c@" + r10, "c@" + r10 + " -> b@" + r12},
         {"a@" + r10},
         {},
         {"b@latest-v1.X", "c@" + r10},
         {}},
        {"a latest version against another major warns",
         {"a@" + r10 + " -> b@latest-v1.X", "a@" + r10 + " -> c@" + r10, "c@" + r10 + " -> b@" + r20},
         {"a@" + r10},
         {},
         {"b@latest-v1.X", "c@" + r10},
         {conflict("b", "latest-v1.X", r20)}},
        {"a fixed request stays",
         {"a@" + r10 + " -> b@" + r10},
         {"a@" + r10},
         {"f@" + r10},
         {"f@" + r10, "b@" + r10},
         {}},
        {"a fixed request gives way to a newer dependency",
         {"a@" + r10 + " -> f@" + r11},
         {"a@" + r10},
         {"f@" + r10},
         {"f@" + r11},
         {conflict("f", r11, r10)}},
        {"a cycle ends with a warning",
         {"a@" + r10 + " -> b@" + r10, "b@" + r10 + " -> c@" + r10, "c@" + r10 + " -> b@" + r10},
         {"a@" + r10},
         {},
         {"b@" + r10, "c@" + r10},
         {"Warning: The dependencies of \"" + urlOf("c") + "\" version \"" + r10 + "\" lead back to \"" + urlOf("b")
          + "\" version \"" + r10 + "\"; the cycle is not followed further."}},
        {"a cycle through the direct request",
         {"a@" + r10 + " -> b@" + r10, "b@" + r10 + " -> a@" + r10},
         {"a@" + r10},
         {},
         {"b@" + r10},
         {"Warning: The dependencies of \"" + urlOf("b") + "\" version \"" + r10 + "\" lead back to \"" + urlOf("a")
          + "\" version \"" + r10 + "\"; the cycle is not followed further."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<RequestPtr> direct;
        QList<RequestPtr> fixed;
        for (const QString &text : c.direct)
            direct.append(request(text, true));
        for (const QString &text : c.fixed)
            fixed.append(request(text, false));
        QueryAPIErrorList errors;
        // Fixed requests are passed as extra versions so the database knows them.
        DependencyResolver resolver(databaseOf(c.edges, c.fixed), QString(), &errors);
        const std::unique_ptr<IndirectSet> set = resolver.resolve(direct, fixed);
        EXPECT_EQ(texts(set->requests()), c.set);
        EXPECT_EQ(resolver.warnings(), c.warnings);
        EXPECT_TRUE(errors.isEmpty()) << querytest::messages(errors).join('\n').toStdString();
        // A second run describes itself only.
        resolver.resolve({}, {});
        EXPECT_TRUE(resolver.warnings().isEmpty());
    }
}

TEST(DependencyResolver, MissingDependenciesAreReportedAndLeftOut)
{
    auto db = databaseOf({"a@" + r10 + " -> b@" + r10});
    // "gone" has no group, so this edge points at nothing in the database.
    db->addDependency(ItemKey("a", r10), ItemKey("gone", r10));
    QueryAPIErrorList errors;
    DependencyResolver resolver(db, QStringLiteral("p: "), &errors);
    const auto set = resolver.resolve({request("a@" + r10, true)}, {});
    // The missing item is left out while b is still resolved.
    EXPECT_EQ(texts(set->requests()), QStringList{"b@" + r10});
    EXPECT_EQ(querytest::messages(errors),
              QStringList{"Cannot find dependency 'gone (release-v1.0.0)' required by 'a (release-v1.0.0)'."});
    // b has one dependent, the request that needs it.
    EXPECT_EQ(set->dependents().value(urlOf("b")).size(), 1);
}

TEST(DependencyResolver, VersionOrderAndTheSetsLookups)
{
    // Comparison is strict, and a latest version is newer than a release of its major.
    EXPECT_TRUE(isNewerVersion(r13, r12));
    EXPECT_TRUE(isOlderVersion(r12, "latest-v1.X"));
    EXPECT_FALSE(isNewerVersion(r12, r12));
    // A string that does not parse as a version is treated as a named reference and ranks below a
    // release.
    EXPECT_TRUE(isOlderVersion("release-v1..2", r10)); // no valid version: a named reference

    IndirectSet set;
    const RequestPtr first = request("b@" + r10, false);
    const RequestPtr second = request("b@" + r11, false);
    set.add(first);
    set.add(request("c@" + r10, false));
    set.add(second);
    // With two requests of one URL in the set, the lookup returns the one added last.
    EXPECT_EQ(set.findByUrl(urlOf("b")), second);
    set.removeByUrl(urlOf("b"));
    // removeByUrl takes away only the last-added request, so the earlier one is found again.
    EXPECT_EQ(set.findByUrl(urlOf("b")), first);
    set.addDependent(urlOf("b"), first);
    set.replace(first, request("b@" + r12, false));
    set.replace(set.findByUrl(urlOf("b")), request("b@" + r13, false));
    // Replacing keeps one entry per replaced request and moves it to the end; the dependents
    // recorded for the URL survive both replacements.
    EXPECT_EQ(texts(set.requests()), (QStringList{"c@" + r10, "b@" + r13}));
    EXPECT_EQ(set.dependents().value(urlOf("b")).size(), 1);
    EXPECT_TRUE(set.containsUrl(urlOf("c")));
    // Removes every listed URL at once; the set ends up empty.
    set.removeByUrls({urlOf("c"), urlOf("b")});
    EXPECT_TRUE(set.requests().isEmpty());
    EXPECT_FALSE(set.containsUrl(urlOf("b")));
}
