// A generated large design in the configurator window over the stand-in back end: every
// location enabled with a personality of many parameters. Opening it up to the settled
// window, a click on a resource row answered, and closing it; against the bare spawn, load
// and initialize of the stand-in for the same design, and the bare calls a click needs
// (the personality with its parameters and the code preview) on a plain client.
#include "app/kvconfiguratormainwindow.h"
#include "app/kvdeviceswidget.h"
#include "bench/kvbarethrift.h"
#include "bench/kvbenchmanager.h"
#include "bench/kvbenchsuite.h"
#include "bench/kvbenchtiming.h"
#include "panels/kvhwresourceswidget.h"
#include "panels/zellocationinfotree.h"
#include "panels/zellocationinfowidget.h"
#include "rpc/gen/ConfiguratorServerThrift.h"
#include "tests/common/kvtestcatalog.h"
#include "toolkit/design/kvserverlockfile.h"
#include "toolkit/paramview/kvparamviewwidget.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTreeWidgetItemIterator>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TSocket.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace velden::base_configurator;
using namespace velden::config_toolkit;
namespace rpc = velden::config_hw::rpcapi;
namespace fs = std::filesystem;

namespace {

// The id must match the Device id that design() writes, because the bare click calls send it as
// the location's deviceId.
const QString kDevice = QStringLiteral("dev0");

// Names the generated device model and design for one size, so each size has its own files; for
// example, 200 locations of 50 parameters gives "VLRG200-P50". LargeSuite also uses it as the key
// of what it has already written.
QString mpnOf(int locations, int parameters)
{
    return QStringLiteral("VLRG%1-P%2").arg(locations).arg(parameters);
}

QString locationId(int i)
{
    // The same id goes into the model's Location and the design's Block; for example, 7 gives
    // "blk[7]".
    return QStringLiteral("blk[%1]").arg(i);
}

// One template of the given number of parameters (a quarter each number, boolean, choice and
// text, fifty to a group) offered by every location; the locations in two categories, fifty
// to a display group.
QByteArray deviceModel(int locations, int parameters)
{
    // The template's file attribute is written as text only; this function writes no template
    // file.
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DeviceModel mpn=\""
                     + mpnOf(locations, parameters).toLatin1()
                     + "\" category=\"mcu\" displayName=\"Large benchmark device\">\n  <Core id=\"cm4\"/>\n"
                       "  <Template id=\"wide-1.0\" displayName=\"Wide\" file=\"templates/wide.xml\">\n";
    for (int i = 0; i < parameters; ++i) {
        const QByteArray id = QByteArray::number(i);
        const QByteArray common = "id=\"p" + id + "\" displayName=\"Parameter " + id + "\" group=\"Group "
                                  + QByteArray::number(i / 50) + "\"";
        // i % 4 cycles the four types, so parameter 6 is a CHOICE and parameter 7 is a STRING.
        // With 50 parameters this gives 13 ranges, 13 booleans, 12 choices and 12 strings.
        switch (i % 4) {
        case 0:
            xml += "    <Param " + common + " type=\"RANGE\" default=\"1\" min=\"0\" max=\"1000\" increment=\"1\"/>\n";
            break;
        case 1:
            xml += "    <Param " + common + " type=\"BOOLEAN\" default=\"false\"/>\n";
            break;
        case 2:
            xml += "    <Param " + common
                   + " type=\"CHOICE\" default=\"even\">\n      <Choice id=\"none\" displayName=\"None\"/>\n"
                     "      <Choice id=\"even\" displayName=\"Even\"/>\n      <Choice id=\"odd\" displayName=\"Odd\"/>\n"
                     "    </Param>\n";
            break;
        default:
            xml += "    <Param " + common + " type=\"STRING\" default=\"text " + id + "\"/>\n";
            break;
        }
    }
    xml += "  </Template>\n";
    for (int i = 0; i < locations; ++i) {
        // Even locations go to Blocks and odd ones to Channels. The display group is i / 100, so
        // each category gets 50 locations per group; for example, location 250 gets the path
        // "Blocks/Group 2/B250".
        const QByteArray category = i % 2 ? "Channels" : "Blocks";
        xml += "  <Location id=\"" + locationId(i).toLatin1() + "\" displayName=\"B" + QByteArray::number(i)
               + "\" category=\"" + category + "\" displayPath=\"" + category + "/Group "
               + QByteArray::number(i / 100) + "/B" + QByteArray::number(i) + "\" type=\"block\" idx=\""
               + QByteArray::number(i) + "\" maxIdx=\"" + QByteArray::number(locations - 1)
               + "\" templates=\"wide-1.0\"/>\n";
    }
    return xml + "</DeviceModel>\n";
}

// Every location enabled with the template's defaults.
QByteArray design(int locations, int parameters)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Design format=\"1\">\n  <Device id=\"dev0\" mpn=\""
                     + mpnOf(locations, parameters).toLatin1() + "\">\n";
    // Each block uses the location's id and the template id that the model offers, and has a
    // unique instance name blk_<i>. No parameter values are written, so the template defaults
    // apply.
    for (int i = 0; i < locations; ++i)
        xml += "    <Block location=\"" + locationId(i).toLatin1() + "\" template=\"wide-1.0\" instance=\"blk_"
               + QByteArray::number(i) + "\"/>\n";
    return xml + "  </Device>\n</Design>\n";
}

class BenchWindow : public KvConfiguratorMainWindow
{
public:
    using KvConfiguratorMainWindow::KvConfiguratorMainWindow;
    using KvConfiguratorMainWindow::loadFile;
    /// The File menu's Close.
    bool closeDesign()
    {
        bool closed = false;
        // closeCurrentFile is called by name, synchronously, and its bool result comes back. If no
        // invokable method has that name, the call fails and closed stays false, which the close
        // benchmark reports as an error.
        QMetaObject::invokeMethod(this, "closeCurrentFile", Qt::DirectConnection, Q_RETURN_ARG(bool, closed));
        return closed;
    }
};

/// Runs the event loop until nothing is left to do (the deferred layouts and deletes included).
void settle()
{
    // The loop runs a fixed three rounds. Each round handles pending events and then deletes the
    // objects queued for deferred deletion, which processEvents alone may leave. A later round
    // picks up what the earlier one posted.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

/// The suite with the library and the design of one size; a fresh copy of the design per open.
class LargeSuite
{
public:
    LargeSuite()
    {
        if (!m_suite.isValid())
            return;
        // The library description goes in the same folder as the devicemodels directory that
        // designCopy fills.
        m_library = m_suite.path(QStringLiteral("libs/large/devicesupport.xml"));
        m_valid = m_suite.writeFile(QStringLiteral("libs/large/devicesupport.xml"),
                                    "<?xml version=\"1.0\"?>\n<DeviceSupportLibrary displayName=\"Large library\"/>\n");
        kvbench::BenchSuite::useLibrary(m_library);
        // The catalog is pointed at the folder where designCopy writes each size's device model.
        m_catalog = std::make_unique<kvtest::ScopedTestCatalog>(m_suite.path(QStringLiteral("libs/large/devicemodels")));
    }

    bool isValid() const { return m_valid; }
    const QString &library() const { return m_library; }
    kvbench::BenchSuite &suite() { return m_suite; }

    /// A new copy of the design of the size; empty when it cannot be written.
    QString designCopy(int locations, int parameters)
    {
        const QString mpn = mpnOf(locations, parameters);
        // The model and the source design are written once per size. On a failed write the size is
        // not recorded, so the next call tries again.
        if (!m_written.count(mpn)) {
            const QString source = QStringLiteral("designs/%1.velden").arg(mpn);
            if (!m_suite.writeFile(QStringLiteral("libs/large/devicemodels/%1.xml").arg(mpn),
                                   deviceModel(locations, parameters))
                || !m_suite.writeFile(source, design(locations, parameters)))
                return QString();
            m_written.insert(mpn);
        }
        // Every call returns a new copy under work/ (d0, d1, and so on), so no two launched
        // servers share a design file or its lock.
        return QString::fromStdString(
            m_suite.copyOfDesign(m_suite.path(QStringLiteral("designs/%1.velden").arg(mpn))).string());
    }

private:
    kvbench::BenchSuite m_suite;
    QString m_library;
    std::unique_ptr<kvtest::ScopedTestCatalog> m_catalog;
    std::set<QString> m_written;
    bool m_valid = false;
};

// The suite is built on first use. That happens inside a benchmark, so after main has set up the
// QApplication. It lives until the program exits, and all benchmarks share one folder and one set
// of written models.
LargeSuite &largeSuite()
{
    static LargeSuite suite;
    return suite;
}

/// A window with the design of one size open and shown.
class OpenWindow
{
public:
    // The window is built, shown and settled here, so a benchmark that times only open() leaves
    // window creation outside its measurement. Failures are kept in m_error, not thrown.
    OpenWindow(int locations, int parameters) : m_locations(locations)
    {
        LargeSuite &suite = largeSuite();
        if (!suite.isValid()) {
            m_error = "the stand-in back end is not built";
            return;
        }
        m_design = suite.designCopy(locations, parameters);
        if (m_design.isEmpty()) {
            m_error = "cannot write the benchmark design";
            return;
        }
        m_manager = std::make_unique<kvbench::BenchManager>(kvbench::BenchSuite::serverPath(), suite.library());
        // The window gets a raw pointer to the manager, which is why the destructor destroys the
        // window before the manager.
        m_window = std::make_unique<BenchWindow>(m_manager.get());
        // A fixed size keeps the layout work the same in every run.
        m_window->resize(1400, 900);
        m_window->show();
        settle();
    }

    ~OpenWindow()
    {
        // The teardown order is window, then manager close, then server stop. stopServer reads the
        // copy's lock file, sends SIGTERM to the pid it names and waits for that process to exit,
        // so the next iteration starts without that server running.
        m_window.reset();
        if (m_manager)
            m_manager->closeWithPrompt(true, true);
        m_manager.reset();
        if (!m_design.isEmpty())
            kvbench::BenchSuite::stopServer(m_design.toStdString());
    }

    /// Opens the design through the window and waits until the window is settled.
    bool open()
    {
        // A construction error makes every open fail with the same message.
        if (m_error)
            return false;
        if (!m_window->loadFile(m_design)) {
            m_error = "the benchmark design did not open";
            return false;
        }
        settle();
        // A design that loads without a resource panel still counts as a failed open.
        if (!currentPanel())
            m_error = "the window shows no resource panel";
        return !m_error;
    }

    /// Closes the design through the window's File menu and waits until it is settled.
    bool close()
    {
        const bool closed = m_window->closeDesign();
        settle();
        return closed;
    }

    ZelLocationInfoWidget *currentPanel() const
    {
        // The panel is found in two steps: the current device tab must be a KvHwResourcesWidget,
        // and its inner tab's current index picks the panel. The result is null when there is no
        // such page or no tab is selected.
        auto *tabs = m_window->devices()->tabWidget();
        auto *page = qobject_cast<KvHwResourcesWidget *>(tabs->currentWidget());
        const int index = page ? page->tabWidget()->currentIndex() : -1;
        return index >= 0 ? dynamic_cast<ZelLocationInfoWidget *>(page->panel(size_t(index))) : nullptr;
    }

    /// Selects the n-th location row of the current panel, as a click on it does, and waits
    /// until the window is settled.
    bool click(int n)
    {
        ZelLocationInfoWidget *panel = currentPanel();
        if (!panel)
            return false;
        // Rows are collected once, from the first click on. Only tree items that carry a location
        // id are kept, so items without one are never clicked.
        if (m_rows.empty()) {
            for (QTreeWidgetItemIterator it(panel->tree()); *it; ++it)
                if (!(*it)->data(0, LocationIdRole).toString().isEmpty())
                    m_rows.push_back((*it)->data(0, LocationIdRole).toString());
        }
        if (m_rows.empty())
            return false;
        // n wraps around the row count; with 200 rows, n = 205 selects row 5.
        QTreeWidgetItem *row = panel->itemForLocation(m_rows[std::size_t(n) % m_rows.size()]);
        panel->tree()->setCurrentItem(row);
        settle();
        // A click counts as shown only when the parameter panel reports the clicked row's location
        // as its current one.
        return m_window->parameterPanel()->widget()->currentLocationId() == row->data(0, LocationIdRole).toString();
    }

    const char *error() const { return m_error; }
    const QString &design() const { return m_design; }
    BenchWindow &window() { return *m_window; }
    // This uses the same modulo as click, so a given n names the same row in both click
    // benchmarks. It is empty until a click has filled the rows.
    QString rowId(int n) const { return m_rows.empty() ? QString() : m_rows[std::size_t(n) % m_rows.size()]; }

private:
    int m_locations;
    QString m_design;
    std::unique_ptr<kvbench::BenchManager> m_manager;
    std::unique_ptr<BenchWindow> m_window;
    std::vector<QString> m_rows;
    // Null means no error so far; open() and openedWindow test this pointer.
    const char *m_error = nullptr;
};

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The reporter's name of a run of the size.
std::string sized(const char *name, int locations, int parameters)
{
    // Builds the name under which the reporter keeps a run; only "/real_time" is stripped there,
    // not "/manual_time". For example, ("BM_OpenLargeDesign", 200, 50) gives
    // "BM_OpenLargeDesign/200/50/manual_time".
    return std::string(name) + "/" + std::to_string(locations) + "/" + std::to_string(parameters) + "/manual_time";
}

// The bare form of opening: the stand-in spawned for the design, its lock file polled every
// millisecond, a connect and initialize with a plain client.
void BM_BareSpawnLoadInitialize(benchmark::State &state)
{
    LargeSuite &suite = largeSuite();
    if (!suite.isValid()) {
        state.SkipWithError("the stand-in back end is not built");
        return;
    }
    const std::string server = kvbench::BenchSuite::serverPath().toStdString();
    // The lock file's PIPE value is a name inside this folder, under the runtime folder that
    // BenchSuite sets as XDG_RUNTIME_DIR.
    const std::string runFolder = suite.suite().path(QStringLiteral("run/tarnhold")).toStdString();
    posix_spawn_file_actions_t nullStdio;
    ::posix_spawn_file_actions_init(&nullStdio);
    for (int fd = 0; fd < 3; ++fd)
        ::posix_spawn_file_actions_addopen(&nullStdio, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    for (auto _ : state) {
        // The design copy is made before the clock starts, so the file copy is not timed.
        const QString design = suite.designCopy(int(state.range(0)), int(state.range(1)));
        const fs::path lock = velden::config_hw::client::ServerLockFile::pathFor(design.toStdString());
        std::vector<std::string> args{server, "--config", design.toStdString()};
        std::vector<char *> argv;
        for (std::string &arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);

        // Timing starts before the spawn, so process start, loading and the first initialize all
        // count, as they do in a window open.
        const auto start = Clock::now();
        pid_t pid = 0;
        if (::posix_spawn(&pid, server.c_str(), &nullStdio, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("cannot start the stand-in");
            break;
        }
        std::optional<std::string> pipe;
        int status = 0;
        while (!(pipe = kvbench::pipeOfLock(lock)) && ::waitpid(pid, &status, WNOHANG) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!pipe) {
            state.SkipWithError("the stand-in ended without a lock file");
            break;
        }
        try {
            // The socket can still refuse connections after the lock file is complete, so the
            // connect retries on NOT_OPEN every millisecond. Only initialize is called, not
            // getDevices.
            kvbench::bareInitializeAndCall(runFolder + "/" + *pipe, false, true);
        } catch (const std::exception &e) {
            state.SkipWithError(e.what());
        }
        // The time is recorded even after a failed call, and the server is still stopped outside
        // the timed part.
        state.SetIterationTime(secondsSince(start));
        kvbench::BenchSuite::stopServer(design.toStdString());
    }
    ::posix_spawn_file_actions_destroy(&nullStdio);
}

// The window's open of the design, up to the settled window with its device tab.
void BM_OpenLargeDesign(benchmark::State &state)
{
    for (auto _ : state) {
        // The window is built outside the timed part. Its destructor closes the design and stops
        // the server at the end of each iteration, and that is untimed as well because the time is
        // set by hand.
        OpenWindow window(int(state.range(0)), int(state.range(1)));
        const auto start = Clock::now();
        const bool opened = window.open();
        state.SetIterationTime(secondsSince(start));
        if (!opened) {
            state.SkipWithError(window.error());
            break;
        }
    }
}

// Closing the open design through the File menu (usage summary included) up to the settled window.
void BM_CloseLargeDesign(benchmark::State &state)
{
    for (auto _ : state) {
        OpenWindow window(int(state.range(0)), int(state.range(1)));
        // Each iteration opens a fresh design untimed, so only the File menu close is measured.
        if (!window.open()) {
            state.SkipWithError(window.error());
            break;
        }
        const auto start = Clock::now();
        const bool closed = window.close();
        state.SetIterationTime(secondsSince(start));
        if (!closed) {
            state.SkipWithError("the design did not close");
            break;
        }
    }
}

// Windows are keyed by location count alone. The sizes used all have different location counts, so
// the two click benchmarks of one size share a single open window and server.
std::map<int64_t, std::unique_ptr<OpenWindow>> &openWindows()
{
    static std::map<int64_t, std::unique_ptr<OpenWindow>> windows;
    return windows;
}

OpenWindow *openedWindow(benchmark::State &state)
{
    std::unique_ptr<OpenWindow> &slot = openWindows()[state.range(0)];
    if (!slot) {
        slot = std::make_unique<OpenWindow>(int(state.range(0)), int(state.range(1)));
        // The result of open() is not checked here; a failure shows up through error() on the next
        // line.
        slot->open();
    }
    if (slot->error()) {
        state.SkipWithError(slot->error());
        return nullptr;
    }
    return slot.get();
}

// A click on a resource row: the parameters, code preview and panel refreshed, events processed.
void BM_ClickResource(benchmark::State &state)
{
    OpenWindow *window = openedWindow(state);
    if (!window)
        return;
    // The untimed first click fills the row list and selects row 0. Timed clicks start at n = 1,
    // so each one selects a different row than the current one.
    window->click(0);
    int n = 1;
    for (auto _ : state) {
        const auto start = Clock::now();
        const bool shown = window->click(n++);
        state.SetIterationTime(secondsSince(start));
        if (!shown) {
            state.SkipWithError("the click did not show the resource's parameters");
            break;
        }
    }
}

// The bare calls of a click on a plain client: the personality with its parameters and the
// code preview of the next row's location.
void BM_BareClickCalls(benchmark::State &state)
{
    OpenWindow *window = openedWindow(state);
    if (!window)
        return;
    // This click fills the row list that rowId reads from; without it every location id sent would
    // be empty.
    window->click(0);
    // The lock of the window's design names the pipe of the server the window is already connected
    // to. This benchmark opens a second plain client on that same server.
    const auto lock = velden::config_hw::client::ServerLockFile::read(
        velden::config_hw::client::ServerLockFile::pathFor(window->design().toStdString()), 0);
    if (!lock) {
        state.SkipWithError("no lock file of the open design");
        return;
    }
    namespace thrift = apache::thrift;
    auto socket = std::make_shared<thrift::transport::TSocket>(
        largeSuite().suite().path(QStringLiteral("run/tarnhold/")).toStdString() + lock.value().pipe);
    auto transport = std::make_shared<thrift::transport::TBufferedTransport>(socket);
    rpc::ConfiguratorServerThriftClient client(std::make_shared<thrift::protocol::TBinaryProtocol>(transport));
    try {
        transport->open();
        rpc::Response response;
        // initialize is called once, outside the timed loop, as the window's connection has
        // already done.
        client.initialize(response, 4, "bench", int32_t(::getpid()));
        int n = 1;
        for (auto _ : state) {
            rpc::LocationInfo location;
            location.__set_deviceId(kDevice.toStdString());
            // rowId advances the same way as the window clicks do, so both benchmarks ask about
            // the same rows in the same order.
            location.__set_id(window->rowId(n++).toStdString());
            // Building the request is not timed; only the two calls are.
            const auto start = Clock::now();
            rpc::PersonalityResponse personality;
            client.getInstantiatedPersonality(personality, location, true);
            std::string preview;
            client.getCodePreview(preview, location);
            state.SetIterationTime(secondsSince(start));
            benchmark::DoNotOptimize(personality);
        }
        transport->close();
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform is used unless the caller chose one, so the benchmark runs without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Test mode redirects the standard paths, so settings written by the window stay out of the
    // user's own locations.
    QStandardPaths::setTestModeEnabled(true);
    QLoggingCategory::setFilterRules(QStringLiteral("*.info=false\ndefault.debug=false"));
    bool large = false;
    // This removes --large before Google Benchmark parses the rest; an unknown argument exits with
    // 1.
    if (!kvbench::initialize(argc, argv, large))
        return 1;

    // (locations, parameters per location); --large adds the goal's size and one a quarter of it.
    std::vector<std::pair<int, int>> sizes = {{200, 50}};
    if (large) {
        sizes.emplace_back(500, 500);
        sizes.emplace_back(2000, 500);
    }
    for (const auto &[locations, parameters] : sizes) {
        const std::vector<int64_t> args{locations, parameters};
        // Each function is registered once per size. Args adds "/locations/parameters" and
        // UseManualTime adds "/manual_time" to the name, which is the form that sized() rebuilds.
        for (const auto &[name, function] : std::vector<std::pair<const char *, void (*)(benchmark::State &)>>{
                 {"BM_BareSpawnLoadInitialize", BM_BareSpawnLoadInitialize},
                 {"BM_OpenLargeDesign", BM_OpenLargeDesign},
                 {"BM_CloseLargeDesign", BM_CloseLargeDesign},
                 {"BM_BareClickCalls", BM_BareClickCalls},
                 {"BM_ClickResource", BM_ClickResource}})
            benchmark::RegisterBenchmark(name, function)->Args(args)->Unit(benchmark::kMillisecond)->UseManualTime();
    }

    kvbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The shared windows are destroyed while the QApplication still exists, which closes their
    // designs and stops their servers.
    openWindows().clear();

    // The reporter keeps times in each run's unit, which is milliseconds here. A missing run reads
    // as 0.
    const auto ms = [&reporter](const std::string &name) {
        const auto it = reporter.times.find(name);
        return it == reporter.times.end() ? 0.0 : it->second;
    };
    for (const auto &[locations, parameters] : sizes) {
        const std::string size = std::to_string(locations) + " locations of " + std::to_string(parameters)
                                 + " parameters";
        reporter.printRatio(sized("BM_OpenLargeDesign", locations, parameters),
                            sized("BM_BareSpawnLoadInitialize", locations, parameters),
                            "Window shown, " + size + " / bare spawn, load and initialize");
        reporter.printRatio(sized("BM_ClickResource", locations, parameters),
                            sized("BM_BareClickCalls", locations, parameters),
                            "Click on a resource, " + size + " / bare personality and code preview calls");
        // A size whose window open was not recorded gets no line of waits.
        if (ms(sized("BM_OpenLargeDesign", locations, parameters)) <= 0)
            continue;
        std::printf("Waits, %s: window %.0f ms (bare %.0f ms), click %.1f ms, close %.0f ms\n", size.c_str(),
                    ms(sized("BM_OpenLargeDesign", locations, parameters)),
                    ms(sized("BM_BareSpawnLoadInitialize", locations, parameters)),
                    ms(sized("BM_ClickResource", locations, parameters)),
                    ms(sized("BM_CloseLargeDesign", locations, parameters)));
    }
    // This compares the click time at 2000 and at 500 locations of the same parameter count, to
    // show how a click scales with the number of locations.
    if (large)
        reporter.printRatio(sized("BM_ClickResource", 2000, 500), sized("BM_ClickResource", 500, 500),
                            "Click at 2000 / at 500 locations of 500 parameters");
    // Any run that ended with an error makes the program exit with 1.
    return reporter.errors ? 1 : 0;
}
