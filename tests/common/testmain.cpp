#include <QApplication>
#include <QByteArray>

#include <gtest/gtest.h>

#include "tests/common/testutils.h"

// Every test binary runs inside a QApplication on the offscreen platform unless
// the caller picked another one, so widget tests need no display.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    // A test binary re-run as a helper child process takes its role from the
    // command line and never starts the test runner.
    if (int rc = 0; kvtest::runChildRoleIfAsked(argc, argv, rc))
        return rc;
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
