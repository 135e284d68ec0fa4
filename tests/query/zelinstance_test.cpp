/*
 * Tests for asset and BSP instances read from folders. They check how ZelAssetInstance picks its
 * version from version.xml, version.txt or props.json and which problems are warnings or errors,
 * and they check the codegen license template. They check how ZelBspInstance takes its name,
 * layout, capabilities and ".zelx" list from the folder, and how the folder helpers tell
 * application and BSP folders apart. Preparing a cloned BSP must remove its ".git" folder without
 * following links, even while another thread swaps folders for links. Writing asset requests must
 * stop at the first error. Messages are compared as "severity:message", where the rows show 3 for
 * a warning and 4 for an error.
 */
#include "query/core/projects/zelassetinstance.h"
#include "query/core/projects/zelbspinstance.h"

#include "query/api/queryapierrorlist.h"
#include "query/core/manifestdb/capabilities.h"
#include "query/core/manifestdb/latestlockmgr.h"
#include "query/core/manifestdb/manifestdbmaker.h"
#include "query/core/projects/bspjson.h"
#include "query/core/projects/projectdirectories.h"
#include "query/core/projects/zelassetrequest.h"
#include "tests/common/kvsmalldisk.h"
#include "tests/common/testutils.h"
#include "tests/query/querytestutils.h"
#include "tests/query/stuborvaneenv.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace tessaly::zel::zelqueryapi;

// version.xml wins over version.txt, which wins over core.version in props.json. A valid version
// file hides an invalid core version without any message. A bad version.xml is a warning and does
// not fall back to the text file, so there is no version. Two lines in version.txt are an error,
// yet the instance is still made. An invalid core.version or a document that is not an object
// prevents the instance, and values of the wrong type are ignored.
TEST(AssetInstance, ReadsVersionAndPropertiesAsATable)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case
    {
        const char *name;
        QByteArray props;   // empty: no "props.json"
        QByteArray xml;     // empty: no "version.xml"
        QByteArray text;    // empty: no "version.txt"
        bool created;
        QString version;    // empty: absent
        QStringList messages;
    };
    const QString propsFile = "%1/props.json";
    const Case cases[] = {
        {"empty", "", "", "", true, "", {}},
        {"core version", R"({"core": {"version": "1.2.3"}, "devicedb": true})", "", "", true, "1.2.3", {}},
        {"xml wins", R"({"core": {"version": "1.2.3"}})", "<version>4.5</version>", "7.0", true, "4.5", {}},
        {"text file", R"({"core": {"version": "1.2.3"}})", "", "7.1\n", true, "7.1", {}},
        {"bad xml is a warning", "", "<version>x</version>", "7.0", true, "",
         {"3:file '%1/version.xml' contained a version value 'x' that was not valid - Invalid version"}},
        {"bad text is an error", "", "", "7.0\n8.0\n", true, "",
         {"4:file '%1/version.txt' had more than a single line of information"}},
        {"a version file hides a bad core version", R"({"core": {"version": "bad"}})", "", "2.0", true, "2.0", {}},
        {"bad core version", R"({"core": {"version": "bad"}})", "", "", false, "",
         {"4:cannot parse middleware property file '%1/props.json' - property 'core.version' is not valid - 'bad'"}},
        {"an empty object is an instance without properties", "{}", "", "", true, "", {}},
        {"no core version", R"({"core": {"name": "x"}})", "", "", true, "", {}},
        {"core of another type", R"({"core": "1.0"})", "", "", true, "", {}},
        {"version of another type", R"({"core": {"version": 1}})", "", "", true, "", {}},
        {"not an object", "[1]", "", "", false, "",
         {"4:cannot parse middleware property file '%1/props.json' - file does not contain a JSON object"}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A counter gives each row its own folder; a file is written only where its content is
        // non-empty.
        const QString folder = dir.filePath(QStringLiteral("asset%1").arg(n++));
        QDir().mkpath(folder);
        if (!c.props.isEmpty())
            kvtest::writeFile(folder + "/props.json", c.props);
        if (!c.xml.isEmpty())
            kvtest::writeFile(folder + "/version.xml", c.xml);
        if (!c.text.isEmpty())
            kvtest::writeFile(folder + "/version.txt", c.text);
        QueryAPIErrorList errors;
        const auto instance = ZelAssetInstance::create(errors, QDir(folder));
        EXPECT_EQ(instance != nullptr, c.created);
        QStringList expected;
        for (const QString &m : c.messages)
            expected.append(m.arg(QDir(folder).absolutePath()));
        EXPECT_EQ(querytest::entries(errors), expected);
        if (!instance)
            continue;
        EXPECT_EQ(instance->directory(), QDir(folder));
        EXPECT_EQ(instance->version().isValid(), !c.version.isEmpty());
        if (!c.version.isEmpty())
            EXPECT_EQ(instance->version().toString(true), c.version);
        // Empty properties are only checked where props.json is absent or "{}".
        if (c.props.isEmpty() || c.props == "{}")
            EXPECT_TRUE(instance->properties().isEmpty());
    }

    // A parse error names the parser's reason.
    const QString folder = dir.filePath("broken");
    // Truncated JSON. Only the start of the message is compared, because the rest is the parser's
    // own text.
    kvtest::writeFile(folder + "/props.json", "{\"core\": ");
    QueryAPIErrorList errors;
    EXPECT_FALSE(ZelAssetInstance::create(errors, QDir(folder)));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().message().startsWith("cannot parse middleware property file '" + folder +
                                                    "/props.json' - "));
}

// codegenLicenseTemplate reads configurator_support.codegen_license_template_file. An absent key,
// a non-object and a non-string value give an empty result silently. An empty string or a file
// that does not exist gives an empty result and an error. An existing file gives its path joined
// to the asset folder. The errors list left by create is reused, so messages from both calls are
// compared together.
TEST(AssetInstance, CodegenLicenseTemplate)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case
    {
        const char *name;
        QByteArray support;
        QString result;
        QString error;
    };
    const Case cases[] = {
        {"absent", "", "", ""},
        {"not an object", R"("x")", "", ""},
        {"not a string", R"({"codegen_license_template_file": 3})", "", ""},
        {"empty", R"({"codegen_license_template_file": ""})", "", "Empty license template file specified in asset's prop.json"},
        {"missing", R"({"codegen_license_template_file": "none.txt"})", "",
         "License template file '%1/none.txt' specified in asset's prop.json does not exist"},
        {"present", R"({"codegen_license_template_file": "lic/header.txt"})", "%1/lic/header.txt", ""},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.filePath(QStringLiteral("asset%1").arg(n++));
        // The template file exists in every folder, so only the property decides the result.
        kvtest::writeFile(folder + "/lic/header.txt", "/* licence */\n");
        kvtest::writeFile(folder + "/props.json",
                          c.support.isEmpty() ? QByteArray("{}") : "{\"configurator_support\": " + c.support + "}");
        QueryAPIErrorList errors;
        const auto instance = ZelAssetInstance::create(errors, QDir(folder));
        ASSERT_TRUE(instance);
        EXPECT_EQ(instance->codegenLicenseTemplate(errors), c.result.isEmpty() ? QString() : c.result.arg(folder));
        const QString error = c.error.contains("%1") ? c.error.arg(folder) : c.error;
        EXPECT_EQ(querytest::entries(errors), error.isEmpty() ? QStringList() : QStringList{"4:" + error});
    }
}

// The name is the folder name without "TARGET_". The test expects layout 1 when bsp.mk exists, and
// kind 1. The version comes from core.version and the capabilities from opt.props.capabilities.
// Only ".zelx" files under the deps_dir folder are listed.
TEST(BspInstance, ReadsTheBspFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bsp = dir.filePath("TARGET_KIT");
    kvtest::writeFile(bsp + "/props.json", R"({"opt": {"props": {"capabilities": ["led", "uart"],
                                               "deps_dir": "mydeps"}}, "core": {"version": "2.1"}})");
    kvtest::writeFile(bsp + "/bsp.mk", "");
    kvtest::writeFile(bsp + "/mydeps/a.zelx", "https://git.example/a.git#c#$$LOCAL$$/a\n");
    kvtest::writeFile(bsp + "/mydeps/b.zelx", "https://git.example/b.git#c#$$LOCAL$$/b\n");
    kvtest::writeFile(bsp + "/mydeps/c.zel", "");
    QueryAPIErrorList errors;
    const auto instance = ZelBspInstance::create(errors, QDir(bsp));
    ASSERT_TRUE(instance);
    EXPECT_TRUE(errors.isEmpty()) << querytest::entries(errors).join('\n').toStdString();
    EXPECT_EQ(instance->name(), "KIT");
    EXPECT_EQ(instance->layout(), 1);
    EXPECT_EQ(instance->kind(), 1);
    EXPECT_EQ(instance->version().toString(true), "2.1");
    EXPECT_EQ(instance->capabilities()->tokens(), (QSet<QString>{"led", "uart"}));
    QStringList zelx = instance->zelxFiles();
    // No order is checked for zelxFiles, so the list is sorted before comparing.
    zelx.sort();
    EXPECT_EQ(zelx, (QStringList{bsp + "/mydeps/a.zelx", bsp + "/mydeps/b.zelx"}));
    ASSERT_TRUE(instance->bspJson());

    // A clone with another name shares the document but not the ".zelx" files.
    const auto renamed = instance->cloneWithName("OTHER");
    EXPECT_EQ(renamed->name(), "OTHER");
    EXPECT_EQ(renamed->bspJson(), instance->bspJson());
    EXPECT_EQ(renamed->capabilities(), instance->capabilities());
    EXPECT_EQ(renamed->layout(), 1);
    EXPECT_EQ(renamed->directory(), instance->directory());
    EXPECT_TRUE(renamed->zelxFiles().isEmpty());
    // An instance built from only an errors pointer reports layout 2.
    EXPECT_EQ(ZelBspInstance(&errors).layout(), 2);

    // Without "bsp.mk" the older layout; without capabilities an empty provider.
    const QString old = dir.filePath("TARGET_OLD/sub");
    kvtest::writeFile(old + "/props.json", "{}");
    // The name comes from the nearest "TARGET_" folder above, so "TARGET_OLD/sub" is named "OLD".
    const auto older = ZelBspInstance::create(errors, QDir(old));
    ASSERT_TRUE(older);
    EXPECT_EQ(older->layout(), 0);
    EXPECT_EQ(older->name(), "OLD");
    ASSERT_TRUE(older->capabilities());
    EXPECT_TRUE(older->capabilities()->tokens().isEmpty());

    // A dependency folder outside the BSP is not listed.
    const QString outside = dir.filePath("TARGET_OUT");
    // A deps_dir that leaves the BSP through ".." still gives an instance, but it lists no files
    // and adds exactly one message.
    kvtest::writeFile(outside + "/props.json", R"({"opt": {"props": {"deps_dir": "../TARGET_KIT/mydeps"}}})");
    errors.clear();
    const auto escaping = ZelBspInstance::create(errors, QDir(outside));
    ASSERT_TRUE(escaping);
    EXPECT_TRUE(escaping->zelxFiles().isEmpty());
    EXPECT_EQ(errors.size(), 1);

    // An unreadable document gives no instance.
    const QString broken = dir.filePath("TARGET_BAD");
    // "[]" is not a JSON object, so there is no instance and errors are reported.
    kvtest::writeFile(broken + "/props.json", "[]");
    errors.clear();
    EXPECT_FALSE(ZelBspInstance::create(errors, QDir(broken)));
    EXPECT_FALSE(errors.isEmpty());
}

// bspNameFromDirectory strips an upper-case "TARGET_" from the folder or from a parent. Otherwise
// it uses the folder's own name. "TARGET_" alone gives an empty name.
TEST(BspInstance, NamesFromFolders)
{
    struct Case
    {
        QString path;
        QString name;
    };
    const Case cases[] = {
        {"/w/TARGET_ABC", "ABC"},
        {"/w/TARGET_", ""},
        {"/w/TARGET_ABC/inner", "ABC"},
        {"/w/plain/inner", "inner"},
        {"/w/target_abc", "target_abc"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(bspNameFromDirectory(QDir(c.path)), c.name) << c.path.toStdString();
}

// An application folder needs a regular file named "Makefile" in any letter case; a folder of that
// name and ".makefile" do not count. A BSP folder needs an upper-case "TARGET_" name and either
// "<name>.mk", which may even be a folder, or "bsp.mk". A lower-case name, an empty folder and a
// folder that does not exist are not BSP folders.
TEST(BspInstance, DirectoryTests)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString base = dir.path();
    kvtest::writeFile(base + "/app1/Makefile", "");
    kvtest::writeFile(base + "/app2/MAKEFILE", "");
    QDir().mkpath(base + "/app3/makefile");
    kvtest::writeFile(base + "/app4/.makefile", "");
    kvtest::writeFile(base + "/TARGET_ABC/ABC.mk", "");
    kvtest::writeFile(base + "/TARGET_DEF/bsp.mk", "");
    QDir().mkpath(base + "/TARGET_DIR/DIR.mk");
    QDir().mkpath(base + "/TARGET_NONE");
    kvtest::writeFile(base + "/target_low/low.mk", "");
    kvtest::writeFile(base + "/target_low/bsp.mk", "");

    struct Case
    {
        QString folder;
        bool application;
        bool bsp;
    };
    const Case cases[] = {
        {"app1", true, false},     {"app2", true, false},       {"app3", false, false},
        {"app4", false, false},    {"TARGET_ABC", false, true}, {"TARGET_DEF", false, true},
        {"TARGET_DIR", false, true}, {"TARGET_NONE", false, false}, {"target_low", false, false},
        {"TARGET_MISSING", false, false},
    };
    for (const Case &c : cases) {
        const QDir folder(base + "/" + c.folder);
        EXPECT_EQ(isApplicationDirectory(folder), c.application) << c.folder.toStdString();
        EXPECT_EQ(isBspDirectory(folder), c.bsp) << c.folder.toStdString();
    }
}

namespace {

/// A freshly cloned BSP folder; preparing it removes its ".git" folder first.
struct ClonedBsp
{
    explicit ClonedBsp(const QString &folder) : path(folder)
    {
        // An empty-object props.json is enough for ZelBspInstance::create to succeed.
        kvtest::writeFile(path + "/props.json", "{}");
    }

    /// Prepares the BSP; the errors it reported.
    QStringList prepare()
    {
        QueryAPIErrorList errors;
        const auto instance = ZelBspInstance::create(errors, QDir(path));
        if (!instance)
            return {"not read"};
        querytest::StubOrvaneEnv env;
        // A request for a local kit with arguments fixed for all callers; only the folder content
        // differs between tests.
        const auto request = ZelAssetRequest::create("zel:kit-id", "release-v1.0.0", "$$LOCAL$$/TARGET_KIT", true);
        try {
            instance->prepareDownloadedBsp(request, &env, nullptr, 1, QString());
        } catch (const std::exception &) {
            // The stub has no manifest database: the steps after the removal end there.
        }
        // Entries are turned into "severity:message" texts to match the expected lists.
        QStringList texts;
        for (const QueryAPIError &error : errors)
            texts.append(QString::number(error.severity()) + ":" + error.message());
        return texts;
    }

    QString path;
};

} // namespace

// The ".git" folder holds hidden files, nested hidden folders, an empty folder and a link to a
// folder outside. After preparing, ".git" is gone while the linked-to file is unchanged, so the
// link itself was removed and not followed. Preparing again with ".git" already gone reports
// nothing.
TEST(BspInstance, PreparingRemovesTheCloneGitFolderWithoutFollowingLinks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ClonedBsp bsp(dir.filePath("TARGET_NEW"));
    const QString git = bsp.path + "/.git";
    kvtest::writeFile(git + "/.hidden", "x");
    kvtest::writeFile(git + "/objects/.pack/.idx", "x");
    kvtest::writeFile(git + "/HEAD", "x");
    QDir().mkpath(git + "/empty");
    kvtest::writeFile(dir.filePath("kept/file"), "keep");
    ASSERT_EQ(::symlink(QFile::encodeName(dir.filePath("kept")).constData(), QFile::encodeName(git + "/link").constData()),
              0);
    EXPECT_EQ(bsp.prepare(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(git));
    EXPECT_EQ(kvtest::readFile(dir.filePath("kept/file")), "keep");
    EXPECT_EQ(bsp.prepare(), QStringList()) << "a missing folder is no failure";

    // A link in place of the folder is removed without touching its target.
    ASSERT_EQ(::symlink(QFile::encodeName(dir.filePath("kept")).constData(), QFile::encodeName(git).constData()), 0);
    EXPECT_EQ(bsp.prepare(), QStringList());
    EXPECT_FALSE(QFileInfo(git).isSymLink());
    EXPECT_EQ(kvtest::readFile(dir.filePath("kept/file")), "keep");
}

// ".git/stuck" cannot be emptied. Without root, chmod 0555 makes deleting its file fail with
// EACCES. As root, which permissions do not bind, a mounted tmpfs makes the mount point fail with
// EBUSY, and the test is skipped when mounting is not possible. The expected error names the first
// path that could not be removed and the system reason, and that path must still exist.
TEST(BspInstance, PreparingReportsAGitFolderThatCannotBeRemoved)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ClonedBsp bsp(dir.filePath("TARGET_NEW"));
    const QString stuck = bsp.path + "/.git/stuck";
    kvtest::writeFile(stuck + "/file", "x");
    // A folder without write permission; for the superuser, whom permissions do not bind, a
    // mount point.
    QString failing;
    QString reason;
    std::unique_ptr<kvtest::KvSmallDisk> disk;
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(QFile::encodeName(stuck).constData(), 0555), 0);
        failing = stuck + "/file";
        reason = QString::fromLocal8Bit(std::strerror(EACCES));
    } else {
        disk = std::make_unique<kvtest::KvSmallDisk>(stuck + "/mounted");
        if (!disk->isMounted())
            GTEST_SKIP() << "cannot mount a small tmpfs here";
        failing = stuck + "/mounted";
        reason = QString::fromLocal8Bit(std::strerror(EBUSY));
    }
    EXPECT_EQ(bsp.prepare(),
              QStringList{"4:An internal error occurred while attempting to clone the BSP. One of the steps that we do "
                          "when cloning a BSP is to download a temporary copy of the BSP from the remote git server and "
                          "then remove the .git folder in that temporary folder. We were unable to remove the .git "
                          "folder from the downloaded BSP. The BSP .git folder is '"
                          + bsp.path + "/.git'.Error: 'Cannot remove " + failing + ": " + reason + ".'"});
    EXPECT_TRUE(QFileInfo::exists(failing));
    ::chmod(QFile::encodeName(stuck).constData(), 0755);
}

// Another process swaps the clone's git subfolders for links to a folder outside while the
// removal runs, and back: whatever the timing, nothing outside is removed.
TEST(BspInstance, PreparingNeverRemovesThroughAFolderSwappedForALink)
{
    // Thirty tries, each with twenty subfolders of twenty files, against fifty files outside that
    // must survive.
    constexpr int kTries = 30;
    constexpr int kFolders = 20;
    constexpr int kOutsideFiles = 50;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString outside = dir.filePath("outside");
    for (int i = 0; i < kOutsideFiles; ++i)
        kvtest::writeFile(outside + "/f" + QString::number(i), "keep");
    const QByteArray outsideName = QFile::encodeName(outside);
    for (int attempt = 0; attempt < kTries; ++attempt) {
        SCOPED_TRACE(attempt);
        const QString base = dir.filePath("try" + QString::number(attempt));
        ClonedBsp bsp(base + "/TARGET_NEW");
        const QString git = bsp.path + "/.git";
        for (int i = 0; i < kFolders; ++i) {
            for (int j = 0; j < 20; ++j)
                kvtest::writeFile(git + "/s" + QString::number(i) + "/f" + QString::number(j), "x");
        }
        QDir().mkpath(base + "/parked");
        std::atomic<bool> stop{false};
        // The swapper moves a subfolder aside and puts a link to the outside folder in its place.
        // After 100 microseconds it removes the link and moves the folder back, but only when the
        // link was removed or is already gone, so a folder is never put back over a link that is
        // still there.
        std::thread swapper([&] {
            while (!stop) {
                for (int i = 0; i < kFolders && !stop; ++i) {
                    const QByteArray real = QFile::encodeName(git + "/s" + QString::number(i));
                    const QByteArray parked = QFile::encodeName(base + "/parked/s" + QString::number(i));
                    if (::rename(real.constData(), parked.constData()) != 0)
                        continue;
                    ::symlink(outsideName.constData(), real.constData());
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
                    if (::unlink(real.constData()) == 0 || errno == ENOENT)
                        ::rename(parked.constData(), real.constData());
                }
            }
        });
        bsp.prepare(); // may fail: a folder can be swapped away under the removal
        stop = true;
        swapper.join();
        // Every one of the fifty outside files must remain after each try, whatever the
        // preparation reported.
        const QStringList left = QDir(outside).entryList(QDir::Files);
        ASSERT_EQ(left.size(), kOutsideFiles) << "files outside were removed";
    }
}

// The list starts with two older entries and ends with three, so exactly one error is added:
// a.zelx is written, "blocked" fails, and c.zelx is never attempted. Without the blocked request
// the same folder accepts both and the call returns true.
TEST(BspInstance, WritesAssetRequestsUntilTheFirstError)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto db = std::make_shared<ManifestDbMaker>(Version(3, 2));
    const auto locks = LatestLockMgr::createInMemory(db, nullptr);
    // A file inside "deps/blocked.zelx" makes that name a folder, so the request named "blocked"
    // cannot be written there.
    kvtest::writeFile(dir.filePath("deps/blocked.zelx/x"), "a folder in the way");
    const QList<std::shared_ptr<AssetRequest>> requests = {
        ZelAssetRequest::create("https://git.example/a.git", "c1", "$$LOCAL$$/a", false),
        ZelAssetRequest::create("https://git.example/blocked.git", "c1", "$$LOCAL$$/blocked", false),
        ZelAssetRequest::create("https://git.example/c.git", "c1", "$$LOCAL$$/c", false),
    };
    QueryAPIErrorList errors;
    errors.add(QueryAPIError(4, "an older error"));
    errors.add(QueryAPIError(3, "a warning"));
    EXPECT_FALSE(writeAssetRequests(requests, QDir(dir.filePath("deps")), locks, db, 1, errors));
    EXPECT_EQ(kvtest::readFile(dir.filePath("deps/a.zelx")), "https://git.example/a.git#c1#$$LOCAL$$/a\n");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("deps/c.zelx"))) << "the rest is not written";
    EXPECT_EQ(errors.size(), 3);

    errors.clear();
    EXPECT_TRUE(writeAssetRequests({requests[0], requests[2]}, QDir(dir.filePath("deps")), locks, db, 1, errors));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("deps/c.zelx")));
}
