/*
 * Turns a bare endpoint name into a Unix socket path: the name is checked first, then joined to a
 * folder, then measured against the socket address limit.
 */
#include "platform/kvlocalendpoint.h"

#include "platform/kvruntimedir.h"

namespace velden::platform {

bool isValidEndpointName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                        || c == '.' || c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

KvPlatformResult<std::string> endpointPathIn(const std::string &folder, std::string_view name)
{
    using R = KvPlatformResult<std::string>;
    if (!isValidEndpointName(name))
        return R::failure("Invalid endpoint name \"" + std::string(name)
                              + "\": only letters, digits, '.', '_' and '-' are allowed.",
                          std::make_error_code(std::errc::invalid_argument));
    std::string path = folder;
    // A folder without a trailing slash gets one: "/tmp/f" and "be" give "/tmp/f/be"; an empty
    // folder gives "/be".
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    // Compared with 107 so that the terminating NUL still fits in the socket address.
    if (path.size() > kMaxSocketPathLength)
        return R::failure("Endpoint path \"" + path + "\" is too long for a local socket.",
                          std::make_error_code(std::errc::filename_too_long));
    return path;
}

KvPlatformResult<std::string> endpointPath(std::string_view name)
{
    using R = KvPlatformResult<std::string>;
    // An invalid name is refused through endpointPathIn with an empty folder, which gives the same
    // message without creating or checking the runtime folder.
    if (!isValidEndpointName(name))
        return endpointPathIn(std::string(), name);
    const auto folder = ensureRuntimeDirectory();
    if (!folder)
        return R::failure(folder.errorMessage(), folder.errorCode());
    return endpointPathIn(folder.value(), name);
}

} // namespace velden::platform
