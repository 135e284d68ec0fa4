/*
 * Tests the private runtime folder and the local endpoint helpers. ensurePrivateDirectory creates
 * a folder with mode 0700, or refuses an existing path that is open to others, a link, a file,
 * foreign-owned or uncreatable. runtimeDirectoryPathFor uses the XDG folder only when it is
 * absolute, present and private, and otherwise falls back to a per-uid folder under the given
 * base. Endpoint names are limited to a small character set and checked against the socket path
 * limit. The last test sets XDG_RUNTIME_DIR around one call to see endpointPath create a 0700
 * tarnhold folder.
 */
#include "platform/kvlocalendpoint.h"
#include "platform/kvruntimedir.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velden::platform;

namespace {

// Joins a name onto the temporary folder with one slash; the name may itself contain slashes.
std::string sub(const QTemporaryDir &dir, const char *name)
{
    return dir.path().toStdString() + "/" + name;
}

} // namespace

TEST(KvRuntimeDir, CreatesOrRefusesFolders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string base = dir.path().toStdString();

    // private and open are both created 0700, then open is widened by chmod, so its mode does not
    // depend on the umask.
    ASSERT_EQ(::mkdir((base + "/private").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((base + "/open").c_str(), 0700), 0);
    ASSERT_EQ(::chmod((base + "/open").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((base + "/target").c_str(), 0700), 0);
    ASSERT_EQ(::symlink((base + "/target").c_str(), (base + "/link").c_str()), 0);
    ASSERT_EQ(::close(::creat((base + "/file").c_str(), 0600)), 0);

    struct Case { const char *name; bool ok; const char *why; };
    // fresh does not exist yet and gets created. missing/deeper fails because its parent is
    // absent, so parent folders are not created.
    const Case cases[] = {
        {"fresh", true, ""},
        {"private", true, ""},
        {"open", false, "open to other users"},
        {"link", false, "symbolic link"},
        {"file", false, "not a directory"},
        {"missing/deeper", false, "cannot be created"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = ensurePrivateDirectory(sub(dir, c.name));
        ASSERT_EQ(result.ok(), c.ok) << result.errorMessage();
        if (c.ok) {
            struct stat st {};
            // lstat rather than stat, so a returned path that was a link would not pass as a
            // folder.
            ASSERT_EQ(::lstat(result.value().c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 0777, 0700u);
        } else {
            EXPECT_NE(result.errorMessage().find(c.why), std::string::npos) << result.errorMessage();
        }
    }
    // A relative path is refused outright.
    EXPECT_FALSE(ensurePrivateDirectory("relative/folder").ok());
}

TEST(KvRuntimeDir, RefusesFolderOfAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a folder away";
    QTemporaryDir dir;
    const std::string path = sub(dir, "foreign");
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    // The folder is otherwise private with mode 0700, so only its ownership by uid 65534 causes
    // the refusal.
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    const auto result = ensurePrivateDirectory(path);
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.errorMessage().find("not owned"), std::string::npos);
}

TEST(KvRuntimeDir, PicksXdgFolderOnlyWhenPrivate)
{
    QTemporaryDir dir;
    const std::string xdg = sub(dir, "xdg");
    const std::string openXdg = sub(dir, "xdg-open");
    ASSERT_EQ(::mkdir(xdg.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(openXdg.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(openXdg.c_str(), 0777), 0);
    // The fallback joins the base, 'tarnhold-' and the effective uid; for uid 1000 that is
    // /base/tarnhold-1000.
    const std::string fallback = "/base/tarnhold-" + std::to_string(::geteuid());

    struct Case { std::string xdg; std::string expected; };
    // An empty, relative, open or absent XDG folder falls back. A good one with a trailing slash
    // still gives a single slash before 'tarnhold'.
    const Case cases[] = {
        {xdg, xdg + "/tarnhold"},
        {xdg + "/", xdg + "/tarnhold"},
        {"", fallback},
        {"relative/run", fallback},
        {openXdg, fallback},
        {sub(dir, "absent"), fallback},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.xdg);
        EXPECT_EQ(runtimeDirectoryPathFor(c.xdg, "/base"), c.expected);
    }
}

TEST(KvLocalEndpoint, ChecksNamesAndPathLength)
{
    struct Case { std::string name; bool ok; };
    // Accepted names here use only ASCII letters, digits, '.', '_' and '-'. Each refused name is
    // empty, '.' or '..', or holds a slash, a blank, a ';', a NUL or a non-ASCII byte. '...'
    // passes because only '.' and '..' are special.
    const Case cases[] = {
        {"tarnhold-4242-0a1b2c3d", true},
        {"A.b_c-9", true},
        {"...", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../escape", false},
        {"a/b", false},
        {"/abs", false},
        {"sp ace", false},
        {"semi;colon", false},
        {std::string("nul\0x", 5), false},
        {"ümlaut", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isValidEndpointName(c.name), c.ok);
        const auto path = endpointPathIn("/run/x", c.name);
        EXPECT_EQ(path.ok(), c.ok);
        if (c.ok) {
            EXPECT_EQ(path.value(), "/run/x/" + c.name);
        }
    }

    const std::string folder = "/run/user/1000/tarnhold";
    // room is what kMaxSocketPathLength leaves after the folder and the joining slash. With this
    // 23-character folder, a name of exactly room characters fits, and one more fails with
    // filename_too_long.
    const std::size_t room = kMaxSocketPathLength - folder.size() - 1;
    EXPECT_TRUE(endpointPathIn(folder, std::string(room, 'a')).ok());
    const auto tooLong = endpointPathIn(folder, std::string(room + 1, 'a'));
    EXPECT_FALSE(tooLong.ok());
    EXPECT_EQ(tooLong.errorCode(), std::make_error_code(std::errc::filename_too_long));
}

TEST(KvLocalEndpoint, PlacesEndpointInPrivateRuntimeFolder)
{
    QTemporaryDir dir;
    // Both the old value and whether it was set at all are saved, so an unset variable is unset
    // again rather than left empty.
    const QByteArray old = qgetenv("XDG_RUNTIME_DIR");
    const bool hadOld = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", dir.path().toUtf8());

    const auto path = endpointPath("tarnhold-1-deadbeef");
    const auto bad = endpointPath("../x");

    // Restored before the assertions, since a failing ASSERT returns at once and would skip the
    // restore.
    if (hadOld)
        qputenv("XDG_RUNTIME_DIR", old);
    else
        qunsetenv("XDG_RUNTIME_DIR");

    ASSERT_TRUE(path.ok()) << path.errorMessage();
    EXPECT_EQ(path.value(), dir.path().toStdString() + "/tarnhold/tarnhold-1-deadbeef");
    struct stat st {};
    ASSERT_EQ(::lstat((dir.path().toStdString() + "/tarnhold").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_FALSE(bad.ok());
}
