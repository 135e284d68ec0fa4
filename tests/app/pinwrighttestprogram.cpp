// Runs the program's entry as `pinwright` does, inside a fixture suite, with the run watched:
// every box and dialog is answered and printed, and the window closes once its command-line
// step is done. KV_PINWRIGHT_TEST_ROLE picks another role:
//   file-open  the application object alone: relative file-open requests after the current
//              folder moved to KV_PINWRIGHT_TEST_MOVE_TO, and an empty one
//   e2e        opens, edits and saves the design on the command line with QTest (see the e2e test)

#include "app/kvapplication.h"
#include "app/kvconfiguratormainwindow.h"
#include "app/kvprogramentry.h"
#include "tests/app/kvpinwrightdriver.h"
#include "tests/app/kvrunobserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileOpenEvent>
#include <QGuiApplication>

using namespace velden::config_toolkit;
using velden::base_configurator::KvConfiguratorMainWindow;

namespace {

int fileOpenRole(int &argc, char **argv)
{
    KvApplication app(argc, argv, true);
    QObject::connect(&app, &KvApplication::openFile,
                     [](const QString &file) { kvtest::printRecord({QStringLiteral("OPEN"), file}); });
    QDir::setCurrent(qEnvironmentVariable("KV_PINWRIGHT_TEST_MOVE_TO"));
    QCoreApplication::postEvent(&app, new QFileOpenEvent(QStringLiteral("sub/relative.velden")));
    QCoreApplication::postEvent(&app, new QFileOpenEvent(QString()));
    QCoreApplication::postEvent(&app, new QFileOpenEvent(QStringLiteral("/abs/absolute.velden")));
    QCoreApplication::processEvents();
    kvtest::printRecord({QStringLiteral("CURRENT"), QDir::currentPath()});
    return 0;
}

int watchedRun(int &argc, char **argv, bool drive)
{
    KvStartupHooks hooks;
    kvtest::KvRunObserver *observer = nullptr;
    hooks.applicationCreated = [&observer, drive](KvApplication &app) {
        observer = new kvtest::KvRunObserver(&app);
        observer->onSettled = [drive](KvConfiguratorMainWindow &window) {
            if (drive)
                kvtest::driveSampleDesign(window);
            else
                window.close();
        };
    };
    hooks.windowShown = [&observer](KvConfiguratorMainWindow &window) {
        kvtest::printRecord({QStringLiteral("SHOWN"), QCoreApplication::applicationVersion(),
                             QGuiApplication::applicationDisplayName()});
        observer->watch(window);
    };
    return runPinwright(argc, argv, hooks);
}

} // namespace

int main(int argc, char **argv)
{
    const QByteArray role = qgetenv("KV_PINWRIGHT_TEST_ROLE");
    if (role == "file-open")
        return fileOpenRole(argc, argv);
    return watchedRun(argc, argv, role == "e2e");
}
