// The memory model against a fake memory-export tool: when a program runs, what its output
// and cache files add to the device's memories, and what a failure leaves.
#include "tests/common/kvhostilefiles.h"
#include "tests/common/testutils.h"
#include "tests/environment/environmenttestsupport.h"
#include "tests/memory/memorytestsupport.h"

#include "platform/kvprocess.h"
#include "query/api/program.h"
#include "query/api/tool.h"
#include "query/api/macroexpansion.h"
#include "query/core/macroevaluator.h"
#include "toolkit/core/kvinputfile.h"
#include "toolkit/memory/zelmemorymodel.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace memtest;
using namespace velden::config_toolkit;
using namespace velden::config_toolkit::memory;
using tessaly::zel::zelqueryapi::installMacroEvaluator;
using tessaly::zel::zelqueryapi::setMacroExpanders;

namespace {

using Action = std::function<void(MemoryModelFixture &)>;

/// One call of loadMemoryData after an action, and what it must give.
struct Step
{
    // Runs on the shared fixture before the call; null means nothing to do.
    Action before;
    /// The memory ids of a success; empty text: the call fails with `error` in its message.
    QStringList ids;
    QString error;
    /// Calls of each tool so far.
    QList<int> runs;
    /// Texts that a line of the log must hold ("!" first: at critical level).
    QStringList logged;
    // Extra assertions run after the call; null means none.
    Action check;
};

// A named case: setup runs once on a fresh fixture, then the steps run in order on that same
// fixture. Tool run counts, inputs, caches and the current model therefore carry over from one
// step to the next.
struct ModelCase
{
    // Also the test name given by the instantiation, so each must be a valid, unique test name.
    const char *name;
    Action setup;
    std::vector<Step> steps;
};

// The device's own memory ids, in the order memoryIds returns them.
const QStringList kDeviceIds{QStringLiteral("flash"), QStringLiteral("sram")};
// Export ids follow the device ids. Order matters because memoryIds is compared with EXPECT_EQ.
QStringList withIds(QStringList extra)
{
    return kDeviceIds + extra;
}
const QByteArray kExtA = memoriesXml(externalMemory("extA"));
// A second external memory, extB, built with an extra 0x1000 argument.
const QByteArray kExtB = memoriesXml(externalMemory("extB", "0x1000"));

std::vector<ModelCase> modelCases()
{
    // One hour in the past, so inputs written at base or base+10 s have times distinct from the
    // moment of any check.
    const QDateTime base = QDateTime::currentDateTimeUtc().addSecs(-3600);
    return {
        {"NoMemoriesRunsNothing",
         [](MemoryModelFixture &f) {
             // A device with no memories gives an empty list. Runs {0} shows the tool is never
             // called even though its input exists.
             f.device = makeDevice(QStringLiteral("EMPTY"), ZelDeviceMemoryData());
             f.addTool().setOutput(kExtA);
             f.writeInput();
         },
         {{nullptr, {}, {}, {0}, {}, nullptr}}},
        {"NoProgramsGivesTheDeviceData",
         nullptr,
         {{nullptr, kDeviceIds, {}, {}, {}, nullptr}, {nullptr, kDeviceIds, {}, {}, {}, nullptr}}},
        {"InputMissingThenAppearing",
         [](MemoryModelFixture &f) { f.addTool().setOutput(kExtA); },
         {{nullptr, kDeviceIds, {}, {0}, {}, nullptr},
          // (an input written in the very millisecond of the check would carry the check's time)
          {[base](MemoryModelFixture &f) { f.writeInput(base); }, withIds({"extA"}), {}, {1}, {"Obtaining exported memories..."},
           nullptr},
          {nullptr, withIds({"extA"}), {}, {1}, {}, nullptr}}},
        {"FailedRunNotRepeatedUntilTheInputChanges",
         [base](MemoryModelFixture &f) {
             // The failing run still writes output, but because the exit code is 2 its memories
             // are dropped. Step 1 fixes the exit code, yet the input time is unchanged, so no
             // rerun happens and runs stays 1. Step 2 moves the input 10 s later, which triggers
             // run 2.
             f.addTool().setExitCode(2);
             f.tool().setOutput(kExtA);
             f.writeInput(base);
         },
         {{nullptr, kDeviceIds, {}, {1}, {"!memexport-a.sh exited with code 2"}, nullptr},
          {[](MemoryModelFixture &f) { f.tool().setExitCode(0); }, kDeviceIds, {}, {1}, {}, nullptr},
          {[base](MemoryModelFixture &f) { f.writeInput(base.addSecs(10)); }, withIds({"extA"}), {}, {2}, {}, nullptr}}},
        {"CacheOfTheSameTimeIsUsed",
         [base](MemoryModelFixture &f) {
             f.addTool().setOutput(kExtA);
             f.writeInput(base);
             kvtest::writeFile(f.cache(), kExtB);
             // The cache gets exactly the input's time, so it is taken as current. extB is read
             // from it and the tool never runs.
             MemoryModelFixture::setTime(f.cache(), base);
         },
         {{nullptr, withIds({"extB"}), {}, {0}, {"Using cached memory export data from"}, nullptr}}},
        {"CacheASecondOlderIsNotUsed",
         [base](MemoryModelFixture &f) {
             f.addTool().setOutput(kExtA);
             f.writeInput(base);
             kvtest::writeFile(f.cache(), kExtB);
             // One second older than the input counts as stale. The tool runs and overwrites the
             // cache with kExtA.
             MemoryModelFixture::setTime(f.cache(), base.addSecs(-1));
         },
         {{nullptr, withIds({"extA"}), {}, {1}, {}, nullptr},
          // The run refreshed the cache: a new model takes it instead of running.
          {[](MemoryModelFixture &f) { f.newModel(); }, withIds({"extA"}), {}, {1}, {"Using cached"},
           [](MemoryModelFixture &f) { EXPECT_EQ(kvtest::readFile(f.cache()), kExtA); }}}},
        {"UnreadableCacheRunsTheProgram",
         [](MemoryModelFixture &f) {
             f.addTool().setOutput(kExtA);
             f.writeInput(QDateTime::currentDateTimeUtc().addSecs(-60));
             // A cache that isn't XML is logged as unreadable and the export runs as if there were
             // no cache.
             kvtest::writeFile(f.cache(), "not xml");
         },
         {{nullptr, withIds({"extA"}), {}, {1}, {"Failed to read"}, nullptr}}},
        {"NonZeroExitIsLoggedWithItsOutputAndTheOthersCount",
         [](MemoryModelFixture &f) {
             // Tool 0 exits with 3, so its extA is discarded and its output text is logged at
             // critical level. Tool 1 still runs once and its extB is kept.
             f.addTool().setExitCode(3);
             f.tool(0).setOutput(kExtA);
             f.addTool().setOutput(kExtB);
             f.writeInput();
         },
         {{nullptr,
           withIds({"extB"}),
           {},
           {1, 1},
           {"!fake export tool says hello\nand complains on the error channel", "!memexport-a.sh exited with code 3"},
           nullptr}}},
        {"PhysicalMemoriesOfAnExportAddNothing",
         [](MemoryModelFixture &f) {
             // Only external memories of an export are added; a physical one leaves just the
             // device ids.
             f.addTool().setOutput(memoriesXml(physicalMemory("ram9")));
             f.writeInput();
         },
         {{nullptr, kDeviceIds, {}, {1}, {}, nullptr}}},
        {"OneIdFromTwoProgramsFails",
         [](MemoryModelFixture &f) {
             f.addTool().setOutput(kExtA);
             // The second tool reads a memcfg2 input of its own. Both export extA, so the call
             // fails. The repeated call fails the same way without running either tool again, and
             // runs stays {1, 1}.
             f.addTool({QStringLiteral("memcfg2")}).setOutput(kExtA);
             f.writeInput();
             kvtest::writeFile(f.input(QStringLiteral("memcfg2")), "second input");
         },
         {{nullptr, {}, "Duplicate memory ID: extA", {1, 1}, {}, nullptr},
          {nullptr, {}, "Duplicate memory ID: extA", {1, 1}, {}, nullptr}}},
        {"TwoDuplicateIdsAreNamedInOneList",
         [](MemoryModelFixture &f) {
             // Both tools export extA and extB. The error names both in one list built by the
             // system locale, for example "extA and extB" in English.
             const QByteArray both = memoriesXml(externalMemory("extA") + externalMemory("extB", "0x1000"));
             f.addTool().setOutput(both);
             f.addTool({QStringLiteral("memcfg2")}).setOutput(both);
             f.writeInput();
             kvtest::writeFile(f.input(QStringLiteral("memcfg2")), "second input");
         },
         {{nullptr, {},
           QStringLiteral("Duplicate memory ID: ")
               + QLocale::system().createSeparatedList({QStringLiteral("extA"), QStringLiteral("extB")}),
           {1, 1}, {}, nullptr}}},
        {"AnIdTheDeviceHasFails",
         [](MemoryModelFixture &f) {
             // An export id that clashes with a device memory id fails with a message naming that
             // id.
             f.addTool().setOutput(memoriesXml(externalMemory("flash")));
             f.writeInput();
         },
         {{nullptr, {}, "Duplicate memory ID \"flash\"", {1}, {}, nullptr}}},
        {"TwoProgramsOfOneInputKeepTheirOwnCaches",
         [](MemoryModelFixture &f) {
             f.addTool().setOutput(kExtA);
             f.addTool().setOutput(kExtB);
             // Two tools share one input file. Each writes to its own cache, indexed by program
             // position, and a new model reads both caches back without running either tool.
             f.writeInput(QDateTime::currentDateTimeUtc().addSecs(-60));
         },
         {{nullptr, withIds({"extA", "extB"}), {}, {1, 1}, {},
           [](MemoryModelFixture &f) {
               EXPECT_EQ(kvtest::readFile(f.cache(QStringLiteral("memcfg"), 0)), kExtA);
               EXPECT_EQ(kvtest::readFile(f.cache(QStringLiteral("memcfg"), 1)), kExtB);
           }},
          // A new model takes each program's own cache.
          {[](MemoryModelFixture &f) { f.newModel(); }, withIds({"extA", "extB"}), {}, {1, 1}, {"Using cached"},
           nullptr}}},
        {"MissingGeneratedSourceFolderIsMadeForTheCache",
         [](MemoryModelFixture &f) {
             // The cache's folder is removed first. The run must create it again, owner rwx and
             // others r-x.
             QDir(QFileInfo(f.cache()).absolutePath()).removeRecursively();
             f.addTool().setOutput(kExtA);
             f.writeInput();
         },
         {{nullptr, withIds({"extA"}), {}, {1}, {},
           [](MemoryModelFixture &f) {
               EXPECT_EQ(kvtest::readFile(f.cache()), kExtA);
               // The 0x7077 mask keeps the owner, group and other bits and drops the current-user
               // bits Qt adds, so 0x7055 is rwxr-xr-x.
               EXPECT_EQ(QFile::permissions(QFileInfo(f.cache()).absolutePath()) & 0x7077, 0x7055); // rwxr-xr-x
           }}}},
        {"GeneratedSourceLinkedToAnotherFolderGetsNoCache",
         [](MemoryModelFixture &f) {
             // The generated folder is replaced by a link to a folder outside the design. The
             // export's memories are still used, but nothing is written through the link, so
             // "other" stays empty.
             const QString generated = QFileInfo(f.cache()).absolutePath();
             QDir(generated).removeRecursively();
             const QString other = f.root.filePath(QStringLiteral("other"));
             QDir().mkpath(other);
             ASSERT_TRUE(QFile::link(other, generated));
             f.addTool().setOutput(kExtA);
             f.writeInput();
         },
         {{nullptr, withIds({"extA"}), {}, {1}, {"it is a link, not a folder of the design"},
           [](MemoryModelFixture &f) {
               EXPECT_TRUE(QDir(f.root.filePath(QStringLiteral("other")))
                               .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                               .isEmpty());
           }}}},
        {"CacheWithAnEntityBlowUpIsIgnoredAndTheExportRuns",
         [](MemoryModelFixture &f) {
             f.addTool().setOutput(kExtA);
             f.writeInput(QDateTime::currentDateTimeUtc().addSecs(-60));
             // e0 is 1000 bytes, and each of e1..e6 refers ten times to the one before. e6 would
             // expand to 1000 × 10^6 bytes. The reader refuses the DOCTYPE, and the run rewrites
             // the cache.
             QByteArray blowUp = "<!DOCTYPE Memories [<!ENTITY e0 \"" + QByteArray(1000, 'x') + "\">";
             for (int i = 1; i <= 6; ++i)
                 blowUp += "<!ENTITY e" + QByteArray::number(i) + " \""
                           + ("&e" + QByteArray::number(i - 1) + ";").repeated(10) + "\">";
             kvtest::writeFile(f.cache(), blowUp + "]>\n<Memories>&e6;</Memories>\n");
         },
         {{nullptr, withIds({"extA"}), {}, {1}, {"Failed to read", "DOCTYPE is not allowed"},
           [](MemoryModelFixture &f) { EXPECT_EQ(kvtest::readFile(f.cache()), kExtA); }}}},
        {"SparseCacheOverTheBoundIsIgnoredAndTheExportRuns",
         [](MemoryModelFixture &f) {
             f.addTool().setOutput(kExtA);
             f.writeInput(QDateTime::currentDateTimeUtc().addSecs(-60));
             // A sparse cache file that claims more than the data-file bound is rejected before
             // being read, and the export runs.
             kvtest::makeHostileFile(kvtest::HostileKind::SparseOverBound, f.cache(), kvinputbound::kDataFile);
         },
         {{nullptr, withIds({"extA"}), {}, {1}, {"Failed to read", "more than the 128 MB allowed"},
           [](MemoryModelFixture &f) { EXPECT_EQ(kvtest::readFile(f.cache()), kExtA); }}}},
        {"KilledProgramIsReportedByItsSignal",
         [](MemoryModelFixture &f) {
             f.addTool().setOutput(kExtA);
             // The tool kills itself with SIGSEGV. The log names signal 11, no memories are added,
             // and no cache is written.
             f.tool().setSignal("SEGV");
             f.writeInput();
         },
         {{nullptr, kDeviceIds, {}, {1}, {"!memexport-a.sh was killed by signal 11 (Segmentation fault)"},
           [](MemoryModelFixture &f) { EXPECT_FALSE(QFileInfo::exists(f.cache())); }}}},
        {"CacheThatIsALinkIsReplacedNotWrittenThrough",
         [](MemoryModelFixture &f) {
             f.addTool().setOutput(kExtA);
             f.writeInput(QDateTime::currentDateTimeUtc().addSecs(-60));
             const QString outside = f.root.filePath(QStringLiteral("outside.txt"));
             kvtest::writeFile(outside, "not the project's");
             ASSERT_TRUE(QFile::link(outside, f.cache()));
             // The linked file is dated 120 s back, older than the input written 60 s back, so the
             // cache is stale and the run must replace it. The link is replaced by a regular file
             // holding kExtA, and the outside file keeps its text.
             MemoryModelFixture::setTime(outside, QDateTime::currentDateTimeUtc().addSecs(-120));
         },
         {{nullptr, withIds({"extA"}), {}, {1}, {},
           [](MemoryModelFixture &f) {
               EXPECT_EQ(kvtest::readFile(f.root.filePath(QStringLiteral("outside.txt"))), "not the project's");
               EXPECT_FALSE(QFileInfo(f.cache()).isSymLink());
               EXPECT_EQ(kvtest::readFile(f.cache()), kExtA);
           }}}},
        {"InputGoneDropsItsMemories",
         [](MemoryModelFixture &f) {
             f.addTool().setOutput(kExtA);
             f.writeInput();
         },
         {{nullptr, withIds({"extA"}), {}, {1}, {}, nullptr},
          {[](MemoryModelFixture &f) { QFile::remove(f.input()); }, kDeviceIds, {}, {1}, {}, nullptr}}},
        {"FirstExistingExtensionIsTheInput",
         [](MemoryModelFixture &f) {
             // Extensions are tried in order. absent has no file, so memcfg is the input even
             // though an "other" file also exists.
             f.addTool({QStringLiteral("absent"), QStringLiteral("memcfg"), QStringLiteral("other")}).setOutput(kExtA);
             f.writeInput();
             kvtest::writeFile(f.input(QStringLiteral("other")), "not the input");
         },
         {{nullptr, withIds({"extA"}), {}, {1}, {},
           [](MemoryModelFixture &f) {
               // The input path is the tool's second argument, after --config.
               EXPECT_EQ(f.tool().calls().value(0).value(1), f.input());
               EXPECT_TRUE(QFileInfo::exists(f.cache()));
           }}}},
        {"OutputThatIsNoMemoriesFileIsRefused",
         [](MemoryModelFixture &f) {
             // The tool runs but produces no memories document. The failure is logged as invalid
             // memory data and no cache is kept.
             f.addTool();
             f.writeInput();
         },
         {{nullptr, kDeviceIds, {}, {1}, {"!memexport-a.sh: memory data not valid: "},
           [](MemoryModelFixture &f) { EXPECT_FALSE(QFileInfo::exists(f.cache())); }}}},
        {"ArgumentsThatDoNotEvaluateRunNothing",
         [](MemoryModelFixture &f) {
             // An unknown macro variable stops argument evaluation, so the tool is never started.
             f.addTool({QStringLiteral("memcfg")}, QStringLiteral("--out $$OUTPUT_FILE$$ $$NO_SUCH_VARIABLE$$"));
             f.writeInput();
         },
         {{nullptr, kDeviceIds, {}, {0}, {"!Failed to evaluate arguments for memexport-a: "}, nullptr}}},
        {"ExecutableThatDoesNotStartIsReported",
         [](MemoryModelFixture &f) {
             // With its executable deleted the tool can't start, so it records no call and runs
             // stays 0.
             QFile::remove(QDir(f.addTool().folder()).filePath(f.tool().exe()));
             f.writeInput();
         },
         {{nullptr, kDeviceIds, {}, {0}, {"!memexport-a.sh: "}, nullptr}}},
        {"NoQueryEnvironmentRunsNothing",
         [](MemoryModelFixture &f) {
             // Without a query environment no tool runs, and only the device memories come back.
             f.environment->query = nullptr;
             f.addTool().setOutput(kExtA);
             f.writeInput();
         },
         {{nullptr, kDeviceIds, {}, {0}, {"!Orvane environment not initialized"}, nullptr}}},
    };
}

class MemoryModelCases : public ::testing::TestWithParam<ModelCase>
{
};

TEST_P(MemoryModelCases, LoadMemoryData)
{
    const ModelCase &c = GetParam();
    // Each case gets its own fixture, so cases share no files, tools or model.
    MemoryModelFixture f;
    if (c.setup)
        c.setup(f);
    int index = 0;
    for (const Step &step : c.steps) {
        SCOPED_TRACE(testing::Message() << "step " << index++);
        if (step.before)
            step.before(f);
        // A log is captured per step, so the logged texts must come from this very call.
        CapturedLog log;
        const KvResultOrError<ZelDeviceMemoryData> result = f.currentModel().loadMemoryData();
        if (step.error.isEmpty()) {
            // A success needs both a value and a success state; the message is shown if either is
            // missing.
            ASSERT_TRUE(result.hasValue() && result.isSuccess()) << result.error().message().toStdString();
            EXPECT_EQ(result.value().memoryIds(), step.ids);
        } else {
            EXPECT_FALSE(result.hasValue());
            EXPECT_TRUE(result.error().message().contains(step.error)) << result.error().message().toStdString();
        }
        // Runs are cumulative counts per tool since setup, not counts for this step alone.
        EXPECT_EQ(f.runs(), step.runs);
        for (const QString &text : step.logged) {
            const bool critical = text.startsWith(QLatin1Char('!'));
            const QString wanted = critical ? text.mid(1) : text;
            EXPECT_TRUE(critical ? log.has(QtCriticalMsg, wanted) : log.has(wanted))
                << wanted.toStdString() << "\n" << log.all().toStdString();
        }
        if (step.check)
            step.check(f);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MemoryModelCases, ::testing::ValuesIn(modelCases()),
                         [](const ::testing::TestParamInfo<ModelCase> &info) { return info.param.name; });

TEST(MemoryModel, HangingToolIsStoppedWithItsProcessGroup)
{
    MemoryModelFixture f;
    f.addTool().setOutput(kExtA);
    // The tool would wait 300 s, but the limit of 1000 ms stops it after about 1 s.
    f.tool().setDelaySeconds(300);
    f.writeInput();
    f.environment->limitMs = 1000;
    // What the user does while the tool runs reaches nothing.
    QLineEdit edit;
    bool cursorShown = false;
    // Fires 200 ms into the run, while loadMemoryData is still waiting. It records that a wait
    // cursor is shown and sends a key, which must not reach the edit.
    QTimer::singleShot(200, &edit, [&] {
        cursorShown = QGuiApplication::overrideCursor() != nullptr;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(&edit, &press);
    });
    CapturedLog log;
    const auto result = f.newModel().loadMemoryData();
    EXPECT_TRUE(cursorShown);
    EXPECT_TRUE(edit.text().isEmpty());
    // After the call the cursor override is gone, so a key sent now arrives.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    QKeyEvent after(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(&edit, &after);
    EXPECT_EQ(edit.text(), QStringLiteral("a")); // once the run is over, keys arrive again
    ASSERT_TRUE(result.hasValue()) << result.error().message().toStdString();
    EXPECT_EQ(result.value().memoryIds(), kDeviceIds);
    EXPECT_TRUE(log.has(QtCriticalMsg, QStringLiteral("memexport-a.sh did not end within 1 s and was stopped")))
        << log.all().toStdString();
    // The wait the script started went with the group.
    const long sleeper = f.tool().sleeperPid();
    ASSERT_GT(sleeper, 0);
    for (int i = 0; i < 100 && velden::platform::isProcessRunning(sleeper); ++i)
        QThread::msleep(20);
    EXPECT_FALSE(velden::platform::isProcessRunning(sleeper));
    EXPECT_FALSE(QFileInfo::exists(f.cache()));
}

TEST(MemoryModel, DesignPathWithBlanksAndFlagsReachesTheToolAsOneArgument)
{
    MemoryModelFixture f;
    // Spaces and a leading "--flag" in the folder and file names must survive as parts of single
    // arguments.
    f.design = f.root.filePath(QStringLiteral("my work --flag/--flag x.velden"));
    kvtest::writeFile(f.design, "<Design/>");
    // The input sits next to the design and shares its base name with the memcfg extension:
    // "--flag x.velden" gives "--flag x.memcfg".
    const QString input = QFileInfo(f.design).absoluteDir().filePath(QStringLiteral("--flag x.memcfg"));
    kvtest::writeFile(input, "input");
    f.addTool().setOutput(kExtA);
    const auto result = f.newModel().loadMemoryData();
    ASSERT_TRUE(result.hasValue()) << result.error().message().toStdString();
    EXPECT_EQ(result.value().memoryIds(), withIds({"extA"}));
    const QList<QStringList> calls = f.tool().calls();
    ASSERT_EQ(calls.size(), 1);
    // Exactly four arguments arrive: --config, the input, --out and the output path, so nothing in
    // the path was split.
    ASSERT_EQ(calls.first().size(), 4) << calls.first().join('|').toStdString();
    EXPECT_EQ(calls.first().at(0), QStringLiteral("--config"));
    EXPECT_EQ(calls.first().at(1), input);
    EXPECT_EQ(calls.first().at(2), QStringLiteral("--out"));
}

TEST(MemoryModel, ProgramsWithoutExportProfileAreNotScanned)
{
    MemoryModelFixture f;
    f.addTool();
    auto other = std::make_shared<tessaly::zel::zelqueryapi::Tool>(QStringLiteral("plain"), QStringLiteral("plain"),
                                                                   QDir(f.root.path()));
    other->addProgram(tessaly::zel::zelqueryapi::Program(other, QStringLiteral("plain"), QStringLiteral("plain"),
                                                         QStringLiteral("plain.sh"), QStringLiteral("none")));
    // The tool database holds a plain tool ahead of the export tool. Only memexport-a becomes a
    // program of the model.
    f.environment->tools = toolDbOf({other, f.tool().tool()});
    const ZelMemoryModel model(f.device.get(), QFileInfo(f.design), f.environment);
    ASSERT_EQ(model.programs().size(), 1);
    EXPECT_EQ(model.programs().first().program->id(), QStringLiteral("memexport-a"));
    // A program that has not run yet starts with an input time of epoch zero.
    EXPECT_EQ(model.programs().first().lastInputTime, QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
}

TEST(MemoryModel, DeviceWithoutMemoryDataFails)
{
    MemoryModelFixture f;
    // A device made without memory data makes loadMemoryData fail, with a message naming the
    // device id.
    f.device = std::make_unique<KvDcDevice>(QStringLiteral("NOLODRA"), QDir(), nullptr, nullptr);
    const auto result = f.newModel().loadMemoryData();
    EXPECT_FALSE(result.hasValue());
    EXPECT_TRUE(result.error().message().startsWith(QStringLiteral("No memory data available for device \"NOLODRA\": ")))
        << result.error().message().toStdString();
}

} // namespace
