#pragma once

#include <string>

namespace velden::platform {

/// The name of this host (gethostname); empty when it cannot be read.
std::string hostName();

/// The login name of the effective user (password database); the numeric id
/// when the user has no entry.
std::string userName();

/// Host names compare without regard to ASCII case.
bool sameHostName(const std::string &a, const std::string &b);

} // namespace velden::platform
