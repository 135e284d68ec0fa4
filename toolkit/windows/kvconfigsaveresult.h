#pragma once

#include "toolkit/core/kverrorinfo.h"
#include "toolkit/core/kvversion.h"

#include <QString>

namespace velden::config_toolkit {

/// The result of a save: 0 saved, 1 nothing saved, 2 saved but code generation failed,
/// 3 saved but the after-save step failed, 4 the user cancelled the file dialog.
struct KvConfigSaveResult
{
    int status = 0;
    KvErrorInfo error = KvErrorInfo::success();
};

/// Which application last saved a configuration file; a major version below 0 means
/// the version was not recorded.
struct KvLastSavedWithInfo
{
    QString origin;
    QString application;
    KvVersion version;
};

} // namespace velden::config_toolkit
