/*
 * Tests the server core over a temporary copy of a sample design, driving it through two sessions
 * the way two connected configurators would. Each test calls the core's methods directly and
 * checks three things: the response, the design's state read back through personality or route
 * data, and the messages queued for each session. Messages pile up per session until
 * takeServerMessages empties that queue, so tests drain one session's queue before checking what
 * later calls add to it. The file tests change the design file or folder on disk between calls and
 * check that the core neither writes over those changes nor leaves stray files.
 */
#include "backend/kvdesignfile.h"
#include "backend/kvdevicelibrary.h"
#include "backend/kvservercore.h"
#include "backend/kvserverlog.h"
#include "backend/kvserversession.h"
#include "tests/backend/kvdemocoretest.h"

#include "tests/common/kvfixturesuite.h"
#include "tests/common/testutils.h"

#include <gtest/gtest.h>

#include <thrift/TApplicationException.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <utility>

#include <cstdio>

#include <sys/stat.h>

using namespace velden::config_hw::server;
namespace rpc = velden::config_hw::rpcapi;

namespace {

// The core over a copy of the demo design, with two sessions as two connections would have.
class KvServerCoreTest : public KvDemoCoreTest
{
protected:
    // Both sessions are initialized right away. The name and number given here reappear in the
    // edit-permission refusal, as "(first, pid 11)", so tests can check which session holds the
    // edits.
    void SetUp() override
    {
        KvDemoCoreTest::SetUp();
        // Skip opening sessions when the inherited setup hit a fatal assertion, since everything
        // below depends on what it prepared.
        if (HasFatalFailure())
            return;
        first = core->openSession();
        second = core->openSession();
        core->initialize(first, 4, "first", 11);
        core->initialize(second, 4, "second", 22);
    }

    // Every location in these tests sits on device "dev0". The __set_ calls fill the field and
    // also mark it as set in the Thrift struct.
    static rpc::LocationInfo location(const std::string &id)
    {
        rpc::LocationInfo info;
        info.__set_deviceId("dev0");
        info.__set_id(id);
        return info;
    }

    // The value travels as text even for numbers, e.g. "9600" for a baud rate.
    static rpc::Fixit parameterFixit(const std::string &locationId, const std::string &param, const std::string &value)
    {
        rpc::Fixit fixit;
        fixit.__set_action(rpc::FixitAction::PARAMETER_VALUE);
        fixit.__set_location(location(locationId));
        fixit.__set_paramId(param);
        fixit.__set_paramValue(value);
        return fixit;
    }

    // at() throws std::out_of_range when the parameter is not exposed, which gtest reports as a
    // failed test rather than a silently empty value.
    std::string value(const std::string &locationId, const std::string &param)
    {
        const rpc::PersonalityResponse p = core->personality(location(locationId), true);
        return p.personality.exposedMembers.at(param);
    }

    // Reducing a queue to its type codes lets a whole queue, order included, be compared with a
    // single vector equality.
    static std::vector<int> types(const std::vector<rpc::ServerMessage> &messages)
    {
        std::vector<int> result;
        for (const auto &m : messages)
            result.push_back(m.type);
        return result;
    }

    // Session ids, zero until SetUp stores what openSession returned.
    int first = 0;
    int second = 0;
};

// The core over a copy of the protected sample design, whose domains have instance names of their own.
class KvProtectionCoreTest : public KvServerCoreTest
{
protected:
    // Set in the constructor so the name is already in place when gtest later calls the inherited
    // SetUp.
    KvProtectionCoreTest() { designName = QStringLiteral("protection.velden"); }
};

} // namespace

// The first fix-it is valid and the second is not. The error counts from 1 and names the second
// fix-it, baudRate still reads 115200, and neither session gets a message, so a refused batch
// leaves the valid part unapplied too.
TEST_F(KvServerCoreTest, RefusedBatchChangesNothing)
{
    const rpc::Response refused = core->applyFixits(
        first, {parameterFixit("uart[0]", "baudRate", "9600"), parameterFixit("uart[0]", "parity", "sometimes")});
    EXPECT_EQ(refused.type, rpc::ResponseType::ERROR);
    EXPECT_NE(refused.message.find("fix-it 2 (PARAMETER_VALUE on 'uart[0]')"), std::string::npos) << refused.message;
    EXPECT_EQ(value("uart[0]", "baudRate"), "115200");
    EXPECT_TRUE(core->takeServerMessages(first).empty());
    EXPECT_TRUE(core->takeServerMessages(second).empty());
}

TEST_F(KvServerCoreTest, AcceptedChangeIsAnnouncedToEverySession)
{
    const rpc::Response ok = core->applyFixits(first, {parameterFixit("port[0].pin[0]", "drive", "opendrain")});
    ASSERT_EQ(ok.type, rpc::ResponseType::OK) << ok.message;
    EXPECT_EQ(value("port[0].pin[0]", "drive"), "opendrain");

    // The change is reported with the pin first and then its parent port, and dirtyState marks the
    // design as unsaved.
    const auto mine = core->takeServerMessages(first);
    ASSERT_EQ(types(mine), std::vector<int>{rpc::ServerMessageType::STATE_CHANGED});
    ASSERT_EQ(mine[0].changedLocations.size(), 2u);
    EXPECT_EQ(mine[0].changedLocations[0].id, "port[0].pin[0]");
    EXPECT_EQ(mine[0].changedLocations[1].id, "port[0]");
    EXPECT_TRUE(mine[0].dirtyState);
    // The other configurator's snapshots no longer match what it shows.
    EXPECT_EQ(types(core->takeServerMessages(second)),
              (std::vector<int>{rpc::ServerMessageType::STATE_CHANGED, rpc::ServerMessageType::SNAPSHOTS_INVALID}));
    // Taking messages empties the queue, so a second take right after finds nothing.
    EXPECT_TRUE(core->takeServerMessages(first).empty());
}

TEST_F(KvServerCoreTest, OnlyOneSessionEditsAtATime)
{
    // An edit with no explicit acquire still makes the first session the editor.
    ASSERT_EQ(core->setAliases(first, location("uart[0]"), {"CONSOLE"}).type, rpc::ResponseType::OK);

    const std::string expected = "Another configurator (first, pid 11) is editing this design.";
    // Acquiring, editing and discarding from the second session are all refused with the same text
    // naming the holder.
    EXPECT_EQ(core->acquireEditPermission(second).message, expected);
    EXPECT_EQ(core->setAliases(second, location("uart[0]"), {"OTHER"}).message, expected);
    EXPECT_EQ(core->discardEdits(second).message, expected);
    // The refused alias change left the first session's alias in place.
    EXPECT_EQ(core->aliases(location("uart[0]")), std::vector<std::string>{"CONSOLE"});

    // Closing the holder's session releases the permission for others.
    core->closeSession(first);
    EXPECT_EQ(core->acquireEditPermission(second).type, rpc::ResponseType::OK);
}

TEST_F(KvServerCoreTest, SnapshotsAndDiscardBringOlderStatesBack)
{
    // A snapshot needs no session and returns an id that restoreSnapshot takes back later.
    const std::string snapshot = core->takeSnapshot();
    ASSERT_EQ(core->applyFixits(first, {parameterFixit("uart[0]", "baudRate", "9600")}).type, rpc::ResponseType::OK);
    core->takeServerMessages(first);

    // Restoring takes baudRate back to 115200 and asks for a complete refresh rather than listing
    // changed locations.
    ASSERT_EQ(core->restoreSnapshot(first, snapshot).type, rpc::ResponseType::OK);
    EXPECT_EQ(value("uart[0]", "baudRate"), "115200");
    EXPECT_EQ(types(core->takeServerMessages(first)),
              std::vector<int>{rpc::ServerMessageType::COMPLETE_REFRESH_REQUIRED});
    // Both an empty id and an id the core never handed out are refused.
    for (const std::string &bad : {std::string(), std::string("snap-999")})
        EXPECT_EQ(core->restoreSnapshot(first, bad).type, rpc::ResponseType::ERROR);

    ASSERT_EQ(core->applyFixits(first, {parameterFixit("uart[0]", "parity", "odd")}).type, rpc::ResponseType::OK);
    core->takeServerMessages(first);
    // Discarding returns parity to its loaded value "none" and again asks for a complete refresh.
    ASSERT_EQ(core->discardEdits(first).type, rpc::ResponseType::OK);
    EXPECT_EQ(value("uart[0]", "parity"), "none");
    EXPECT_EQ(types(core->takeServerMessages(first)),
              std::vector<int>{rpc::ServerMessageType::COMPLETE_REFRESH_REQUIRED});
    // Nothing left to discard: no message.
    ASSERT_EQ(core->discardEdits(first).type, rpc::ResponseType::OK);
    EXPECT_TRUE(core->takeServerMessages(first).empty());
}

// The device list is set to two copies of the fixture's sample part.
TEST_F(KvServerCoreTest, DeviceChangeAsksForAFullRefresh)
{
    rpc::Fixit devices;
    devices.__set_action(rpc::FixitAction::SET_DEVICES);
    const std::string mpn = kvtest::KvFixtureSuite::sampleMpn().toStdString();
    devices.__set_devices({mpn, mpn});
    ASSERT_EQ(core->applyFixits(first, {devices}).type, rpc::ResponseType::OK);

    const auto messages = core->takeServerMessages(first);
    // A device change sends a complete refresh first, then DEVICES_CHANGED with a mapping from old
    // to new device ids.
    ASSERT_EQ(types(messages), (std::vector<int>{rpc::ServerMessageType::COMPLETE_REFRESH_REQUIRED,
                                                 rpc::ServerMessageType::DEVICES_CHANGED}));
    // The existing device keeps its id, and a second device is added beside it.
    EXPECT_EQ(messages[1].deviceMapping, (std::map<std::string, std::string>{{"dev0", "dev0"}}));
    EXPECT_EQ(core->devices().size(), 2u);
}

// The loop makes kMaxQueuedMessages + 1 changes, alternating 19200 (even i) and 9600 (odd i), so
// each one differs from the value before it. i = 0 moves baudRate off 115200.
TEST_F(KvServerCoreTest, SilentClientGetsOneRefreshInsteadOfAnEndlessQueue)
{
    for (std::size_t i = 0; i <= KvServerCore::kMaxQueuedMessages; ++i)
        core->applyFixits(first, {parameterFixit("uart[0]", "baudRate", i % 2 ? "9600" : "19200")});
    // The second session never drained its queue, and after the overflow it holds just these two
    // messages in this order.
    EXPECT_EQ(types(core->takeServerMessages(second)),
              (std::vector<int>{rpc::ServerMessageType::SNAPSHOTS_INVALID,
                                rpc::ServerMessageType::COMPLETE_REFRESH_REQUIRED}));
}

// Each listed method of the session throws TApplicationException with a text built from the
// method's name and a fixed suffix.
TEST_F(KvServerCoreTest, UncalledMethodsAnswerNotImplemented)
{
    const KvFaultPlan noFaults;
    // A session over the shared core, with an empty fault plan and the fixture's log.
    KvServerSession session(*core, noFaults, log);
    rpc::Response response;
    std::string text;
    // The lambdas capture response and text by reference, so one set of output variables serves
    // every call.
    const std::vector<std::pair<const char *, std::function<void()>>> calls = {
        {"filename", [&] { session.filename(text); }},
        {"isFileModified", [&] { session.isFileModified(); }},
        {"setMemoryRegions", [&] { session.setMemoryRegions(response, "dev0", {}); }},
        {"setMemoryRegions2", [&] { session.setMemoryRegions2(response, "dev0", {}); }},
        {"applyFixit", [&] { session.applyFixit(response, rpc::Fixit()); }},
        {"applyChanges", [&] { session.applyChanges(response, {}); }},
        {"setLocationsEnabled", [&] { session.setLocationsEnabled(response, {}); }},
        {"setLocationsDisabled", [&] { session.setLocationsDisabled(response, {}); }},
        {"setPersonalityTemplate", [&] { session.setPersonalityTemplate(response, {}, {}); }},
        {"isLocationEnabled", [&] { session.isLocationEnabled({}); }},
        {"canEnableLocation", [&] { session.canEnableLocation({}); }},
        {"autoAssignRequiredSignals", [&] { session.autoAssignRequiredSignals(response, {}); }},
        {"setDevices", [&] { session.setDevices(response, {"VM0S32-QFN32"}); }},
        {"calculatePlacements",
         [&] {
             rpc::ChangeDataResponse r;
             session.calculatePlacements(r, {}, 1, rpc::PlacementHandling::RETAIN_ALL, "dev0");
         }},
    };
    for (const auto &[name, call] : calls) {
        SCOPED_TRACE(name);
        try {
            call();
            // Reached only if the call returned normally. An exception of another type escapes the
            // catch, and gtest reports it as a failure.
            ADD_FAILURE() << "no exception";
        } catch (const apache::thrift::TApplicationException &e) {
            EXPECT_EQ(std::string(e.what()), std::string(name) + " is not implemented by tarnhold-server");
        }
    }
}

TEST_F(KvServerCoreTest, SaveNeverWritesOverAnotherProgramsChange)
{
    const QString design = dir.filePath(QStringLiteral("demo.velden"));
    const QByteArray loaded = kvtest::readFile(design);
    // An unsaved change, so saveFile has something to write.
    ASSERT_EQ(core->applyFixits(first, {parameterFixit("uart[0]", "baudRate", "9600")}).type, rpc::ResponseType::OK);

    // Our own saves follow one another freely.
    ASSERT_EQ(core->saveFile(first, false).type, rpc::ResponseType::OK);
    // A second save right after the first succeeds, so the core's own saves do not count as
    // changes by another program.
    ASSERT_EQ(core->saveFile(first, false).type, rpc::ResponseType::OK);
    // A new value whose text, "19200", can later be found in the saved file.
    ASSERT_EQ(core->applyFixits(first, {parameterFixit("uart[0]", "baudRate", "19200")}).type, rpc::ResponseType::OK);

    const QString other = dir.filePath(QStringLiteral("other.velden"));
    struct Case
    {
        const char *name;
        std::function<void()> change;
    } cases[] = {
        {"rewritten in place", [&] {
             QFile file(design);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             file.write(loaded + "<!-- edited elsewhere -->\n");
         }},
        {"replaced by a renamed file", [&] {
             kvtest::writeFile(other, loaded);
             ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(design).constData()), 0);
         }},
        {"a folder in its place", [&] {
             ASSERT_TRUE(QFile::remove(design));
             ASSERT_TRUE(QDir().mkdir(design));
         }},
    };
    // The cases run in order, and each one ends with a save, so the next case starts from the file
    // that save wrote.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        // Keep the other program's bytes for comparison, or nothing when the path is no longer a
        // regular file.
        const QByteArray theirs = QFileInfo(design).isFile() ? kvtest::readFile(design) : QByteArray();
        // Even with the second argument true, saving is refused while the file on disk differs
        // from what the core last read or wrote.
        const rpc::Response refused = core->saveFile(first, true);
        EXPECT_EQ(refused.type, rpc::ResponseType::ERROR);
        EXPECT_NE(refused.message.find("was changed by another program"), std::string::npos) << refused.message;
        // When a file is there, it is left byte for byte as the other program made it.
        if (QFileInfo(design).isFile()) {
            EXPECT_EQ(kvtest::readFile(design), theirs);
        }
        // The refusal keeps the unsaved edit in memory.
        EXPECT_EQ(value("uart[0]", "baudRate"), "19200");

        // Once their version is moved away, the edits are saved.
        ASSERT_TRUE(QFileInfo(design).isDir() ? QDir().rmdir(design) : QFile::rename(design, other + ".kept"));
        QFile::remove(other + ".kept");
        ASSERT_EQ(core->saveFile(first, false).type, rpc::ResponseType::OK);
        EXPECT_TRUE(kvtest::readFile(design).contains("19200"));
    }
}

TEST_F(KvServerCoreTest, NewDesignIsNotWrittenOverAFileThatAppeared)
{
    const QString path = dir.filePath(QStringLiteral("new.velden"));
    // A second design read from the demo file, given to a new core under a path where no file
    // exists yet.
    auto created = KvDesignFile::read(dir.filePath(QStringLiteral("demo.velden")), *library);
    ASSERT_TRUE(created);
    KvServerCore fresh(created.value(), path, library, false, log);
    const int session = fresh.openSession();
    // A file appears at the path after the core was made, and the first save is refused without
    // touching it.
    kvtest::writeFile(path, "someone else's file");
    EXPECT_EQ(fresh.saveFile(session, false).type, rpc::ResponseType::ERROR);
    EXPECT_EQ(kvtest::readFile(path), "someone else's file");
    ASSERT_TRUE(QFile::remove(path));
    // Once the path is free again, the save goes through.
    EXPECT_EQ(fresh.saveFile(session, false).type, rpc::ResponseType::OK);
}

TEST(KvDesignFileWrite, ReplacesTheTargetWholeAndLeavesNothingBeside)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("d.velden"));
    const QString link = dir.filePath(QStringLiteral("link.velden"));
    kvtest::writeFile(target, "old");
    // Mode 0600 is set here so the test can check the rewritten file still has it.
    ASSERT_TRUE(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    ASSERT_TRUE(QFile::link(target, link));

    // Written through the link: the file it names gets the bytes and keeps its mode.
    EXPECT_EQ(KvDesignFile::writeAtomically(link, "new"), QString());
    EXPECT_EQ(kvtest::readFile(target), "new");
    // The link stays a link, and target receives the new bytes.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
    // The mask 07777 keeps the permission and setuid/setgid/sticky bits and drops the file-type
    // bits, so only the mode is compared.
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    const QString fresh = dir.filePath(QStringLiteral("fresh.velden"));
    // Writing a path that does not exist yet creates the file.
    EXPECT_EQ(KvDesignFile::writeAtomically(fresh, "first"), QString());
    EXPECT_EQ(kvtest::readFile(fresh), "first");

    const QString missing = dir.filePath(QStringLiteral("no/such/folder.velden"));
    // A missing parent folder yields an error that starts with "Cannot write " and the path.
    EXPECT_TRUE(KvDesignFile::writeAtomically(missing, "x").startsWith(QStringLiteral("Cannot write ") + missing));
    // Hidden entries are listed too, so any dot-named file left beside the targets, even by the
    // failed write, would show up here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("d.velden"), QStringLiteral("fresh.velden"), QStringLiteral("link.velden")}));
}

// The generated header goes only into a real "GeneratedSource" folder of the design's, and
// never through a link planted there.
TEST_F(KvServerCoreTest, GeneratedSourceIsNeverWrittenThroughALink)
{
    struct Case
    {
        const char *name;
        std::function<void(const QString &generated, const QString &outside)> plant;
        bool generated;
    };
    // A link in place of the folder itself fails generation, while a link in place of the header
    // inside a real folder is replaced by a regular file.
    const Case cases[] = {
        {"GeneratedSource links to another folder",
         [](const QString &generated, const QString &outside) { ASSERT_TRUE(QFile::link(outside, generated)); },
         false},
        {"hw_config.h links to another file",
         [](const QString &generated, const QString &outside) {
             ASSERT_TRUE(QDir().mkpath(generated));
             ASSERT_TRUE(QFile::link(outside + QStringLiteral("/victim.h"), generated + QStringLiteral("/hw_config.h")));
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString generated = dir.filePath(QStringLiteral("GeneratedSource"));
        // QFile::remove deletes a link left by an earlier case, and removeRecursively a real
        // folder, so each case starts with nothing at the path.
        QFile::remove(generated);
        QDir(generated).removeRecursively();
        // A new outside folder per case, holding a file whose bytes must survive.
        QTemporaryDir outside;
        kvtest::writeFile(outside.filePath(QStringLiteral("victim.h")), "precious");
        c.plant(generated, outside.path());

        const rpc::Response response = core->generateCode("");
        if (c.generated) {
            EXPECT_EQ(response.type, rpc::ResponseType::OK) << response.message;
            // The header link became a regular file holding the generated include guard.
            EXPECT_FALSE(QFileInfo(generated + QStringLiteral("/hw_config.h")).isSymLink());
            EXPECT_TRUE(kvtest::readFile(generated + QStringLiteral("/hw_config.h")).contains("#ifndef HW_CONFIG_H"));
        } else {
            EXPECT_EQ(response.type, rpc::ResponseType::ERROR);
            // The error names the generated folder's path and says it is a link.
            EXPECT_EQ(response.message, "code generation failed: Cannot write " + generated.toStdString()
                                            + ": it is a link, not a folder of the design.");
        }
        // In both cases the outside folder holds only its one file, with its bytes unchanged.
        EXPECT_EQ(QDir(outside.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("victim.h")});
        EXPECT_EQ(kvtest::readFile(outside.filePath(QStringLiteral("victim.h"))), "precious");
    }
}

TEST_F(KvServerCoreTest, RoutesShareTheBusAndTheReservedOneKeepsItsLocksOff)
{
    const rpc::RouteResult before = core->routeData("dev0");
    ASSERT_EQ(before.response.type, rpc::ResponseType::OK);
    ASSERT_EQ(before.routes.size(), 3u);
    // References into before.routes, valid for as long as before lives. Here second names a route
    // and hides the session id member, so first below is still a session.
    const rpc::Route &adc = before.routes[0];
    const rpc::Route &second = before.routes[1];
    const rpc::Route &reference = before.routes[2];
    EXPECT_EQ(second.id, "amux[1]");
    EXPECT_EQ(second.terminals, (std::vector<std::string>{"port[1].pin[1]", "sar[0].vplus"}));
    // The demo design locks the first route; the second offers the same bus as its rest.
    EXPECT_EQ(adc.locked.wires, (std::vector<std::string>{"amuxbus_a", "sar0_vplus"}));
    EXPECT_EQ(second.unlocked.wires, (std::vector<std::string>{"amuxbus_a", "sar0_vplus"}));
    EXPECT_EQ(second.unlocked.switches, (std::vector<std::string>{"sw_p11_amuxa", "sw_amuxa_sar0"}));
    EXPECT_FALSE(adc.reserved || second.reserved);
    EXPECT_TRUE(adc.reservedReason.empty() && second.reservedReason.empty());
    // The third route is reserved, with a reason the refusal below repeats.
    EXPECT_TRUE(reference.reserved);
    EXPECT_EQ(reference.reservedReason, "Held by the reference buffer.");
    EXPECT_EQ(reference.terminals, std::vector<std::string>{"sar[0].vref"});

    // Locking the second route leaves the first as it was.
    rpc::RouteUpdate lockSecond;
    lockSecond.__set_id("amux[1]");
    rpc::RouteResources resources;
    resources.__set_switches({"sw_p11_amuxa", "sw_amuxa_sar0"});
    lockSecond.__set_locked(resources);
    // The update names the route by id and locks only the switches given in resources.
    const rpc::Response locked = core->routeUpdate(first, "dev0", lockSecond);
    ASSERT_EQ(locked.type, rpc::ResponseType::OK) << locked.message;
    const rpc::RouteResult after = core->routeData("dev0");
    // The first route's locks are untouched.
    EXPECT_EQ(after.routes[0].locked.switches, adc.locked.switches);
    EXPECT_EQ(after.routes[1].locked.switches, (std::vector<std::string>{"sw_p11_amuxa", "sw_amuxa_sar0"}));
    // After locking its switches, the second route still lists the shared wires as unlocked.
    EXPECT_EQ(after.routes[1].unlocked.wires, (std::vector<std::string>{"amuxbus_a", "sar0_vplus"}));

    // The reserved route takes no locks.
    rpc::RouteUpdate lockReference;
    lockReference.__set_id("amux[2]");
    // The same resources object is reused with its switch list replaced.
    resources.__set_switches({"sw_vref_sar0"});
    lockReference.__set_locked(resources);
    const rpc::Response refused = core->routeUpdate(first, "dev0", lockReference);
    EXPECT_EQ(refused.type, rpc::ResponseType::ERROR);
    // The refusal is prefixed with "performRouteUpdate" and carries the route's reservation
    // reason.
    EXPECT_EQ(refused.message, "performRouteUpdate: route 'amux[2]' is reserved: Held by the reference buffer.");
    // The reserved route's locked switches stay empty after the refusal.
    EXPECT_TRUE(core->routeData("dev0").routes[2].locked.switches.empty());
}

TEST_F(KvProtectionCoreTest, DefaultNamesAreTheInstanceNamesOfTheDesign)
{
    // Enabled locations: the design's instance names, as the generated code has them.
    const std::pair<const char *, const char *> enabled[] = {
        {"domain[0]", "secure_domain"}, {"domain[1]", "shared_domain"}, {"sau[0]", "sau_0"},
        {"ppc[0]", "ppc_0"},           {"memory[0]", "memory_0"},       {"clk_hf", "clk_hf"},
    };
    // For each enabled location, defaultName and the personality's defaultName agree on the
    // design's instance name.
    for (const auto &[id, name] : enabled) {
        SCOPED_TRACE(id);
        EXPECT_EQ(core->defaultName(location(id)), name);
        const rpc::PersonalityResponse p = core->personality(location(id), false);
        ASSERT_EQ(p.response.type, rpc::ResponseType::OK) << p.response.message;
        EXPECT_EQ(p.personality.defaultName, name);
    }
    const std::string preview = core->codePreview(location("domain[0]"));
    // The preview's defines use the instance name in upper case, e.g. secure_domain becomes
    // SECURE_DOMAIN_DOMAINID.
    EXPECT_NE(preview.find("#define SECURE_DOMAIN_DOMAINID "), std::string::npos) << preview;

    // The others: the name that enabling starts from; an unknown location has none.
    EXPECT_EQ(core->defaultName(location("uart[0]")), "uart_0");
    // Only the last part of a nested location gives the name: port[0].pin[2] yields pin_2.
    EXPECT_EQ(core->defaultName(location("port[0].pin[2]")), "pin_2");
    EXPECT_EQ(core->defaultName(location("nowhere")), "");

    // A disabled domain goes back to its location's name.
    rpc::Fixit disable;
    disable.__set_action(rpc::FixitAction::DISABLE_BLOCK);
    disable.__set_location(location("domain[0]"));
    // Disabling domain[0] sends its default name back to the one made from its location, while
    // domain[1] keeps its instance name.
    ASSERT_EQ(core->applyFixits(first, {disable}).type, rpc::ResponseType::OK);
    EXPECT_EQ(core->defaultName(location("domain[0]")), "domain_0");
    EXPECT_EQ(core->defaultName(location("domain[1]")), "shared_domain");
}
