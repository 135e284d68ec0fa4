// Opening the sample design of the fixture suite with the stand-in back end and a fake
// memory-export tool in the suite: the first open runs the tool and writes the cache beside
// the design, a reopen of the same device takes the cache.
#include "tests/common/kvfixturesuite.h"
#include "tests/common/testutils.h"
#include "tests/memory/memoryroadsupport.h"
#include "tests/design/kvdesignfiletestsupport.h"
#include "tests/memory/memorytestsupport.h"

#include "toolkit/devicedb/kvdevicedbregistration.h"
#include "toolkit/environment/kvappaccessors.h"
#include "toolkit/environment/kvzelenv.h"
#include "toolkit/environment/kvzelenvholder.h"
#include "toolkit/memory/zelmemorymodel.h"
#include "toolkit/memory/zelmemorymodelmaker.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::memory;

namespace {

/// Asks every kept model for its data, as the memory editor would, and prints the ids.
void printMemoryIds(const char *label)
{
    for (const auto &[key, model] : appZelEnv()->memoryModels) {
        auto *memoryModel = dynamic_cast<ZelMemoryModel *>(model.get());
        if (!memoryModel)
            continue;
        const auto data = memoryModel->loadMemoryData();
        std::printf("%s %s %s\n", label, qPrintable(key.first),
                    data.hasValue() ? qPrintable(data.value().memoryIds().join(',')) : qPrintable(data.error().message()));
    }
}

/// The models the environment keeps now.
std::vector<std::weak_ptr<IZelMemoryModel>> keptModels()
{
    std::vector<std::weak_ptr<IZelMemoryModel>> models;
    for (const auto &[key, model] : appZelEnv()->memoryModels)
        models.push_back(model);
    return models;
}

int expiredCount(const std::vector<std::weak_ptr<IZelMemoryModel>> &models)
{
    return int(std::count_if(models.begin(), models.end(), [](const auto &model) { return model.expired(); }));
}

// argv: ... <design> <tools folder>. Opens, closes and reopens the design; opens it once more
// without closing; lets the manager go with the design open.
int openTwiceRole(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    KvZelEnvHolder holder;
    memorytest::setRoadZelEnv(holder, argv[0], args.last());
    if (!appQueryEnv())
        return 30;
    devicedb::registerDeviceDatabase();
    registerMemoryModelMaker();
    auto *prompts = new kvtest::RecordingPrompts;
    std::vector<std::weak_ptr<IZelMemoryModel>> last;
    {
        KvDesignFileManager manager(std::nullopt, prompts, new QUndoStack, nullptr, false);
        for (const char *label : {"FIRST", "SECOND"}) {
            const bool opened = manager.openFile(args.at(args.size() - 2));
            std::printf("OPENED %d\n", int(opened));
            if (!opened)
                break;
            std::printf("MODELS %d\n", int(appZelEnv()->memoryModels.size()));
            printMemoryIds(label);
            manager.close();
            std::printf("AFTER CLOSE %d\n", int(appZelEnv()->memoryModels.size()));
        }
        // A new open while the design is open drops the models of the first one.
        if (manager.openFile(args.at(args.size() - 2))) {
            printMemoryIds("THIRD");
            const auto first = keptModels();
            const bool reopened = manager.openFile(args.at(args.size() - 2));
            std::printf("REOPENED %d DROPPED %d OF %d\n", int(reopened), expiredCount(first), int(first.size()));
            printMemoryIds("FOURTH");
            last = keptModels();
        }
        // The prompts go with the manager.
        for (const auto &shown : prompts->shown)
            std::printf("%s %s\n", qPrintable(shown.kind), qPrintable(shown.text));
    }
    // The manager went with the design open: its models went with it.
    std::printf("AFTER DESTRUCTOR %d, %d OF %d DROPPED\n", int(appZelEnv()->memoryModels.size()), expiredCount(last),
                int(last.size()));
    unregisterMemoryModelMaker();
    std::fflush(stdout);
    return 0;
}

const bool registered = kvtest::registerChildRole("memory-open-twice", openTwiceRole);

TEST(MemoryModelRoad, FirstOpenRunsTheToolAndTheReopenUsesTheCache)
{
    if (KVTEST_SERVER_EXE.isEmpty())
        GTEST_SKIP() << "the stand-in back end is not built";
    ASSERT_TRUE(registered);
    kvtest::KvFixtureSuite suite(KVTEST_FIXTURES_DIR, KVTEST_SERVER_EXE);
    ASSERT_TRUE(suite.isValid()) << suite.errorString().toStdString();
    // The shell tools the query layer's tools-folder check looks for.
    for (const char *name : {"make", "git", "bash"})
        kvtest::writeFile(suite.toolsDir() + "/velden-shell/bin/" + name, "#!/bin/sh\nexit 0\n");
    const QString toolFolder = QDir(suite.toolsDir()).filePath(QStringLiteral("memexport"));
    ASSERT_TRUE(suite.addTool(QStringLiteral("memexport"),
                              memtest::FakeExportTool::propsJson(QStringLiteral("memexport"), {QStringLiteral("memcfg")})));
    memtest::FakeExportTool::writeScript(toolFolder, QStringLiteral("memexport"));
    kvtest::writeFile(toolFolder + "/output.xml", memtest::memoriesXml(memtest::externalMemory("qspi0")));

    const QDir work(suite.workDir());
    kvtest::writeFile(work.filePath(QStringLiteral("demo.memcfg")), "memory configuration");
    ASSERT_TRUE(work.mkpath(QStringLiteral("GeneratedSource")));

    QProcessEnvironment environment = suite.environment();
    environment.insert(QStringLiteral("TARNHOLD_STANDIN_IDLE_MS"), QStringLiteral("300"));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("LOCAL.debug=true"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(kvtest::testBinaryPath(),
                {QStringLiteral("--kv-child-role=memory-open-twice"), suite.designPath(), suite.toolsDir()});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput()) + QString::fromUtf8(child.readAllStandardError());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();

    const QString mpn = kvtest::KvFixtureSuite::sampleMpn();
    EXPECT_TRUE(out.contains(QStringLiteral("FIRST %1 flash0,sram0,qspi0\n").arg(mpn))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("SECOND %1 flash0,sram0,qspi0\n").arg(mpn))) << out.toStdString();
    EXPECT_EQ(out.count(QStringLiteral("AFTER CLOSE 0")), 2) << out.toStdString();
    const QString cache = work.filePath(QStringLiteral("GeneratedSource/demo.memcfg.memexport.memory-export"));
    EXPECT_TRUE(out.contains(QStringLiteral("Using cached memory export data from ") + cache)) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("THIRD %1 flash0,sram0,qspi0\n").arg(mpn))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("REOPENED 1 DROPPED 1 OF 1\n"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("FOURTH %1 flash0,sram0,qspi0\n").arg(mpn))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("AFTER DESTRUCTOR 0, 1 OF 1 DROPPED\n"))) << out.toStdString();

    // One run over every open, and its output kept beside the design.
    EXPECT_EQ(kvtest::readFile(toolFolder + "/calls.log").count("CALL\n"), 1);
    EXPECT_EQ(kvtest::readFile(cache), kvtest::readFile(toolFolder + "/output.xml"));
}

} // namespace
