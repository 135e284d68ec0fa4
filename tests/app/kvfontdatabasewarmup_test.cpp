// The font database filled on a thread of its own at start-up, in a child process whose font
// database is still empty: fonts measured on the main thread meanwhile come out as they do
// after the warm-up ended.
#include "app/kvfontdatabasewarmup.h"
#include "tests/common/testutils.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdio>

using namespace velden::config_toolkit;

namespace {

QStringList measuredWidths()
{
    QStringList widths;
    for (int i = 0; i < 40; ++i) {
        QFont font = QApplication::font();
        font.setPointSize(7 + i % 12);
        font.setBold(i % 2 == 1);
        widths << QString::number(QFontMetrics(font).horizontalAdvance(QStringLiteral("Domain 0 (Secure code) 0x20000000")));
    }
    return widths;
}

int fontWarmUpRole(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStringList during;
    {
        const KvFontDatabaseWarmUp warmUp;
        during = measuredWidths();
    }
    const QStringList after = measuredWidths();
    std::printf("SAME %d FAMILIES %d\n", int(during == after), int(!QFontDatabase::families().isEmpty()));
    std::fflush(stdout);
    return 0;
}

const bool fontWarmUpRoleRegistered = kvtest::registerChildRole("font-database-warm-up", fontWarmUpRole);

} // namespace

TEST(KvFontDatabaseWarmUp, FontsMeasuredWhileItFillsTheDatabaseMatchThoseMeasuredAfter)
{
    ASSERT_TRUE(fontWarmUpRoleRegistered);
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        QProcess child;
        child.start(kvtest::testBinaryPath(), {QStringLiteral("--kv-child-role=font-database-warm-up")});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput() + child.readAllStandardError());
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out.toStdString();
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("SAME 1 FAMILIES 1\n"))) << out.toStdString();
    }
}
