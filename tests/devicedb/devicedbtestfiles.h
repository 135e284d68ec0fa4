#pragma once

#include "tests/common/qtprinters.h"

#include "tests/common/testutils.h"
#include "tests/shared/gzip_testutils.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>


namespace kvtest {

/// Data files of one test, written into a temporary folder.
class DataFiles
{
public:
    /// Writes the bytes (packed when asked) under the name; returns the path.
    QString write(const QString &name, const QByteArray &bytes, bool packed = false)
    {
        const QString path = QDir(m_dir.path()).filePath(name);
        writeFile(path, packed ? packDataFile(bytes) : bytes);
        return path;
    }
    QString path(const QString &name) const { return QDir(m_dir.path()).filePath(name); }
    QString folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

/// The lodra part folder of the sample device.
inline QString sampleLodraFolder()
{
    return fixturesDir() + QStringLiteral("/sample-library/devices/VM0S32/VM0S32-QFN32/lodra_4.0");
}

} // namespace kvtest
