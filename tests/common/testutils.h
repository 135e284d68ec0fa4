#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <QString>

#include <functional>

namespace kvtest {

/// The fixture folder of the source tree ("tests/fixtures").
QString fixturesDir();

/// Writes the bytes to the file, creating its folders; fails the test on error.
void writeFile(const QString &path, const QByteArray &bytes);

/// Reads the whole file; an empty array when it cannot be read.
QByteArray readFile(const QString &path);

/// A role that a test binary can take when re-run as a child process
/// ("<binary> --kv-child-role=<name> [args...]"), e.g. to hold a lock file.
using ChildRole = std::function<int(int argc, char **argv)>;

/// Registers a child role; call from a static initialiser in the test source.
bool registerChildRole(const char *name, ChildRole role);

/// Runs the registered role named on the command line; false when none is named.
bool runChildRoleIfAsked(int argc, char **argv, int &exitCode);

/// The path of the running test binary, for starting it again as a child.
QString testBinaryPath();

/// Sets an environment variable (or removes it, for a null value) for one scope.
class ScopedEnv
{
public:
    ScopedEnv(const char *name, const char *value) : m_name(name), m_had(qEnvironmentVariableIsSet(name))
    {
        m_old = qgetenv(name);
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace kvtest
