// The design-open road end to end: the program, installed in a fixture suite with its query
// environment, opens the sample design inside a package folder through the stand-in back end,
// logs the package's MPN list and leaves "bsp.mk" normalised.
#include "tests/app/kvpinwrightrun.h"
#include "tests/bsp/bsptestsupport.h"
#include "tests/common/testutils.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace kvtest;

namespace {

class DesignOpenInPackage : public PinwrightSuiteTest<DesignOpenInPackage>
{
public:
    // No marker beside the program: it makes its query environment over the suite's tools.
    static void prepareSuite(KvFixtureSuite &suite)
    {
        QFile::remove(QDir(suite.programDir()).filePath(QStringLiteral("pinwright.config")));
        for (const char *name : {"make", "git", "bash"})
            writeFile(suite.toolsDir() + "/velden-shell/bin/" + name, "#!/bin/sh\nexit 0\n");
    }
};

TEST_F(DesignOpenInPackage, MpnListIsLoggedAndDeviceRewritten)
{
    const QString bsp = bsptest::copyFixtureBsp(QStringLiteral("TARGET_MULTI"), s_suite->workDir());
    const QString design = bsp + QStringLiteral("/config/design.velden");
    writeFile(design, bsptest::readBytes(s_suite->designPath()));

    const PinwrightRun run =
        PinwrightSuite::run(*s_suite, {QStringLiteral("--library"), s_suite->libraryFile(), design});
    ASSERT_TRUE(run.finished) << run.transcript();
    EXPECT_EQ(run.exitCode, 0) << run.transcript();
    EXPECT_TRUE(run.records(QStringLiteral("BOX")).isEmpty()) << run.transcript();
    EXPECT_TRUE(run.err.contains(QStringLiteral("Opened file=")) && run.err.contains(design)) << run.transcript();
    EXPECT_TRUE(run.err.contains(QStringLiteral("MPN list= \"VM0S32-QFN32,VM0S32-QFN24\""))) << run.transcript();
    EXPECT_EQ(bsptest::readBytes(bsp + QStringLiteral("/bsp.mk")),
              "# Two devices\nDEVICE:=VM0S32-QFN32\nMPN_LIST:=VM0S32-QFN32 VM0S32-QFN24\n"
              "ADDITIONAL_DEVICES:=VM0S32-QFN24\n");
}

} // namespace
