// The program given start files that would hang it or fill its memory: a settings file, the
// props.json named by --library and a response file, each a FIFO, a link to /dev/zero, a link to a
// folder, a file over its bound or a 2 GiB sparse file. Each start ends at once with exit code 1
// and a message naming the file, in a child process.

#include "tests/app/kvpinwrightrun.h"
#include "tests/common/kvhostilefiles.h"
#include "tests/common/testutils.h"
#include "toolkit/core/kvinputfile.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace kvtest;

namespace {

class HostileStartFiles : public PinwrightSuiteTest<HostileStartFiles>
{
};

TEST_F(HostileStartFiles, EachEndsTheStartWithExitCodeOneNamingTheFile)
{
    namespace bound = velden::config_toolkit::kvinputbound;
    const QDir hostile(QDir(s_suite->root()).filePath(QStringLiteral("hostile")));
    struct Case
    {
        const char *name;
        QString file;
        QStringList arguments;
        std::vector<std::pair<QString, QString>> variables;
        qint64 bound;
    };
    const QString settings = hostile.filePath(QStringLiteral("settings/settings.json"));
    const QString props = hostile.filePath(QStringLiteral("lib/props.json"));
    const QString response = hostile.filePath(QStringLiteral("start.rsp"));
    const Case cases[] = {
        {"settings", settings, {}, {{QStringLiteral("TEST_SETTINGS_FILE"), settings}}, bound::kSettings},
        {"--library", props, {QStringLiteral("--library"), props}, {}, bound::kProperties},
        {"response file", response, {QLatin1Char('@') + response}, {}, bound::kResponseFile},
    };
    for (const Case &c : cases) {
        for (const HostileCase &kind : hostileCases()) {
            SCOPED_TRACE(std::string(c.name) + ", " + kind.name);
            makeHostileFile(kind.kind, c.file, c.bound);
            const PinwrightRun run = PinwrightSuite::run(*s_suite, c.arguments, c.variables, 60000);
            ASSERT_TRUE(run.finished) << run.transcript();
            EXPECT_EQ(run.exitCode, 1) << run.transcript();
            EXPECT_TRUE((run.out + run.err).contains(c.file)) << run.transcript();
            QFile::remove(c.file);
        }
    }
}

} // namespace
