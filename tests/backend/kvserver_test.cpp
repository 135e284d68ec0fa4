/*
 * Runs the server executable as a separate process on the fixture suite's demo design and drives
 * it through the RPC client. KvServerTest starts a server, waits for its lock file, then connects
 * and initializes one client, as an open does. The helpers build LocationInfo and Fixit values on
 * dev0 and wrap the calls. The tests cover the answers after an open, enabling blocks and editing
 * parameters with their change messages, notices and their fixits, and snapshots. They also cover
 * saving and code generation, a second client, shutdown, start exit codes, taking over a stale
 * lock, and faults injected through TARNHOLD_STANDIN_FAULTS.
 */
#include "backend/kvdesignfile.h"
#include "backend/kvdevicelibrary.h"

#include "platform/kvhostinfo.h"

#include "tests/backend/kvserverprocess.h"

#include <gtest/gtest.h>

#include <thrift/TApplicationException.h>
#include <thrift/transport/TTransportException.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

using apache::thrift::TApplicationException;
using apache::thrift::transport::TTransportException;
using kvtest::KvFixtureSuite;
using kvtest::KvServerProcess;
using kvtest::KvServiceClient;
namespace rpc = velden::config_hw::rpcapi;

namespace {

// Every location in these tests is on device dev0, and only the id varies. The __set_ calls also
// mark each field as set in the generated __isset flags.
rpc::LocationInfo location(const std::string &id)
{
    rpc::LocationInfo info;
    info.__set_deviceId("dev0");
    info.__set_id(id);
    return info;
}

// An ENABLE_BLOCK fixit carrying the template to enable; FixesANoticeWithItsFixit passes an empty
// template id.
rpc::Fixit enableFixit(const std::string &locationId, const std::string &templateId)
{
    rpc::Fixit fixit;
    fixit.__set_action(rpc::FixitAction::ENABLE_BLOCK);
    fixit.__set_location(location(locationId));
    rpc::PersonalityTemplate t;
    t.__set_id(templateId);
    fixit.__set_personalityTemplate(t);
    return fixit;
}

// A PARAMETER_VALUE fixit setting one parameter of one location to a string value.
rpc::Fixit parameterFixit(const std::string &locationId, const std::string &param, const std::string &value)
{
    rpc::Fixit fixit;
    fixit.__set_action(rpc::FixitAction::PARAMETER_VALUE);
    fixit.__set_location(location(locationId));
    fixit.__set_paramId(param);
    fixit.__set_paramValue(value);
    return fixit;
}

// Reduces the messages to their type codes, so a whole sequence can be compared in one
// expectation.
std::vector<int> types(const std::vector<rpc::ServerMessage> &messages)
{
    std::vector<int> result;
    for (const auto &m : messages)
        result.push_back(m.type);
    return result;
}

std::vector<std::string> ids(const std::vector<rpc::LocationInfo> &locations)
{
    std::vector<std::string> result;
    for (const auto &l : locations)
        result.push_back(l.id);
    return result;
}

// One server on the demo design with one configurator connected, as after an open.
class KvServerTest : public ::testing::Test
{
protected:
    // The client connects only after waitForLock has seen the server's lock, and initialize must
    // answer OK before any other call. The name first and the pid 1111 are what
    // SecondConfiguratorJoins expects to see in its refusal.
    void SetUp() override
    {
        ASSERT_TRUE(suite.isValid()) << suite.errorString().toStdString();
        server = std::make_unique<KvServerProcess>(suite, KvServerProcess::open(suite));
        ASSERT_TRUE(server->waitForLock(suite.designPath()));
        client = std::make_unique<KvServiceClient>(server->socketPath());
        ASSERT_EQ((*client).initialize("first", 1111).type, rpc::ResponseType::OK);
    }

    // With includeParams false the personality comes back without parameters, as EnablesAResource
    // checks.
    rpc::PersonalityResponse personality(const std::string &id, bool includeParams = true)
    {
        rpc::PersonalityResponse response;
        (*client)->getInstantiatedPersonality(response, location(id), includeParams);
        return response;
    }

    // Every apply is preceded by a takeSnapshot call whose id is not kept; only the applyFixits
    // response is returned.
    rpc::Response apply(const std::vector<rpc::Fixit> &fixits)
    {
        std::string snapshot;
        (*client)->takeSnapshot(snapshot);
        rpc::Response response;
        (*client)->applyFixits(response, fixits);
        return response;
    }

    // Takes the messages queued for this client. The tests use it both to check the queue and to
    // empty it before the next step.
    std::vector<rpc::ServerMessage> poll()
    {
        std::vector<rpc::ServerMessage> messages;
        (*client)->getServerMessages(messages);
        return messages;
    }

    // A member, so each test builds its own suite with its own copy of the design, library and
    // lock location.
    KvFixtureSuite suite{KVTEST_FIXTURES_DIR, KVTEST_SERVER_EXE};
    std::unique_ptr<KvServerProcess> server;
    std::unique_ptr<KvServiceClient> client;
};

} // namespace

// Replays the calls a configurator makes after opening the design and checks them against the
// sample. It expects one mcu device dev0, no format warning, and the library path both returned
// and recorded in the lock. It also expects a log file on disk, 19 locations with ppc[0] last,
// three regions, three routes, and no pending message.
TEST_F(KvServerTest, AnswersTheCallsOfAnOpen)
{
    std::vector<rpc::DeviceDesc> devices;
    (*client)->getDevices(devices);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].id, "dev0");
    EXPECT_EQ(devices[0].mpn, KvFixtureSuite::sampleMpn().toStdString());
    EXPECT_EQ(devices[0].category, "mcu");

    rpc::FilePropertyMessages properties;
    (*client)->getFilePropertyMessages(properties);
    EXPECT_FALSE(properties.__isset.warningFormatChangeOnSaveMsg);

    std::vector<std::string> libraries;
    (*client)->getDeviceLibraryPaths(libraries);
    EXPECT_EQ(libraries, std::vector<std::string>{suite.libraryFile().toStdString()});
    const QByteArray lock = kvtest::readFile(suite.designPath() + QStringLiteral(".lock"));
    // Matching with a leading newline and a trailing semicolon means LIBRARIES must be a whole
    // line of its own, listing the library followed by a semicolon.
    EXPECT_TRUE(lock.contains("\nLIBRARIES=" + suite.libraryFile().toUtf8() + ";\n")) << lock.toStdString();
    EXPECT_TRUE(lock.startsWith("HOSTNAME=" + QByteArray::fromStdString(velden::platform::hostName()) + "\n"));

    std::string log;
    (*client)->logFileName(log);
    EXPECT_TRUE(QFileInfo(QString::fromStdString(log)).isFile()) << log;

    rpc::LocationInfo memory;
    (*client)->getMemoryLocation(memory, "dev0");
    EXPECT_EQ(memory.id, "memory[0]");

    std::vector<rpc::LocationInfo> locations;
    (*client)->getLocations(locations, "dev0", false, {});
    EXPECT_EQ(locations.size(), 19u);
    EXPECT_EQ(locations.back().id, "ppc[0]");
    EXPECT_EQ(locations[2].id, "port[0].pin[0]");
    EXPECT_EQ(locations[2].displayPath, "Pins/Port 0/P0.0");

    std::vector<rpc::MemoryRegion> regions;
    (*client)->getMemoryRegions(regions, "dev0");
    EXPECT_EQ(regions.size(), 3u);
    rpc::RouteResult routes;
    (*client)->getRouteData(routes, "dev0");
    ASSERT_EQ(routes.routes.size(), 3u);
    EXPECT_EQ(routes.routes[0].id, "amux[0]");
    EXPECT_EQ(routes.routes[0].locked.switches.size(), 2u);
    EXPECT_TRUE(routes.routes[0].unlocked.switches.empty());

    EXPECT_TRUE(poll().empty());
}

// A second connection asking for API version 3 is refused with the version in the message. The
// fixture's initialize passes the supported version itself.
TEST_F(KvServerTest, RefusesAnotherApiVersion)
{
    KvServiceClient other(server->socketPath());
    rpc::Response response;
    other->initialize(response, 3, "old", 2);
    EXPECT_EQ(response.type, rpc::ResponseType::ERROR);
    EXPECT_EQ(response.message, "unsupported API version 3");
}

// Enabling port[1].pin[1] with gpio-1.1 must report one STATE_CHANGED and give the pin instance id
// pin_1_1 with four parameters and a strong drive. It must also add the pin to both enabled sets;
// before that, its personality is an error saying it is not enabled.
TEST_F(KvServerTest, EnablesAResource)
{
    std::vector<rpc::PersonalityTemplate> choices;
    (*client)->getPersonalityTemplateChoices(choices, location("port[1].pin[1]"));
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_EQ(choices[1].id, "gpio-1.1");
    EXPECT_EQ(personality("port[1].pin[1]").response.message, "'port[1].pin[1]' is not enabled");

    ASSERT_EQ(apply({enableFixit("port[1].pin[1]", "gpio-1.1")}).type, rpc::ResponseType::OK);
    const auto messages = poll();
    ASSERT_EQ(types(messages), std::vector<int>{rpc::ServerMessageType::STATE_CHANGED});
    // The order of the changed locations is checked: the pin first, then its parent port[1].
    EXPECT_EQ(ids(messages[0].changedLocations), (std::vector<std::string>{"port[1].pin[1]", "port[1]"}));

    const rpc::PersonalityResponse enabled = personality("port[1].pin[1]");
    ASSERT_EQ(enabled.response.type, rpc::ResponseType::OK);
    EXPECT_EQ(enabled.personality.personalityTemplate.id, "gpio-1.1");
    // "pin_1" is taken by P0.1 already.
    EXPECT_EQ(enabled.personality.instanceId, "pin_1_1");
    EXPECT_EQ(enabled.personality.allParameters.size(), 4u);
    EXPECT_EQ(enabled.personality.exposedMembers.at("drive"), "strong");
    // Without parameters asked for, the answer carries none of them, nor their values.
    const rpc::Personality bare = personality("port[1].pin[1]", false).personality;
    EXPECT_FALSE(bare.__isset.allParameters);
    EXPECT_TRUE(bare.parameters.empty());
    EXPECT_FALSE(bare.__isset.exposedMembers);
    EXPECT_EQ(bare.personalityTemplate.id, "gpio-1.1");
    EXPECT_EQ(bare.instanceId, "pin_1_1");

    std::set<std::string> pins;
    (*client)->getEnabledLocationsWithBehavior(pins, "dev0", "pin");
    EXPECT_EQ(pins, (std::set<std::string>{"port[0].pin[0]", "port[0].pin[1]", "port[1].pin[1]"}));
    // The second getEnabledLocations call reuses the same set. Its empty result for nodevice
    // therefore also requires the reply to replace the earlier content.
    std::set<std::string> enabledIds;
    (*client)->getEnabledLocations(enabledIds, "dev0");
    EXPECT_EQ(enabledIds, (std::set<std::string>{"bootloader[0]", "clk_hf", "memory[0]", "port[0].pin[0]",
                                                 "port[0].pin[1]", "port[1].pin[1]", "sar[0]", "uart[0]"}));
    (*client)->getEnabledLocations(enabledIds, "nodevice");
    EXPECT_TRUE(enabledIds.empty());
}

// A valid baudRate is stored and announced once. Each bad value after it must be refused with its
// reason, leave baudRate at 9600 and parity at none, and queue no message.
TEST_F(KvServerTest, SetsAParameterAndRefusesBadValuesWithoutChange)
{
    ASSERT_EQ(apply({parameterFixit("uart[0]", "baudRate", "9600")}).type, rpc::ResponseType::OK);
    EXPECT_EQ(personality("uart[0]").personality.exposedMembers.at("baudRate"), "9600");
    EXPECT_EQ(types(poll()), std::vector<int>{rpc::ServerMessageType::STATE_CHANGED});

    struct Case
    {
        const char *param;
        const char *value;
        const char *reason;
    };
    // The reasons cover a non-number, an out-of-range number, an unknown choice, a read-only
    // parameter, and a name the location does not have.
    const Case cases[] = {
        {"baudRate", "fast", "is not a number"},
        {"baudRate", "5000000", "is outside"},
        {"parity", "sometimes", "is not one of the choices"},
        {"guide", "other.html", "is read-only"},
        {"speed", "1", "has no parameter"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.param) + "=" + c.value);
        const rpc::Response refused = apply({parameterFixit("uart[0]", c.param, c.value)});
        EXPECT_EQ(refused.type, rpc::ResponseType::ERROR);
        EXPECT_NE(refused.message.find(c.reason), std::string::npos) << refused.message;
        const auto values = personality("uart[0]").personality.exposedMembers;
        EXPECT_EQ(values.at("baudRate"), "9600");
        EXPECT_EQ(values.at("parity"), "none");
        // A refused edit must not produce a STATE_CHANGED, so the queue stays empty after each
        // case.
        EXPECT_TRUE(poll().empty());
    }

    // Both values are sent in one setParameters call. The call fails and parity stays none, so the
    // valid parity is not applied on its own.
    rpc::Response several;
    (*client)->setParameters(several, location("uart[0]"), {{"parity", "odd"}, {"stopBits", "3"}});
    EXPECT_EQ(several.type, rpc::ResponseType::ERROR);
    EXPECT_EQ(personality("uart[0]").personality.exposedMembers.at("parity"), "none");
}

// Enabling port[0].pin[2] with an empty template id yields a root-cause error notice on its label.
// The notice's single fixit sets the label to pin_2, the pin's default name. Code generation fails
// while the error stands and succeeds once the notice's fixit batch has been applied.
TEST_F(KvServerTest, FixesANoticeWithItsFixit)
{
    ASSERT_EQ(apply({enableFixit("port[0].pin[2]", "")}).type, rpc::ResponseType::OK);
    std::vector<rpc::Notice> notices;
    (*client)->getNotices(notices);
    const auto error = std::find_if(notices.begin(), notices.end(),
                                    [](const rpc::Notice &n) { return n.severity == rpc::NoticeSeverity::ERROR; });
    ASSERT_NE(error, notices.end());
    EXPECT_EQ(error->ownerPath, (std::vector<std::string>{"design", "dev0", "port[0].pin[2]", "", "label"}));
    EXPECT_TRUE(error->isRootCause);
    ASSERT_EQ(error->fixits.size(), 1u);
    EXPECT_EQ(error->fixits[0].action, rpc::FixitAction::PARAMETER_VALUE);
    EXPECT_EQ(error->fixits[0].paramValue, "pin_2");
    ASSERT_EQ(error->fixitBatches.size(), 1u);

    rpc::Response generated;
    (*client)->generateCode(generated, "");
    EXPECT_EQ(generated.message, "code generation failed: 1 errors");

    ASSERT_EQ(apply(error->fixitBatches[0].fixits).type, rpc::ResponseType::OK);
    (*client)->getNotices(notices);
    EXPECT_TRUE(std::none_of(notices.begin(), notices.end(),
                             [](const rpc::Notice &n) { return n.severity == rpc::NoticeSeverity::ERROR; }));
    (*client)->generateCode(generated, "");
    EXPECT_EQ(generated.type, rpc::ResponseType::OK) << generated.message;
}

// Disabling uart[0] turns its personality into an error. Restoring the snapshot taken first brings
// back baudRate 115200 and queues only COMPLETE_REFRESH_REQUIRED. An unknown snapshot id is an
// error.
TEST_F(KvServerTest, RestoresASnapshot)
{
    std::string snapshot;
    (*client)->takeSnapshot(snapshot);
    rpc::Fixit disable;
    disable.__set_action(rpc::FixitAction::DISABLE_BLOCK);
    disable.__set_location(location("uart[0]"));
    ASSERT_EQ(apply({disable}).type, rpc::ResponseType::OK);
    EXPECT_EQ(personality("uart[0]").response.type, rpc::ResponseType::ERROR);
    // Drains the disable's messages so that the check after the restore sees only what the restore
    // queued.
    poll();

    rpc::Response restored;
    (*client)->restoreSnapshot(restored, snapshot);
    ASSERT_EQ(restored.type, rpc::ResponseType::OK) << restored.message;
    EXPECT_EQ(personality("uart[0]").personality.exposedMembers.at("baudRate"), "115200");
    EXPECT_EQ(types(poll()), std::vector<int>{rpc::ServerMessageType::COMPLETE_REFRESH_REQUIRED});

    (*client)->restoreSnapshot(restored, "snap-unknown");
    EXPECT_EQ(restored.type, rpc::ResponseType::ERROR);
}

// After an edit, saving and code generation must both succeed. The design read back from disk must
// hold the new baudRate, and the generated header must hold its define with the same value.
TEST_F(KvServerTest, SavesTheDesignAndGeneratesSource)
{
    ASSERT_EQ(apply({parameterFixit("uart[0]", "baudRate", "9600")}).type, rpc::ResponseType::OK);
    rpc::Response response;
    (*client)->saveFile(response, false);
    ASSERT_EQ(response.type, rpc::ResponseType::OK) << response.message;
    (*client)->generateCode(response, "");
    ASSERT_EQ(response.type, rpc::ResponseType::OK) << response.message;

    const velden::config_hw::server::KvDeviceLibrary library({suite.libraryFile().toStdString()});
    const auto saved = velden::config_hw::server::KvDesignFile::read(suite.designPath(), library);
    ASSERT_TRUE(saved) << saved.error().message().toStdString();
    EXPECT_EQ(saved.value().devices[0].block("uart[0]")->values.at("baudRate"), "9600");
    const QByteArray header = kvtest::readFile(QDir(suite.workDir()).filePath(QStringLiteral("GeneratedSource/hw_config.h")));
    EXPECT_TRUE(header.contains("#define DEBUG_UART_BAUDRATE 9600\n")) << header.toStdString();

    // Only the files themselves are left: no temporary file beside them.
    EXPECT_EQ(QDir(suite.workDir()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
              (QStringList{"demo.velden", "demo.velden.lock", "GeneratedSource", "old-format.velden",
                           "protection.velden", "two-devices.velden"}));
    EXPECT_EQ(QDir(suite.workDir()).entryList({QStringLiteral("GeneratedSource/*")}, QDir::Files).size(), 0);
    // Inside GeneratedSource only the header is left, so nothing from the write stays beside it.
    EXPECT_EQ(QDir(QDir(suite.workDir()).filePath(QStringLiteral("GeneratedSource"))).entryList(QDir::Files),
              QStringList{"hw_config.h"});

    // An absolute output folder receives its own GeneratedSource with the header, while a relative
    // path is refused with an error.
    const QString elsewhere = QDir(suite.root()).filePath(QStringLiteral("out"));
    QDir().mkpath(elsewhere);
    (*client)->generateCode(response, elsewhere.toStdString());
    EXPECT_EQ(response.type, rpc::ResponseType::OK) << response.message;
    EXPECT_TRUE(QFileInfo::exists(QDir(elsewhere).filePath(QStringLiteral("GeneratedSource/hw_config.h"))));
    (*client)->generateCode(response, "relative/path");
    EXPECT_EQ(response.type, rpc::ResponseType::ERROR);
}

// With the design's folder renamed away, the save must fail with Cannot write and must not
// recreate the folder. Only EXPECT checks come before the rename back, so it runs even when they
// fail.
TEST_F(KvServerTest, ReportsASaveThatCannotBeWritten)
{
    // The design's folder has gone: no copy can be written beside the design.
    const QString folder = QFileInfo(suite.designPath()).absolutePath();
    const QString moved = folder + QStringLiteral(".moved");
    ASSERT_TRUE(QDir().rename(folder, moved));
    rpc::Response response;
    (*client)->saveFile(response, true);
    EXPECT_EQ(response.type, rpc::ResponseType::ERROR);
    EXPECT_NE(response.message.find("Cannot write"), std::string::npos) << response.message;
    EXPECT_FALSE(QFileInfo::exists(folder));
    ASSERT_TRUE(QDir().rename(moved, folder));
}

// A second client joins and sees the same device. After the first client's edit it receives
// STATE_CHANGED and then SNAPSHOTS_INVALID. Edit permission is refused, naming the first client's
// name and pid from SetUp, until that client closes. The permission is then granted, and the
// unsaved parity edit is gone.
TEST_F(KvServerTest, SecondConfiguratorJoins)
{
    KvServiceClient second(server->socketPath());
    ASSERT_EQ(second.initialize("second", 2222).type, rpc::ResponseType::OK);
    std::vector<rpc::DeviceDesc> devices;
    second->getDevices(devices);
    EXPECT_EQ(devices.size(), 1u);

    ASSERT_EQ(apply({parameterFixit("uart[0]", "parity", "even")}).type, rpc::ResponseType::OK);
    std::vector<rpc::ServerMessage> messages;
    second->getServerMessages(messages);
    EXPECT_EQ(types(messages),
              (std::vector<int>{rpc::ServerMessageType::STATE_CHANGED, rpc::ServerMessageType::SNAPSHOTS_INVALID}));

    rpc::Response permission;
    second->acquireEditPermission(permission);
    EXPECT_EQ(permission.message, "Another configurator (first, pid 1111) is editing this design.");

    // The first one closes as the configurator does; its unsaved edits go.
    (*client)->discardEditsAsync();
    client->close();
    // The server notices the closed connection on its own thread.
    const QDeadlineTimer deadline(30000);
    // Polled every 10 ms for up to 30 seconds, since the server notices the closed connection on
    // its own.
    second->acquireEditPermission(permission);
    while (permission.type != rpc::ResponseType::OK && !deadline.hasExpired()) {
        QThread::msleep(10);
        second->acquireEditPermission(permission);
    }
    EXPECT_EQ(permission.type, rpc::ResponseType::OK) << permission.message;
    rpc::PersonalityResponse uart;
    second->getInstantiatedPersonality(uart, location("uart[0]"), true);
    EXPECT_EQ(uart.personality.exposedMembers.at("parity"), "none");
}

// With its only client gone, the server must exit with 0 and remove both its lock file and its
// socket.
TEST_F(KvServerTest, EndsWhenTheLastClientLeaves)
{
    const std::string socket = server->socketPath();
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(socket)));
    (*client)->discardEditsAsync();
    // discardEditsAsync is sent before close, the same sequence SecondConfiguratorJoins uses.
    client->close();
    EXPECT_EQ(server->waitForExit(), 0);
    EXPECT_FALSE(QFileInfo::exists(suite.designPath() + QStringLiteral(".lock")));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(socket)));
}

// A method the server does not implement raises TApplicationException naming the method, and the
// same connection keeps answering afterwards.
TEST_F(KvServerTest, UncalledMethodIsAnApplicationError)
{
    std::string name;
    try {
        (*client)->filename(name);
        ADD_FAILURE() << "no exception";
    } catch (const TApplicationException &e) {
        EXPECT_STREQ(e.what(), "filename is not implemented by tarnhold-server");
    }
    // The connection goes on.
    std::vector<rpc::DeviceDesc> devices;
    (*client)->getDevices(devices);
    EXPECT_EQ(devices.size(), 1u);
}

// Each bad start must exit with its code and leave any lock exactly as found. The expected codes
// are 2 for argument and design errors, 4 for a lock held from another host, and 3 for a design
// another server already serves.
TEST(KvServer, ExitCodesOfTheStart)
{
    KvFixtureSuite suite(KVTEST_FIXTURES_DIR, KVTEST_SERVER_EXE);
    ASSERT_TRUE(suite.isValid()) << suite.errorString().toStdString();
    const QString design = suite.designPath();
    const QString lock = design + QStringLiteral(".lock");
    // A complete lock from another host, laid out in the same KEY=value lines a real lock uses.
    const QByteArray foreign = "HOSTNAME=elsewhere.invalid\nPID=1\nPIPE=p\nLIBRARIES=\nUSERNAME=x\n";
    struct Case
    {
        const char *name;
        QStringList arguments;
        QByteArray lockContent; // written beside the design first when not empty
        int exitCode;
    };
    // The unreadable design is the library index, a file that exists but is not a design; the
    // create cases use a design that exists and a part number that does not.
    const Case cases[] = {
        {"missing design", {"--config", suite.designPath("missing.velden")}, {}, 2},
        {"unreadable design", {"--config", suite.libraryFile()}, {}, 2},
        {"create over a design", {"--config", design, "--create", KvFixtureSuite::sampleMpn()}, {}, 2},
        {"create an unknown device", {"--config", suite.designPath("new.velden"), "--create", "NOPE-1"}, {}, 2},
        {"unknown argument", {"--config", design, "--fast"}, {}, 2},
        {"lock of another host", {"--config", design}, foreign, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes its lock before the start and removes it afterwards, so no case sees
        // another's lock. Where none is written, the check after the exit requires that none has
        // appeared.
        if (!c.lockContent.isEmpty())
            kvtest::writeFile(lock, c.lockContent);
        KvServerProcess server(suite, c.arguments);
        EXPECT_EQ(server.waitForExit(), c.exitCode);
        EXPECT_EQ(kvtest::readFile(lock), c.lockContent) << "the lock is left as it was";
        QFile::remove(lock);
    }

    // A design that is served already.
    KvServerProcess first(suite, KvServerProcess::open(suite));
    ASSERT_TRUE(first.waitForLock(design));
    const QByteArray served = kvtest::readFile(lock);
    // The second server on the same design is refused with 3 and must leave the first server's
    // lock untouched.
    KvServerProcess second(suite, KvServerProcess::open(suite));
    EXPECT_EQ(second.waitForExit(), 3);
    EXPECT_EQ(kvtest::readFile(lock), served);
}

// --create opens a session for a new design without writing it. On save, the file records the
// library as a hint path relative to the design.
TEST(KvServer, CreatesANewDesign)
{
    KvFixtureSuite suite(KVTEST_FIXTURES_DIR, KVTEST_SERVER_EXE);
    const QString design = suite.designPath(QStringLiteral("new.velden"));
    KvServerProcess server(suite, {"--config", design, "--create", KvFixtureSuite::sampleMpn()});
    ASSERT_TRUE(server.waitForLock(design));
    KvServiceClient client(server.socketPath());
    ASSERT_EQ(client.initialize("creator", 3).type, rpc::ResponseType::OK);
    std::vector<rpc::DeviceDesc> devices;
    client->getDevices(devices);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(design)) << "written only when saved";

    rpc::Response saved;
    client->saveFile(saved, false);
    ASSERT_EQ(saved.type, rpc::ResponseType::OK) << saved.message;
    EXPECT_TRUE(kvtest::readFile(design).contains(
        "device_library_hint_path=\"../libs/sample-library/devicesupport.xml\""));
}

// Opening a format 0 design sets a warning that saving will change the format. Saving rewrites the
// design as format 1 and clears the warning.
TEST(KvServer, WarnsThatSavingChangesAnOldFormat)
{
    KvFixtureSuite suite(KVTEST_FIXTURES_DIR, KVTEST_SERVER_EXE);
    const QString design = suite.designPath(QStringLiteral("old-format.velden"));
    KvServerProcess server(suite, KvServerProcess::open(suite, QStringLiteral("old-format.velden")));
    ASSERT_TRUE(server.waitForLock(design));
    KvServiceClient client(server.socketPath());
    ASSERT_EQ(client.initialize("reader", 7).type, rpc::ResponseType::OK);

    rpc::FilePropertyMessages properties;
    client->getFilePropertyMessages(properties);
    ASSERT_TRUE(properties.__isset.warningFormatChangeOnSaveMsg);
    EXPECT_NE(properties.warningFormatChangeOnSaveMsg.find("format 0"), std::string::npos);

    rpc::Response saved;
    client->saveFile(saved, false);
    ASSERT_EQ(saved.type, rpc::ResponseType::OK) << saved.message;
    rpc::FilePropertyMessages afterSave;
    client->getFilePropertyMessages(afterSave);
    EXPECT_FALSE(afterSave.__isset.warningFormatChangeOnSaveMsg);
    EXPECT_TRUE(kvtest::readFile(design).contains("<Design format=\"1\""));
}

// With the exit fault on getServerMessages, the server exits with 1 in the middle of that call and
// leaves a lock that still names its pipe. A new server must take over that lock and accept a
// client.
TEST(KvServer, TakesOverTheLockOfADeadServer)
{
    KvFixtureSuite suite(KVTEST_FIXTURES_DIR, KVTEST_SERVER_EXE);
    const QString design = suite.designPath();
    {
        // A server that dies in the middle of a session leaves its lock behind.
        KvServerProcess crashing(suite, KvServerProcess::open(suite),
                                 {{"TARNHOLD_STANDIN_FAULTS", "getServerMessages=exit"}});
        ASSERT_TRUE(crashing.waitForLock(design));
        KvServiceClient client(crashing.socketPath());
        std::vector<rpc::ServerMessage> messages;
        // The client sees the exit as a transport error, not as an answer.
        EXPECT_THROW(client->getServerMessages(messages), TTransportException);
        EXPECT_EQ(crashing.waitForExit(), 1);
    }
    ASSERT_TRUE(kvtest::readFile(design + QStringLiteral(".lock")).contains("PIPE="));

    KvServerProcess next(suite, KvServerProcess::open(suite));
    ASSERT_TRUE(next.waitForLock(design));
    KvServiceClient client(next.socketPath());
    EXPECT_EQ(client.initialize("after", 4).type, rpc::ResponseType::OK);
}

// Each kill point gets a fresh suite, so each round starts from the fixture's design. The
// 1000-character label makes the new file differ from the old one along much of its length.
TEST(KvServer, KillMidSaveLeavesTheDesignWhole)
{
    // The server is killed inside the save: with half of the new design written, and with
    // all of it written but not yet in place. Either way the design is the last one saved.
    for (const char *step : {"midwrite", "beforerename"}) {
        SCOPED_TRACE(step);
        KvFixtureSuite suite(KVTEST_FIXTURES_DIR, KVTEST_SERVER_EXE);
        const QString design = suite.designPath();
        const QByteArray before = kvtest::readFile(design);
        ASSERT_FALSE(before.isEmpty());
        KvServerProcess server(suite, KvServerProcess::open(suite),
                               {{QStringLiteral("TARNHOLD_STANDIN_FAULTS"), QStringLiteral("savekill=%1").arg(step)}});
        ASSERT_TRUE(server.waitForLock(design));
        KvServiceClient client(server.socketPath());
        ASSERT_EQ(client.initialize("victim", 5).type, rpc::ResponseType::OK);

        rpc::Response response;
        // A long value, so that half of the file differs from the old one.
        client->applyFixits(response, {parameterFixit("port[0].pin[0]", "label", std::string(1000, 'x'))});
        ASSERT_EQ(response.type, rpc::ResponseType::OK);
        // The kill cuts the connection in the middle of the call, so saveFile throws instead of
        // answering.
        EXPECT_THROW(client->saveFile(response, false), apache::thrift::TException);
        ASSERT_TRUE(server.process().waitForFinished(30000));
        // CrashExit shows the process was killed rather than exiting on its own.
        EXPECT_EQ(server.process().exitStatus(), QProcess::CrashExit);

        EXPECT_EQ(kvtest::readFile(design), before);
        const velden::config_hw::server::KvDeviceLibrary library({suite.libraryFile().toStdString()});
        const auto onDisk = velden::config_hw::server::KvDesignFile::read(design, library);
        EXPECT_TRUE(onDisk) << onDisk.error().message().toStdString();
        // Each round stops its servers while its suite still exists.
        suite.stopServers();
    }
}

// Calls writeAtomically directly, under a FileSizeLimit of 8 held only for the write. Writing 4096
// bytes must fail with an error that names the design. The old content must stay, and no other
// file may remain in the folder.
TEST(KvServer, SaveThatCannotBeWrittenWholeKeepsTheDesign)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString design = dir.filePath(QStringLiteral("d.velden"));
    kvtest::writeFile(design, "<Design format=\"1\"/>\n");
    QString error;
    {
        // The write fails only when the buffered bytes reach the disk.
        const kvtest::FileSizeLimit limit(8);
        ASSERT_TRUE(limit.isActive());
        error = velden::config_hw::server::KvDesignFile::writeAtomically(design, QByteArray(4096, 'x'));
    }
    EXPECT_TRUE(error.contains(design)) << error.toStdString();
    EXPECT_EQ(kvtest::readFile(design), QByteArray("<Design format=\"1\"/>\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("d.velden")});
}

// Each case starts a server with one method=effect entry in TARNHOLD_STANDIN_FAULTS and checks
// what the client sees. With app the call throws TApplicationException and the next call still
// works, and error or warning set the response type. With muxarm the last parameter returned has
// the MUX_ARM type.
TEST(KvServer, InjectedFaultsReachTheClient)
{
    struct Case
    {
        const char *faults;
        std::function<void(KvServiceClient &)> check;
    };
    const Case cases[] = {
        {"getDevices=app",
         [](KvServiceClient &c) {
             std::vector<rpc::DeviceDesc> devices;
             EXPECT_THROW(c->getDevices(devices), TApplicationException);
             std::vector<rpc::ServerMessage> messages;
             EXPECT_NO_THROW(c->getServerMessages(messages));
         }},
        {"saveFile=error",
         [](KvServiceClient &c) {
             rpc::Response r;
             c->saveFile(r, false);
             EXPECT_EQ(r.type, rpc::ResponseType::ERROR);
             EXPECT_EQ(r.message, "injected error of saveFile");
         }},
        {"generateCode=warning",
         [](KvServiceClient &c) {
             rpc::Response r;
             c->generateCode(r, "");
             EXPECT_EQ(r.type, rpc::ResponseType::WARNING);
         }},
        {"getRouteData=error",
         [](KvServiceClient &c) {
             rpc::RouteResult r;
             c->getRouteData(r, "dev0");
             EXPECT_EQ(r.response.type, rpc::ResponseType::ERROR);
         }},
        {"getInstantiatedPersonality=muxarm",
         [](KvServiceClient &c) {
             rpc::PersonalityResponse r;
             c->getInstantiatedPersonality(r, location("uart[0]"), true);
             EXPECT_EQ(r.personality.parameters.back().type, rpc::ParamType::MUX_ARM);
             EXPECT_EQ(r.personality.allParameters.back().type, rpc::ParamType::MUX_ARM);
         }},
        {"getParamDocs=muxarm",
         [](KvServiceClient &c) {
             std::vector<rpc::Param> docs;
             c->getParamDocs(docs, location("spi[0]"));
             EXPECT_EQ(docs.back().type, rpc::ParamType::MUX_ARM);
         }},
    };
    // One suite serves all cases. Each server leaves scope at the end of its round, before the
    // next one is started.
    KvFixtureSuite suite(KVTEST_FIXTURES_DIR, KVTEST_SERVER_EXE);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.faults);
        KvServerProcess server(suite, KvServerProcess::open(suite), {{"TARNHOLD_STANDIN_FAULTS", c.faults}});
        ASSERT_TRUE(server.waitForLock(suite.designPath()));
        KvServiceClient client(server.socketPath());
        ASSERT_EQ(client.initialize("faults", 6).type, rpc::ResponseType::OK);
        c.check(client);
    }
}

// With getNotices hanging, a client created with 200 as its second argument gives up with a
// transport error while the server keeps running. terminate must still end the server with exit
// code 0 and remove its lock.
TEST(KvServer, HangingCallEndsWithTheServer)
{
    KvFixtureSuite suite(KVTEST_FIXTURES_DIR, KVTEST_SERVER_EXE);
    KvServerProcess server(suite, KvServerProcess::open(suite), {{"TARNHOLD_STANDIN_FAULTS", "getNotices=hang"}});
    ASSERT_TRUE(server.waitForLock(suite.designPath()));
    KvServiceClient client(server.socketPath(), 200);
    std::vector<rpc::Notice> notices;
    EXPECT_THROW(client->getNotices(notices), TTransportException);
    EXPECT_EQ(server.process().state(), QProcess::Running);

    server.process().terminate();
    EXPECT_EQ(server.waitForExit(), 0);
    EXPECT_FALSE(QFileInfo::exists(suite.designPath() + QStringLiteral(".lock")));
}

// Start faults: exitcode=7 exits with 7 and no lock, nolock runs without one, emptylock leaves a
// zero-size lock, and slowlock=200 writes a complete lock late. TARNHOLD_STANDIN_IDLE_MS is set to
// 1000, and no client connects. In each case the lock must be gone once the server has exited.
TEST(KvServer, InjectedStartFaults)
{
    KvFixtureSuite suite(KVTEST_FIXTURES_DIR, KVTEST_SERVER_EXE);
    const QString lock = suite.designPath() + QStringLiteral(".lock");
    struct Case
    {
        const char *faults;
        bool lockAppears;
        qint64 lockSize; // while the server runs; -1 for a complete lock
        int exitCode;
    };
    const Case cases[] = {
        {"exitcode=7", false, 0, 7},
        {"nolock", false, 0, 0},
        {"emptylock", true, 0, 0},
        {"slowlock=200", true, -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.faults);
        KvServerProcess server(suite, KvServerProcess::open(suite),
                               {{"TARNHOLD_STANDIN_FAULTS", c.faults}, {"TARNHOLD_STANDIN_IDLE_MS", "1000"}});
        if (c.lockAppears) {
            const QDeadlineTimer deadline(30000);
            // Polls every 5 ms for up to 30 seconds until the lock file appears.
            while (!QFileInfo::exists(lock) && !deadline.hasExpired())
                QThread::msleep(5);
            ASSERT_TRUE(QFileInfo::exists(lock));
            // For emptylock the size is checked at once. For slowlock, waitForLock must still see
            // a complete lock despite the delay.
            if (c.lockSize == 0)
                EXPECT_EQ(QFileInfo(lock).size(), 0);
            else
                EXPECT_TRUE(server.waitForLock(suite.designPath()));
        }
        EXPECT_EQ(server.waitForExit(), c.exitCode);
        EXPECT_FALSE(QFileInfo::exists(lock));
    }
}
