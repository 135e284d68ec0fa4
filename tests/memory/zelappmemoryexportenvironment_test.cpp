// The application's export environment: the time limit comes from the settings.
#include "toolkit/core/kvappsettings.h"
#include "toolkit/memory/zelappmemoryexportenvironment.h"

#include <QSettings>

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::memory;

namespace {

// A stored seconds value is turned into milliseconds: "5" gives 5000. Each other case expects the
// 60000 ms limit: no value, zero, a negative number, text that is no number, and a very large
// count.
TEST(AppMemoryExportEnvironment, TimeLimitFromTheSettings)
{
    QSettings *settings = KvAppSettings::settings();
    const QString key = QStringLiteral("ZelMemoryModel/exportTimeLimitSeconds");
    const struct
    {
        const char *stored; // null: not set
        int limitMs;
    } cases[] = {{nullptr, 60000}, {"5", 5000}, {"0", 60000}, {"-3", 60000}, {"soon", 60000}, {"99999999", 60000}};
    for (const auto &c : cases) {
        // A null entry removes the key, so the unset case really reads no value and not one left
        // by the case before.
        if (c.stored)
            settings->setValue(key, QString::fromLatin1(c.stored));
        else
            settings->remove(key);
        EXPECT_EQ(ZelAppMemoryExportEnvironment().exportTimeLimitMs(), c.limitMs) << (c.stored ? c.stored : "unset");
    }
    // Removing the key again keeps the shared application settings as they were for later tests.
    settings->remove(key);
}

} // namespace
