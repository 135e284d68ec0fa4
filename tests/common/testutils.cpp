/*
 * Shared helpers for the test binaries: a fixture folder path, file reading and writing that
 * report failures through gtest, a table of child-process roles, and an object that lowers the
 * file-size limit for its scope. Roles live in a static map inside a function, so they can be
 * registered from static initialisers in any source file, whatever order those run in. main calls
 * runChildRoleIfAsked only after static initialisation is done, so every registered role can be
 * found.
 */
#include "tests/common/testutils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include <sys/wait.h>
#include <csignal>

#include <sys/resource.h>
#include <unistd.h>

namespace kvtest {

namespace {
std::map<std::string, ChildRole> &roles()
{
    static std::map<std::string, ChildRole> table;
    return table;
}
} // namespace

QString fixturesDir()
{
#ifdef KV_FIXTURES_DIR
    return QStringLiteral(KV_FIXTURES_DIR);
#else
    return QDir::current().absoluteFilePath(QStringLiteral("tests/fixtures"));
#endif
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    // ASSERT_* inside this void helper returns only from the helper, so the calling test keeps
    // running after a failed write.
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool registerChildRole(const char *name, ChildRole role)
{
    roles()[name] = std::move(role);
    return true;
}

bool runChildRoleIfAsked(int argc, char **argv, int &exitCode)
{
    static const char prefix[] = "--kv-child-role=";
    for (int i = 1; i < argc; ++i) {
        // Only the first argument carrying the prefix is used; an unknown role name ends with exit
        // code 127 instead of falling through to the test runner.
        if (std::strncmp(argv[i], prefix, sizeof(prefix) - 1) == 0) {
            auto it = roles().find(argv[i] + sizeof(prefix) - 1);
            if (it == roles().end()) {
                exitCode = 127;
                return true;
            }
            exitCode = it->second(argc, argv);
            return true;
        }
    }
    return false;
}

QString testBinaryPath()
{
    // Reads the Linux /proc link of the running process; symLinkTarget gives an empty string if
    // the link cannot be read.
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

long deadProcessId()
{
    // The child leaves at once and is reaped by waitpid, so the returned id names no live child of
    // this process.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return long(child);
}

FileSizeLimit::FileSizeLimit(unsigned long bytes)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return;
    m_oldLimit = limit.rlim_cur;
    m_saved = true;
    // SIGXFSZ is ignored so that a write past the limit fails with EFBIG instead of ending the
    // process.
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = bytes;
    // Only the soft limit changes; if setrlimit refuses the value, isActive() reports false.
    m_active = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    // m_saved is set before the limit is lowered, so the old limit and signal handler are restored
    // even when lowering failed.
    if (!m_saved)
        return;
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = m_oldLimit;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, m_oldHandler);
}

} // namespace kvtest
