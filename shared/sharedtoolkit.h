#pragma once

#include "toolkit/core/kverrorinfo.h"

namespace tessaly::zel::shared_toolkit {

using velden::config_toolkit::KvErrorInfo;
using velden::config_toolkit::makeErrorInfo;

/// The shared toolkit's own success value: code 0, "Success!" (same content as KvErrorInfo::success).
const KvErrorInfo &successErrorInfo();

} // namespace tessaly::zel::shared_toolkit
