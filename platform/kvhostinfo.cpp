/*
 * Reads host and user names from the C library and compares host names; nothing is shared between
 * calls.
 */
#include "platform/kvhostinfo.h"

#include <climits>
#include <strings.h>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace velden::platform {

std::string hostName()
{
    char buffer[HOST_NAME_MAX + 1] = {};
    // The buffer starts zeroed and one byte is held back, so the copied name always ends in a NUL
    // even when gethostname truncates it.
    if (::gethostname(buffer, sizeof(buffer) - 1) != 0)
        return {};
    return std::string(buffer);
}

std::string userName()
{
    const uid_t uid = ::geteuid();
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size <= 0)
        size = 16384;
    std::vector<char> buffer(static_cast<std::size_t>(size));
    struct passwd pwd {};
    struct passwd *result = nullptr;
    if (::getpwuid_r(uid, &pwd, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_name)
        return std::string(result->pw_name);
    return std::to_string(uid);
}

bool sameHostName(const std::string &a, const std::string &b)
{
    return ::strcasecmp(a.c_str(), b.c_str()) == 0;
}

} // namespace velden::platform
