#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QNetworkProxy>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "tests/common/testutils.h"
#include "toolkit/core/kvappsettings.h"

namespace {

// ctest runs many test processes at once: each gets a home, XDG folders and settings
// files of its own, so that no test sees another one's stored state. Child processes
// of a test inherit their parent's folders.
std::unique_ptr<QTemporaryDir> isolateHomeFolders()
{
    static const char marker[] = "KV_TEST_PRIVATE_HOME";
    if (!qEnvironmentVariableIsEmpty(marker))
        return nullptr;
    auto home = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kvtest-home-XXXXXX"));
    if (!home->isValid())
        return nullptr;
    const QDir dir(home->path());
    const struct { const char *variable; const char *folder; } folders[] = {
        {"HOME", ""}, {"XDG_CONFIG_HOME", ".config"}, {"XDG_DATA_HOME", ".local/share"},
        {"XDG_CACHE_HOME", ".cache"}, {"XDG_STATE_HOME", ".local/state"}};
    for (const auto &f : folders) {
        const QString path = dir.filePath(QString::fromLatin1(f.folder));
        dir.mkpath(path);
        qputenv(f.variable, QDir::cleanPath(path).toLocal8Bit());
    }
    qputenv(marker, home->path().toLocal8Bit());
    return home;
}

} // namespace

// Every test binary runs inside a QApplication on the offscreen platform unless
// the caller picked another one, so widget tests need no display.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    // A test binary re-run as a helper child process takes its role from the
    // command line and never starts the test runner.
    if (int rc = 0; kvtest::runChildRoleIfAsked(argc, argv, rc))
        return rc;
    const auto home = isolateHomeFolders();
    QApplication app(argc, argv);
    // Downloads of the tests go to servers on 127.0.0.1 only: no inherited proxy may take them.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    // The process-wide settings store takes its folder at its first use: fixed here, in the
    // private home, and never in a suite folder a test puts into the environment; written
    // out before the home is removed, so that nothing is written after it.
    QSettings *store = velden::config_toolkit::KvAppSettings::settings();
    const int result = RUN_ALL_TESTS();
    store->sync();
    return result;
}
