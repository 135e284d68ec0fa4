/*
 * Builds a throw-away suite in a temporary folder and cleans it up afterwards. The constructor
 * creates the home, XDG, runtime, temp, work and program folders, writes the program's props.json
 * and empty config, and copies the fixture library and designs. When a built server is given, it
 * also links that server into the tools folder with a props.json. The first failing step leaves
 * its message in m_error, so callers check isValid before anything else. Every path accessor
 * derives from root(), so environment() and applyToProcess() point processes at the suite. The
 * destructor stops leftover back ends found through lock files and puts back the saved environment
 * variables.
 */
#include "tests/common/kvfixturesuite.h"

#include <QDeadlineTimer>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace kvtest {

namespace {

// The folder below root that holds toolsDir, and through it programDir and the linked server
// executable.
const char kToolsFolder[] = "tools_5.50";
const char kLibraryFolder[] = "libs/sample-library";

// Copies each regular file below from to the same relative path below to; a folder that holds no
// files is not recreated. The first failing copy ends the walk with its message. QFile::copy
// refuses to overwrite, so an existing target also counts as a failure.
bool copyTree(const QString &from, const QString &to, QString *error)
{
    QDir source(from);
    if (!source.exists()) {
        *error = QStringLiteral("missing fixture folder %1").arg(from);
        return false;
    }
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = QDir(to).filePath(source.relativeFilePath(file));
        // QFile::copy does not create missing parent folders, so they are made first.
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!QFile::copy(file, target)) {
            *error = QStringLiteral("cannot copy %1 to %2").arg(file, target);
            return false;
        }
    }
    return true;
}

// Truncates any existing file and creates its parent folders. A short write counts as failure, and
// empty text leaves an empty file, as used for the program's config.
bool writeText(const QString &path, const QByteArray &text, QString *error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size()) {
        *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

// The process id of a lock file's PID line, or 0.
pid_t lockPid(const QString &lockPath)
{
    QFile file(lockPath);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // Only the first line starting with PID= counts. For example "PID= 4321" gives " 4321", which
    // is trimmed to 4321. A non-numeric, zero or negative value returns 0, the same as a missing
    // line or an unreadable file.
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("PID=")) {
            bool ok = false;
            const int pid = line.mid(4).trimmed().toInt(&ok);
            return ok && pid > 0 ? pid : 0;
        }
    }
    return 0;
}

// The /proc exe link of a process that has ended reads as empty, so it gives false. Comparing
// against the canonical path means a PID reused by another program does not match.
bool runsExecutable(pid_t pid, const QString &executable)
{
    const QString running = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    return !running.isEmpty() && running == QFileInfo(executable).canonicalFilePath();
}

} // namespace

KvFixtureSuite::KvFixtureSuite(const QString &fixturesDir, const QString &builtServer, const QString &programName)
    : m_programName(programName)
    , m_serverExecutable(builtServer)
    , m_dir(std::make_unique<QTemporaryDir>(QDir(QDir::tempPath()).filePath(QStringLiteral("kvsuite-XXXXXX"))))
{
    // With no temporary folder the rest is skipped. stopServers checks m_dir->isValid for the same
    // reason.
    if (!m_dir->isValid()) {
        m_error = QStringLiteral("cannot create a temporary folder: %1").arg(m_dir->errorString());
        return;
    }
    if (fixturesDir.isEmpty()) {
        m_error = QStringLiteral("no fixture folder given");
        return;
    }
    // These folders are made before anything runs, so the variables set by environment() always
    // name existing folders.
    for (const QString &folder : {homeDir(), QDir(homeDir()).filePath(QStringLiteral(".local/share")),
                                  QDir(homeDir()).filePath(QStringLiteral(".config")), runtimeDir(), tempDir(),
                                  workDir(), programDir()})
        QDir().mkpath(folder);
    ::chmod(QFile::encodeName(runtimeDir()).constData(), 0700);

    // The program name serves as both the core id and the name.
    const QByteArray props = QStringLiteral("{\"core\":{\"id\":\"%1\",\"name\":\"%1\",\"version\":\"5.50.0.1\"}}\n")
                                 .arg(m_programName)
                                 .toUtf8();
    // Short-circuit order: the first failing write or copy keeps its message in m_error and skips
    // the later steps, including the server link.
    if (!writeText(QDir(programDir()).filePath(QStringLiteral("props.json")), props, &m_error)
        || !writeText(QDir(programDir()).filePath(m_programName + QStringLiteral(".config")), QByteArray(), &m_error)
        || !copyTree(QDir(fixturesDir).filePath(QStringLiteral("sample-library")), libraryDir(), &m_error)
        || !copyTree(QDir(fixturesDir).filePath(QStringLiteral("designs")), workDir(), &m_error))
        return;

    // An empty builtServer means no link and no tool are made, and stopServers later returns at
    // once.
    if (!m_serverExecutable.isEmpty()) {
        QDir().mkpath(QFileInfo(serverExecutable()).absolutePath());
        // The link target is made absolute so it resolves no matter what the working folder is.
        // QFile::link fails if the link path already exists.
        if (!QFile::link(QFileInfo(m_serverExecutable).absoluteFilePath(), serverExecutable()))
            m_error = QStringLiteral("cannot link the server executable %1").arg(m_serverExecutable);
        else if (!addTool(QStringLiteral("tarnhold-server"), serverToolProps()))
            m_error = QStringLiteral("cannot write the server's props.json");
    }
}

// stopServers runs with its defaults here, so a leaked back end still fails the test. Each
// variable then gets back the value it had before the first applyToProcess, or is unset if it had
// none. After the body, m_dir's destruction removes the folder.
KvFixtureSuite::~KvFixtureSuite()
{
    stopServers();
    for (const auto &[name, value] : m_savedEnvironment) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
}

// The write error message is dropped; only success or failure reaches the caller.
bool KvFixtureSuite::addTool(const QString &folder, const QByteArray &props)
{
    QString error;
    return writeText(QDir(toolsDir()).filePath(folder + QStringLiteral("/props.json")), props, &error);
}

QByteArray KvFixtureSuite::serverToolProps()
{
    return R"({
  "core": {"id": "tarnhold-server", "name": "tarnhold-server", "version": "5.50.0.1"},
  "opt": {
    "programs": [
      {"id": "tarnhold-server", "short-name": "tarnhold-server", "display-name": "Tarnhold Server",
       "type": "none", "exe": "tarnhold-server"}
    ]
  }
}
)";
}

QString KvFixtureSuite::sampleMpn()
{
    return QStringLiteral("VM0S32-QFN32");
}

QString KvFixtureSuite::root() const
{
    return m_dir->path();
}

QString KvFixtureSuite::toolsDir() const
{
    return QDir(root()).filePath(QLatin1String(kToolsFolder));
}

QString KvFixtureSuite::programDir() const
{
    return QDir(toolsDir()).filePath(m_programName);
}

QString KvFixtureSuite::serverExecutable() const
{
    return QDir(toolsDir()).filePath(QStringLiteral("tarnhold-server/tarnhold-server"));
}

QString KvFixtureSuite::libraryDir() const
{
    return QDir(root()).filePath(QLatin1String(kLibraryFolder));
}

QString KvFixtureSuite::libraryFile() const
{
    return QDir(libraryDir()).filePath(QStringLiteral("devicesupport.xml"));
}

QString KvFixtureSuite::workDir() const
{
    return QDir(root()).filePath(QStringLiteral("work"));
}

QString KvFixtureSuite::designPath(const QString &name) const
{
    return QDir(workDir()).filePath(name);
}

QString KvFixtureSuite::userRegistryDir() const
{
    // This lies below the LOCALAPPDATA that environment() sets, so a reader that resolves that
    // variable finds these files. The all-users folder lies likewise below ALLUSERSPROFILE.
    return QDir(root()).filePath(QStringLiteral("appdata/local/Tessaly_Technologies_AG/Tessaly-Suite"));
}

QString KvFixtureSuite::allUsersRegistryDir() const
{
    return QDir(root()).filePath(QStringLiteral("appdata/allusers/Tessaly_Technologies_AG/Tessaly-Suite"));
}

bool KvFixtureSuite::addRegistryFile(bool allUsers, const QString &name, const QByteArray &json)
{
    QString error;
    return writeText(QDir(allUsers ? allUsersRegistryDir() : userRegistryDir()).filePath(name), json, &error);
}

QString KvFixtureSuite::homeDir() const
{
    return QDir(root()).filePath(QStringLiteral("home"));
}

QString KvFixtureSuite::runtimeDir() const
{
    return QDir(root()).filePath(QStringLiteral("run"));
}

QString KvFixtureSuite::tempDir() const
{
    return QDir(root()).filePath(QStringLiteral("tmp"));
}

QProcessEnvironment KvFixtureSuite::environment() const
{
    // Starting from the system environment lets variables such as PATH pass through; only the
    // suite's eight variables are replaced.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), homeDir());
    env.insert(QStringLiteral("XDG_DATA_HOME"), QDir(homeDir()).filePath(QStringLiteral(".local/share")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(homeDir()).filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
    env.insert(QStringLiteral("TMPDIR"), tempDir());
    env.insert(QStringLiteral("ZEL_DEVICE_LIBRARY_PATHS"), libraryFile());
    env.insert(QStringLiteral("LOCALAPPDATA"), QDir(root()).filePath(QStringLiteral("appdata/local")));
    env.insert(QStringLiteral("ALLUSERSPROFILE"), QDir(root()).filePath(QStringLiteral("appdata/allusers")));
    return env;
}

void KvFixtureSuite::applyToProcess()
{
    const QProcessEnvironment env = environment();
    for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "TMPDIR",
                             "ZEL_DEVICE_LIBRARY_PATHS", "LOCALAPPDATA", "ALLUSERSPROFILE"}) {
        // Only the first call for a variable records its value from before the suite, or that it
        // was unset. Later calls cannot overwrite that original, so the destructor restores the
        // state from before the suite.
        if (m_savedEnvironment.count(name) == 0) {
            m_savedEnvironment[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
        }
        qputenv(name, env.value(QLatin1String(name)).toLocal8Bit());
    }
}

bool KvFixtureSuite::installProgram(const QString &builtProgram)
{
    const QString target = QDir(programDir()).filePath(m_programName);
    // QFile::copy refuses to overwrite, so a program installed earlier is removed first.
    QFile::remove(target);
    // The source's permissions plus the owner execute bit make the copy runnable even if the build
    // output lacked that bit.
    return QFile::copy(builtProgram, target)
           && QFile::setPermissions(target, QFile::permissions(builtProgram) | QFileDevice::ExeOwner);
}

void KvFixtureSuite::stopServers(bool reportLeaks, int graceMs)
{
    // Without a server or a temporary folder there is nothing to stop.
    if (m_serverExecutable.isEmpty() || !m_dir->isValid())
        return;
    std::vector<std::pair<QString, pid_t>> running;
    // Lock files are searched below the whole suite root, at any depth.
    QDirIterator it(root(), {QStringLiteral("*.lock")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString lock = it.next();
        const pid_t pid = lockPid(lock);
        // A lock counts only while its PID runs the suite's server. A stale lock, or a PID now
        // used by another program, is left alone.
        if (pid > 0 && runsExecutable(pid, m_serverExecutable))
            running.emplace_back(lock, pid);
    }
    const auto stillRunning = [this](const std::pair<QString, pid_t> &server) {
        return runsExecutable(server.second, m_serverExecutable);
    };
    // A back end whose clients are gone ends by itself soon; only one that does not was leaked.
    const QDeadlineTimer grace(reportLeaks ? graceMs : 0);
    // Polls every 10 ms until all listed back ends have ended or the grace runs out; the default
    // grace is 10000 ms.
    while (std::any_of(running.begin(), running.end(), stillRunning) && !grace.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Each survivor is first reported, if asked, and then sent SIGTERM. It gets up to 500 × 10 ms
    // = 5 s to end before SIGKILL.
    for (const auto &[lock, pid] : running) {
        if (!runsExecutable(pid, m_serverExecutable))
            continue;
        if (reportLeaks)
            ADD_FAILURE() << "the back end " << pid << " of " << lock.toStdString() << " still runs at the end of the test";
        ::kill(pid, SIGTERM);
        for (int i = 0; i < 500 && runsExecutable(pid, m_serverExecutable); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (runsExecutable(pid, m_serverExecutable))
            ::kill(pid, SIGKILL);
    }
}

} // namespace kvtest
