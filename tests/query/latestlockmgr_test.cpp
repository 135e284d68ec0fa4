/*
 * Exercises LatestLockMgr, which keeps the commit each asset is latest-locked to. It reads
 * "assetlocks.json", an array of asset-name/locked-commit objects plus at most one SDK entry, and
 * the legacy "locking_commit.log", one "name commit" pair per line. It resolves latest-vN.X
 * requests against a ManifestDbMaker and writes the merged history back. The fixture puts one
 * library group with six commits into that database, and make() builds a fresh manager over the
 * temporary folder, so every call re-reads whatever the test has just written there.
 */
#include "query/core/manifestdb/latestlockmgr.h"

#include "query/core/manifestdb/manifestdbmaker.h"
#include "tests/common/kvhostilefiles.h"
#include "tests/common/testutils.h"
#include "tests/query/manifestfakes.h"
#include "tests/query/querytestutils.h"
#include "toolkit/core/kvinputfile.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tessaly::zel::zelqueryapi;
using namespace querytest;

namespace {

// Added once per load however many entries are bad, because the error list keeps a single copy of
// a repeated message.
const QString kInvalidEntry = "3:Invalid data entry in JSON file '%1', skipping the entry";

// direct defaults to false, giving an indirect request.
std::shared_ptr<FakeRequest> request(const QString &name, const QString &commit, bool direct = false)
{
    return std::make_shared<FakeRequest>(name, commit, 1, direct);
}

/// One entry of "assetlocks.json".
QJsonObject lock(const QString &name, const QString &commit)
{
    return QJsonObject{{"asset-name", name}, {"locked-commit", commit}};
}

// An entry carrying sdk-id is read as the SDK identity and never as a lock, so its asset-name and
// locked-commit only fill the required slots.
QJsonObject sdkEntry(const QString &id, const QString &version, const QString &origin)
{
    return QJsonObject{{"asset-name", "***NOT USED***"},
                       {"locked-commit", "***NOT USED***"},
                       {"sdk-id", id},
                       {"sdk-version", version},
                       {"sdk-origin", origin}};
}

class LatestLocks : public ::testing::Test
{
protected:
    // The group's id and name are "lib-id" while its repository is "lib", and requests and locks
    // use "lib". The commits give releases in majors 1, 2 and 3, so latest-v2.X resolves to
    // release-v2.5.0; two further commits are not releases. mergeGroup returns its problems, empty
    // when the group went in.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // The library "lib-id" lives in the repository "lib".
        GroupSpec spec;
        spec.id = "lib-id";
        spec.name = "lib-id";
        spec.uri = QUrl("https://git.example/lib.git");
        auto group = libGroup(spec);
        for (const char *commit : {"release-v1.9.0", "release-v2.4.0", "release-v2.5.0", "release-v3.0.0",
                                   "latest-v2.X", "master"}) {
            ItemSpec item;
            item.commit = commit;
            group->addItem(libItem(group, item));
        }
        EXPECT_TRUE(db->mergeGroup(group, 1).isEmpty());
    }

    QString lockFile() const { return folder.filePath("assetlocks.json"); }
    QString legacyFile() const { return folder.filePath("locking_commit.log"); }
    void writeLocks(const QJsonArray &entries) const
    {
        kvtest::writeFile(lockFile(), QJsonDocument(entries).toJson());
    }
    QJsonArray savedArray() const { return QJsonDocument::fromJson(kvtest::readFile(lockFile())).array(); }
    std::shared_ptr<LatestLockMgr> make() { return LatestLockMgr::create(QDir(folder.path()), db, &errors); }

    QTemporaryDir folder;
    std::shared_ptr<ManifestDbMaker> db = std::make_shared<ManifestDbMaker>(Version(3, 2));
    QueryAPIErrorList errors;
    ScopedAssetServices services;
};

} // namespace

TEST_F(LatestLocks, AFolderWithoutHistorySavesAnEmptyArray)
{
    const auto locks = make();
    EXPECT_TRUE(errors.isEmpty());
    // With neither file present there is nothing to read, and this still counts as success.
    EXPECT_TRUE(locks->migrateLegacyFile());
    EXPECT_EQ(locks->lockFilePath(), QDir(folder.path()).absoluteFilePath("assetlocks.json"));
    EXPECT_EQ(locks->legacyFilePath(), QDir(folder.path()).absoluteFilePath("locking_commit.log"));
    // Saving with no requests and no history writes an empty array rather than leaving no file.
    EXPECT_TRUE(locks->save({}));
    EXPECT_EQ(savedArray(), QJsonArray());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(LatestLocks, LockFileRoundTrip)
{
    writeLocks({lock("b", "release-v1.0.0"), lock("a", "release-v2.0.0"), sdkEntry("sdk", "3", "PUBLIC")});
    const auto locks = make();
    // The SDK entry adds no lock, and the map is ordered by asset name whatever the order in the
    // file.
    EXPECT_TRUE(errors.isEmpty()) << entries(errors).join('\n').toStdString();
    EXPECT_EQ(locks->locks(), (QMap<QString, QString>{{"a", "release-v2.0.0"}, {"b", "release-v1.0.0"}}));
    EXPECT_EQ(locks->savedLocks(), locks->locks());
    ASSERT_TRUE(locks->sdkIdentity());
    EXPECT_EQ(locks->sdkIdentity()->id(), "sdk");
    // The version "3" is read as 3.0, and the origin "PUBLIC" is read as SystemSuperManifest; both
    // are written back normalised on save.
    EXPECT_EQ(locks->sdkIdentity()->version().toString(true), "3.0");
    EXPECT_EQ(locks->sdkIdentity()->origin().kind, ManifestOrigin::SystemSuperManifest);

    // The saved values are the locks from the history, not the requested latest-v2.X and
    // latest-v1.X. Entries are written in name order with the SDK entry last.
    EXPECT_TRUE(locks->save({request("a", "latest-v2.X"), request("b", "latest-v1.X")}));
    EXPECT_EQ(savedArray(), (QJsonArray{lock("a", "release-v2.0.0"), lock("b", "release-v1.0.0"),
                                        sdkEntry("sdk", "3.0", "public")}));

    // Origins as they are written and read back.
    struct Case
    {
        int kind;
        const char *written;
        int readBack;
    };
    // An early access pack is written as "pack" and read back as an installed pack; origins
    // written as an empty name come back as Unknown.
    const Case cases[] = {{ManifestOrigin::EnabledEarlyAccessPack, "pack", ManifestOrigin::InstalledPack},
                          {ManifestOrigin::UserSuperManifest, "", ManifestOrigin::Unknown},
                          {ManifestOrigin::Unknown, "", ManifestOrigin::Unknown}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        locks->setSdkIdentity(SdkIdentity("sdk", Version(1, 2, 3, 4), ManifestOrigin("x", c.kind)));
        ASSERT_TRUE(locks->save({}));
        EXPECT_EQ(savedArray().last().toObject(), sdkEntry("sdk", "1.2.3.4", c.written));
        const auto reread = make();
        ASSERT_TRUE(reread->sdkIdentity());
        EXPECT_EQ(reread->sdkIdentity()->origin().kind, c.readBack);
        // The identities compare equal even where the read-back kind differs from the one that was
        // set.
        EXPECT_EQ(*reread->sdkIdentity(), *locks->sdkIdentity());
    }
    locks->setSdkIdentity(std::nullopt);
    ASSERT_TRUE(locks->save({}));
    // Clearing the identity drops the SDK entry, leaving the two locks.
    EXPECT_EQ(savedArray().size(), 2);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(LatestLocks, SavingKeepsTheHistoryOfAssetsNoLongerRequested)
{
    writeLocks({lock("kept", "release-v1.0.0")});
    const auto locks = make();
    // With record true the resolved commit goes into locks() but not into savedLocks().
    ASSERT_EQ(locks->lockToLatest(request("lib", "latest-v2.X"), true)->commit(), "release-v2.5.0");
    ASSERT_EQ(locks->locks().value("lib"), "release-v2.5.0");
    // "lib" is not requested and was never saved: it is left out; "kept" keeps its saved value.
    EXPECT_TRUE(locks->save({request("other", "master")}));
    EXPECT_EQ(savedArray(), QJsonArray{lock("kept", "release-v1.0.0")});
    EXPECT_TRUE(locks->save({request("lib", "latest-v2.X")}));
    // Once "lib" is requested, its in-memory lock is written beside the saved history, in name
    // order.
    EXPECT_EQ(savedArray(), (QJsonArray{lock("kept", "release-v1.0.0"), lock("lib", "release-v2.5.0")}));
    // Saving changes neither map.
    EXPECT_EQ(locks->savedLocks(), (QMap<QString, QString>{{"kept", "release-v1.0.0"}}));
}

TEST_F(LatestLocks, LegacyFileAloneIsReadAndMigratedOnSave)
{
    // Fields are split on any run of spaces. The lines with one or three fields and the blank line
    // are skipped without an error, and the later "a" line replaces the first, so only a is left,
    // at release-v1.1.0.
    kvtest::writeFile(legacyFile(), "a release-v1.0.0\nb  release-v2.0.0\nc\nd x y\n\na release-v1.1.0\n");
    const auto locks = make();
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(locks->locks(), (QMap<QString, QString>{{"a", "release-v1.1.0"}}));

    EXPECT_TRUE(locks->save({request("a", "latest-v1.X")}));
    // The save migrates: the legacy file is deleted, its lock is written to the new file, and a
    // level-2 note names both paths.
    EXPECT_FALSE(QFile::exists(legacyFile()));
    EXPECT_EQ(savedArray(), QJsonArray{lock("a", "release-v1.1.0")});
    EXPECT_EQ(entries(errors), QStringList{"2:Migrated from the legacy latest-locking history file (" + legacyFile()
                                           + ") to the new one (" + lockFile() + ")"});
}

TEST_F(LatestLocks, BothFilesAreReadTheNewerWinning)
{
    writeLocks({lock("a", "release-v2.0.0")});
    kvtest::writeFile(legacyFile(), "a release-v1.0.0\nold release-v0.1.0\n");
    const auto locks = make();
    EXPECT_EQ(entries(errors), QStringList{"3:Both new and deprecated latest-locking history files exist (new: ["
                                           + lockFile() + "], old: [" + legacyFile() + "]) - unexpected."});
    // "a" comes from the new file, overriding the legacy value, while "old" exists only in the
    // legacy file and is kept.
    EXPECT_EQ(locks->locks(), (QMap<QString, QString>{{"a", "release-v2.0.0"}, {"old", "release-v0.1.0"}}));
    // Nothing is deleted before the merged locks are saved.
    EXPECT_TRUE(QFile::exists(legacyFile()));

    errors.clear();
    EXPECT_TRUE(locks->save({request("a", "latest-v2.X"), request("old", "latest-v0.X")}));
    EXPECT_EQ(savedArray(), (QJsonArray{lock("a", "release-v2.0.0"), lock("old", "release-v0.1.0")}));
    // Only a successful save removes the legacy file; errors were cleared before it, so the
    // migration note is the only entry.
    EXPECT_FALSE(QFile::exists(legacyFile()));
    EXPECT_EQ(entries(errors).size(), 1);
    EXPECT_TRUE(entries(errors).first().startsWith("2:Migrated from the legacy"));
}

TEST_F(LatestLocks, MalformedHistoryIsReported)
{
    const QString file = lockFile();
    struct Case
    {
        const char *name;
        QByteArray content;
        bool read;
        QStringList errors;
        QMap<QString, QString> locks;
        bool identity;
    };
    const QString missing = "3:error parsing file '%1' - missing required property '%2'";
    // Builds the expectation from Qt's own parse error text for the same input, so the test does
    // not depend on that wording.
    const auto jsonError = [&file](const QByteArray &text) {
        QJsonParseError error;
        QJsonDocument::fromJson(text, &error);
        return "4:error parsing file '" + file + "' - " + error.errorString();
    };
    // A failure of the whole file is level 4 and yields no locks, while a bad entry is skipped and
    // the later ones still load. In the mixed case the first entry lacks its commit, the second
    // has a numeric name and the bare 7 has no name at all; each also marks the entry invalid,
    // which is entered only once, and only b survives. Three SDK entries discard all of them. Of
    // the lock values only the release-v form is checked as a version, so latest-v1.X and feature
    // are kept as written.
    const Case cases[] = {
        {"not JSON", "[{", false, {jsonError("[{")}, {}, false},
        {"empty", "", false, {jsonError("")}, {}, false},
        {"not an array",
         R"({"asset-name": "a"})",
         false,
         {"4:error parsing file '" + file + "' - file does not contain a JSON array"},
         {},
         false},
        {"missing commit and wrong types",
         R"([{"asset-name": "a"}, {"asset-name": 1, "locked-commit": "c"}, 7, {"asset-name": "b", "locked-commit": "c"}])",
         true,
         {missing.arg(file, "locked-commit"), kInvalidEntry.arg(file),
          "3:error parsing file '" + file + "' - required property 'asset-name' is not a string",
          missing.arg(file, "asset-name")},
         {{"b", "c"}},
         false},
        {"incomplete SDK entry",
         R"([{"asset-name": "a", "locked-commit": "release-v1.0.0", "sdk-id": "s"}])",
         true,
         {missing.arg(file, "sdk-version"), missing.arg(file, "sdk-origin"), kInvalidEntry.arg(file)},
         {},
         false},
        {"two SDK entries",
         QJsonDocument(QJsonArray{sdkEntry("s", "1.0", "pack"), sdkEntry("t", "2.0", "pack"),
                                  sdkEntry("u", "3.0", "pack"), lock("a", "release-v1.0.0")})
             .toJson(),
         true,
         {"3:Multiple locked SDK entries found, discarding all of them", kInvalidEntry.arg(file)},
         {{"a", "release-v1.0.0"}},
         false},
        {"bad SDK version",
         QJsonDocument(QJsonArray{sdkEntry("s", "1.x", "pack")}).toJson(),
         true,
         {"3:Error parsing version string '1.x': Invalid version", kInvalidEntry.arg(file)},
         {},
         false},
        {"malformed lock values",
         QJsonDocument(QJsonArray{lock("a", "release-v1..2"), lock("b", "latest-v1.X"), lock("c", "feature")})
             .toJson(),
         true,
         {"4:error parsing file '" + file
              + "' - the locked commit 'release-v1..2' of 'a' is not a valid version: Invalid version",
          kInvalidEntry.arg(file)},
         {{"b", "latest-v1.X"}, {"c", "feature"}},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::writeFile(file, c.content);
        errors.clear();
        const auto locks = make();
        EXPECT_EQ(entries(errors), c.errors);
        EXPECT_EQ(locks->locks(), c.locks);
        EXPECT_EQ(bool(locks->sdkIdentity()), c.identity);
        errors.clear();
        // migrateLegacyFile returns whether the history could be read at all: false once the file
        // is not a JSON array, true when only some entries were bad.
        EXPECT_EQ(locks->migrateLegacyFile(), c.read);
    }

    // A malformed legacy line is reported and skipped.
    QFile::remove(file);
    kvtest::writeFile(legacyFile(), "a release-v1..2\nb release-v2.0.0\n");
    errors.clear();
    const auto legacy = make();
    EXPECT_EQ(entries(errors), QStringList{"4:error parsing file '" + legacyFile()
                                           + "' - the locked commit 'release-v1..2' of 'a' is not a valid version: "
                                             "Invalid version"});
    // A legacy line with a malformed release is reported at level 4 and skipped, and the other
    // lines still load.
    EXPECT_EQ(legacy->locks(), (QMap<QString, QString>{{"b", "release-v2.0.0"}}));
}

// Both history files are read as regular files within their bound only.
TEST_F(LatestLocks, HostileHistoryFileIsRefusedAtOnce)
{
    // Each hostile kind is built at the history file's path with the properties bound. Loading
    // must give up within a second with one level-4 error and no locks, and the file is removed
    // before the next kind is built.
    for (const bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "locking_commit.log" : "assetlocks.json");
        const QString file = legacy ? legacyFile() : lockFile();
        for (const kvtest::HostileCase &hostile : kvtest::hostileCases()) {
            SCOPED_TRACE(hostile.name);
            kvtest::makeHostileFile(hostile.kind, file, velden::config_toolkit::kvinputbound::kProperties);
            errors.clear();
            std::shared_ptr<LatestLockMgr> locks;
            EXPECT_TRUE(kvtest::returnsWithinASecond(folder.path(), [&] { locks = make(); }));
            EXPECT_EQ(entries(errors), QStringList{"4:The latest-locking history file exists (" + file
                                                   + ") but we're unable to open it."});
            // The locks are checked only if make() ran to its end and assigned the manager.
            if (locks)
                EXPECT_TRUE(locks->locks().isEmpty());
            QFile::remove(file);
        }
    }
}

TEST_F(LatestLocks, UnreadableFileIsReported)
{
    writeLocks({lock("a", "release-v1.0.0")});
    ::chmod(QFile::encodeName(folder.path()).constData(), 0711);
    ::chmod(QFile::encodeName(lockFile()).constData(), 0);
    // Root reads a mode-0 file anyway, so the effective user is switched away first and restored
    // afterwards. If it stays root, no manager is made and the test is skipped.
    const bool switched = ::geteuid() == 0 && ::seteuid(65534) == 0;
    std::shared_ptr<LatestLockMgr> locks;
    if (::geteuid() != 0)
        locks = make();
    if (switched)
        static_cast<void>(::seteuid(0));
    if (!locks)
        GTEST_SKIP() << "an unreadable file does not stop this user";
    EXPECT_EQ(entries(errors), QStringList{"4:The latest-locking history file exists (" + lockFile()
                                           + ") but we're unable to open it."});
    EXPECT_TRUE(locks->locks().isEmpty());
}

TEST_F(LatestLocks, FailedSaveLeavesTheOldFileWhole)
{
    QJsonArray many;
    // Two hundred entries make the file far larger than the 256-byte limit set below.
    for (int i = 0; i < 200; ++i)
        many.append(lock(QString("asset-%1").arg(i), "release-v1.0.0"));
    writeLocks(many);
    const QByteArray old = kvtest::readFile(lockFile());
    const auto locks = make();

    // A full disk: the write fails half-way.
    bool saved = true;
    {
        // The limit holds only inside this block.
        kvtest::FileSizeLimit limit(256);
        ASSERT_TRUE(limit.isActive());
        saved = locks->save({});
    }
    EXPECT_FALSE(saved);
    // The file still holds its old bytes, so this failed save does not leave it truncated.
    EXPECT_EQ(kvtest::readFile(lockFile()), old);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().message().startsWith("Unable to write the latest-locking history file (" + lockFile()
                                                    + "): "))
        << errors.first().message().toStdString();

    // A read-only project folder.
    errors.clear();
    {
        // With the folder read-only the file cannot even be opened, which is reported at level 4.
        ReadOnlyFolder readOnly(folder.path());
        if (!readOnly.isActive())
            GTEST_SKIP() << "a read-only folder does not stop this user";
        saved = locks->save({});
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(kvtest::readFile(lockFile()), old);
    EXPECT_EQ(entries(errors), QStringList{"4:Unable to open the latest-locking history file (" + lockFile() + ")."});
}

TEST_F(LatestLocks, LockResolution)
{
    // %1 is the locked version missing from the database, %2 the history file it came from, and %3
    // the newest release it falls back to.
    const QString missingVersion = "3:Trying to latest-lock lib to %1 but this version doesn't exist in the "
                                   "database. This problem can occur if the %2 is out of date. Locking lib to %3.";
    struct Case
    {
        const char *name;
        QByteArray history;
        QString commit;
        bool direct;
        bool record;
        QString resolved;
        QString lockAfter;
        QStringList errors;
    };
    // Traces with the fixture's commits: a lock in the requested major stands, while a lock of
    // another major gives way to release-v2.5.0 and is replaced only when record is true. A direct
    // request uses an existing lock but records none of its own. Fixed releases are locked as
    // asked, while a branch or a major without releases is returned unchanged and locks nothing. A
    // locked release-v2.9.0 that the database lacks leaves the request as latest-v2.X and, with
    // record, relocks to release-v2.5.0.
    const Case cases[] = {
        {"indirect latest with a lock of its major", "lib release-v2.4.0\n", "latest-v2.X", false, true,
         "release-v2.4.0", "release-v2.4.0", {}},
        {"a lock of another major: the newest of the major, recorded", "lib release-v1.9.0\n", "latest-v2.X", false,
         true, "release-v2.5.0", "release-v2.5.0", {}},
        {"not recorded without record", "lib release-v1.9.0\n", "latest-v2.X", false, false, "release-v2.5.0",
         "release-v1.9.0", {}},
        {"direct without a lock: resolved, no lock", "", "latest-v2.X", true, true, "release-v2.5.0", "", {}},
        {"direct with a lock: the lock stands", "lib release-v2.4.0\n", "latest-v2.X", true, true, "release-v2.4.0",
         "release-v2.4.0", {}},
        {"indirect fixed release: locked as asked", "", "release-v1.9.0", false, true, "release-v1.9.0",
         "release-v1.9.0", {}},
        {"a branch is no lock without an SDK", "", "master", false, true, "master", "", {}},
        {"a major without releases stays latest", "", "latest-v7.X", false, true, "latest-v7.X", "", {}},
        {"locked version missing", "lib release-v2.9.0\n", "latest-v2.X", false, true, "latest-v2.X",
         "release-v2.5.0", {missingVersion.arg("release-v2.9.0", "locking_commit.log", "release-v2.5.0")}},
        {"locked version missing, not recorded", "lib release-v2.9.0\n", "latest-v2.X", false, false, "latest-v2.X",
         "release-v2.9.0", {missingVersion.arg("release-v2.9.0", "locking_commit.log", "release-v2.5.0")}},
        {"malformed request", "", "release-v1..2", false, true, "release-v1..2", "",
         {"4:Unable to latest-lock lib at 'release-v1..2': Invalid version"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the legacy file is written here, so the missing-version warning names it.
        QFile::remove(legacyFile());
        if (!c.history.isEmpty())
            kvtest::writeFile(legacyFile(), c.history);
        errors.clear();
        const auto locks = make();
        const auto asked = request("lib", c.commit, c.direct);
        const auto locked = locks->lockToLatest(asked, c.record);
        ASSERT_TRUE(locked);
        EXPECT_EQ(locked->commit(), c.resolved);
        // The manager returns the very request it was given exactly when the commit is unchanged,
        // and a new one otherwise.
        EXPECT_EQ(locked == asked, c.resolved == c.commit);
        EXPECT_EQ(locks->locks().value("lib"), c.lockAfter);
        EXPECT_EQ(entries(errors), c.errors);
    }

    // With "assetlocks.json" in place the warning names it.
    QFile::remove(legacyFile());
    writeLocks({lock("lib", "release-v2.9.0")});
    errors.clear();
    make()->lockToLatest(request("lib", "latest-v2.X"), true);
    EXPECT_EQ(entries(errors), QStringList{missingVersion.arg("release-v2.9.0", "assetlocks.json", "release-v2.5.0")});
}

TEST_F(LatestLocks, ResolutionWithAnSdkSelected)
{
    // The SDK lists lib at release-v3.0.0 and master only, which limits what resolution may
    // choose.
    db->setSdk(sdkItem("sdk", Version(1, 0), {{"lib", "release-v3.0.0"}, {"lib", "master"}}));
    const auto locks = make();

    // The newest version of the SDK, whatever its major number.
    const auto latest = locks->lockToLatest(request("lib", "latest-v2.X"), true);
    EXPECT_EQ(latest->commit(), "release-v3.0.0");
    EXPECT_EQ(locks->locks().value("lib"), "release-v3.0.0");

    // Branches are locked too; a locked version the SDK lacks is kept as a copy of the request.
    locks->forgetLock("lib");
    const auto branch = locks->lockToLatest(request("lib", "master"), true);
    EXPECT_EQ(branch->commit(), "master");
    EXPECT_EQ(locks->locks().value("lib"), "master");
    kvtest::writeFile(legacyFile(), "lib release-v2.4.0\n");
    const auto fromHistory = make();
    const auto derived = std::dynamic_pointer_cast<FakeRequest>(
        fromHistory->lockToLatest(request("lib", "latest-v2.X"), true));
    ASSERT_TRUE(derived);
    // derived marks the copy the manager made from the request, which now carries the locked
    // release-v2.4.0.
    EXPECT_TRUE(derived->derived);
    EXPECT_EQ(derived->commit(), "release-v2.4.0");

    // An asset outside the SDK is an error.
    errors.clear();
    // The direct and the indirect request each add their own level-4 error, and each error names
    // its kind.
    locks->lockToLatest(request("elsewhere", "latest-v1.X", true), true);
    locks->lockToLatest(request("elsewhere", "latest-v1.X", false), true);
    EXPECT_EQ(entries(errors),
              (QStringList{"4:Direct dependency with reponame \"elsewhere\" cannot be found in the manifest database "
                           "after applying the SDK filter",
                           "4:Indirect dependency with reponame \"elsewhere\" cannot be found in the manifest "
                           "database after applying the SDK filter"}));
}

TEST_F(LatestLocks, LocksAreReleasedByTheirRepositoryName)
{
    // The asset's id ("lib-id") differs from its repository name ("lib"), the key of its lock.
    const auto locks = make();
    locks->lockToLatest(request("lib", "latest-v2.X"), true);
    ASSERT_TRUE(locks->locks().contains("lib"));
    locks->forgetLock("lib-id");
    EXPECT_TRUE(locks->locks().contains("lib"));
    locks->forgetLock("lib");
    EXPECT_FALSE(locks->locks().contains("lib"));
}

TEST_F(LatestLocks, InMemoryManagerTouchesNoFile)
{
    writeLocks({lock("lib", "release-v2.9.0")});
    // Built without a folder: the assetlocks.json written just before is ignored, nothing can be
    // migrated or saved, and there is no file path, all without errors.
    const auto locks = LatestLockMgr::createInMemory(db, &errors);
    EXPECT_TRUE(locks->locks().isEmpty());
    EXPECT_FALSE(locks->migrateLegacyFile());
    EXPECT_FALSE(locks->save({request("lib", "latest-v2.X")}));
    EXPECT_TRUE(locks->lockFilePath().isEmpty());
    EXPECT_TRUE(errors.isEmpty());
    // Resolution against the database still works.
    EXPECT_EQ(locks->lockToLatest(request("lib", "latest-v2.X"), true)->commit(), "release-v2.5.0");

    // Without an error list the messages are dropped.
    const auto noMessages = LatestLockMgr::createInMemory(db, nullptr);
    // A malformed request comes back unchanged.
    EXPECT_EQ(noMessages->lockToLatest(request("lib", "release-v1..2"), true)->commit(), "release-v1..2");
}
