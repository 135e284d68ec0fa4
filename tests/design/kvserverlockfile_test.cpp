/*
 * Tests ServerLockFile, the key=value record (HOSTNAME, PID, PIPE, LIBRARIES, USERNAME) kept
 * beside a design as "<design>.lock". The tests cover parsing and validity, serializing, deriving
 * the lock path through symlinks, and reading from disk with a wait budget. They also cover the
 * same-host and staleness checks and the comparison of library sets. The read tests use real
 * files, symlinks, a FIFO and writer threads to cover a lock that is empty, vanishes, or fills by
 * rename while read() waits. parse works on text alone and leaves path empty, while read also
 * fills path and lastWriteTime.
 */
#include "toolkit/design/kvserverlockfile.h"

#include "platform/kvhostinfo.h"
#include "platform/kvprocess.h"
#include "tests/common/testutils.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velden::config_hw::client;
namespace fs = std::filesystem;

namespace {

std::string upper(std::string text)
{
    // Each char is cast to unsigned char before std::toupper, because passing a negative char
    // value to it is undefined.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

// The id of a process that has ended and been reaped.
std::uint32_t deadPid()
{
    // The child is reaped with waitpid, so afterwards the id names neither a running process nor a
    // zombie.
    const auto child = velden::platform::spawnChild({"/bin/true"});
    EXPECT_TRUE(child.ok());
    int status = 0;
    ::waitpid(child.value(), &status, 0);
    return static_cast<std::uint32_t>(child.value());
}

} // namespace

TEST(ServerLockFile, ParseTable)
{
    // valid is the expected isValid(). The other fields are what parse stores even in an invalid
    // lock; for example, "no pipe" still keeps host pc1 and pid 4242.
    struct Case {
        const char *name;
        std::string text;
        bool valid;
        std::string host;
        std::uint32_t pid;
        std::string pipe;
        std::vector<std::string> libraries;
    };
    // The cases show isValid fails on an empty host, a zero pid or a missing pipe. PID takes
    // leading digits after an optional blank or '+', so "4242abc" gives 4242. Letters, '-', a lone
    // '+' or a value above 4294967295 give 0. A later PID line replaces an earlier one, so "PID=5"
    // then "PID=x" ends at 0. In the "binary" case the key is the two bytes before '=', which is
    // no known key, so nothing is set.
    const Case cases[] = {
        {"lf", "HOSTNAME=pc1\nPID=4242\nPIPE=p42\n", true, "pc1", 4242, "p42", {}},
        {"crlf", "HOSTNAME=pc1\r\nPID=4242\r\nPIPE=p42\r\n", true, "pc1", 4242, "p42", {}},
        {"blank lines", "\n\nHOSTNAME=pc1\n\r\n\nPID=4242\nPIPE=p42", true, "pc1", 4242, "p42", {}},
        {"pid zero", "HOSTNAME=pc1\nPID=0\nPIPE=p42\n", false, "pc1", 0, "p42", {}},
        {"no pipe", "HOSTNAME=pc1\nPID=4242\n", false, "pc1", 4242, "", {}},
        {"empty host", "HOSTNAME=\nPID=4242\nPIPE=p\n", false, "", 4242, "p", {}},
        {"pid with tail", "HOSTNAME=h\nPID=4242abc\nPIPE=p\n", true, "h", 4242, "p", {}},
        {"pid leading blank", "HOSTNAME=h\nPID= 17\nPIPE=p\n", true, "h", 17, "p", {}},
        {"pid letters", "HOSTNAME=h\nPID=abc\nPIPE=p\n", false, "h", 0, "p", {}},
        {"pid negative", "HOSTNAME=h\nPID=-1\nPIPE=p\n", false, "h", 0, "p", {}},
        {"pid plus sign", "HOSTNAME=h\nPID=+42\nPIPE=p\n", true, "h", 42, "p", {}},
        {"pid sign without digits", "HOSTNAME=h\nPID=+\nPIPE=p\n", false, "h", 0, "p", {}},
        {"pid 32 bit max", "HOSTNAME=h\nPID=4294967295\nPIPE=p\n", true, "h", 4294967295u, "p", {}},
        {"pid beyond 32 bit", "HOSTNAME=h\nPID=4294967296\nPIPE=p\n", false, "h", 0, "p", {}},
        {"pid huge", "HOSTNAME=h\nPID=99999999999999999999999\nPIPE=p\n", false, "h", 0, "p", {}},
        {"later bad pid wins", "HOSTNAME=h\nPID=5\nPID=x\nPIPE=p\n", false, "h", 0, "p", {}},
        {"lower-case key", "hostname=pc1\nPID=4242\nPIPE=p42\n", false, "", 4242, "p42", {}},
        {"equals in value", "HOSTNAME=h\nPID=1\nPIPE=a=b\n", true, "h", 1, "a=b", {}},
        {"no trimming", "HOSTNAME= h \nPID=1\nPIPE=p \n", true, " h ", 1, "p ", {}},
        {"libraries", "HOSTNAME=h\nPID=1\nPIPE=p\nLIBRARIES=/a;;/b;\n", true, "h", 1, "p", {"/a", "/b"}},
        {"two library lines", "HOSTNAME=h\nPID=1\nPIPE=p\nLIBRARIES=/a;\nLIBRARIES=/c;/d\n", true, "h", 1, "p", {"/a", "/c", "/d"}},
        {"line without equals", "HOSTNAME=h\ngarbage\nPID=1\nPIPE=p\n", true, "h", 1, "p", {}},
        {"empty", "", false, "", 0, "", {}},
        {"binary", std::string("\0\xff=\x01\n", 5), false, "", 0, "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases show keys match case-sensitively and the value is everything after the first
        // '=', untrimmed. Lines without '=' are skipped.
        const ServerLockFile lock = ServerLockFile::parse(c.text);
        EXPECT_EQ(lock.isValid(), c.valid);
        EXPECT_EQ(lock.hostname, c.host);
        EXPECT_EQ(lock.pid, c.pid);
        EXPECT_EQ(lock.pipe, c.pipe);
        // LIBRARIES splits on ';' and drops empty pieces. Several LIBRARIES lines append, so "/a;"
        // then "/c;/d" gives /a, /c, /d.
        std::vector<std::string> libs;
        for (const auto &p : lock.libraries)
            libs.push_back(p.string());
        EXPECT_EQ(libs, c.libraries);
        EXPECT_TRUE(lock.path.empty());
    }
}

TEST(ServerLockFile, PathAndSerialize)
{
    // pathFor appends ".lock" to the whole file name and keeps relative paths relative. It also
    // folds ".." steps, so "/proj/sub/../design.velden" locks at /proj/design.velden.lock.
    EXPECT_EQ(ServerLockFile::pathFor("/proj/design.velden"), fs::path("/proj/design.velden.lock"));
    EXPECT_EQ(ServerLockFile::pathFor("rel/d"), fs::path("rel/d.lock"));
    EXPECT_EQ(ServerLockFile::pathFor("/proj/sub/../design.velden"), fs::path("/proj/design.velden.lock"));

    ServerLockFile lock;
    lock.hostname = "pc1";
    lock.pid = 7;
    lock.pipe = "p";
    lock.libraries = {"/a", "/b"};
    lock.username = "u";
    // The five keys come out in a fixed order with LF endings, and each library is followed by
    // ';'. Parsing that text and serializing again gives the same text.
    EXPECT_EQ(lock.serialize(), "HOSTNAME=pc1\nPID=7\nPIPE=p\nLIBRARIES=/a;/b;\nUSERNAME=u\n");
    const ServerLockFile back = ServerLockFile::parse(lock.serialize());
    EXPECT_EQ(back.serialize(), lock.serialize());

    lock.libraries.clear();
    // An empty library list still writes a LIBRARIES line with no value.
    EXPECT_EQ(lock.serialize(), "HOSTNAME=pc1\nPID=7\nPIPE=p\nLIBRARIES=\nUSERNAME=u\n");
}

TEST(ServerLockFile, EveryPathOfOneDesignFindsOneLock)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The root is made canonical so the expected path matches what pathFor resolves, even if the
    // temporary folder's own path passes through links.
    const fs::path root = fs::canonical(dir.path().toStdString());
    fs::create_directory(root / "real");
    kvtest::writeFile(QString::fromStdString((root / "real" / "design.velden").string()), "<Design/>");
    // alias links to the folder and link.velden links to the file. Every spelling below must reach
    // real/design.velden.lock, so one design has one lock.
    fs::create_directory_symlink(root / "real", root / "alias");
    fs::create_symlink(root / "real" / "design.velden", root / "link.velden");

    const fs::path expected = root / "real" / "design.velden.lock";
    for (const fs::path &path : {root / "real" / "design.velden", root / "link.velden", root / "alias" / "design.velden",
                                 root / "real" / ".." / "alias" / "." / "design.velden"}) {
        EXPECT_EQ(ServerLockFile::pathFor(path), expected) << path;
    }
    // A design still to be made, in a linked folder.
    EXPECT_EQ(ServerLockFile::pathFor(root / "alias" / "new.velden"), root / "real" / "new.velden.lock");
}

TEST(ServerLockFile, ReadTable)
{
    QTemporaryDir dir;
    const QString base = dir.path();
    // The good lock uses CRLF endings and sets every key, including LIBRARIES and USERNAME.
    kvtest::writeFile(base + "/good.lock", "HOSTNAME=pc1\r\nPID=4242\r\nPIPE=p42\r\nLIBRARIES=/l;\r\nUSERNAME=u\r\n");
    kvtest::writeFile(base + "/bad.lock", "HOSTNAME=pc1\nPID=abc\nPIPE=p42\n");
    kvtest::writeFile(base + "/empty.lock", "");
    // The other entries are a folder, a named pipe, a relative symlink to good.lock and a symlink
    // to nothing. Each is named like a lock.
    ASSERT_TRUE(QDir(base).mkdir("dir.lock"));
    ASSERT_EQ(::mkfifo((base + "/fifo.lock").toLocal8Bit().constData(), 0600), 0);
    ASSERT_EQ(::symlink("good.lock", (base + "/link.lock").toLocal8Bit().constData()), 0);
    ASSERT_EQ(::symlink("nowhere", (base + "/dangling.lock").toLocal8Bit().constData()), 0);

    const std::error_code formatError = HardwareConfigClientErrc::LockFileReadFailed;
    // budget is the wait passed to read(). An empty code means the read must succeed.
    struct Case { const char *file; int budget; std::error_code code; const char *detail; };
    // An empty file gives timed_out even with budget 0. A missing file, a dangling link, a FIFO or
    // a missing parent folder gives no_such_file_or_directory whatever the budget. Only
    // unrecognized content gets LockFileReadFailed with a detail text.
    const Case cases[] = {
        {"good.lock", 0, {}, ""},
        {"link.lock", 0, {}, ""},
        {"bad.lock", 0, formatError, "format not recognized"},
        {"empty.lock", 0, std::make_error_code(std::errc::timed_out), ""},
        {"empty.lock", 50, std::make_error_code(std::errc::timed_out), ""},
        {"missing.lock", 0, std::make_error_code(std::errc::no_such_file_or_directory), ""},
        {"missing.lock", 50, std::make_error_code(std::errc::no_such_file_or_directory), ""},
        {"dangling.lock", 0, std::make_error_code(std::errc::no_such_file_or_directory), ""},
        {"dir.lock", 0, std::make_error_code(std::errc::is_a_directory), ""},
        {"fifo.lock", 0, std::make_error_code(std::errc::no_such_file_or_directory), ""},
        {"notdir/x.lock", 0, std::make_error_code(std::errc::no_such_file_or_directory), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path path = base.toStdString() + "/" + c.file;
        const auto result = ServerLockFile::read(path, c.budget);
        if (!c.code) {
            ASSERT_TRUE(result) << errorText(result.error());
            EXPECT_EQ(result.value().hostname, "pc1");
            EXPECT_EQ(result.value().pid, 4242u);
            EXPECT_EQ(result.value().pipe, "p42");
            EXPECT_EQ(result.value().username, "u");
            EXPECT_EQ(result.value().path, path);
            // lastWriteTime must be taken from the file, not left at its default value.
            EXPECT_NE(result.value().lastWriteTime, fs::file_time_type{});
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().code, c.code) << result.error().code.message();
            EXPECT_EQ(result.error().detail, c.detail);
            // Every failure carries the path that was asked for.
            EXPECT_EQ(result.error().path, path.string());
        }
    }
}

TEST(ServerLockFile, EmptyFileThatVanishesFailsAtOnce)
{
    QTemporaryDir dir;
    const std::string lock = dir.path().toStdString() + "/d.velden.lock";
    kvtest::writeFile(QString::fromStdString(lock), "");

    // The file is removed while the reader waits for it to fill, and a complete
    // lock appears later: a reader that kept waiting would return that lock.
    std::thread writer([lock] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::unlink(lock.c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        const std::string text = "HOSTNAME=h\nPID=1\nPIPE=p\n";
        FILE *f = std::fopen(lock.c_str(), "w");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    });
    // The 20000 budget is far longer than the writer's 500 ms. A success would show read() kept
    // waiting, while the expected ENOENT shows it stopped once the file was gone.
    const auto result = ServerLockFile::read(lock, 20000);
    writer.join();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, std::errc::no_such_file_or_directory);
}

TEST(ServerLockFile, WaitsForLockThatFillsLater)
{
    QTemporaryDir dir;
    const std::string lock = dir.path().toStdString() + "/d.velden.lock";
    kvtest::writeFile(QString::fromStdString(lock), "");
    std::thread writer([lock] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The lock is written to a temporary name and renamed over the empty file, so the reader
        // goes straight from the empty file to the complete one. read() must return pid 9 within
        // the budget.
        const std::string tmp = lock + ".tmp";
        FILE *f = std::fopen(tmp.c_str(), "w");
        std::fputs("HOSTNAME=h\nPID=9\nPIPE=p9\n", f);
        std::fclose(f);
        std::rename(tmp.c_str(), lock.c_str());
    });
    const auto result = ServerLockFile::read(lock, 20000);
    writer.join();
    ASSERT_TRUE(result) << errorText(result.error());
    EXPECT_EQ(result.value().pid, 9u);
}

TEST(ServerLockFile, UnreadableFileGivesErrno)
{
    // Root ignores permission bits, so mode 0 would not stop the read.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    QTemporaryDir dir;
    const std::string lock = dir.path().toStdString() + "/d.lock";
    kvtest::writeFile(QString::fromStdString(lock), "HOSTNAME=h\nPID=1\nPIPE=p\n");
    ASSERT_EQ(::chmod(lock.c_str(), 0), 0);
    const auto result = ServerLockFile::read(lock, 0);
    ASSERT_FALSE(result);
    // The errno from the failed open must come back as a generic_category code.
    EXPECT_EQ(result.error().code, std::error_code(EACCES, std::generic_category()));
}

TEST(ServerLockFile, ReadWholeFileRefusesHugeFile)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/big";
    kvtest::writeFile(path, QByteArray(10000, 'x'));
    // With no cap, all 10000 bytes are returned. With a 4096 cap, the file is refused with EFBIG
    // instead of being cut short.
    EXPECT_EQ(readWholeFile(path.toStdString()).value().size(), 10000u);
    const auto capped = readWholeFile(path.toStdString(), 4096);
    ASSERT_FALSE(capped);
    EXPECT_EQ(capped.error().code, std::error_code(EFBIG, std::generic_category()));
}

TEST(ServerLockFile, HostAndStaleness)
{
    const std::string host = velden::platform::hostName();
    ASSERT_FALSE(host.empty());
    const std::uint32_t self = static_cast<std::uint32_t>(::getpid());
    const std::uint32_t dead = deadPid();

    // Hosts compare without regard to case. A lock is stale only when it names this host and a pid
    // that no longer runs. A dead pid on another host is not stale.
    struct Case { std::string host; std::uint32_t pid; bool sameHost; bool stale; };
    const Case cases[] = {
        {host, self, true, false},
        {upper(host), self, true, false},
        {host, dead, true, true},
        {host + "-elsewhere", dead, false, false},
        {host + "-elsewhere", self, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.host + " " + std::to_string(c.pid));
        ServerLockFile lock;
        lock.hostname = c.host;
        lock.pid = c.pid;
        lock.pipe = "p";
        EXPECT_EQ(lock.isSameHost(), c.sameHost);
        EXPECT_EQ(lock.isStale(), c.stale);
    }
}

TEST(ServerLockFile, LibraryComparison)
{
    QTemporaryDir dir;
    const std::string base = dir.path().toStdString();
    ASSERT_TRUE(QDir(dir.path()).mkpath("real"));
    // alias is an absolute symlink to the real folder.
    ASSERT_EQ(::symlink((base + "/real").c_str(), (base + "/alias").c_str()), 0);

    using Paths = std::vector<fs::path>;
    struct Case { const char *name; Paths requested; Paths existing; bool same; };
    // The cases compare the lists as multisets of normalized paths. Order, ".." steps and trailing
    // slashes do not matter, and a linked folder equals its target. Letter case matters, and each
    // duplicate counts, so {/a,/a} differs from {/a,/b} but {/a,/b,/a} equals {/a,/a,/b}.
    const Case cases[] = {
        {"order and parent steps", {"/libs/a", "/libs/x/../b"}, {"/libs/b", "/libs/a"}, true},
        {"trailing slash", {"/libs/a/"}, {"/libs/a"}, true},
        {"fewer requested", {"/libs/a"}, {"/libs/a", "/libs/b"}, false},
        {"case differs", {"/Libs/a"}, {"/libs/a"}, false},
        {"duplicates count", {"/a", "/a"}, {"/a", "/b"}, false},
        {"same duplicates", {"/a", "/b", "/a"}, {"/a", "/a", "/b"}, true},
        {"same folder by link", {base + "/alias"}, {base + "/real"}, true},
        {"both empty", {}, {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ServerLockFile lock;
        lock.libraries = c.existing;
        EXPECT_EQ(lock.hasLibraries(c.requested), c.same);
    }
}
