/*
 * Answers the memory-export environment from the running application. The tools database and query
 * environment come from the application accessors, and the time limit is read from the application
 * settings on each call. instance hands out one process-wide shared object.
 */
#include "toolkit/memory/zelappmemoryexportenvironment.h"

#include "query/api/itooldb.h"
#include "toolkit/core/kvappsettings.h"
#include "toolkit/environment/kvappaccessors.h"

#include <QSettings>

namespace velden::config_toolkit::memory {

IZelMemoryExportEnvironment::~IZelMemoryExportEnvironment() = default;

std::shared_ptr<tessaly::zel::zelqueryapi::IToolDb> ZelAppMemoryExportEnvironment::toolDb()
{
    return appToolDb();
}

tessaly::zel::zelqueryapi::IOrvaneEnv *ZelAppMemoryExportEnvironment::queryEnv()
{
    return appQueryEnv();
}

int ZelAppMemoryExportEnvironment::exportTimeLimitMs() const
{
    QSettings *settings = KvAppSettings::settings();
    // beginGroup and endGroup must pair on the shared settings object, so the group is closed
    // before the value is checked.
    settings->beginGroup(QStringLiteral("ZelMemoryModel"));
    bool ok = false;
    const int seconds = settings->value(QStringLiteral("exportTimeLimitSeconds"), kDefaultTimeLimitSeconds).toInt(&ok);
    settings->endGroup();
    // A value that is not a positive number of seconds, or would overflow, keeps the default.
    const int limit = ok && seconds > 0 && seconds <= 24 * 3600 ? seconds : kDefaultTimeLimitSeconds;
    return limit * 1000;
}

std::shared_ptr<ZelAppMemoryExportEnvironment> ZelAppMemoryExportEnvironment::instance()
{
    // A function-local static is built on the first call, and the language makes that
    // initialisation happen once even across threads.
    static const auto environment = std::make_shared<ZelAppMemoryExportEnvironment>();
    return environment;
}

} // namespace velden::config_toolkit::memory
