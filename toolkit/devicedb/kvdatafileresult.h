#pragma once

#include "toolkit/core/kverrorinfo.h"

namespace velden::config_toolkit::devicedb {

/// The answer of a view's cached data-file getter, lodra and studio alike.
template <typename T>
struct KvDataFileResult
{
    /// The view names this data file.
    bool named = false;
    /// Success when the file is not named or loaded well, otherwise the loader's error.
    KvErrorInfo error = KvErrorInfo::success();
    /// The loaded record, owned by the view and valid while it lives; null when not
    /// named or not loaded.
    const T *data = nullptr;
};

} // namespace velden::config_toolkit::devicedb
