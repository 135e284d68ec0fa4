// Lock files sit beside designs that anyone may share, so their parser sees
// arbitrary bytes: it must never throw, and what it accepts must write back
// to a text that parses to the same record.
#include "toolkit/design/kvserverlockfile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using velden::config_hw::client::ServerLockFile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    const ServerLockFile lock = ServerLockFile::parse(text);
    if (!lock.isValid())
        return 0;
    const bool sameLibraries = lock.hasLibraries(lock.libraries);
    if (!sameLibraries)
        std::abort();
    // Values holding line ends or ';' cannot round-trip; the writer never emits them.
    const auto plain = [](const std::string &v) { return v.find_first_of("\r\n") == std::string::npos; };
    if (!plain(lock.hostname) || !plain(lock.pipe) || !plain(lock.username))
        return 0;
    const ServerLockFile again = ServerLockFile::parse(lock.serialize());
    if (again.hostname != lock.hostname || again.pid != lock.pid || again.pipe != lock.pipe
        || again.username != lock.username || again.libraries != lock.libraries)
        std::abort();
    return 0;
}
