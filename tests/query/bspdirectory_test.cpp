#include "query/api/bspinstance.h"

#include "tests/common/testutils.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace tessaly::zel::zelqueryapi;

TEST(FindBspDirectory, WalksUpToTheNearestBoardPackage)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString base = root.path();
    kvtest::writeFile(base + "/app/TARGET_OUTER/bsp.mk", "");
    kvtest::writeFile(base + "/app/TARGET_OUTER/TARGET_NOMK/src/main.c", "");
    kvtest::writeFile(base + "/app/TARGET_OUTER/deps/TARGET_INNER/bsp.mk", "");
    kvtest::writeFile(base + "/app/TARGET_OUTER/deps/TARGET_INNER/src/a.c", "");
    QDir().mkpath(base + "/app/TARGET_DIRMK/bsp.mk");
    QDir().mkpath(base + "/app/target_lower");
    kvtest::writeFile(base + "/app/target_lower/bsp.mk", "");
    kvtest::writeFile(base + "/other/x.c", "");

    struct Case
    {
        QString path;
        QString expected;
    };
    const Case cases[] = {
        {"/app/TARGET_OUTER/deps/TARGET_INNER/src/a.c", "/app/TARGET_OUTER/deps/TARGET_INNER"},
        {"/app/TARGET_OUTER/deps/TARGET_INNER", "/app/TARGET_OUTER/deps/TARGET_INNER"},
        {"/app/TARGET_OUTER/TARGET_NOMK/src/main.c", "/app/TARGET_OUTER"},
        {"/app/TARGET_OUTER/TARGET_NOMK/src/../src", "/app/TARGET_OUTER"},
        {"/app/TARGET_OUTER/not/yet/made", "/app/TARGET_OUTER"},
        {"/app/TARGET_DIRMK", ""},
        {"/app/target_lower", ""},
        {"/other/x.c", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(findBspDirectory(base + c.path), c.expected.isEmpty() ? QString() : base + c.expected)
            << c.path.toStdString();
    }
    EXPECT_EQ(findBspDirectory(QString()), QString());
    EXPECT_EQ(findBspDirectory("/"), QString());

    // A relative path is taken from the current folder.
    const QString current = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(base + "/app/TARGET_OUTER"));
    EXPECT_EQ(findBspDirectory("deps/TARGET_INNER/src"), base + "/app/TARGET_OUTER/deps/TARGET_INNER");
    QDir::setCurrent(current);
}

TEST(FindBspDirectory, TheBspMakefileOrOneAboveTheTargetFolder)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString base = root.path();
    // "<name>.mk" in the "TARGET_" folder.
    kvtest::writeFile(base + "/a/TARGET_ABC/ABC.mk", "");
    kvtest::writeFile(base + "/a/TARGET_ABC/src/x.c", "");
    // Neither makefile in the "TARGET_" folder, "bsp.mk" one level above it.
    kvtest::writeFile(base + "/b/bsp.mk", "");
    kvtest::writeFile(base + "/b/TARGET_DEF/src/x.c", "");
    // No "TARGET_" folder on the way up, whatever makefiles there are.
    kvtest::writeFile(base + "/c/plain/bsp.mk", "");
    kvtest::writeFile(base + "/c/plain/plain.mk", "");
    // Another BSP's makefile name does not count.
    kvtest::writeFile(base + "/d/TARGET_GHI/OTHER.mk", "");

    struct Case
    {
        QString path;
        QString expected;
    };
    const Case cases[] = {
        {"/a/TARGET_ABC/src/x.c", "/a/TARGET_ABC"},
        {"/a/TARGET_ABC", "/a/TARGET_ABC"},
        {"/b/TARGET_DEF/src/x.c", "/b"},
        {"/c/plain", ""},
        {"/c/plain/x.c", ""},
        {"/d/TARGET_GHI", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(findBspDirectory(base + c.path), c.expected.isEmpty() ? QString() : base + c.expected)
            << c.path.toStdString();
    }
}
