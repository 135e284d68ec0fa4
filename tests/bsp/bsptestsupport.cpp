/*
 * Helpers for the BSP tests that build package folders on disk, either from given bytes or from
 * copied fixtures, and place the non-plain files and links that code under test has to handle.
 * Other helpers flatten folder listings and error lists into text that a test can compare, and
 * build tool databases by scanning a folder. The filesystem helpers report failure through gtest
 * EXPECT checks, so a failed step marks the test failed but lets it go on. They call POSIX mkfifo
 * and symlink, and every fixture path is resolved under KVTEST_FIXTURES_DIR.
 */
#include "tests/bsp/bsptestsupport.h"

#include "query/api/tool.h"
#include "query/core/logger.h"
#include "query/core/tooldb.h"
#include "query/core/toolsscanner.h"
#include "tests/common/kvfixturesuite.h"
#include "tests/common/testutils.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace bsptest {

using namespace tessaly::zel::zelqueryapi;

QStringList texts(const QueryAPIErrorList &errors)
{
    QStringList result;
    // Each error's what() is decoded as UTF-8, and the list keeps its order.
    for (const QueryAPIError &error : errors)
        result.append(QString::fromUtf8(error.what()));
    return result;
}

QString writeBsp(const QString &parent, const QString &name, const QByteArray &makefile, const QByteArray &props)
{
    // For example, parent "/tmp/p" and name "B" give "/tmp/p/TARGET_B".
    const QString folder = QDir(parent).filePath(QStringLiteral("TARGET_") + name);
    // The folder is made even when both contents are null, so an empty package folder can be
    // built.
    QDir().mkpath(folder);
    // The test is isNull, not isEmpty: an empty but non-null array still writes an empty bsp.mk,
    // and only a default-constructed array skips the file.
    if (!makefile.isNull())
        kvtest::writeFile(folder + QStringLiteral("/bsp.mk"), makefile);
    if (!props.isNull())
        kvtest::writeFile(folder + QStringLiteral("/props.json"), props);
    return folder;
}

QString copyFixtureBsp(const QString &name, const QString &parent)
{
    const QDir source(KVTEST_FIXTURES_DIR + QStringLiteral("/bsp/") + name);
    const QString target = QDir(parent).filePath(name);
    // Only files are listed, so empty subfolders of the fixture are not recreated in the copy.
    QDirIterator it(source.absolutePath(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The relative path keeps the nesting, so "<fixture>/sub/x.txt" lands at
        // "<target>/sub/x.txt".
        kvtest::writeFile(QDir(target).filePath(source.relativeFilePath(path)), readBytes(path));
    }
    return target;
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened yields an empty array, which looks the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void placeStranger(Stranger stranger, const QString &path, qint64 bound)
{
    // The parent folder is made first because mkfifo, symlink and QFile::open do not create
    // folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray name = QFile::encodeName(path);
    switch (stranger) {
    case Stranger::Fifo:
        // The mode 0600 is further reduced by the process umask.
        EXPECT_EQ(::mkfifo(name.constData(), 0600), 0) << path.toStdString();
        break;
    case Stranger::DevZero:
        makeLink(QStringLiteral("/dev/zero"), path);
        break;
    case Stranger::Oversized: {
        QFile file(path);
        // resize extends the file without writing its bytes; for example, bound 1024 gives a
        // 1025-byte file.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(bound + 1)) << path.toStdString();
        break;
    }
    }
}

void makeLink(const QString &target, const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // symlink fails when the path already exists, but it does not need the target to exist, so
    // dangling links can be made.
    EXPECT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0)
        << path.toStdString();
}

QString listFolder(const QString &folder)
{
    QStringList names;
    // Hidden and System bring in dot files, FIFOs and broken links. Subdirectories is given
    // without FollowSymlinks, so folders reached through links are not descended.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(QDir(folder).relativeFilePath(it.next()));
    // Sorting makes the text independent of iteration order. An empty or missing folder gives "".
    names.sort();
    return names.join(QLatin1Char(','));
}

QString fixtureToolsFolder()
{
    return KVTEST_FIXTURES_DIR + QStringLiteral("/bsp/tools");
}

std::shared_ptr<IToolDb> fixtureTools()
{
    return scanTools(fixtureToolsFolder());
}

std::shared_ptr<IToolDb> scanTools(const QString &folder)
{
    Logger logger;
    QueryAPIErrorList errors;
    // The logger and the error list are local, so any scan errors are dropped and the database is
    // returned however the scan went.
    auto tools = std::make_shared<ToolDb>();
    ToolsScanner scanner(logger, errors, tools);
    scanner.scan(QDir(folder), ToolSource(), true, ToolsScanner::BaseToolsMode);
    return tools;
}

} // namespace bsptest
