/*
 * Decides how a client reaches the configurator server for a design file. It first checks the
 * server executable and the design path. It then either launches a server and joins it, or joins
 * the server that the design's lock file names. The lock file drives that choice: no lock, or a
 * lock still being written, means launch; a stale lock is deleted and then a server is launched;
 * another host's lock needs the user's consent through prompts; a live lock of this host is
 * joined. The locate helpers find the executable, from the tools database or by searching below
 * the tools directory, before they hand over to openServerConnection.
 */
#include "toolkit/design/kvserverconnection.h"

#include "platform/kvexecutablesearch.h"
#include "toolkit/design/ihardwareconfigclientuserprompts.h"
#include "toolkit/design/iservertoollookup.h"
#include "toolkit/design/kvhardwareconfigclienthooks.h"
#include "toolkit/design/kvserverlocator.h"
#include "toolkit/design/kvserverlockfile.h"

namespace velden::config_hw::client {

namespace fs = std::filesystem;

namespace {

// Removes the one file; true only when this call removed it.
bool deleteLockFile(const fs::path &lockPath)
{
    // fs::remove reports false without an error when the file is already gone, so a lock that
    // someone else removed counts as not removed here.
    std::error_code ec;
    const bool removed = fs::remove(lockPath, ec);
    if (ec)
        logClientMessage("Cannot delete lock file " + lockPath.string() + ": " + ec.message());
    return removed && !ec;
}

} // namespace

ClientResult<ServerConnection> openServerConnection(const std::string &displayName, const fs::path &serverExecutable,
                                                    std::int32_t apiVersion, const fs::path &designPath,
                                                    const std::vector<fs::path> &requestedLibraries, bool create,
                                                    const std::vector<std::string> &mpnList,
                                                    IHardwareConfigClientUserPrompts *prompts,
                                                    std::unique_ptr<ServerLaunch> started)
{
    std::error_code ec;
    // A failed status query is treated like a missing executable and gives ServerNotFound.
    if (!fs::is_regular_file(fs::status(serverExecutable, ec)) || ec)
        return HardwareConfigClientError(HardwareConfigClientErrc::ServerNotFound, std::string(),
                                         serverExecutable.string());
    // A file that exists but fails the trust check also reports ServerNotFound, with the check's
    // message as the detail.
    const auto trusted = platform::checkTrustedExecutable(serverExecutable.string());
    if (!trusted)
        return HardwareConfigClientError(HardwareConfigClientErrc::ServerNotFound, trusted.errorMessage(),
                                         serverExecutable.string());

    // ec is reused: it now holds only the outcome of the design-path query.
    const fs::file_status designStatus = fs::status(designPath, ec);
    if (create) {
        // Anything but "not found", a failed query included, counts as existing.
        if (designStatus.type() != fs::file_type::not_found)
            return HardwareConfigClientError(HardwareConfigClientErrc::DesignFileExists, std::string(),
                                             designPath.string());
    } else if (ec || !fs::is_regular_file(designStatus)) {
        return HardwareConfigClientError(HardwareConfigClientErrc::DesignFileNotFound, std::string(),
                                         designPath.string());
    }

    const fs::path lockPath = ServerLockFile::pathFor(designPath);
    // Captures by reference and moves started in, so each path below calls it at most once and
    // returns right away.
    auto launchAndJoin = [&]() -> ClientResult<ServerConnection> {
        auto lock = launchServer(serverExecutable, designPath, create, mpnList, kServerBudgetMs, std::move(started));
        if (!lock)
            return lock.error();
        return connectToRunningServer(lock.value(), displayName, apiVersion, designPath, requestedLibraries,
                                      kServerBudgetMs);
    };

    // A new design has no lock worth checking, so creating always launches.
    if (create)
        return launchAndJoin();

    // A lock whose status cannot be queried is treated as absent, and the code launches.
    const fs::file_status lockStatus = fs::status(lockPath, ec);
    if (ec || lockStatus.type() == fs::file_type::not_found)
        return launchAndJoin();

    // A budget of 0 means the lock is read once, without waiting for it to be filled.
    auto lock = ServerLockFile::read(lockPath, 0);
    // An empty lock belongs to a server that is starting, or that died while
    // starting. A new server settles which: it ends with code 3 while the other
    // one starts (the launch then waits for that one's lock), or replaces a
    // lock that was abandoned.
    if (!lock && lock.error().code == std::errc::timed_out)
        return launchAndJoin();
    if (!lock)
        return lock.error();

    // A stale lock names a server of this host that is no longer running; it is replaced only when
    // this call manages to delete it.
    if (lock.value().isStale()) {
        if (deleteLockFile(lockPath))
            return launchAndJoin();
        return HardwareConfigClientError(HardwareConfigClientErrc::StaleLockFile,
                                         "Process " + std::to_string(lock.value().pid) + " is not running",
                                         lockPath.string());
    }

    if (!lock.value().isSameHost()) {
        // A null prompts object counts as the user declining, which gives LockDeletionDeclined.
        if (prompts && prompts->confirmDeleteLock(lock.value().hostname, lock.value().username)) {
            if (deleteLockFile(lockPath))
                return launchAndJoin();
            // The user agreed but the delete failed; the lock still names another host, so
            // connectToRunningServer answers LockedByAnotherHost.
            return connectToRunningServer(lock.value(), displayName, apiVersion, designPath, requestedLibraries,
                                          kServerBudgetMs);
        }
        return HardwareConfigClientError(HardwareConfigClientErrc::LockDeletionDeclined,
                                         "The file is locked by another host and user elected not to delete it",
                                         std::string());
    }

    // A live lock of this host: join its server without launching a new one.
    return connectToRunningServer(lock.value(), displayName, apiVersion, designPath, requestedLibraries,
                                  kServerBudgetMs);
}

ClientResult<fs::path> locateServerInTools(const fs::path &toolsDirectory)
{
    std::error_code ec;
    // Checked here so that a missing tools directory gets its own error instead of failing inside
    // the search.
    if (!fs::is_directory(fs::status(toolsDirectory, ec)) || ec)
        return HardwareConfigClientError(HardwareConfigClientErrc::ToolsDirectoryNotFound, std::string(),
                                         toolsDirectory.string());
    return locateServer(toolsDirectory);
}

ClientResult<ServerConnection> locateAndOpenServerConnection(const std::string &displayName,
                                                             const fs::path &toolsDirectory, std::int32_t apiVersion,
                                                             const fs::path &designPath,
                                                             const std::vector<fs::path> &requestedLibraries,
                                                             bool create, const std::vector<std::string> &mpnList,
                                                             IHardwareConfigClientUserPrompts *prompts)
{
    // Search errors are passed on as they are; on success the found path goes to
    // openServerConnection with no pre-started server.
    auto server = locateServerInTools(toolsDirectory);
    if (!server)
        return server.error();
    return openServerConnection(displayName, server.value(), apiVersion, designPath, requestedLibraries, create,
                                mpnList, prompts);
}

} // namespace velden::config_hw::client

namespace velden::config_hw::client {

ClientResult<ServerConnection> openServerConnectionWithTools(
    const IServerToolLookup *tools, const std::string &displayName, const std::filesystem::path &toolsDirectory,
    std::int32_t apiVersion, const std::filesystem::path &designPath,
    const std::vector<std::filesystem::path> &requestedLibraries, bool create,
    const std::vector<std::string> &mpnList, IHardwareConfigClientUserPrompts *prompts)
{
    const std::string toolName = "tarnhold-server";
    // A null database skips straight to the own search.
    if (tools) {
        const IServerToolLookup::Answer answer = tools->findToolProgram(toolName);
        if (answer.outcome == IServerToolLookup::Outcome::Found)
            return openServerConnection(displayName, answer.program, apiVersion, designPath, requestedLibraries,
                                        create, mpnList, prompts);
        // Only NoProgram stops here; any other outcome than Found and NoProgram falls through to
        // the search below the tools directory.
        if (answer.outcome == IServerToolLookup::Outcome::NoProgram)
            return HardwareConfigClientError(HardwareConfigClientErrc::ServerNotFound,
                                             "\"" + toolName + "\" not found in tools directory", std::string());
    }
    return locateAndOpenServerConnection(displayName, toolsDirectory, apiVersion, designPath, requestedLibraries,
                                         create, mpnList, prompts);
}

} // namespace velden::config_hw::client
