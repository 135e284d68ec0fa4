#pragma once

#include "platform/kvplatformresult.h"

#include <string>
#include <string_view>

namespace velden::platform {

// Local-socket endpoints of the back end. An endpoint is published as a bare
// name (letters, digits, '.', '_', '-'; not "." or "..") and lives as a Unix
// domain socket in the per-user runtime folder.

/// The longest socket path a sockaddr_un holds, without the terminating NUL.
inline constexpr std::size_t kMaxSocketPathLength = 107;

/// Whether the name is a bare endpoint name (no folders, no special entries).
bool isValidEndpointName(std::string_view name);

/// The socket path of the name inside the folder, or why the name is refused
/// (bad characters or a path too long for a socket address).
KvPlatformResult<std::string> endpointPathIn(const std::string &folder, std::string_view name);

/// The socket path of the name in the runtime folder, which is created or checked first.
KvPlatformResult<std::string> endpointPath(std::string_view name);

} // namespace velden::platform
