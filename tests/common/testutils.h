#pragma once

#include "tests/common/scopedenv.h"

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

/// The process id of a child that has ended and been reaped.
long deadProcessId();

/// A role that a test binary can take when re-run as a child process
/// ("<binary> --kv-child-role=<name> [args...]"), e.g. to hold a lock file.
using ChildRole = std::function<int(int argc, char **argv)>;

/// Registers a child role; call from a static initialiser in the test source.
bool registerChildRole(const char *name, ChildRole role);

/// Runs the registered role named on the command line; false when none is named.
bool runChildRoleIfAsked(int argc, char **argv, int &exitCode);

/// The path of the running test binary, for starting it again as a child.
QString testBinaryPath();

/// Makes every write of this process beyond the first bytes of a file fail (EFBIG), also
/// for root, for the life of the object.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(unsigned long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool isActive() const { return m_active; }

private:
    unsigned long m_oldLimit = 0;
    void (*m_oldHandler)(int) = nullptr;
    bool m_saved = false;
    bool m_active = false;
};


} // namespace kvtest
