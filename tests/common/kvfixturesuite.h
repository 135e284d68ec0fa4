#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <optional>

// Paths that only the test binaries know from their compile definitions; pass
// them to KvFixtureSuite from the test source.
#if defined(KV_SERVER_EXE)
#define KVTEST_SERVER_EXE QStringLiteral(KV_SERVER_EXE)
#else
#define KVTEST_SERVER_EXE QString()
#endif
#if defined(KV_FIXTURES_DIR)
#define KVTEST_FIXTURES_DIR QStringLiteral(KV_FIXTURES_DIR)
#else
#define KVTEST_FIXTURES_DIR QString()
#endif

namespace kvtest {

/// A throw-away suite in a temporary folder, for tests and the demo:
///
///     tools_5.50/<program>/props.json, <program>.config   the program's folder (marker: no query layer)
///     tools_5.50/tarnhold-server/tarnhold-server          symlink to the built back end
///     tools_5.50/tarnhold-server/props.json               tool and program "tarnhold-server"
///     libs/sample-library/                                devicesupport.xml, version.xml, devicemodels/,
///                                                         devices/, modules/
///     work/                                               the sample designs (demo.velden, ...)
///     home/, home/.local/share, home/.config              HOME and the XDG data and config folders
///     run/                                                XDG_RUNTIME_DIR (0700): the back end's sockets
///     tmp/                                                TMPDIR: logs
///     appdata/local, appdata/allusers                     LOCALAPPDATA and ALLUSERSPROFILE: the pack
///                                                         registry folders lie below them
///
/// Usage: KvFixtureSuite suite(KVTEST_FIXTURES_DIR, KVTEST_SERVER_EXE);
/// The destructor stops every back end that still serves a design of the suite,
/// restores the environment (see applyToProcess) and removes the folder.
class KvFixtureSuite
{
public:
    /// builtServer may be empty when the test needs no back end.
    KvFixtureSuite(const QString &fixturesDir, const QString &builtServer,
                   const QString &programName = QStringLiteral("pinwright"));
    ~KvFixtureSuite();
    KvFixtureSuite(const KvFixtureSuite &) = delete;
    KvFixtureSuite &operator=(const KvFixtureSuite &) = delete;

    bool isValid() const { return m_error.isEmpty(); }
    const QString &errorString() const { return m_error; }

    /// The part number of the sample library's device.
    static QString sampleMpn();

    QString root() const;
    QString toolsDir() const;
    QString programDir() const;
    QString serverExecutable() const;
    QString libraryDir() const;
    /// The library description file, as ZEL_DEVICE_LIBRARY_PATHS and --library name it.
    QString libraryFile() const;
    QString workDir() const;
    /// A design of the work folder.
    QString designPath(const QString &name = QStringLiteral("demo.velden")) const;
    QString homeDir() const;
    QString runtimeDir() const;
    QString tempDir() const;
    /// The per-user and all-users pack registry folders (made on first addRegistryFile).
    QString userRegistryDir() const;
    QString allUsersRegistryDir() const;
    /// Writes a pack registry file into the per-user or the all-users registry folder.
    bool addRegistryFile(bool allUsers, const QString &name, const QByteArray &json);

    /// The system environment with the suite's HOME, XDG_DATA_HOME, XDG_CONFIG_HOME,
    /// XDG_RUNTIME_DIR, TMPDIR, LOCALAPPDATA, ALLUSERSPROFILE and ZEL_DEVICE_LIBRARY_PATHS.
    QProcessEnvironment environment() const;
    /// Puts those variables into this process's environment until the suite ends.
    void applyToProcess();

    /// Writes tools_5.50/<folder>/props.json with the body; false when it cannot be written.
    bool addTool(const QString &folder, const QByteArray &props);
    /// The props.json body of the back end's tool: id, name and program short name
    /// "tarnhold-server", its exe the link to the built back end.
    static QByteArray serverToolProps();

    /// Copies a built program into the program folder (a copy, since a program
    /// finds its folder through its resolved path).
    bool installProgram(const QString &builtProgram);

    /// Ends every back end that a lock file of the work folder names, when that
    /// process runs the suite's server executable: SIGTERM, then SIGKILL. A back end
    /// that has not ended by itself within the grace time (its clients gone) was leaked
    /// by the test: with reportLeaks, each one is a test failure.
    void stopServers(bool reportLeaks = true, int graceMs = 10000);

private:
    QString m_programName;
    QString m_serverExecutable;
    QString m_error;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::map<QByteArray, std::optional<QByteArray>> m_savedEnvironment;
};

} // namespace kvtest
