#pragma once

#include "tests/common/kvfixturesuite.h"
#include "tests/common/testutils.h"
#include "tests/design/kvdesignfiletestsupport.h"
#include "toolkit/design/kvdesignfilemanager.h"
#include "toolkit/devicedb/kvdevicedbregistration.h"
#include "toolkit/environment/kvzelenv.h"
#include "toolkit/environment/kvzelenvholder.h"
#include "toolkit/memory/zelmemoryeditormodel.h"
#include "toolkit/memory/zelmemorymodelmaker.h"

#include <QApplication>
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <memory>

namespace velden::config_toolkit::memorytest {

/// Gives a child process of the road tests the configurator's environment over the tools folder.
inline void setRoadZelEnv(KvZelEnvHolder &holder, char *program, const QString &toolsDir)
{
    // The environment keeps the argument vector: it lives as long as the process.
    static QByteArray toolsArgument;
    static char *queryArgv[2];
    toolsArgument = ("@TEST_TOOLS_DIR=" + toolsDir).toLocal8Bit();
    queryArgv[0] = program;
    queryArgv[1] = toolsArgument.data();
    holder.setZelEnv(std::make_unique<KvZelEnv>(2, queryArgv, true));
}

/// Prints the label and "name@offset+size" (hexadecimal) of each region the design holds now.
inline void printRegions(const char *label, velden::base_configurator::ZelMemoryEditorModel &model)
{
    model.clearCache();
    QStringList lines;
    for (const ZelMemoryRegion &region : model.memoryRegions())
        lines << QStringLiteral("%1@%2+%3").arg(region.name).arg(region.address, 0, 16).arg(region.size, 0, 16);
    std::printf("%s %s\n", label, qPrintable(lines.join(QLatin1Char(' '))));
}

/// A road child over the sample design of a fixture suite, started by runSuiteRole: the
/// application, the configurator's environment over the suite's tools folder and the device
/// database and memory model makers, for the child's lifetime.
class SuiteRoleChild
{
public:
    SuiteRoleChild(int &argc, char **argv)
        : app(argc, argv)
        , args(QCoreApplication::arguments())
    {
        setRoadZelEnv(holder, argv[0], args.at(args.size() - 2));
        devicedb::registerDeviceDatabase();
        memory::registerMemoryModelMaker();
    }
    ~SuiteRoleChild() { memory::unregisterMemoryModelMaker(); }

    QString designPath() const { return args.at(args.size() - 3); }
    /// A manager with the suite's design open and undo on, as the configurator window opens
    /// it; null when the design does not open. Its prompts are recorded in prompts.
    std::unique_ptr<KvDesignFileManager> openDesign()
    {
        prompts = new kvtest::RecordingPrompts;
        auto manager = std::make_unique<KvDesignFileManager>(std::nullopt, prompts, new QUndoStack, nullptr, false);
        if (!manager->openFile(designPath()))
            return nullptr;
        manager->enableUndo();
        return manager;
    }
    /// The last argument given to runSuiteRole.
    QString last() const { return args.last(); }
    /// Ends the child with "TIMEOUT" and exit code 30 after the time, whatever happens to a
    /// dialog or the back end meanwhile.
    static void endAfter(int milliseconds)
    {
        QTimer::singleShot(milliseconds, [] {
            std::printf("TIMEOUT\n");
            std::fflush(stdout);
            std::_Exit(30);
        });
    }

    QApplication app;
    QStringList args;
    KvZelEnvHolder holder;
    kvtest::RecordingPrompts *prompts = nullptr;
};

/// Runs this test binary again as the child role over a new fixture suite (whose make, git and
/// bash do nothing), with the suite's copy of the named design, the tools folder and last as
/// arguments; the stand-in
/// takes faults, when given, as its fault plan. The child's output.
inline QString runSuiteRole(const QString &role, const QString &faults, const QString &last,
                            const QString &design = QStringLiteral("demo.velden"))
{
    kvtest::KvFixtureSuite suite(KVTEST_FIXTURES_DIR, KVTEST_SERVER_EXE);
    EXPECT_TRUE(suite.isValid()) << suite.errorString().toStdString();
    for (const char *name : {"make", "git", "bash"})
        kvtest::writeFile(suite.toolsDir() + "/velden-shell/bin/" + name, "#!/bin/sh\nexit 0\n");
    QProcessEnvironment environment = suite.environment();
    environment.insert(QStringLiteral("TARNHOLD_STANDIN_IDLE_MS"), QStringLiteral("300"));
    if (!faults.isEmpty())
        environment.insert(QStringLiteral("TARNHOLD_STANDIN_FAULTS"), faults);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(kvtest::testBinaryPath(),
                {QStringLiteral("--kv-child-role=") + role, suite.designPath(design), suite.toolsDir(), last});
    EXPECT_TRUE(child.waitForFinished(120000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput()) + QString::fromUtf8(child.readAllStandardError());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    return out;
}

} // namespace velden::config_toolkit::memorytest
