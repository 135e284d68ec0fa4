#pragma once

#include "toolkit/core/kverrorinfo.h"

namespace tessaly::zel::shared_toolkit {

using velden::config_toolkit::KvErrorInfo;
using velden::config_toolkit::makeErrorInfo;

/// The shared toolkit's own success value: code 0, "Success!" (same content as KvErrorInfo::success).
const KvErrorInfo &successErrorInfo();

/// Sets the application's version text from up to four numbers (-1 for an absent one);
/// throws std::runtime_error "Invalid version" unless the present numbers come first.
void setApplicationVersion(int major, int minor, int patch, int build);

} // namespace tessaly::zel::shared_toolkit
