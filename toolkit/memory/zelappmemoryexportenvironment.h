#pragma once

#include "toolkit/memory/izelmemoryexportenvironment.h"

namespace velden::config_toolkit::memory {

/// The running application's environment: appToolDb, appQueryEnv, and the time limit from
/// the settings (group "ZelMemoryModel", key "exportTimeLimitSeconds", 60 by default).
class ZelAppMemoryExportEnvironment : public IZelMemoryExportEnvironment
{
public:
    static constexpr int kDefaultTimeLimitSeconds = 60;

    std::shared_ptr<tessaly::zel::zelqueryapi::IToolDb> toolDb() override;
    tessaly::zel::zelqueryapi::IOrvaneEnv *queryEnv() override;
    int exportTimeLimitMs() const override;

    /// One shared instance.
    static std::shared_ptr<ZelAppMemoryExportEnvironment> instance();
};

} // namespace velden::config_toolkit::memory
