// The two settings stores: the INI file of the whole application, named by the ASCII
// application name without the characters file names may not hold, and the native store
// made for the moment from the application's own names.

#include "tests/common/testutils.h"
#include "toolkit/core/kvappsettings.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>

#include <gtest/gtest.h>

using velden::config_toolkit::keepAsciiOnly;
using velden::config_toolkit::KvAppSettings;

namespace {

// Prints the two stores' file names for an application name the file system may not take.
int storeNamesRole(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaly_Technologies_AG"));
    QCoreApplication::setApplicationName(QString::fromUtf8("Pin:wr\u00efght?"));
    std::printf("%s\n%s\n", qPrintable(KvAppSettings::settings()->fileName()),
                qPrintable(KvAppSettings::nativeStore()->fileName()));
    return 0;
}

const bool registered = kvtest::registerChildRole("store-names", storeNamesRole);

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

TEST(UserSettings, InvalidAndNonAsciiCharactersLeaveOnlyTheIniFileName)
{
    ASSERT_TRUE(registered);
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    child.setProcessEnvironment(environment);
    child.start(kvtest::testBinaryPath(), {QStringLiteral("--kv-child-role=store-names")});
    ASSERT_TRUE(child.waitForFinished(30000));
    const QStringList lines = QString::fromLocal8Bit(child.readAllStandardOutput()).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 2) << child.readAllStandardError().toStdString();
    EXPECT_EQ(lines.at(0), home.filePath(QStringLiteral("data/Tessaly_Technologies_AG/Orvane/Pinwrght.ini")));
    EXPECT_EQ(lines.at(1),
              home.filePath(QString::fromUtf8("config/Tessaly_Technologies_AG/Pin:wr\u00efght?.conf")));
}

} // namespace
