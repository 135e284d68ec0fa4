// The two settings stores: the INI file of the whole application, named by the ASCII
// application name without the characters file names may not hold, and the native store
// made for the moment from the application's own names.

#include "toolkit/core/kvappsettings.h"

#include <QCoreApplication>
#include <QSettings>

#include <gtest/gtest.h>

using velden::config_toolkit::keepAsciiOnly;
using velden::config_toolkit::KvAppSettings;

namespace {

TEST(UserSettings, KeepAsciiOnlyDropsCodesFrom127Up)
{
    const struct
    {
        QString text;
        QString expected;
    } cases[] = {
        {QStringLiteral("Pinwright"), QStringLiteral("Pinwright")},
        {QString::fromUtf8("Pin\u00e9wright\u2122"), QStringLiteral("Pinwright")},
        {QStringLiteral("a\x7f" "b"), QStringLiteral("ab")},
        {QStringLiteral("tab\there:"), QStringLiteral("tab\there:")},
        {QString(), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(keepAsciiOnly(c.text), c.expected) << c.text.toStdString();
}

TEST(UserSettings, TheIniFileIsNamedByTheOrganizationAndTheApplication)
{
    // The generic data folder is fixed at the first use in the run, which another test may have made.
    const QString expected =
        QStringLiteral("/Tessaly_Technologies_AG/Orvane/%1.ini").arg(KvAppSettings::settingsApplicationName());
    EXPECT_TRUE(KvAppSettings::settings()->fileName().endsWith(expected))
        << KvAppSettings::settings()->fileName().toStdString();
    EXPECT_EQ(KvAppSettings::settings(), KvAppSettings::settings()) << "one object for the whole run";
    EXPECT_EQ(KvAppSettings::settingsApplicationName(), keepAsciiOnly(QCoreApplication::applicationName()));
}

TEST(UserSettings, TheNativeStoreFollowsTheApplicationNames)
{
    const auto store = KvAppSettings::nativeStore();
    EXPECT_EQ(store->format(), QSettings::NativeFormat);
    EXPECT_EQ(store->scope(), QSettings::UserScope);
    EXPECT_EQ(store->applicationName(), QCoreApplication::applicationName());
    store->setValue(QStringLiteral("KvDevicesWidget/currentSelection"), QStringLiteral("dev:1"));
    store->sync();
    EXPECT_EQ(KvAppSettings::nativeStore()->value(QStringLiteral("KvDevicesWidget/currentSelection")).toString(),
              QStringLiteral("dev:1"));
    KvAppSettings::nativeStore()->remove(QStringLiteral("KvDevicesWidget"));
}

} // namespace
