/*
 * Tests the global environment accessors against the fake query environment that EnvFixture
 * installs. Each test sets fields of FakeOrvaneEnv, such as tools, loadSucceeds,
 * errorsOnFailedLoad, onLoad and resolvedTools, then calls the accessors and checks what the fake
 * recorded, such as loads, cursorDuringLoad and manifestChecks. The cases cover loading the tools
 * database once under a wait cursor, cleaning up after a load that throws, logging and retrying
 * failed loads, resolving the tools folder, looking up tools through the design environment, and
 * caching memory models per part. FakeModelMaker is registered by address before the fixture is
 * built and is cleared with nullptr before the local maker goes out of scope.
 */
#include "tests/environment/environmenttestsupport.h"

#include "query/api/itooldb.h"
#include "query/api/program.h"
#include "query/api/tool.h"
#include "toolkit/design/ikvdesignenvironment.h"
#include "toolkit/design/iservertoollookup.h"
#include "toolkit/environment/izelmemorymodel.h"
#include "toolkit/environment/kvappaccessors.h"
#include "toolkit/environment/kvexcludeuserinputseventfilter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace envtest;
using namespace velden::config_toolkit;

namespace {

// Builds a database with one tool and one program, and uses folder as the tool's directory. Later
// lookups therefore resolve the program to folder plus "/tarnhold-server".
std::shared_ptr<FakeToolDb> serverTools(const QString &folder)
{
    auto db = std::make_shared<FakeToolDb>();
    auto tool = std::make_shared<Tool>(QStringLiteral("com.server"), QStringLiteral("tarnhold-server"), QDir(folder));
    tool->addProgram(Program(tool, QStringLiteral("tarnhold-server"), QStringLiteral("Server"),
                             QStringLiteral("tarnhold-server"), QStringLiteral("exe")));
    db->list.append(tool);
    return db;
}

// A minimal memory model whose refresh always succeeds; the tests only compare model identities.
class FakeModel : public IZelMemoryModel
{
public:
    KvErrorInfo refreshMemoryData() override { return KvErrorInfo::success(); }
};

class FakeModelMaker : public IKvMemoryModelMaker
{
public:
    QString partId(const KvDcDevice *device) const override
    {
        // The device pointer's numeric value serves as the part id, so two distinct pointers give
        // two cache keys even though neither points at a real device.
        return QString::number(reinterpret_cast<quintptr>(device));
    }
    std::shared_ptr<IZelMemoryModel> makeModel(KvDcDevice *, const QFileInfo &) const override
    {
        // Counts each call so a test can tell a cache hit, where the count is unchanged, from a
        // newly made model. The counter is mutable because makeModel is const.
        ++made;
        return std::make_shared<FakeModel>();
    }
    mutable int made = 0;
};

} // namespace

// The first appToolDb call should trigger exactly one load, with ZEL_PACKS and TOOLS plus
// SYNCHRONOUS. The override cursor should be set during that load and removed after it.
TEST(KvAppAccessors, ToolDbLoadsOnceWithInputBlocked)
{
    EnvFixture fixture;
    FakeOrvaneEnv *fake = fixture.fake();
    fake->tools = serverTools("/suite/tools/tarnhold-server");
    const LoadFlags kinds = LoadFlags::ZEL_PACKS | LoadFlags::TOOLS;

    EXPECT_EQ(appToolDb(), fake->tools);
    ASSERT_EQ(fake->loads.size(), 1);
    EXPECT_EQ(fake->loads.at(0), kinds | LoadFlags::SYNCHRONOUS);
    EXPECT_TRUE(fake->cursorDuringLoad.at(0));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // Already loaded: no load, no filter, no cursor change.
    EXPECT_EQ(appToolDb(), fake->tools);
    EXPECT_EQ(fake->loads.size(), 1);
}

TEST(KvAppAccessors, ALoadThatThrowsLeavesNeitherTheWaitCursorNorTheInputBlock)
{
    // Counts the key presses that reach it.
    struct KeyCounter : QObject
    {
        // Forwards every event to QObject::event, so normal handling is unchanged and only the
        // count is added.
        bool event(QEvent *event) override
        {
            if (event->type() == QEvent::KeyPress)
                ++presses;
            return QObject::event(event);
        }
        int presses = 0;
    };
    EnvFixture fixture;
    FakeOrvaneEnv *fake = fixture.fake();
    bool waitCursorShown = false;
    // onLoad runs inside the load. It samples the override cursor at that moment and then throws,
    // so the test can observe the state both during and after the load.
    fake->onLoad = [&waitCursorShown](LoadFlags) {
        waitCursorShown = QGuiApplication::overrideCursor() != nullptr;
        throw std::runtime_error("load failed");
    };
    // The exception reaches the caller; the accessor does not swallow it.
    EXPECT_THROW(appLoadEnvironmentDataBlocked(LoadFlags::MANIFEST_DATA), std::runtime_error);
    ASSERT_EQ(fake->loads.size(), 1);
    EXPECT_TRUE(waitCursorShown);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    KeyCounter target;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    // sendEvent delivers the event synchronously through any application event filter. A count of
    // 1 shows that no input-blocking filter was left installed to consume it.
    QCoreApplication::sendEvent(&target, &press);
    EXPECT_EQ(target.presses, 1);
}

// A failed tools load returns null and is not cached, so every call loads again. Within a single
// call the error text is logged twice.
TEST(KvAppAccessors, FailedToolLoadLoggedTwiceAndRetried)
{
    EnvFixture fixture;
    FakeOrvaneEnv *fake = fixture.fake();
    fake->loadSucceeds = false;
    fake->errorsOnFailedLoad.add(QueryAPIError(4, "tools folder missing"));
    {
        // LocalLog captures messages only while it is in scope, so the second call below is not
        // counted.
        LocalLog log;
        EXPECT_EQ(appToolDb(), nullptr);
        EXPECT_EQ(log.texts().count("tools folder missing"), 2);
    }
    EXPECT_EQ(appToolDb(), nullptr);
    // Two loads, both made under the wait cursor, show that the failure was retried rather than
    // remembered.
    EXPECT_EQ(fake->loads.size(), 2);
    EXPECT_EQ(fake->cursorDuringLoad, QList<bool>({true, true}));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// A successful load clears earlier errors and runs one manifest check. A failed load is logged
// only when SYNCHRONOUS is among the flags.
TEST(KvAppAccessors, LoadEnvironmentDataClearsChecksManifestAndLogsSynchronousFailure)
{
    EnvFixture fixture;
    FakeOrvaneEnv *fake = fixture.fake();
    fake->errors().add(QueryAPIError(4, "old"));
    EXPECT_TRUE(appLoadEnvironmentData(LoadFlags::MANIFEST_DATA));
    EXPECT_TRUE(fake->errors().isEmpty());
    EXPECT_EQ(fake->manifestChecks, 1);

    fake->loadSucceeds = false;
    fake->errorsOnFailedLoad.add(QueryAPIError(4, "bad"));
    LocalLog log;
    // Without SYNCHRONOUS the failure shows only in the false return value; nothing is logged.
    EXPECT_FALSE(appLoadEnvironmentData(LoadFlags::TOOLS));
    EXPECT_TRUE(log.texts().isEmpty());
    EXPECT_FALSE(appLoadEnvironmentData(LoadFlags::TOOLS | LoadFlags::SYNCHRONOUS));
    EXPECT_EQ(log.texts(), QStringList({"bad"}));
}

// While no tools folder is resolved, both the accessor and the design environment give an empty
// string instead of the working directory. Once the fake resolves a folder, the accessor returns
// it after a synchronous TOOLS load.
TEST(KvAppAccessors, ToolsDirectoryNeverTheCurrentFolder)
{
    EnvFixture fixture;
    FakeOrvaneEnv *fake = fixture.fake();
    EXPECT_TRUE(appToolsDirectory().isEmpty());
    EXPECT_TRUE(designEnvironment().toolsDirectory().isEmpty());
    fake->resolvedTools = QStringLiteral("/suite/tools_5.50");
    EXPECT_EQ(appToolsDirectory(), QStringLiteral("/suite/tools_5.50"));
    // containsAll requires only these flags to be set on the last load; other flags may appear
    // alongside them.
    EXPECT_TRUE(containsAll(fake->loads.constLast(), LoadFlags::TOOLS | LoadFlags::SYNCHRONOUS));
}

// Lookups go through the database from serverTools, and the found program path joins the tool
// folder with the executable name. An unknown name gives NoSuchTool, and appToolExecutable reports
// a missing tool as an error value carrying this exact message.
TEST(KvAppAccessors, DesignEnvironmentFindsTheServerInTheToolsDatabase)
{
    using velden::config_hw::client::IServerToolLookup;
    EnvFixture fixture;
    fixture.fake()->tools = serverTools("/suite/tools/tarnhold-server");
    const auto lookup = designEnvironment().toolDb();
    ASSERT_NE(lookup, nullptr);
    const auto found = lookup->findToolProgram("tarnhold-server");
    EXPECT_EQ(found.outcome, IServerToolLookup::Outcome::Found);
    EXPECT_EQ(found.program, "/suite/tools/tarnhold-server/tarnhold-server");
    EXPECT_EQ(lookup->findToolProgram("zelquery").outcome, IServerToolLookup::Outcome::NoSuchTool);

    EXPECT_EQ(appToolFolder("tarnhold-server").value(), QDir("/suite/tools/tarnhold-server"));
    EXPECT_EQ(appToolExecutable("tarnhold-server").value(), QStringLiteral("tarnhold-server"));
    EXPECT_EQ(appToolExecutable("nope").error().message(), QStringLiteral("Tool 'EXE' not found for: nope."));
    EXPECT_EQ(appProgramFolder("tarnhold-server").value(), QDir("/suite/tools/tarnhold-server"));
    // The expected display text keeps a trailing space after the tool name.
    EXPECT_EQ(appToolDisplayText("tarnhold-server"), QStringLiteral("tarnhold-server "));
}

// Models are cached by part id and by the design file's folder. A second file in /w/one reuses the
// model, while another folder or another device makes a new one, giving 3 creations.
// appClearMemoryModels empties the cache, so the next call makes a 4th model.
TEST(KvAppAccessors, MemoryModelsPerPartIdAndFolderClearedByReinitialisation)
{
    FakeModelMaker maker;
    setMemoryModelMaker(&maker);
    EnvFixture fixture;
    // These are fake addresses used only as keys; FakeModelMaker never dereferences them.
    auto *deviceA = reinterpret_cast<KvDcDevice *>(0x10);
    auto *deviceB = reinterpret_cast<KvDcDevice *>(0x20);
    const auto first = appMemoryModel(deviceA, QFileInfo("/w/one/a.velden"));
    EXPECT_EQ(appMemoryModel(deviceA, QFileInfo("/w/one/b.velden")), first);
    EXPECT_NE(appMemoryModel(deviceA, QFileInfo("/w/two/a.velden")), first);
    EXPECT_NE(appMemoryModel(deviceB, QFileInfo("/w/one/a.velden")), first);
    EXPECT_EQ(maker.made, 3);

    appClearMemoryModels();
    EXPECT_NE(appMemoryModel(deviceA, QFileInfo("/w/one/a.velden")), first);
    EXPECT_EQ(maker.made, 4);
    // A weak_ptr lets the test hold no ownership itself, so expiry after initialize shows that no
    // owner of the model remains.
    std::weak_ptr<IZelMemoryModel> held = appMemoryModel(deviceA, QFileInfo("/w/one/a.velden"));
    fixture.env()->initialize();
    EXPECT_TRUE(held.expired());
    EXPECT_TRUE(fixture.env()->memoryModels.empty());
    // Unregisters the local maker before it goes out of scope.
    setMemoryModelMaker(nullptr);
}

// The accessor turns a failed manifest load into a null result plus exactly one fixed log line.
TEST(KvAppAccessors, ManifestDbExceptionBecomesEmpty)
{
    EnvFixture fixture;
    LocalLog log;
    EXPECT_EQ(appManifestDb(), nullptr);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.texts().at(0), QStringLiteral("Unexpected failure.  Manifest data not loaded"));
}

TEST(KvAppAccessors, VersionAndStartupDirectory)
{
    EnvFixture fixture;
    const Version version = appQueryEnvVersion();
    // The expected build number 7 must match what the fixture's fake environment reports.
    EXPECT_EQ(version.build(), 7);
    EXPECT_EQ(appStartupDirectory(), QDir::current().absolutePath());
}
