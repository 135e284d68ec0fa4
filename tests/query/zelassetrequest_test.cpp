/*
 * Tests for ZelAssetRequest. They cover how location text with "$$...$$" tokens maps to a location
 * kind, a name and a relative path, and how requests compare, derive and switch kind. They also
 * check that target paths resolve against four root folders and refuse to leave them. One-line ZEL
 * files in the "url#commit#location" form are read and written, a tree is scanned for ".zelx"
 * files, and a manifest database is used to find groups, items and one level of dependencies. The
 * helpers in the anonymous namespace build requests and single-version library groups shared by
 * many cases. Most tests walk a table of rows and check the same calls for each row.
 */
#include "query/core/projects/zelassetrequest.h"

#include "query/api/queryapierrorlist.h"
#include "query/core/manifestdb/manifestdbmaker.h"
#include "tests/common/testutils.h"
#include "tests/query/manifestmodel.h"
#include "tests/query/querytestutils.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace tessaly::zel::zelqueryapi;
using querytest::GroupSpec;
using querytest::ItemSpec;

namespace {

using Kind = ZelAssetRequest::LocationKind;

// Calls the constructor that takes kind and path as given, so no location text is parsed. Direct
// defaults to true and the name to "N", which lets table rows vary only the fields they test.
std::shared_ptr<ZelAssetRequest> request(const QString &url, const QString &commit, int kind, const QString &path,
                                         bool direct = true, const QString &name = QStringLiteral("N"))
{
    return std::make_shared<ZelAssetRequest>(QUrl(url), commit, name, kind, path, direct);
}

/// A library group of the id at "https://git.example/<repo>.git" with one version.
std::shared_ptr<LibGroup> library(const QString &id, const QString &repo, const QString &commit,
                                  const QString &prefix = QString(), int libraryType = 0, int defaultLocation = 1)
{
    // The group's name is the upper-cased id and its URI is built from the repository name.
    // libraryType and defaultLocation are passed through unchanged; the dependency test uses them
    // to steer which location kind each dependency gets.
    GroupSpec spec;
    spec.id = id;
    spec.name = id.toUpper();
    spec.uri = QUrl("https://git.example/" + repo + ".git");
    spec.libraryType = libraryType;
    spec.defaultLocation = defaultLocation;
    auto group = querytest::libGroup(spec);
    ItemSpec item;
    item.commit = commit;
    item.prefix = prefix;
    // The item is made with the group as its first argument. The request tests later read the
    // group's name ("LIB-A") and repository name from a request built from the item alone.
    group->addItem(querytest::libItem(group, item));
    return group;
}

} // namespace

// Each row states what locationKindFromText, nameFromLocation, create and the made request's
// accessors must agree on. Shared and global locations need both a name and a version, so
// "$$GLOBAL$$/N" is refused. A bare "$$LOCAL$$" names itself "LOCAL", and text without a token is
// a project path. Absolute paths keep their leading slash, so "$$ABSOLUTE$$/C:/work/N" gives the
// path "/C:/work/N".
TEST(AssetRequest, LocationTokensAsATable)
{
    struct Case
    {
        QString location;
        bool accepted;
        int kind;
        QString name;
        QString path;
        QString kindName;
    };
    // Refused rows still give the kind that locationKindFromText reports and an empty name,
    // because those two checks run before create is tried.
    const Case cases[] = {
        {"$$ASSET_REPO$$/N/V", true, Kind::Shared, "N", "N/V", "shared"},
        {"$$ASSET_REPO$$/pre/N/V", true, Kind::Shared, "N", "pre/N/V", "shared"},
        {"$$GLOBAL$$/N/V", true, Kind::Global, "N", "N/V", "global"},
        {"$$GLOBAL$$/N", false, Kind::Global, "", "", ""},
        {"$$LOCAL$$/N", true, Kind::Local, "N", "N", "local"},
        {"$$LOCAL$$", true, Kind::Local, "LOCAL", "LOCAL", "local"},
        {"libs/N", true, Kind::Project, "N", "libs/N", "project"},
        {"$$ABSOLUTE$$/C:/work/N", true, Kind::Absolute, "N", "/C:/work/N", "absolute"},
        {"$$ABSOLUTE$$/opt/work/N", true, Kind::Absolute, "N", "/opt/work/N", "absolute"},
        {"", false, Kind::Project, "", "", ""},
        {"$$A$$B$$C$$", false, Kind::Project, "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        EXPECT_EQ(ZelAssetRequest::locationKindFromText(c.location), c.kind);
        EXPECT_EQ(ZelAssetRequest::nameFromLocation(c.kind, c.location), c.name);
        // The URL passed to create has a trailing slash, and every made request is expected to
        // hold it without one. Text locations leave sourceFile empty.
        const auto made = ZelAssetRequest::create("https://git.example/N.git/", "V", c.location, true);
        // ASSERT rather than EXPECT, so a row whose acceptance differs ends the test instead of
        // reading accessors of an unexpected or null object.
        ASSERT_EQ(made != nullptr, c.accepted);
        if (!made)
            continue;
        EXPECT_EQ(made->locationKind(), c.kind);
        EXPECT_EQ(made->repoName(), c.name);
        EXPECT_EQ(made->name(), c.name);
        EXPECT_EQ(made->locationPath(), c.path);
        EXPECT_EQ(made->locationKindName(), c.kindName);
        EXPECT_EQ(made->url(), QUrl("https://git.example/N.git"));
        EXPECT_TRUE(made->sourceFile().isEmpty());
    }
    // Where create returns null for a bad location, the parsing constructor throws
    // std::invalid_argument whose message quotes the location.
    try {
        ZelAssetRequest(QUrl(), "V", "$$GLOBAL$$/N", true);
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument &e) {
        EXPECT_STREQ(e.what(), "Invalid asset location '$$GLOBAL$$/N'");
    }
    // The extension depends only on the flag: true gives ".zelx", false gives ".zel".
    EXPECT_EQ(ZelAssetRequest::fileExtension(true), ".zelx");
    EXPECT_EQ(ZelAssetRequest::fileExtension(false), ".zel");
}

// matches is checked in both directions for each row, so the relation must be symmetric. Host,
// display name and path may differ and still match. The repository name taken from the URL's last
// part ("M" against "N"), the commit compared case-sensitively ("c1" against "C1"), the direct
// flag and the kind all count.
TEST(AssetRequest, EqualityComparesNameCommitFlagAndKindOnly)
{
    const auto base = request("https://git.example/N.git", "C1", Kind::Shared, "N/C1");
    struct Case
    {
        const char *what;
        std::shared_ptr<ZelAssetRequest> other;
        bool matches;
    };
    const Case cases[] = {
        {"same", request("https://git.example/N.git", "C1", Kind::Shared, "N/C1"), true},
        {"other host, name and path", request("https://other.example/x/N", "C1", Kind::Shared, "p/q", true, "X"),
         true},
        {"other repository", request("https://git.example/M.git", "C1", Kind::Shared, "N/C1"), false},
        {"commit case", request("https://git.example/N.git", "c1", Kind::Shared, "N/C1"), false},
        {"indirect", request("https://git.example/N.git", "C1", Kind::Shared, "N/C1", false), false},
        {"kind", request("https://git.example/N.git", "C1", Kind::Global, "N/C1"), false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(base->matches(*c.other), c.matches) << c.what;
        EXPECT_EQ(c.other->matches(*base), c.matches) << c.what;
    }
    // clone must return a new object that still matches the original and keeps its path.
    const auto copy = base->clone();
    EXPECT_NE(copy, base);
    EXPECT_TRUE(copy->matches(*base));
    EXPECT_EQ(copy->locationPath(), base->locationPath());
}

TEST(AssetRequest, DerivationFollowsTheCommitOnlyForSharedPaths)
{
    // With an empty URL, derive keeps the URL and name and replaces the commit. For a shared
    // request the commit at the end of the path follows, so "N/C1" becomes "N/C2".
    const auto shared = request("https://git.example/N.git", "C1", Kind::Shared, "N/C1");
    auto derived = std::static_pointer_cast<ZelAssetRequest>(shared->derive(QString(), "C2"));
    EXPECT_EQ(derived->commit(), "C2");
    EXPECT_EQ(derived->locationPath(), "N/C2");
    EXPECT_EQ(derived->url(), shared->url());
    EXPECT_EQ(derived->name(), "N");

    const auto global = request("https://git.example/N.git", "C1", Kind::Global, "N/C1");
    // A global path is not rebuilt and stays "N/C1" after the commit changes.
    derived = std::static_pointer_cast<ZelAssetRequest>(global->derive(QString(), "C2"));
    EXPECT_EQ(derived->locationPath(), "N/C1");

    // With a new URL and an empty commit, derive keeps the commit, strips all trailing slashes and
    // takes the repository name "M" from the new URL.
    derived = std::static_pointer_cast<ZelAssetRequest>(shared->derive("https://mirror.example/M.git///", QString()));
    EXPECT_EQ(derived->commit(), "C1");
    EXPECT_EQ(derived->url(), QUrl("https://mirror.example/M.git"));
    EXPECT_EQ(derived->repoName(), "M");

    // withLocationKind rebuilds the path for the new kind. Local "N" with commit "C" becomes
    // shared "N/C", and going back to local gives "N" again. Switching to project keeps the "N/C"
    // the request already had.
    const auto local = request("https://git.example/N.git", "C", Kind::Local, "N");
    const auto moved = local->withLocationKind(Kind::Shared);
    EXPECT_EQ(moved->locationPath(), "N/C");
    EXPECT_EQ(moved->locationKind(), Kind::Shared);
    EXPECT_EQ(moved->withLocationKind(Kind::Local)->locationPath(), "N");
    EXPECT_EQ(moved->withLocationKind(Kind::Project)->locationPath(), "N/C");
}

// There is one root folder per relative kind; absolute paths ignore all four. targetPath gives an
// empty string in three cases: a path that climbs out of its root ("N/../../etc"), one that
// resolves to the root itself ("./."), and an unknown kind number such as 7. The last argument is
// null in every call.
TEST(AssetRequest, TargetPathsStayInsideTheirRoot)
{
    const QDir project("/w/app/proj");
    const QDir local("/w/app/libs");
    const QDir shared("/w/shared");
    const QDir global("/w/global");
    struct Case
    {
        int kind;
        QString path;
        QString target;
    };
    const Case cases[] = {
        {Kind::Project, "libs/N", "/w/app/proj/libs/N"},
        {Kind::Local, "N", "/w/app/libs/N"},
        {Kind::Shared, "pre/N/V", "/w/shared/pre/N/V"},
        {Kind::Global, "N/V", "/w/global/N/V"},
        {Kind::Absolute, "/opt/N", "/opt/N"},
        {Kind::Shared, "N/../../etc", ""},
        {Kind::Project, "./.", ""},
        {7, "N", ""},
    };
    for (const Case &c : cases) {
        const auto made = request("https://git.example/N.git", "V", c.kind, c.path);
        EXPECT_EQ(made->targetPath(project, local, shared, global, nullptr), c.target) << c.path.toStdString();
    }
    const auto made = request("https://git.example/N.git", "V", Kind::Global, "N/V");
    // Parent and directory name split the global target "/w/global/N/V" at its last separator.
    EXPECT_EQ(made->targetParentPath(project, local, shared, global, nullptr), "/w/global/N");
    EXPECT_EQ(made->targetDirName(project, local, shared, global, nullptr), "V");
    // targetName drops the "TARGET_" prefix from the repository name. The lower-case "target_KIT"
    // does not make a BSP asset, so the prefix is compared case-sensitively.
    EXPECT_EQ(request("https://git.example/TARGET_KIT.git", "V", Kind::Local, "x")->targetName(), "KIT");
    EXPECT_TRUE(request("https://git.example/TARGET_KIT.git", "V", Kind::Local, "x")->isBspAsset());
    EXPECT_FALSE(request("https://git.example/target_KIT.git", "V", Kind::Local, "x")->isBspAsset());
    // displayText joins name and commit as "<name> version <commit>".
    EXPECT_EQ(made->displayText(), "N version V");
}

// Each row is written to its own file and read with fromZelFile. A row with an error expects no
// request and exactly that one message, with %1 replaced by the file path. Accepted rows show that
// surrounding blanks and blank lines are ignored, a carriage return is dropped wherever it is, the
// commit may be empty, and a "zel:" URL carries a manifest id. Refusals cover empty files, more
// than one line, a '#' count other than two, an empty URL, bad locations, paths leaving their
// folder, and ids that are not plain names.
TEST(AssetRequest, ZelLinesAsATable)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case
    {
        QByteArray content;
        /// The error with %1 for the path; empty for an accepted line.
        QString error;
        int kind = 0;
        QString repo;
        QString path;
        QString commit;
    };
    // This prefix starts every message about a line that was read but could not become a request.
    const QString parts = "error creating asset request from file '%1' - ";
    const Case cases[] = {
        {"  https://git.example/N.git#release-v1.0#$$ASSET_REPO$$/N/release-v1.0  \n\n  \n", "", Kind::Shared, "N",
         "N/release-v1.0", "release-v1.0"},
        {"https://git.example/N.git#c1#$$LOCAL$$/N\r\n", "", Kind::Local, "N", "N", "c1"},
        // Read as text: a carriage return anywhere is dropped.
        {"https://git.example/N.git#c\r1#$$LOCAL$$/N\r", "", Kind::Local, "N", "N", "c1"},
        {"https://git.example/N.git##$$GLOBAL$$/N/V", "", Kind::Global, "N", "N/V", ""},
        {"zel:lib-a#c1#$$LOCAL$$/N\n", "", Kind::Local, "N", "N", "c1"},
        {"https://git.example/N.git#c1#$$ABSOLUTE$$/opt/N\n", "", Kind::Absolute, "N", "/opt/N", "c1"},
        {"", "ZEL file '%1' is an empty file"},
        {" \n\r\n", "ZEL file '%1' is an empty file"},
        {"https://git.example/N.git#c#$$LOCAL$$/N\nhttps://git.example/N.git#c#$$LOCAL$$/N\n",
         "ZEL file '%1' contains more than a single line of information"},
        {"https://git.example/N.git#frag#c1#$$LOCAL$$/N", parts + "expected three parts separated by the '#' character"},
        {"https://git.example/N.git#c1", parts + "expected three parts separated by the '#' character"},
        {"#c1#$$LOCAL$$/N", parts + "the first part of the url, '' is not a valid URI"},
        {"https://git.example/N.git#c1#$$GLOBAL$$/N", parts + "location is not valid: '$$GLOBAL$$/N'"},
        {"https://git.example/N.git#c1#$$LOCAL$$/../N", parts + "location leads outside its folder: '$$LOCAL$$/../N'"},
        {"https://git.example/N.git#c1#$$ASSET_REPO$$/N/..",
         parts + "location leads outside its folder: '$$ASSET_REPO$$/N/..'"},
        {"https://git.example/N.git#c1#$$LOCAL$$/..", parts + "location leads outside its folder: '$$LOCAL$$/..'"},
        {"https://git.example/N.git#c1#/etc/N", parts + "location leads outside its folder: '/etc/N'"},
        {"https://git.example/N.git#c1#libs/../../N", parts + "location leads outside its folder: 'libs/../../N'"},
        {"zel:a/b#c1#$$LOCAL$$/N", parts + "the manifest id of the url 'zel:a/b' is not a plain name"},
        {"zel:..#c1#$$LOCAL$$/N", parts + "the manifest id of the url 'zel:..' is not a plain name"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        // A counter gives each row its own file name, so no row reads content left by another.
        const QString path = dir.filePath(QStringLiteral("a%1.zel").arg(n++));
        kvtest::writeFile(path, c.content);
        QueryAPIErrorList errors;
        // The flag passed here is true, and every accepted request is expected to be direct and to
        // remember its file as sourceFile.
        const auto read = ZelAssetRequest::fromZelFile(path, true, errors);
        if (!c.error.isEmpty()) {
            EXPECT_FALSE(read);
            EXPECT_EQ(querytest::messages(errors), QStringList{c.error.arg(path)});
            continue;
        }
        ASSERT_TRUE(read) << querytest::messages(errors).join('\n').toStdString();
        EXPECT_TRUE(errors.isEmpty());
        EXPECT_EQ(read->locationKind(), c.kind);
        EXPECT_EQ(read->repoName(), c.repo);
        EXPECT_EQ(read->locationPath(), c.path);
        EXPECT_EQ(read->commit(), c.commit);
        EXPECT_TRUE(read->isDirect());
        EXPECT_EQ(read->sourceFile(), path);
    }
    QueryAPIErrorList errors;
    const QString missing = dir.filePath("missing.zel");
    // A file that does not exist gives no request and a single "cannot open" message.
    EXPECT_FALSE(ZelAssetRequest::fromZelFile(missing, true, errors));
    EXPECT_EQ(querytest::messages(errors), QStringList{QStringLiteral("cannot open ZEL file '%1' for reading").arg(missing)});

    // Files that came with downloaded content may not name an absolute place.
    const QString absolute = dir.filePath("abs.zelx");
    kvtest::writeFile(absolute, "https://git.example/N.git#c1#$$ABSOLUTE$$/opt/N\n");
    errors.clear();
    // The fourth argument true marks the file as downloaded content. There an absolute location,
    // which is otherwise accepted, is refused with its own message.
    EXPECT_FALSE(ZelAssetRequest::fromZelFile(absolute, false, errors, true));
    EXPECT_EQ(querytest::messages(errors), QStringList{(parts + "an absolute location is not allowed in downloaded content: "
                                                  "'$$ABSOLUTE$$/opt/N'")
                                             .arg(absolute)});
}

// writeZelFile creates the missing "deep/libs" folders and names the file after the request name,
// with the extension chosen by the flag. The content is toZelLine plus a newline. Reading it back
// with false gives an indirect request, and it matches because the original was built indirect and
// the direct flag is part of matches.
TEST(AssetRequest, WrittenFilesReadBack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The database gets a group "lib-a" whose URI is a file URL, merged so that toZelLine can
    // recognise that URL further down.
    const auto db = std::make_shared<ManifestDbMaker>(Version(3, 2));
    GroupSpec packedSpec;
    packedSpec.id = "lib-a";
    packedSpec.uri = QUrl("file:///packs/one/packed.git");
    auto packedGroup = querytest::libGroup(packedSpec);
    ItemSpec c1;
    c1.commit = "c1";
    packedGroup->addItem(querytest::libItem(packedGroup, c1));
    db->mergeGroup(packedGroup, 1);
    const QDir folder(dir.filePath("deep/libs"));

    const auto shared = request("https://git.example/N.git", "V", Kind::Shared, "N/V", false);
    EXPECT_EQ(shared->toZelLine(db), "https://git.example/N.git#V#$$ASSET_REPO$$/N/V");
    QueryAPIErrorList errors;
    shared->writeZelFile(db, folder, true, errors);
    ASSERT_TRUE(errors.isEmpty()) << querytest::messages(errors).join('\n').toStdString();
    EXPECT_EQ(kvtest::readFile(folder.filePath("N.zelx")), "https://git.example/N.git#V#$$ASSET_REPO$$/N/V\n");
    const auto back = ZelAssetRequest::fromZelFile(folder.filePath("N.zelx"), false, errors);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->matches(*shared));

    // A file URL of a known group is written as the group's manifest id; the fragment is dropped.
    auto packed = std::make_shared<ZelAssetRequest>(QUrl("https://git.example/packed.git#frag"), "c1", "P",
                                                    Kind::Project, "libs/P", true);
    // For a project location the line has a leading slash added to the path and no token. Dropping
    // "#frag" keeps exactly two '#' in the line.
    EXPECT_EQ(packed->toZelLine(db), "https://git.example/packed.git#c1#/libs/P");
    const auto file = std::make_shared<ZelAssetRequest>(QUrl("file:///packs/one/packed.git"), "c1", "P",
                                                        Kind::Local, "P", true);
    // The file URL equals the merged group's URI, so the line names "zel:lib-a" instead of the
    // URL.
    EXPECT_EQ(file->toZelLine(db), "zel:lib-a#c1#$$LOCAL$$/P") << "when the database knows the URL";

    // Removal, also of a file that is not there.
    shared->removeZelFile(folder, true, errors);
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("N.zelx")));
    EXPECT_TRUE(errors.isEmpty());
    // A second removal of the now missing file is reported as "cannot delete" with the absolute
    // path.
    shared->removeZelFile(folder, true, errors);
    EXPECT_EQ(querytest::messages(errors), QStringList{"cannot delete file '" + folder.absoluteFilePath("N.zelx") + "'"});

    // A folder that cannot be made.
    kvtest::writeFile(dir.filePath("plain"), "x");
    errors.clear();
    shared->writeZelFile(db, QDir(dir.filePath("plain/sub")), false, errors);
    EXPECT_EQ(querytest::messages(errors), QStringList{"cannot create libs folder '" + dir.filePath("plain/sub") + "'"});
}

// Under an 8-byte file size limit the line cannot be written in full. One error is expected and
// the old "old\n" content must still be there afterwards. The limit lives in its own block so it
// is lifted before the file is read back.
TEST(AssetRequest, AShortWriteIsAnErrorAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto db = std::make_shared<ManifestDbMaker>(Version(3, 2));
    const QString path = dir.filePath("N.zel");
    kvtest::writeFile(path, "old\n");
    const auto shared = request("https://git.example/N.git", "V", Kind::Shared, "N/V", false);
    QueryAPIErrorList errors;
    {
        kvtest::FileSizeLimit limit(8);
        ASSERT_TRUE(limit.isActive());
        shared->writeZelFile(db, QDir(dir.path()), false, errors);
    }
    EXPECT_EQ(querytest::messages(errors), QStringList{"cannot write zel file '" + path + "'"});
    EXPECT_EQ(kvtest::readFile(path), "old\n");
}

// readZelxFiles walks a fixture tree, and every request it gives is indirect. Names are expected
// in exactly this order.
TEST(AssetRequest, ZelxFilesOfATree)
{
    const QString fixture = kvtest::fixturesDir() + "/projects/zelx-tree";
    QList<std::shared_ptr<ZelAssetRequest>> requests;
    QueryAPIErrorList errors;
    ASSERT_TRUE(readZelxFiles(QDir(fixture + "/good"), requests, errors)) << querytest::messages(errors).join('\n').toStdString();
    QStringList names;
    for (const auto &r : requests) {
        names.append(r->name());
        EXPECT_FALSE(r->isDirect());
    }
    // Hidden files, subfolders and upper-case extensions count; ".zel" files do not.
    EXPECT_EQ(names, (QStringList{"Alpha", "beta", "gamma", "hidden"}));
    EXPECT_TRUE(errors.isEmpty());

    QList<std::shared_ptr<const ZelAssetRequest>> constRequests;
    // The same call fills a list of const pointers as well.
    ASSERT_TRUE(readZelxFiles(QDir(fixture + "/good"), constRequests, errors));
    EXPECT_EQ(constRequests.size(), 4);

    // Every bad file reports; the list stays empty.
    requests.append(requests.first());
    EXPECT_FALSE(readZelxFiles(QDir(fixture + "/bad"), requests, errors));
    EXPECT_TRUE(requests.isEmpty());
    const QStringList messages = querytest::messages(errors);
    ASSERT_EQ(messages.size(), 2) << messages.join('\n').toStdString();
    EXPECT_TRUE(messages[0].contains("broken.zelx") || messages[1].contains("broken.zelx"));
    EXPECT_TRUE(messages.join('\n').contains("an absolute location is not allowed in downloaded content"));

    errors.clear();
    // A folder that does not exist counts as success: the list is empty and there are no messages.
    EXPECT_TRUE(readZelxFiles(QDir(fixture + "/missing"), requests, errors));
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_TRUE(errors.isEmpty());
}

// Two files named "N.zelx" in different subfolders give a single request. Which of the two commits
// is kept is not checked.
TEST(AssetRequest, SameNamedZelxFilesGiveOneRequest)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    kvtest::writeFile(dir.filePath("a/N.zelx"), "https://git.example/N.git#c1#$$LOCAL$$/N\n");
    kvtest::writeFile(dir.filePath("b/N.zelx"), "https://git.example/N.git#c2#$$LOCAL$$/N\n");
    QList<std::shared_ptr<ZelAssetRequest>> requests;
    QueryAPIErrorList errors;
    ASSERT_TRUE(readZelxFiles(QDir(dir.path()), requests, errors));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first()->name(), "N");
}

// Lookup by repository name: "repo-a" at another host still finds group "lib-a", and the item is
// found by commit. An unknown commit "c2" finds no item. A plain URL resolves to itself, and a
// null database finds no group.
TEST(AssetRequest, ManifestLookUps)
{
    const auto db = std::make_shared<ManifestDbMaker>(Version(3, 2));
    db->mergeGroup(library("lib-a", "repo-a", "c1"), 1);
    const auto byRepo = request("https://other.example/repo-a.git", "c1", Kind::Shared, "repo-a/c1");
    ASSERT_TRUE(byRepo->findManifestGroup(db));
    EXPECT_EQ(byRepo->findManifestGroup(db)->id(), "lib-a");
    ASSERT_TRUE(byRepo->findManifestItem(db));
    EXPECT_EQ(byRepo->findManifestItem(db)->commit(), "c1");
    EXPECT_FALSE(request("https://other.example/repo-a.git", "c2", Kind::Shared, "x")->findManifestItem(db));
    EXPECT_EQ(byRepo->resolvedUrl(db), byRepo->url());
    EXPECT_FALSE(byRepo->findManifestGroup(nullptr));

    // Lookup by "zel:" id finds the group, and resolvedUrl gives the group's URI. Without a
    // database the "zel:" URL comes back unchanged.
    const auto byId = ZelAssetRequest::create("zel:lib-a", "c1", "$$LOCAL$$/other", true);
    ASSERT_TRUE(byId);
    ASSERT_TRUE(byId->findManifestGroup(db));
    EXPECT_EQ(byId->findManifestGroup(db)->id(), "lib-a");
    EXPECT_EQ(byId->resolvedUrl(db), QUrl("https://git.example/repo-a.git"));
    EXPECT_EQ(byId->resolvedUrl(nullptr), byId->url());
}

// fromManifestItem builds the path from the item's prefix and repository name, adding the commit
// for shared and global but not for local. A project request gives nothing, while an absolute
// request is made with an empty path. The name comes from the group name and the repository name
// from its URI.
TEST(AssetRequest, RequestsOfManifestItems)
{
    auto group = library("lib-a", "repo-a", "c1", "pre");
    const std::shared_ptr<const ManifestItem> item = group->items().first();
    struct Case
    {
        int kind;
        QString path;
    };
    const Case cases[] = {
        {Kind::Local, "pre/repo-a"}, {Kind::Shared, "pre/repo-a/c1"}, {Kind::Global, "pre/repo-a/c1"},
        {Kind::Absolute, ""},        {Kind::Project, ""},
    };
    for (const Case &c : cases) {
        const auto made = ZelAssetRequest::fromManifestItem(item, c.kind, true);
        if (c.path.isEmpty() && c.kind != Kind::Absolute) {
            EXPECT_FALSE(made) << "an empty project path names no folder";
            continue;
        }
        ASSERT_TRUE(made) << c.kind;
        EXPECT_EQ(made->locationPath(), c.path);
        EXPECT_EQ(made->name(), "LIB-A");
        EXPECT_EQ(made->repoName(), "repo-a");
        EXPECT_EQ(made->commit(), "c1");
        EXPECT_TRUE(made->isDirect());
    }
    // Without prefix the leading "/" goes.
    const auto plain = library("lib-b", "repo-b", "c1");
    // Without a prefix the path is "repo-b/c1". The third argument is false here, unlike the table
    // above.
    EXPECT_EQ(ZelAssetRequest::fromManifestItem(plain->items().first(), Kind::Shared, false)->locationPath(),
              "repo-b/c1");
    // fromManifestItemAt gives an absolute request at the given path, and it is not direct.
    const auto at = ZelAssetRequest::fromManifestItemAt(item, "/opt/x");
    EXPECT_EQ(at->locationKind(), Kind::Absolute);
    EXPECT_EQ(at->locationPath(), "/opt/x");
    EXPECT_FALSE(at->isDirect());

    // A manifest prefix or commit that leads out of the root gives no request.
    const auto escaping = library("lib-c", "repo-c", "c1", "../..");
    EXPECT_FALSE(ZelAssetRequest::fromManifestItem(escaping->items().first(), Kind::Shared, false));
}

// Expansion returns only the kit's own dependencies, so "deeper", which is a dependency of
// shared-lib, is not included. The kind follows the dependency's library: the device database
// library goes global with its "pre" prefix, the LocalLocation default goes local, and the
// helper's default goes shared.
TEST(AssetDependencies, OneLevelFromTheDependencyManifest)
{
    const auto db = std::make_shared<ManifestDbMaker>(Version(3, 2));
    db->mergeGroup(library("kit-id", "TARGET_KIT", "release-v1.0.0"), 1);
    db->mergeGroup(library("devdb", "device-db", "release-v2.0.0", "pre", DeviceDbLibrary), 1);
    db->mergeGroup(library("local-lib", "local-lib", "release-v1.1.0", QString(), 0, LocalLocation), 1);
    db->mergeGroup(library("shared-lib", "shared-lib", "release-v3.0.0"), 1);
    db->mergeGroup(library("deeper", "deeper", "release-v1.0.0"), 1);
    const ItemKey kit("kit-id", "release-v1.0.0");
    db->addDependency(kit, ItemKey("missing", "release-v9.0.0"));
    db->addDependency(kit, ItemKey("devdb", "release-v2.0.0"));
    db->addDependency(kit, ItemKey("local-lib", "release-v1.1.0"));
    db->addDependency(kit, ItemKey("shared-lib", "release-v3.0.0"));
    db->addDependency(ItemKey("shared-lib", "release-v3.0.0"), ItemKey("deeper", "release-v1.0.0"));

    // Found by manifest id, although the repository name differs.
    const auto byId = ZelAssetRequest::create("zel:kit-id", "release-v1.0.0", "$$LOCAL$$/TARGET_OTHER", true);
    QueryAPIErrorList errors;
    // Of four dependencies, the unknown "missing" is dropped with one error; the other three come
    // back in the order they were added.
    const QList<std::shared_ptr<AssetRequest>> found = expandAssetDependencies(*byId, db, errors);
    ASSERT_EQ(found.size(), 3);
    struct Expected
    {
        QString repo;
        int kind;
        QString path;
    };
    const Expected expected[] = {
        {"device-db", Kind::Global, "pre/device-db/release-v2.0.0"},
        {"local-lib", Kind::Local, "local-lib"},
        {"shared-lib", Kind::Shared, "shared-lib/release-v3.0.0"},
    };
    for (int i = 0; i < 3; ++i) {
        const auto r = std::dynamic_pointer_cast<ZelAssetRequest>(found[i]);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->repoName(), expected[i].repo);
        EXPECT_EQ(r->locationKind(), expected[i].kind);
        EXPECT_EQ(r->locationPath(), expected[i].path);
        EXPECT_FALSE(r->isDirect());
    }
    EXPECT_EQ(querytest::messages(errors), QStringList{"Cannot find dependency 'missing (release-v9.0.0)' required by 'kit-id "
                                         "(release-v1.0.0)'."});
    // The same again adds no second equal message.
    expandAssetDependencies(*byId, db, errors);
    EXPECT_EQ(errors.size(), 1);

    // Unknown requests and versions without dependencies give nothing, silently.
    errors.clear();
    // An unknown version, a version without dependencies and a null database each give an empty
    // list.
    EXPECT_TRUE(expandAssetDependencies(*request("https://git.example/TARGET_KIT.git", "release-v0.1", Kind::Local,
                                                 "x"),
                                        db, errors)
                    .isEmpty());
    EXPECT_TRUE(expandAssetDependencies(*request("https://git.example/deeper.git", "release-v1.0.0", Kind::Local, "x"),
                                        db, errors)
                    .isEmpty());
    EXPECT_TRUE(expandAssetDependencies(*byId, nullptr, errors).isEmpty());
    EXPECT_TRUE(errors.isEmpty());
}
