// The end of the program after a fatal back-end failure: exit code 1 whether or not an
// event loop runs, and nothing left behind for later code when a test takes its place.

#include "toolkit/design/kvfatalexit.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace velden::config_toolkit;

namespace {

// A dialog's loop ends on the request; the main loop that starts afterwards must not run on.
void endInsideALoopBeforeTheMainLoop()
{
    QEventLoop dialog;
    QTimer::singleShot(0, &dialog, [] { endProgramAfterFatalFailure(1); });
    std::fprintf(stderr, "dialog loop ended with %d\n", dialog.exec());
    QTimer::singleShot(10000, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    std::exit(0);
}

} // namespace

TEST(FatalExit, EndsTheProgramWithTheCode)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(endProgramAfterFatalFailure(1), ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(endInsideALoopBeforeTheMainLoop(), ::testing::ExitedWithCode(1), "dialog loop ended with 1");
}

TEST(FatalExit, MainLoopEndsWithTheCode)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Only the death test may see the guard that ends a loop running on afterwards.
    EXPECT_EXIT(
        {
            QTimer::singleShot(0, [] { endProgramAfterFatalFailure(1); });
            const int code = QCoreApplication::exec();
            std::fprintf(stderr, "main loop ended with %d\n", code);
            std::exit(code == 1 ? 3 : 4);
        },
        ::testing::ExitedWithCode(3), "main loop ended with 1");
}

TEST(FatalExit, OverrideTakesThePlaceOfTheEndAndLeavesNothingBehind)
{
    ASSERT_TRUE(claimFatalServerFailure());
    {
        QList<int> codes;
        const KvFatalExitOverride override([&codes](int code) { codes << code; });
        EXPECT_FALSE(claimFatalServerFailure());
        endProgramAfterFatalFailure(1);
        EXPECT_EQ(codes, QList<int>{1});
    }
    // A later dialog still waits for its answer.
    QEventLoop later;
    QTimer::singleShot(0, &later, [&later] { later.exit(5); });
    EXPECT_EQ(later.exec(), 5);
    EXPECT_TRUE(claimFatalServerFailure());
    const KvFatalExitOverride reset([](int) {});
}
