/*
 * Finds the server's executable below a tools directory. When a query tool is installed there,
 * findToolExecutables runs it through runQueryTool, which checks the tool, spawns it with
 * --alltools, reads its output within a limit of size and time and waits for its exit;
 * parseToolVariables then turns that output into a ToolPathMap. Without the query tool,
 * findToolInToolsDir climbs the folder tree and builds a one-entry map. locateServer takes
 * kServerToolVariable from whichever map results and logs the time spent. Failures come back as
 * HardwareConfigClientError values that carry the path involved.
 */
#include "toolkit/design/kvserverlocator.h"

#include "platform/kvexecutablesearch.h"
#include "platform/kvprocess.h"
#include "toolkit/design/kvhardwareconfigclienthooks.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velden::config_hw::client {

namespace fs = std::filesystem;

namespace {

// The entry the climb looks for in each folder, and the tool name inside the map key built for it.
constexpr const char *kServerName = "tarnhold-server";
// Cap on the query tool's output (8 MiB); reading more fails with EFBIG and stops the tool instead
// of growing the buffer further.
constexpr std::size_t kMaxQueryOutput = 8 * 1024 * 1024;

// Failures carry the tool path as the caller gave it, not the resolved one.
HardwareConfigClientError queryToolError(std::error_code code, const fs::path &queryTool)
{
    return HardwareConfigClientError(code, "failed to run zelquery", queryTool.string());
}

// Stops a query tool that overran its time: its whole process group, then reaps it.
void stopChild(pid_t pid)
{
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    int status = 0;
    // waitpid is retried only when a signal interrupts it; any other failure, such as an already
    // reaped child, ends the wait.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

// A path with a parent folder is returned unchanged, with no check at all; only a bare name is
// looked up through platform::findExecutable, and when that finds nothing the bare name itself
// comes back, leaving later checks to report the failure.
fs::path findExecutable(const fs::path &path)
{
    // Linux programs have no extensions to try, so a path with a folder
    // names its file as it is.
    if (path.has_parent_path())
        return path;
    const auto found = platform::findExecutable(path.string());
    return found ? fs::path(found.value()) : path;
}

// Splitting at either CR or LF turns a CRLF end into an empty line, which the blank-line skip
// drops. Only the first '=' separates, so "A=x=y" maps A to "x=y"; lines without '=' are ignored,
// and emplace keeps an earlier entry for the same name.
ToolPathMap parseToolVariables(const std::string &text)
{
    ToolPathMap map;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find_first_of("\r\n", start);
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        if (line.empty())
            continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        map.emplace(line.substr(0, eq), fs::path(line.substr(eq + 1)));
    }
    return map;
}

ClientResult<std::string> runQueryTool(const fs::path &queryTool, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const fs::path resolved = findExecutable(queryTool);

    // The resolved path is the one checked and then spawned, so a tool found along PATH goes
    // through the same check.
    const auto trusted = platform::checkTrustedExecutable(resolved.string());
    if (!trusted) {
        logClientMessage("Refusing to run the query tool: " + trusted.errorMessage());
        return queryToolError(trusted.errorCode(), queryTool);
    }

    auto child = platform::spawnChildWithOutput({resolved.string(), "--alltools"});
    if (!child)
        return queryToolError(child.errorCode(), queryTool);
    const pid_t pid = child.value().pid;
    const int fd = child.value().outputFd;
    // A negative timeout counts as zero; msLeft also clamps at zero, so once the deadline has
    // passed poll no longer waits.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    auto msLeft = [&deadline] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        return left > 0 ? static_cast<int>(left) : 0;
    };

    std::string raw;
    bool timedOut = false;
    int readErr = 0;
    for (;;) {
        struct pollfd pfd {fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, msLeft());
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            readErr = errno;
            break;
        }
        // Nothing became readable within the time left; the tool is stopped below and the call
        // reports timed_out.
        if (ready == 0) {
            timedOut = true;
            break;
        }
        char block[4096];
        const ssize_t n = ::read(fd, block, sizeof(block));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            readErr = errno;
            break;
        }
        // End of file: the tool closed its output, which moves on to waiting for its exit.
        if (n == 0)
            break;
        // Checked before appending, so the kept output never exceeds the cap.
        if (raw.size() + static_cast<std::size_t>(n) > kMaxQueryOutput) {
            readErr = EFBIG;
            break;
        }
        raw.append(block, static_cast<std::size_t>(n));
    }
    ::close(fd);

    // A timeout and a read failure both stop and reap the tool before reporting; only the timeout
    // is logged.
    if (timedOut || readErr) {
        stopChild(pid);
        if (timedOut)
            logClientMessage("The query tool " + queryTool.string() + " did not finish in time and was stopped.");
        return queryToolError(timedOut ? std::make_error_code(std::errc::timed_out)
                                       : std::error_code(readErr, std::generic_category()),
                              queryTool);
    }

    // The output has ended; the process should follow within the time left.
    platform::KvChildStatus status;
    for (;;) {
        // Output can end before the process does, so its status is polled in steps of at most 5 ms
        // until the same deadline.
        status = platform::pollChild(pid);
        if (status.state != platform::KvChildStatus::State::Running)
            break;
        if (msLeft() == 0) {
            stopChild(pid);
            logClientMessage("The query tool " + queryTool.string() + " did not finish in time and was stopped.");
            return queryToolError(std::make_error_code(std::errc::timed_out), queryTool);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(5, msLeft())));
    }
    // A process that is not our child is reported as ECHILD, without inventing an exit code.
    if (status.state == platform::KvChildStatus::State::NotOurChild)
        return queryToolError(std::make_error_code(std::errc::no_child_process), queryTool);

    // A child ended by a signal gets 128 plus the signal number, for example 137 for SIGKILL (9),
    // so any signal counts as failure.
    const int exitCode = status.state == platform::KvChildStatus::State::Exited ? status.exitCode
                                                                                 : 128 + status.signal;
    if (exitCode != 0)
        return HardwareConfigClientError(HardwareConfigClientErrc::ZelqueryFailed, "code " + std::to_string(exitCode),
                                         queryTool.string());

    // Lines without their CR/LF ends, each followed by "\n".
    std::string text;
    // Each line is cut at LF and stripped of trailing CRs, so "a\r\nb" becomes "a\nb\n": a last
    // line without an end gets one, and empty output gives an empty string.
    text.reserve(raw.size());
    std::size_t start = 0;
    while (start < raw.size()) {
        const auto nl = raw.find('\n', start);
        std::string line = raw.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        start = nl == std::string::npos ? raw.size() : nl + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        text += line;
        text += '\n';
    }
    return text;
}

ClientResult<ToolPathMap> queryToolExecutables(const fs::path &queryTool, int timeoutMs)
{
    auto text = runQueryTool(queryTool, timeoutMs);
    if (!text)
        return text.error();
    return parseToolVariables(text.value());
}

// When the path cannot be made absolute it is climbed as given; a relative one then ends the climb
// once its parent becomes empty.
ClientResult<ToolPathMap> findToolInToolsDir(const fs::path &toolsDirectory)
{
    std::error_code ec;
    fs::path dir = fs::absolute(toolsDirectory, ec);
    if (ec)
        dir = toolsDirectory;
    dir = dir.lexically_normal();
    // Drops the empty file name a trailing slash leaves, so "/opt/tools/" climbs from
    // "/opt/tools"; the root keeps its form because it has no relative part.
    if (!dir.has_filename() && dir.has_relative_path())
        dir = dir.parent_path();
    const fs::path root = dir.root_path();

    // A missing entry, or a non-folder along the path, counts as absent rather than as an error;
    // any other status failure is returned. An entry of any file type counts as present.
    auto exists = [](const fs::path &p, std::error_code &error) {
        error.clear();
        const auto status = fs::status(p, error);
        if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) {
            error.clear();
            return false;
        }
        return !error && status.type() != fs::file_type::not_found;
    };

    for (;;) {
        const bool hasServer = exists(dir / kServerName, ec);
        if (ec)
            return HardwareConfigClientError(ec, "failed to locate server", (dir / kServerName).string());
        // zelprops.json is looked up only where no server entry exists; either one marks the
        // folder where the climb stops.
        const bool hasProps = !hasServer && exists(dir / "zelprops.json", ec);
        if (ec)
            return HardwareConfigClientError(ec, "failed to locate server", (dir / "zelprops.json").string());
        // The climb also stops at the root, at a path that is its own parent and at an empty path,
        // so it always ends; when neither marker was found, the candidate is still named below the
        // last folder and the existence check decides.
        if (hasServer || hasProps || dir == root || dir.parent_path() == dir || dir.empty())
            break;
        dir = dir.parent_path();
    }

    // The executable lies in a folder of its own name, for example
    // "/opt/tarnhold-server/tarnhold-server" when the climb stopped at "/opt".
    const fs::path candidate = dir / kServerName / kServerName;
    const fs::path resolved = findExecutable(candidate);
    const bool found = exists(resolved, ec);
    if (ec)
        return HardwareConfigClientError(ec, "failed to locate server", candidate.string());
    if (!found)
        return HardwareConfigClientError(HardwareConfigClientErrc::ServerNotFound, "failed to locate server",
                                         candidate.string());
    ToolPathMap map;
    // The key is built to equal kServerToolVariable, so locateServer finds this entry the same way
    // it finds the query tool's.
    map.emplace(std::string("KV_TOOL_") + kServerName + "_EXE_ABS", resolved);
    return map;
}

ClientResult<ToolPathMap> findToolExecutables(const fs::path &toolsDirectory)
{
    // Only whether the query tool exists decides the route: a missing file, or a non-folder on its
    // path, leads to the climb, and any other status error is returned.
    const fs::path candidate = toolsDirectory / "zelquery/zelquery";
    const fs::path resolved = findExecutable(candidate);
    std::error_code ec;
    const auto status = fs::status(resolved, ec);
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
        return HardwareConfigClientError(ec, "failed to locate server", candidate.string());
    if (!ec && status.type() != fs::file_type::not_found)
        return queryToolExecutables(candidate);
    return findToolInToolsDir(toolsDirectory);
}

ClientResult<fs::path> locateServer(const fs::path &toolsDirectory)
{
    // The step time is logged only on success; every failure returns before the log.
    StepTimer timer;
    auto map = findToolExecutables(toolsDirectory);
    if (!map)
        return map.error();
    const auto it = map.value().find(kServerToolVariable);
    if (it == map.value().end())
        return HardwareConfigClientError(HardwareConfigClientErrc::ServerNotFound, std::string(), std::string());
    logStepTime("locate tarnhold-server", timer);
    return it->second;
}

} // namespace velden::config_hw::client
