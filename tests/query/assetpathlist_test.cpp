#include "query/core/assetpathlist.h"
#include "query/core/logger.h"
#include "tests/common/scopedenv.h"
#include "tests/common/testutils.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tessaly::zel::zelqueryapi;

TEST(AssetPathList, KeepsEachExactPathOnce)
{
    AssetPathList list(QStringLiteral("/db"));
    for (const char *path : {"C:/a", "C:/a", "c:/a", "/b"})
        list.addUnique(QString::fromUtf8(path));
    EXPECT_EQ(list.paths(), QStringList({"C:/a", "c:/a", "/b"}));
    EXPECT_EQ(list.directory(), "/db");
}

TEST(AssetPathList, LibraryPathsVariableLeavesOutFoldersWithACommaAndSaysSo)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString logFile = root.filePath("query.log");
    kvtest::ScopedEnv logEnv("ZEL_QUERY_API_LOG_FILE", QFile::encodeName(logFile));
    kvtest::ScopedEnv saved("ZEL_DEVICE_LIBRARY_PATHS", nullptr);
    Logger logger;

    setDeviceLibraryPathsEnv({"/a", "/b"}, &logger);
    EXPECT_EQ(qgetenv("ZEL_DEVICE_LIBRARY_PATHS"), "/a,/b");
    setDeviceLibraryPathsEnv({"/a", "/x,y", "/b"}, &logger);
    EXPECT_EQ(qgetenv("ZEL_DEVICE_LIBRARY_PATHS"), "/a,/b");
    EXPECT_TRUE(QString::fromUtf8(kvtest::readFile(logFile)).contains("'/x,y'"));
    setDeviceLibraryPathsEnv({}, nullptr);
    EXPECT_EQ(qgetenv("ZEL_DEVICE_LIBRARY_PATHS"), "");
}
