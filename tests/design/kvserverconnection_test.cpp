/*
 * Tests opening a connection to the per-design back-end server. The open can launch it through a
 * tool search, a tool lookup or a given path, or join a server already named in the design's lock
 * file. It relaunches over stale, zombie or long-empty locks and asks before removing another
 * host's lock. It refuses bad inputs, foreign libraries, API versions and bad lock entries. The
 * fixture builds a KvFixtureSuite, steers servers through TARNHOLD_STANDIN_FAULTS and
 * TARNHOLD_STANDIN_IDLE_MS in the environment they inherit, and hooks timing steps into g_steps so
 * tests can assert which stages ran, in order.
 */
#include "toolkit/design/kvserverconnection.h"

#include "platform/kvhostinfo.h"
#include "platform/kvprocess.h"
#include "rpc/gen/ConfiguratorServerThrift.h"
#include "tests/common/kvfixturesuite.h"
#include "tests/common/testutils.h"
#include "toolkit/design/ihardwareconfigclientuserprompts.h"
#include "toolkit/design/iservertoollookup.h"
#include "toolkit/design/kvhardwareconfigclienthooks.h"
#include "toolkit/design/kvserverlockfile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thrift/transport/TTransportException.h>

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velden::config_hw::client;
namespace fs = std::filesystem;
namespace rpc = velden::config_hw::rpcapi;
using Connection = velden::config_hw::client::ServerConnection;

namespace {

// setTimingHook takes a plain function, so the record lives at namespace scope, and SetUp clears
// it before every test.
std::vector<std::string> g_steps;
void recordStep(const char *text)
{
    const std::string line(text);
    // Cuts everything from " time=" so timings never enter comparisons: "connect to
    // tarnhold-server time=..." keeps only the step name. A line without it stays whole, since
    // find then gives npos.
    g_steps.push_back(line.substr(0, line.find(" time=")));
}

// Answers every lock-deletion question with one fixed answer and logs each host and user it was
// asked about.
class RecordingPrompts : public IHardwareConfigClientUserPrompts
{
public:
    explicit RecordingPrompts(bool answer) : m_answer(answer) {}
    bool confirmDeleteLock(const std::string &hostName, const std::string &userName) override
    {
        asked.emplace_back(hostName, userName);
        return m_answer;
    }
    std::vector<std::pair<std::string, std::string>> asked;

private:
    bool m_answer;
};

// Gives the same Answer whatever tool name is asked for.
class FixedToolLookup : public IServerToolLookup
{
public:
    explicit FixedToolLookup(Answer answer) : m_answer(std::move(answer)) {}
    Answer findToolProgram(const std::string &) const override { return m_answer; }

private:
    Answer m_answer;
};

std::string str(const QString &s)
{
    return s.toStdString();
}

// Ends every child process of this test still running: launched servers that
// were left running on purpose (no lock, or a timed-out wait).
void stopChildren()
{
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        bool isPid = false;
        const pid_t pid = it.next().section(QLatin1Char('/'), -1).toInt(&isPid);
        // Non-numeric entries of /proc are not processes and are skipped.
        if (!isPid)
            continue;
        const QByteArray stat = kvtest::readFile(QStringLiteral("/proc/%1/stat").arg(pid));
        // The command name in parentheses may itself hold spaces or ')', so fields are taken after
        // the last ')'. close + 2 skips ") ", leaving fields[0] as the state and fields[1] as the
        // parent id.
        const int close = stat.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        // Only direct children of this test process are killed, then reaped so none lingers as a
        // zombie.
        if (fields.size() > 1 && fields[1].toInt() == ::getpid()) {
            ::kill(pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
    }
}

// Builds lock text in KEY=value lines. The user is always "someone", which the prompt checks rely
// on, and libraries are empty unless given.
std::string lockText(const std::string &host, long long pid, const std::string &pipe, const std::string &libraries = {})
{
    return "HOSTNAME=" + host + "\nPID=" + std::to_string(pid) + "\nPIPE=" + pipe + "\nLIBRARIES=" + libraries
           + "\nUSERNAME=someone\n";
}

} // namespace

class ServerConnectionRoads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (KVTEST_SERVER_EXE.isEmpty())
            GTEST_SKIP() << "the stand-in back end is not built";
        m_suite = std::make_unique<kvtest::KvFixtureSuite>(KVTEST_FIXTURES_DIR, KVTEST_SERVER_EXE);
        ASSERT_TRUE(m_suite->isValid()) << str(m_suite->errorString());
        m_suite->applyToProcess();
        // A fault left set by an earlier test would reach every server this test starts.
        qunsetenv("TARNHOLD_STANDIN_FAULTS");
        // A back end ends soon after its last client has gone, yet waits long enough
        // for its first one on a loaded machine.
        qputenv("TARNHOLD_STANDIN_IDLE_MS", "1000");
        g_steps.clear();
        setTimingHook(&recordStep);
    }

    // Unhooks first so steps during cleanup are not recorded, and drops connections before
    // stopping servers. stopChildren comes last to end servers that were left running.
    void TearDown() override
    {
        setTimingHook(nullptr);
        qunsetenv("TARNHOLD_STANDIN_FAULTS");
        m_connections.clear();
        if (m_suite)
            m_suite->stopServers();
        qunsetenv("TARNHOLD_STANDIN_IDLE_MS");
        stopChildren();
        m_suite.reset();
    }

    fs::path design(const char *name = "demo.velden") const { return str(m_suite->designPath(name)); }
    fs::path server() const { return str(m_suite->serverExecutable()); }
    std::vector<fs::path> libraries() const { return {str(m_suite->libraryFile())}; }

    // Opens through a given server path with create off and API version 4. An empty libs list
    // means the suite's own library file, so this helper cannot request an empty list.
    ClientResult<Connection> open(const fs::path &designPath,
                                                                  IHardwareConfigClientUserPrompts *prompts = nullptr,
                                                                  std::vector<fs::path> libs = {},
                                                                  std::int32_t apiVersion = 4)
    {
        return openServerConnection("tests", server(), apiVersion, designPath, libs.empty() ? libraries() : libs,
                                    false, {}, prompts);
    }

    // Keeps the connection until the test ends; returns the server's lock.
    ServerLockFile keep(ClientResult<Connection> result, const fs::path &designPath)
    {
        EXPECT_TRUE(result) << (result ? std::string() : errorText(result.error()));
        if (result)
            m_connections.push_back(result.value());
        const auto lock = ServerLockFile::read(ServerLockFile::pathFor(designPath), 0);
        EXPECT_TRUE(lock);
        // Without a readable lock a default one is returned, so later checks report failures
        // instead of the test stopping.
        return lock ? lock.value() : ServerLockFile();
    }

    // Overwrites whatever lock the design has, so a test can plant any text a server might have
    // left.
    void writeLock(const fs::path &designPath, const std::string &text)
    {
        kvtest::writeFile(QString::fromStdString(ServerLockFile::pathFor(designPath).string()),
                          QByteArray::fromStdString(text));
    }

    std::unique_ptr<kvtest::KvFixtureSuite> m_suite;
    std::vector<Connection> m_connections;
};

// With no server running, the open passes through every stage in order. The resulting lock must
// name a live process on this host with the requested libraries.
TEST_F(ServerConnectionRoads, LaunchesThroughOwnSearchAndInitializes)
{
    const auto result = locateAndOpenServerConnection("tests", str(m_suite->toolsDir()), 4, design(), libraries(),
                                                      false, {}, nullptr);
    const ServerLockFile lock = keep(result, design());
    EXPECT_TRUE(isProcessRunning(lock.pid));
    EXPECT_TRUE(lock.isSameHost());
    EXPECT_TRUE(lock.hasLibraries(libraries()));

    std::vector<rpc::DeviceDesc> devices;
    result.value()->getDevices(devices);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].mpn, str(kvtest::KvFixtureSuite::sampleMpn()));

    const std::vector<std::string> expected = {"locate tarnhold-server", "launch tarnhold-server",
                                               "wait for tarnhold-server lock file", "connect to tarnhold-server",
                                               "initialize tarnhold-server connection"};
    EXPECT_EQ(g_steps, expected);
}

// In create mode the server writes the fresh design holding the given mpn. serverArguments adds
// "--create" with the mpns joined by commas, or an empty string when there are none, and leaves
// them out when not creating.
TEST_F(ServerConnectionRoads, CreatesNewDesign)
{
    const fs::path fresh = design("fresh.velden");
    const auto result = openServerConnection("tests", server(), 4, fresh, libraries(), true,
                                             {str(kvtest::KvFixtureSuite::sampleMpn())}, nullptr);
    keep(result, fresh);
    std::vector<rpc::DeviceDesc> devices;
    result.value()->getDevices(devices);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].mpn, str(kvtest::KvFixtureSuite::sampleMpn()));

    EXPECT_EQ(serverArguments("/w/d.velden", true, {"A", "B"}),
              (std::vector<std::string>{"--config", "/w/d.velden", "--create", "A,B"}));
    EXPECT_EQ(serverArguments("/w/d.velden", true, {}), (std::vector<std::string>{"--config", "/w/d.velden", "--create", ""}));
    EXPECT_EQ(serverArguments("/w/d.velden", false, {"A"}), (std::vector<std::string>{"--config", "/w/d.velden"}));
}

// A second open on the same design joins the first server: the pid is the same, and only the
// connect and initialize steps run.
TEST_F(ServerConnectionRoads, JoinsLiveServer)
{
    const ServerLockFile first = keep(open(design()), design());
    g_steps.clear();
    const ServerLockFile second = keep(open(design()), design());
    EXPECT_EQ(second.pid, first.pid);
    EXPECT_EQ(g_steps, (std::vector<std::string>{"connect to tarnhold-server", "initialize tarnhold-server connection"}));
    std::vector<rpc::DeviceDesc> a, b;
    m_connections[0]->getDevices(a);
    m_connections[1]->getDevices(b);
    EXPECT_EQ(a.size(), b.size());
}

// A symlink and a path through ".." both reach the first server's lock, and no lock named after
// the link appears.
TEST_F(ServerConnectionRoads, EveryPathOfOneDesignJoinsOneServer)
{
    const ServerLockFile first = keep(open(design()), design());
    const fs::path link = fs::path(str(m_suite->root())) / "link.velden";
    fs::create_symlink(design(), link);
    const fs::path dotted = design().parent_path() / ".." / design().parent_path().filename() / design().filename();
    for (const fs::path &path : {link, dotted}) {
        const ServerLockFile other = keep(open(path), path);
        EXPECT_EQ(other.pid, first.pid) << path;
    }
    EXPECT_FALSE(fs::exists(fs::path(link.string() + ".lock")));
}

// Both kinds of ended process must count as stale, so each design gets a new server with another
// pid.
TEST_F(ServerConnectionRoads, RelaunchesOverStaleAndZombieLocks)
{
    const std::string host = velden::platform::hostName();

    // A process that has ended and was reaped.
    const auto gone = velden::platform::spawnChild({"/bin/true"});
    ASSERT_TRUE(gone.ok());
    int status = 0;
    ::waitpid(gone.value(), &status, 0);
    // A child of ours that has ended but was not reaped: kill(pid, 0) still succeeds.
    const auto zombie = velden::platform::spawnChild({"/bin/true"});
    ASSERT_TRUE(zombie.ok());
    // spawnChild returns before the child ends, so this polls until the child has become a zombie.
    while (!velden::platform::isZombie(zombie.value()))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    struct Case { const char *design; long long pid; };
    const Case cases[] = {{"demo.velden", gone.value()}, {"two-devices.velden", zombie.value()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.design);
        writeLock(design(c.design), lockText(host, c.pid, "tarnhold-gone"));
        const ServerLockFile lock = keep(open(design(c.design)), design(c.design));
        EXPECT_NE(lock.pid, static_cast<std::uint32_t>(c.pid));
        EXPECT_TRUE(isProcessRunning(lock.pid));
    }
}

// Plants a stale lock that the open cannot delete: the immutable flag is used where the file
// system allows it, otherwise a read-only folder. The open must then report StaleLockFile with the
// lock path and the missing process.
TEST_F(ServerConnectionRoads, StaleLockThatCannotBeDeleted)
{
    const auto gone = velden::platform::spawnChild({"/bin/true"});
    ASSERT_TRUE(gone.ok());
    int status = 0;
    ::waitpid(gone.value(), &status, 0);
    const fs::path lockPath = ServerLockFile::pathFor(design());
    writeLock(design(), lockText(velden::platform::hostName(), gone.value(), "p"));

    // Root may delete anything, except an immutable file.
    const int fd = ::open(lockPath.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    int flags = 0;
    // The comma expression sets the bit only after the read succeeded and then applies it;
    // immutable is true only when both ioctl calls succeed.
    const bool immutable = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0
                           && (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    const std::string folder = lockPath.parent_path().string();
    if (!immutable)
        ::chmod(folder.c_str(), 0555);

    const auto result = open(design());

    // Undone before any assertion, since a failing ASSERT returns early and would leave a lock
    // that TearDown cannot remove.
    if (immutable) {
        flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    } else {
        ::chmod(folder.c_str(), 0755);
    }
    ::close(fd);
    // Root ignores the folder's mode, so without the flag the open may have deleted the lock, and
    // the result proves nothing.
    if (!immutable && ::geteuid() == 0)
        GTEST_SKIP() << "no way to make the lock undeletable for root here";

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, HardwareConfigClientErrc::StaleLockFile);
    EXPECT_EQ(result.error().detail, "Process " + std::to_string(gone.value()) + " is not running");
    EXPECT_EQ(result.error().path, lockPath.string());
}

// Another host's lock is removed only with consent. Without prompts the open is refused with an
// empty path. A declining prompt is asked once with the lock's host and user and leaves the file
// untouched. An accepting one relaunches the server on this host.
TEST_F(ServerConnectionRoads, AnotherHostsLock)
{
    const std::string foreign = velden::platform::hostName() + "-elsewhere";
    const std::string text = lockText(foreign, 4242, "tarnhold-4242");
    const fs::path lockPath = ServerLockFile::pathFor(design());

    writeLock(design(), text);
    const auto noPrompts = open(design());
    ASSERT_FALSE(noPrompts);
    EXPECT_EQ(noPrompts.error().code, HardwareConfigClientErrc::LockDeletionDeclined);
    EXPECT_EQ(noPrompts.error().detail, "The file is locked by another host and user elected not to delete it");
    EXPECT_TRUE(noPrompts.error().path.empty());

    RecordingPrompts declines(false);
    const auto declined = open(design(), &declines);
    ASSERT_FALSE(declined);
    EXPECT_EQ(declined.error().code, HardwareConfigClientErrc::LockDeletionDeclined);
    ASSERT_EQ(declines.asked.size(), 1u);
    EXPECT_EQ(declines.asked[0], std::make_pair(foreign, std::string("someone")));
    EXPECT_EQ(kvtest::readFile(QString::fromStdString(lockPath.string())).toStdString(), text);

    // Joining such a lock directly is refused for the host.
    const auto lock = ServerLockFile::read(lockPath, 0);
    ASSERT_TRUE(lock);
    const auto joined = connectToRunningServer(lock.value(), "tests", 4, design(), {}, 1000);
    ASSERT_FALSE(joined);
    EXPECT_EQ(joined.error().code, HardwareConfigClientErrc::LockedByAnotherHost);
    EXPECT_EQ(joined.error().detail, "The file is locked by \"" + foreign + "\"");
    EXPECT_EQ(joined.error().path, lockPath.string());

    RecordingPrompts accepts(true);
    const ServerLockFile relaunched = keep(open(design(), &accepts), design());
    EXPECT_TRUE(relaunched.isSameHost());
    EXPECT_EQ(accepts.asked.size(), 1u);
}

TEST_F(ServerConnectionRoads, ExitCodeThreeJoinsTheWinner)
{
    const auto first = launchServer(server(), design(), false, {}, 60000);
    ASSERT_TRUE(first) << errorText(first.error());
    // The second server finds the design served, ends with code 3, and the
    // client takes the first one's lock.
    const auto second = launchServer(server(), design(), false, {}, 60000);
    ASSERT_TRUE(second) << errorText(second.error());
    // Equal pid and pipe show that the second launch returned the first server's lock.
    EXPECT_EQ(second.value().pid, first.value().pid);
    EXPECT_EQ(second.value().pipe, first.value().pipe);
    keep(connectToRunningServer(second.value(), "tests", 4, design(), libraries(), 60000), design());
}

TEST_F(ServerConnectionRoads, AServerStartedAheadIsJoinedInsteadOfStartingAnother)
{
    // The server claims its lock at once and fills it later, so the open finds no lock it can
    // join yet and takes the launch road.
    qputenv("TARNHOLD_STANDIN_FAULTS", "slowlock=300");
    std::unique_ptr<ServerLaunch> started = startServer(server(), design());
    // Removed once the server has started, so only that server inherits the slow lock.
    qunsetenv("TARNHOLD_STANDIN_FAULTS");
    ASSERT_TRUE(started);
    const pid_t pid = started->pid();
    EXPECT_EQ(g_steps, std::vector<std::string>{"launch tarnhold-server"});
    g_steps.clear();

    // Given the started launch, the open waits for that server's lock instead of locating and
    // launching another.
    const ServerLockFile lock = keep(openServerConnection("tests", server(), 4, design(), libraries(), false, {},
                                                          nullptr, std::move(started)),
                                     design());
    EXPECT_EQ(lock.pid, static_cast<std::uint32_t>(pid));
    EXPECT_EQ(g_steps, (std::vector<std::string>{"wait for tarnhold-server lock file", "connect to tarnhold-server",
                                                 "initialize tarnhold-server connection"}));
}

TEST_F(ServerConnectionRoads, AServerStartedAheadThatHasEndedIsReplaced)
{
    // No client comes within a millisecond: this server ends by itself, releasing its lock.
    qputenv("TARNHOLD_STANDIN_IDLE_MS", "1");
    std::unique_ptr<ServerLaunch> started = startServer(server(), design());
    // Restored before the open so the replacement server waits for its client.
    qputenv("TARNHOLD_STANDIN_IDLE_MS", "1000");
    ASSERT_TRUE(started);
    const pid_t gone = started->pid();
    siginfo_t ended{};
    // WNOWAIT waits for the end but leaves the server unreaped, so its pid cannot be reused while
    // the open decides.
    ASSERT_EQ(::waitid(P_PID, gone, &ended, WEXITED | WNOWAIT), 0);

    const ServerLockFile lock = keep(openServerConnection("tests", server(), 4, design(), libraries(), false, {},
                                                          nullptr, std::move(started)),
                                     design());
    EXPECT_NE(lock.pid, static_cast<std::uint32_t>(gone));
    EXPECT_TRUE(isProcessRunning(lock.pid));
}

// startServer gives nothing for a missing design, a missing server program, or a design whose lock
// already names a server.
TEST_F(ServerConnectionRoads, NothingStartsAheadWhereAnOpenWouldNotLaunch)
{
    EXPECT_FALSE(startServer(server(), design("missing.velden")));
    EXPECT_FALSE(startServer(fs::path(str(m_suite->root())) / "no-server", design()));
    keep(open(design()), design());
    EXPECT_FALSE(startServer(server(), design())) << "a lock names the server of the design";
}

TEST_F(ServerConnectionRoads, LaunchFailures)
{
    // A server that never publishes its lock must still run when the client gives up.
    qunsetenv("TARNHOLD_STANDIN_IDLE_MS");
    const std::error_code startFailed = HardwareConfigClientErrc::ServerStartFailed;
    struct Case { const char *faults; int budget; const char *detail; };
    // Exit codes are reported as "code N". A lock that never appears, or stays empty, runs out the
    // budget as "Connection timed out".
    const Case cases[] = {
        {"exitcode=1", 60000, "code 1"},
        {"exitcode=7", 60000, "code 7"},
        {"nolock", 1500, "Connection timed out"},
        {"emptylock", 1500, "Connection timed out"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.faults);
        qputenv("TARNHOLD_STANDIN_FAULTS", c.faults);
        const auto result = launchServer(server(), design(), false, {}, c.budget);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().code, startFailed);
        EXPECT_EQ(result.error().detail, c.detail);
        EXPECT_EQ(result.error().path, server().string());
        // Ends leftover servers and removes the lock so the next case starts clean.
        stopChildren();
        QFile::remove(QString::fromStdString(ServerLockFile::pathFor(design()).string()));
    }

    // The whole open reports an early exit the same way.
    qputenv("TARNHOLD_STANDIN_FAULTS", "exitcode=1");
    // The full open reports the same detail after the server's name.
    const auto opened = open(design());
    ASSERT_FALSE(opened);
    EXPECT_EQ(errorText(opened.error()), "'tarnhold-server' failed to start. code 1");
}

// Each refusal is an error result, not an exception. Joins are refused for libraries other than
// the running server's, for API version 99, and for lock entries that do not lead to the live
// server.
TEST_F(ServerConnectionRoads, RefusedJoins)
{
    const ServerLockFile live = keep(open(design()), design());

    // Other libraries than the running server's.
    const auto mismatch = open(design(), nullptr, {"/other/lib.xml"});
    ASSERT_FALSE(mismatch);
    EXPECT_EQ(mismatch.error().code, HardwareConfigClientErrc::LibraryPathsMismatch);
    // Requested paths come first, then existing ones, each indented by three spaces.
    EXPECT_EQ(mismatch.error().detail, "Requested library paths:\n   /other/lib.xml\nExisting library paths:\n   "
                                           + str(m_suite->libraryFile()));

    // A server that refuses the client's API version.
    const auto version = open(design(), nullptr, {}, 99);
    ASSERT_FALSE(version);
    EXPECT_EQ(version.error().code, HardwareConfigClientErrc::ConnectionFailed);
    EXPECT_FALSE(version.error().detail.empty());
    EXPECT_EQ(version.error().path, design().string());

    // Lock files that point elsewhere than the live server's own socket.
    const std::string host = velden::platform::hostName();
    const std::error_code connectionRefused = std::make_error_code(std::errc::connection_refused);
    struct Case { const char *name; std::string lock; const char *detail; };
    // Pipe names with a folder part, an absolute path or ".." are rejected as invalid endpoints.
    // The right pipe under this test's own pid is refused because no process by that pid serves
    // it. Details are matched as substrings.
    const Case cases[] = {
        {"pipe with a folder", lockText(host, live.pid, "../" + live.pipe), "Invalid endpoint name"},
        {"absolute pipe", lockText(host, live.pid, "/tmp/evil"), "Invalid endpoint name"},
        {"dot-dot pipe", lockText(host, live.pid, ".."), "Invalid endpoint name"},
        {"another process", lockText(host, ::getpid(), live.pipe), "not by process"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeLock(design("two-devices.velden"), c.lock);
        const auto result = open(design("two-devices.velden"));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().code, connectionRefused);
        EXPECT_NE(result.error().detail.find(c.detail), std::string::npos) << result.error().detail;
    }

    // A malformed lock is an error result, not an exception.
    writeLock(design("two-devices.velden"), "HOSTNAME=" + host + "\nPID=abc\nPIPE=p\n");
    const auto malformed = open(design("two-devices.velden"));
    ASSERT_FALSE(malformed);
    EXPECT_EQ(errorText(malformed.error()), "Failed to read lock file. format not recognized");

    // A server that has gone is not connected to.
    const auto gone = connectToServer(live.pipe, 0, 4, "tests", design(), 1000);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().code, connectionRefused);
    EXPECT_EQ(gone.error().detail, "tarnhold-server exited without accepting a connection.");
    EXPECT_EQ(gone.error().path, live.pipe);
}

// A call that makes the server exit throws TTransportException and drops the connection, so the
// next call fails at once with NOT_OPEN.
TEST_F(ServerConnectionRoads, DropsConnectionAfterTransportError)
{
    qputenv("TARNHOLD_STANDIN_FAULTS", "getDevices=exit");
    const auto result = open(design());
    ASSERT_TRUE(result) << errorText(result.error());
    std::vector<rpc::DeviceDesc> devices;
    EXPECT_THROW(result.value()->getDevices(devices), apache::thrift::transport::TTransportException);
    try {
        std::string name;
        result.value()->logFileName(name);
        FAIL() << "a dropped connection must not answer";
    } catch (const apache::thrift::transport::TTransportException &e) {
        EXPECT_EQ(e.getType(), apache::thrift::transport::TTransportException::NOT_OPEN);
    }
}

// Each bad input is refused with an error naming the offending path, and no lock appears for the
// existing design. When server and design are both missing, the server is the one reported.
TEST_F(ServerConnectionRoads, InputChecks)
{
    QTemporaryDir dir;
    const fs::path base = str(dir.path());
    const fs::path missing = base / "missing.velden";
    const fs::path existing = design();
    const fs::path openFolder = base / "open";
    QDir().mkpath(QString::fromStdString(openFolder.string()));
    ::chmod(openFolder.c_str(), 0777);
    const fs::path untrusted = openFolder / "tarnhold-server";
    kvtest::writeFile(QString::fromStdString(untrusted.string()), "#!/bin/sh\nexit 0\n");
    ::chmod(untrusted.c_str(), 0755);

    using E = HardwareConfigClientErrc;
    struct Case { const char *name; fs::path server; fs::path design; bool create; E code; fs::path path; };
    const Case cases[] = {
        {"server and design missing", base / "none", missing, false, E::ServerNotFound, base / "none"},
        {"server is a folder", base, existing, false, E::ServerNotFound, base},
        {"server others may replace", untrusted, existing, false, E::ServerNotFound, untrusted},
        {"design missing", server(), missing, false, E::DesignFileNotFound, missing},
        {"design is a folder", server(), base, false, E::DesignFileNotFound, base},
        {"create over existing", server(), existing, true, E::DesignFileExists, existing},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = openServerConnection("tests", c.server, 4, c.design, {}, c.create, {"M"}, nullptr);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().code, c.code);
        EXPECT_EQ(result.error().path, c.path.string());
    }
    EXPECT_FALSE(fs::exists(ServerLockFile::pathFor(existing)));

    const auto noTools = locateAndOpenServerConnection("tests", base / "no-tools", 4, existing, {}, false, {}, nullptr);
    ASSERT_FALSE(noTools);
    EXPECT_EQ(noTools.error().code, E::ToolsDirectoryNotFound);
    EXPECT_EQ(noTools.error().path, (base / "no-tools").string());

    // A lookup that finds no program ends the open with the combined message, even though the
    // tools folder holds the server.
    const FixedToolLookup noProgram({IServerToolLookup::Outcome::NoProgram, {}});
    const auto viaTools = openServerConnectionWithTools(&noProgram, "tests", str(m_suite->toolsDir()), 4, existing,
                                                        {}, false, {}, nullptr);
    ASSERT_FALSE(viaTools);
    EXPECT_EQ(errorText(viaTools.error()), "Unable to locate 'tarnhold-server'. Verify that the tools path is correct. "
                                           "\"tarnhold-server\" not found in tools directory");
}

// A lookup that names the server is used directly. An unknown tool, or no lookup at all, leads to
// the own search, whose first step is "locate tarnhold-server".
TEST_F(ServerConnectionRoads, ToolDatabaseOrOwnSearch)
{
    const FixedToolLookup found({IServerToolLookup::Outcome::Found, server()});
    const FixedToolLookup unknown({IServerToolLookup::Outcome::NoSuchTool, {}});
    struct Case { const char *name; const IServerToolLookup *tools; bool searched; };
    const Case cases[] = {{"database names it", &found, false}, {"unknown tool", &unknown, true}, {"no database", nullptr, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        g_steps.clear();
        const auto result = openServerConnectionWithTools(c.tools, "tests", str(m_suite->toolsDir()), 4, design(),
                                                          libraries(), false, {}, nullptr);
        keep(result, design());
        EXPECT_EQ(!g_steps.empty() && g_steps.front() == "locate tarnhold-server", c.searched);
    }
}

TEST_F(ServerConnectionRoads, ServerThatNeverAnswersDoesNotHoldTheJoin)
{
    qputenv("TARNHOLD_STANDIN_FAULTS", "initialize=hang");
    const auto lock = launchServer(server(), design(), false, {}, 60000);
    ASSERT_TRUE(lock) << errorText(lock.error());
    // With initialize hanging, the join gives up after its budget of 1500 and reports
    // connection_refused against the pipe. stopChildren ends the server in TearDown.
    const auto result = connectToServer(lock.value().pipe, lock.value().pid, 4, "tests", design(), 1500);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, std::errc::connection_refused);
    EXPECT_EQ(result.error().path, lock.value().pipe);
    // The hanging server is left on purpose.
    m_suite->stopServers(false);
}

TEST_F(ServerConnectionRoads, EmptyLockIsSettledByANewServer)
{
    // Left empty by a server that died while starting, long enough ago.
    writeLock(design(), "");
    const std::string lockPath = ServerLockFile::pathFor(design()).string();
    // Sets both access and modification time 60 seconds back, so the empty lock looks old.
    struct timespec old[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, lockPath.c_str(), old, 0), 0);
    const ServerLockFile replaced = keep(open(design()), design());
    EXPECT_TRUE(isProcessRunning(replaced.pid));

    // Still empty because its server is starting right now: the open joins that server.
    const fs::path second = design("two-devices.velden");
    qputenv("TARNHOLD_STANDIN_FAULTS", "slowlock=1500");
    const auto starting = velden::platform::spawnChild({server().string(), "--config", second.string()});
    ASSERT_TRUE(starting.ok());
    qunsetenv("TARNHOLD_STANDIN_FAULTS");
    // Polls until the lock exists, so the open meets it before the server fills it.
    while (!fs::exists(ServerLockFile::pathFor(second)))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const ServerLockFile joined = keep(open(second), second);
    EXPECT_EQ(joined.pid, static_cast<std::uint32_t>(starting.value()));
}

TEST_F(ServerConnectionRoads, LaunchWaitsForALockWrittenLate)
{
    // The server claims its lock at once and fills it later; the launch waits for
    // the filled one, and also when the design sits in the current folder.
    qputenv("TARNHOLD_STANDIN_FAULTS", "slowlock=300");
    const ServerLockFile late = keep(open(design()), design());
    EXPECT_TRUE(isProcessRunning(late.pid));

    const fs::path second = design("two-devices.velden");
    std::error_code ec;
    const fs::path here = fs::current_path(ec); // another test may have removed it
    // The relative open runs from the design's folder. The former folder is restored afterwards,
    // or the root when it could not be read.
    fs::current_path(second.parent_path());
    const auto relative = open(second.filename());
    fs::current_path(ec ? second.root_path() : here);
    const ServerLockFile joined = keep(relative, second);
    EXPECT_TRUE(isProcessRunning(joined.pid));
    // A different design gets its own server.
    EXPECT_NE(joined.pid, late.pid);
}
