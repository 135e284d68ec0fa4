/*
 * Tests ZelDeviceConnectionManager by running it in a child copy of the test binary. The parent
 * decides through the child's library path whether a fake "verodovu" bridge can be loaded, and
 * configures that bridge through the KV_FAKE_VERODOVU environment variable. The child carries out
 * the actions given on its command line. It records the manager's console entries and its own
 * notes on signals and actions in one RecordingConsole list, then prints that list. The parent
 * compares the printed lines, in order, with each case's expected sequence. Because each run is a
 * separate process, a library loaded and initialised in one case cannot affect another case.
 */
#include "shared/zeldeviceconnectionmanager.h"

#include "tests/common/qtprinters.h"
#include "tests/common/testutils.h"
#include "tests/shared/recordingconsole.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLibrary>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstdlib>

using namespace tessaly::zel::shared_toolkit;

namespace {

// Child role: a device manager over whatever "verodovu" the library path offers, driven by
// the actions on the command line; prints each console entry ("<level>/<flags> <text>") and
// each signal, in order.
//   init                 initVeRodovu
//   notify <spec> <0|1> <here|thread>   the fake bridge reports a device
//   events               runs the posted events
//   devices              prints the manager's list
//   calls                prints the fake bridge's call log
int deviceManagerRole(int argc, char **argv)
{
    // The application object supplies the main thread that onMainThread compares against. It also
    // holds the queue of posted events that the "events" action flushes.
    QCoreApplication app(argc, argv);
    kvtest::RecordingConsole console;
    ZelDeviceConnectionManager manager(&console);
    // Signals delivered away from the application's thread get a suffix. The expected lines never
    // contain that suffix, which proves delivery on the main thread.
    auto onMainThread = [&] { return QThread::currentThread() == app.thread() ? "" : " (other thread)"; };
    QObject::connect(&manager, &ZelDeviceConnectionManager::deviceConnected, [&](QString id, QString name) {
        // Signal notes use level -1, which the printing loop writes as bare text. Putting them in
        // the same list keeps them in order relative to the manager's own entries.
        console.entries.append({QStringLiteral("signal connected %1 %2%3").arg(id, name, onMainThread()), -1, 0});
    });
    QObject::connect(&manager, &ZelDeviceConnectionManager::deviceDisconnected, [&](QString id) {
        console.entries.append({QStringLiteral("signal disconnected %1%2").arg(id, onMainThread()), -1, 0});
    });
    // This is a second handle, loaded by name through the library path. It is used only to resolve
    // the fake bridge's test hooks.
    QLibrary bridge(QStringLiteral("verodovu"));
    // The loop starts at 2 because argv[1] is the "--kv-child-role=device-manager" switch that
    // runManager puts before the actions.
    for (int i = 2; i < argc; ++i) {
        const QByteArray action = argv[i];
        if (action == "init") {
            manager.initVeRodovu();
        } else if (action == "notify" && i + 3 < argc) {
            using Notify = void (*)(const char *, int, int);
            // If the hook is missing, the child exits with code 3 rather than calling a null
            // pointer; runManager turns that into "child exit 3".
            auto notify = reinterpret_cast<Notify>(bridge.resolve("fakeVeRodovuNotify"));
            if (!notify)
                return 3;
            // The three arguments are: a device spec such as "P9:Nine" or a bare "P1"; 1 to report
            // a connection or 0 to report a disconnection; and "thread" to report from another
            // thread, anything else to report from the current one.
            notify(argv[i + 1], std::atoi(argv[i + 2]), QByteArray(argv[i + 3]) == "thread");
            console.entries.append({QStringLiteral("notified"), -1, 0});
            // Skips the three consumed arguments; the loop's own increment then moves to the next
            // action.
            i += 3;
        } else if (action == "events") {
            // Delivers queued events, including notifications handed over from the bridge's
            // thread. Their log lines and signals therefore appear at this point in the output.
            QCoreApplication::sendPostedEvents();
        } else if (action == "devices") {
            QStringList devices;
            for (const auto &device : manager.devices())
                devices << device.deviceBulkId + "=" + device.deviceName;
            console.entries.append({"devices " + devices.join(','), -1, 0});
        } else if (action == "calls") {
            using Calls = const char *(*)();
            auto calls = reinterpret_cast<Calls>(bridge.resolve("fakeVeRodovuCalls"));
            // Prints "calls none" when the hook cannot be resolved, for example when the library
            // was not found.
            console.entries.append({QStringLiteral("calls ") + (calls ? calls() : "none"), -1, 0});
        } else {
            // An unrecognised action ends the child with code 2. So does "notify" with fewer than
            // three arguments after it.
            return 2;
        }
    }
    for (const auto &entry : console.entries) {
        // Manager entries print as "<level>/<flags> <text>", for example "0/8 Device connected:
        // One (P1)". Notes added by this function print as plain text.
        const QString line = entry.level < 0
                                  ? entry.text
                                  : QStringLiteral("%1/%2 %3").arg(QString::number(entry.level),
                                                                   QString::number(entry.flags), entry.text);
        std::printf("%s\n", line.toUtf8().constData());
    }
    return 0;
}

// Registration happens during static initialisation, so a child started with the role switch can
// find this function. The test asserts the returned flag.
const bool registered = kvtest::registerChildRole("device-manager", deviceManagerRole);

// Runs the role with the fake bridge on the library path (or none) and the bridge's settings.
QStringList runManager(bool withBridge, const QByteArray &bridgeSettings, const QStringList &actions)
{
    // The empty directory must stay alive until the child exits. Putting it on the library path
    // keeps KV_FAKE_BRIDGE_DIR off that path for the no-bridge case.
    QTemporaryDir empty;
    QProcess process;
    process.setProgram(kvtest::testBinaryPath());
    process.setArguments(QStringList{QStringLiteral("--kv-child-role=device-manager")} + actions);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LD_LIBRARY_PATH is the dynamic loader's search path on Linux, so this choice decides whether
    // the child can load the bridge.
    env.insert(QStringLiteral("LD_LIBRARY_PATH"), withBridge ? QStringLiteral(KV_FAKE_BRIDGE_DIR) : empty.path());
    env.insert(QStringLiteral("KV_FAKE_VERODOVU"), QString::fromUtf8(bridgeSettings));
    process.setProcessEnvironment(env);
    process.start();
    // Allows two minutes. A timeout or crash becomes a single "child failed" line, which no case
    // expects, so the comparison fails visibly.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return {QStringLiteral("child failed")};
    if (process.exitCode() != 0)
        return {QStringLiteral("child exit %1").arg(process.exitCode())};
    // Empty parts are skipped so the trailing newline adds no empty element.
    return QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

// The cases cover a missing library, devices already present at init, failures at initialise,
// version and name lookup, an exception from the bridge, and connect and disconnect reports from
// this thread and from another one.
TEST(ZelDeviceConnectionManager, ReportsTheBridgeAndTheDevicesItLists)
{
    ASSERT_TRUE(registered);
    struct Case
    {
        const char *name;
        bool withBridge;
        QByteArray settings;
        QStringList actions;
        QStringList expected;
    };
    // Settings are semicolon-separated key=value parts read by the fake bridge. After a device id,
    // a "!" marker makes its name lookup fail in one of several ways, and each such device is
    // expected as "Unknown Device". Repeated "init" actions add no further lines or calls. If
    // initialisation fails, notifications produce nothing and no setNotification call is made. If
    // only the version call fails, connectedDevices is never called but notifications still work.
    // Disconnecting the unknown P7 logs nothing.
    const Case cases[] = {
        {"no library", false, "", {"init", "init", "devices"}, {"3/8 Unable to create VeRodovu.", "devices "}},
        {"devices at start",
         true,
         "devices=P1:Probe One,P2:!nodata,P3:!open,P4:",
         {"init", "init", "devices", "calls"},
         {"0/8 VeRodovu version: 7.2.1.40",
          "0/8 Device connected: Probe One (P1)", "signal connected P1 Probe One",
          "1/8 Unable to get device name: Probeq was unable to provide data for the device.",
          "0/8 Device connected: Unknown Device (P2)", "signal connected P2 Unknown Device",
          "1/8 Unable to get device name: fake failure 3",
          "0/8 Device connected: Unknown Device (P3)", "signal connected P3 Unknown Device",
          "1/8 Unable to get device name: empty PQ3 UID Info name.",
          "0/8 Device connected: Unknown Device (P4)", "signal connected P4 Unknown Device",
          "devices P1=Probe One,P2=Unknown Device,P3=Unknown Device,P4=Unknown Device",
          "calls initialise(5,null) setNotification version connectedDevices releaseDevices "
          "open(P1) information close open(P2) information close open(P3) open(P4) information close"}},
        {"no information record",
         true,
         "devices=N1:!null,N2:!nullerror,N3:!info",
         {"init"},
         {"0/8 VeRodovu version: 7.2.1.40",
          "1/8 Unable to get device name: Probeq was unable to provide data for the device.",
          "0/8 Device connected: Unknown Device (N1)", "signal connected N1 Unknown Device",
          "1/8 Unable to get device name: fake failure 5",
          "0/8 Device connected: Unknown Device (N2)", "signal connected N2 Unknown Device",
          "1/8 Unable to get device name: fake failure 5",
          "0/8 Device connected: Unknown Device (N3)", "signal connected N3 Unknown Device"}},
        {"initialisation fails",
         true,
         "init=4;devices=P1",
         {"init", "init", "notify", "P9", "1", "here", "events", "calls"},
         {"3/8 Error while initializing VeRodovu: return=fake failure 4", "notified",
          "calls initialise(5,null)"}},
        {"version fails",
         true,
         "version=6;devices=P1",
         {"init", "notify", "P9:Nine", "1", "here", "events", "calls"},
         {"3/8 Error while getting VeRodovu version: return=fake failure 6", "notified",
          "0/8 Device connected: Nine (P9)", "signal connected P9 Nine",
          "calls initialise(5,null) setNotification version open(P9) information close"}},
        {"bridge throws",
         true,
         "throw=version",
         {"init", "init", "calls"},
         {"3/8 VeRodovu error: bridge failure in version", "calls initialise(5,null) setNotification version"}},
        {"connect and disconnect",
         true,
         "devices=P1:One",
         {"init", "notify", "P2:Two", "1", "here", "events", "notify", "P1", "0", "here", "notify", "P7", "0",
          "here", "events", "devices"},
         {"0/8 VeRodovu version: 7.2.1.40", "0/8 Device connected: One (P1)", "signal connected P1 One",
          "notified", "0/8 Device connected: Two (P2)", "signal connected P2 Two", "notified", "notified",
          "0/8 Device disconnected: One (P1)", "signal disconnected P1", "devices P2=Two"}},
        // The bridge's thread hands the event over; the list changes on the manager's thread.
        {"notification from another thread",
         true,
         "",
         {"init", "notify", "T1:Threaded", "1", "thread", "devices", "events", "notify", "T1", "0", "thread",
          "events", "devices"},
         {"0/8 VeRodovu version: 7.2.1.40", "notified", "devices ", "0/8 Device connected: Threaded (T1)",
          "signal connected T1 Threaded", "notified", "0/8 Device disconnected: Threaded (T1)",
          "signal disconnected T1", "devices "}},
    };
    // SCOPED_TRACE attaches the case name to any failure, since each comparison covers the whole
    // output of one child.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runManager(c.withBridge, c.settings, c.actions), c.expected);
    }
}
