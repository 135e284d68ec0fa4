/*
 * Tests the design-file manager against a mocked configurator back end. Each fixture test writes a
 * minimal design into a temporary folder. makeManager builds a MockedDesignFileManager with fresh
 * recording prompts and a shared mock server, and answerDesign or openTwoDevices loads the mock
 * with the answers of an ordinary open. The cases follow the manager through its life: opening,
 * creating a new design, naming devices, turning polled server messages and change records into
 * signals, saving with and without code generation, closing and destruction. TearDown destroys the
 * manager before it resets the catalog factory and current folder, so no state carries over to the
 * next test.
 */
#include "tests/design/kvdesignfiletestsupport.h"

#include "tests/common/testutils.h"
#include "toolkit/design/kvdesigndata.h"
#include "toolkit/design/kvdesignfiledevicemodifier.h"
#include "toolkit/design/kvdevicechanges.h"
#include "toolkit/design/kvdesignfilefixup.h"
#include "toolkit/notices/kvfixitbatch.h"
#include "toolkit/notices/kvlocation.h"
#include "toolkit/notices/kvlocationinfolocation.h"
#include "toolkit/notices/kvnoticefixup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QUndoCommand>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

using namespace kvtest;
using velden::config_toolkit::KvDesignData;
using velden::config_toolkit::KvDeviceChanges;
using velden::config_toolkit::KvDeviceInfo;
using velden::config_toolkit::KvMpnCheckRequest;
using velden::config_toolkit::KvOpenNewFileData;
using ::testing::_;
using ::testing::ElementsAre;
using ::testing::InSequence;
using ::testing::NiceMock;
using ::testing::SetArgReferee;
using ::testing::StrictMock;
using ::testing::Throw;

namespace {

using Shown = RecordingPrompts::Shown;
using Devices = std::vector<rpc::DeviceDesc>;

// Builds an expected prompt of kind "error" with the given text and info and an empty last field,
// to compare against what RecordingPrompts saw.
Shown error(const QString &text, const QString &info = {})
{
    return {QStringLiteral("error"), text, info, QString()};
}

// std::set keeps ids sorted, so the joined text is stable: {"uart[0]", "clk"} gives "clk,uart[0]".
QString joined(const std::set<QString> &ids)
{
    QStringList list(ids.begin(), ids.end());
    return list.join(QLatin1Char(','));
}

// Shows an absent optional as "-", so signal arguments can be logged as plain text and compared
// line by line.
QString opt(const std::optional<QString> &v)
{
    return v ? *v : QStringLiteral("-");
}

// A present bool prints as 0 or 1 and an absent one as "-".
QString opt(const std::optional<bool> &v)
{
    return v ? QString::number(*v) : QStringLiteral("-");
}

// A root-cause notice on the baud parameter of uart[0] on dev0, with fixits described from "fix 0"
// upward; fixits = 2 gives "fix 0" and "fix 1".
rpc::Notice notice(rpc::NoticeSeverity::type severity, const std::string &message, int fixits = 0)
{
    rpc::Notice n;
    n.__set_ownerPath({"design", "dev0", "uart[0]", "", "baud"});
    n.__set_ownerPathDisplay("UART 0");
    n.__set_severity(severity);
    n.__set_message(message);
    n.__set_isRootCause(true);
    for (int i = 0; i < fixits; ++i) {
        rpc::Fixit fixit;
        fixit.__set_description("fix " + std::to_string(i));
        n.fixits.push_back(fixit);
    }
    return n;
}

} // namespace

class DesignFileManagerTest : public ::testing::Test
{
protected:
    // The design file only has to exist. The current folder is saved so that TearDown can restore
    // it, whatever a test did.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_design = m_dir.filePath(QStringLiteral("a.velden"));
        kvtest::writeFile(m_design, "<Design/>");
        m_savedCurrent = QDir::currentPath();
    }

    void TearDown() override
    {
        // The manager is destroyed first, while the catalog factory and current folder are still
        // as it found them.
        m_manager.reset();
        velden::config_toolkit::setDeviceCatalogFactory({});
        QDir::setCurrent(m_savedCurrent);
    }

    // Each call replaces both the prompts and the manager, so a loop can build a fresh pair per
    // case. The caller keeps the returned server to set expectations. A NiceMock is used by
    // default; a StrictMock makes any call the test did not expect fail.
    template <typename Mock = NiceMock<MockConfiguratorServer>>
    std::shared_ptr<Mock> makeManager(std::optional<KvMpnCheckRequest> mpnCheck = std::nullopt,
                                      bool acquireEditPermission = false)
    {
        auto server = std::make_shared<Mock>();
        m_prompts = new RecordingPrompts;
        // The manager receives the prompts; m_prompts keeps only a raw pointer for the test to
        // read while this manager lives.
        m_manager = std::make_unique<MockedDesignFileManager>(m_prompts, server, mpnCheck, acquireEditPermission);
        return server;
    }

    // The answers of an ordinary design with the devices given.
    static void answerDesign(MockConfiguratorServer &server, const Devices &devices)
    {
        // Defaults only (ON_CALL), so tests can add EXPECT_CALLs on top of them. Edit permission,
        // saving and code generation all answer OK.
        ON_CALL(server, getDevices(_)).WillByDefault(SetArgReferee<0>(devices));
        ON_CALL(server, getDeviceLibraryPaths(_))
            .WillByDefault(SetArgReferee<0>(std::vector<std::string>{"/libs/a.xml"}));
        ON_CALL(server, logFileName(_)).WillByDefault(SetArgReferee<0>(std::string("/tmp/server.log")));
        ON_CALL(server, acquireEditPermission(_)).WillByDefault(SetArgReferee<0>(response(rpc::ResponseType::OK)));
        ON_CALL(server, saveFile(_, _)).WillByDefault(SetArgReferee<0>(response(rpc::ResponseType::OK)));
        ON_CALL(server, generateCode(_, _)).WillByDefault(SetArgReferee<0>(response(rpc::ResponseType::OK)));
    }

    // A manager with an open design of two devices.
    std::shared_ptr<NiceMock<MockConfiguratorServer>> openTwoDevices()
    {
        auto server = makeManager();
        answerDesign(*server, {deviceDesc("dev0", "A"), deviceDesc("dev1", "B")});
        // Prompts raised during the open are cleared, so each test compares only what its own
        // steps show.
        EXPECT_TRUE(m_manager->openFile(m_design));
        m_prompts->shown.clear();
        return server;
    }

    // Removed when the fixture ends, taking the design and any files a test wrote with it.
    QTemporaryDir m_dir;
    QString m_design;
    QString m_savedCurrent;
    RecordingPrompts *m_prompts = nullptr;
    std::unique_ptr<MockedDesignFileManager> m_manager;
};

// A manager with no design open. The strict mock shows that close and a poll make no back-end
// call.
TEST_F(DesignFileManagerTest, StartsClosed)
{
    auto server = makeManager<StrictMock<MockConfiguratorServer>>();
    EXPECT_EQ(m_manager->deviceCatalog(), nullptr);
    EXPECT_FALSE(m_manager->isPolling());
    EXPECT_FALSE(m_manager->undoEnabled());
    EXPECT_TRUE(m_manager->devices().empty());
    // An unknown device id throws std::out_of_range instead of returning null.
    EXPECT_THROW(m_manager->deviceModifier(QStringLiteral("dev0")), std::out_of_range);
    EXPECT_EQ(m_manager->userPrompts(), m_prompts);
    // Nothing to close and nothing to ask.
    EXPECT_TRUE(m_manager->close());
    m_manager->processServerMessages();
}

// Pins down the back-end call order of an open: devices, file property messages, library paths,
// then edit permission and the MPN list if asked for, then the log file name, two more device
// reads and one memory location per device.
TEST_F(DesignFileManagerTest, OpenCallsTheBackEndInOrder)
{
    struct Case
    {
        const char *name;
        bool acquireEditPermission;
        std::optional<KvMpnCheckRequest> mpnCheck;
        std::vector<std::string> checkedMpns;
    };
    // Case 2 sends its explicit MPN list. Case 3 has an empty list, so the MCU followed by its
    // coprocessor is checked instead.
    const std::vector<Case> cases = {
        {"plain", false, std::nullopt, {}},
        {"edit permission and MPN list", true,
         KvMpnCheckRequest(QStringLiteral("M"), {QStringLiteral("C")}, {QStringLiteral("A"), QStringLiteral("B")}),
         {"A", "B"}},
        {"MCU and coprocessor checks alone", false, KvMpnCheckRequest(QStringLiteral("M"), {QStringLiteral("C")}, {}),
         {"M", "C"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto server = makeManager<StrictMock<MockConfiguratorServer>>(c.mpnCheck, c.acquireEditPermission);
        FakeEnvironment environment;
        ScopedEnvironment scoped(&environment);
        // The catalog knows only MPN A, so dev0 is the only device whose MPN it recognises.
        velden::config_toolkit::setDeviceCatalogFactory(
            [](const auto &) { return std::make_unique<FakeCatalog>(QStringList{QStringLiteral("A")}); });
        const Devices devices = {deviceDesc("dev0", "A", std::string("mcu")), deviceDesc("dev1", "B")};
        {
            InSequence order;
            EXPECT_CALL(*server, getDevices(_)).WillOnce(SetArgReferee<0>(devices));
            EXPECT_CALL(*server, getFilePropertyMessages(_));
            EXPECT_CALL(*server, getDeviceLibraryPaths(_))
                .WillOnce(SetArgReferee<0>(std::vector<std::string>{"/libs/a.xml"}));
            if (c.acquireEditPermission)
                EXPECT_CALL(*server, acquireEditPermission(_))
                    .WillOnce(SetArgReferee<0>(response(rpc::ResponseType::OK)));
            if (c.mpnCheck)
                EXPECT_CALL(*server, setMpnsToVerify(_, c.checkedMpns));
            EXPECT_CALL(*server, logFileName(_)).WillOnce(SetArgReferee<0>(std::string("/tmp/server.log")));
            EXPECT_CALL(*server, getDevices(_)).Times(2).WillRepeatedly(SetArgReferee<0>(devices));
            // Only dev0 answers with a memory location. The call for dev1 sets nothing, so dev1
            // loads no memory data.
            EXPECT_CALL(*server, getMemoryLocation(_, "dev0"))
                .WillOnce(SetArgReferee<0>(locationInfo("dev0", "memory[0]")));
            EXPECT_CALL(*server, getMemoryLocation(_, "dev1"));
        }

        ASSERT_TRUE(m_manager->openFile(m_design));

        // connects records each connect the manager makes. An open of an existing design passes
        // the library paths from the back end, the create flag false and no MPNs.
        ASSERT_EQ(m_manager->connects.size(), 1u);
        EXPECT_EQ(m_manager->connects[0].path, m_design);
        EXPECT_EQ(m_manager->connects[0].libraries, QStringList{QStringLiteral("/libs/a.xml")});
        EXPECT_FALSE(m_manager->connects[0].create);
        EXPECT_TRUE(m_manager->connects[0].mpns.isEmpty());
        EXPECT_EQ(m_manager->fileName(), m_design);
        EXPECT_TRUE(m_manager->isPolling());
        EXPECT_NE(m_manager->deviceCatalog(), nullptr);
        EXPECT_EQ(m_manager->deviceModifier(QStringLiteral("dev1"))->device().mpn(), QStringLiteral("B"));
        // Only the device with a memory location that the catalog knows loads memory data.
        EXPECT_EQ(environment.memoryLoads, QStringList{QStringLiteral("a.velden")});
        EXPECT_TRUE(m_prompts->shown.empty());
        // The manager is destroyed before the mock is verified, so all of this case's calls are
        // counted before the next case builds a new manager.
        m_manager.reset();
        ::testing::Mock::VerifyAndClearExpectations(server.get());
    }
}

// Every failed open must leave the manager with no polling, connection or catalog. The connects
// column separates failures found before connecting from those found after.
TEST_F(DesignFileManagerTest, OpenFailuresAreReported)
{
    // A declined lock deletion is the one connect failure that shows no prompt at all.
    const auto declined =
        client::HardwareConfigClientError(client::HardwareConfigClientErrc::LockDeletionDeclined, {}, "/x.lock");
    const auto notFound = client::HardwareConfigClientError(client::HardwareConfigClientErrc::ServerNotFound,
                                                            "\"tarnhold-server\" not found in tools directory", {});
    struct Case
    {
        const char *name;
        QString path;
        std::function<void(MockedDesignFileManager &, MockConfiguratorServer &)> setup;
        bool opened;
        bool connects;
        std::function<std::vector<Shown>(const QString &path)> shown;
    };
    const QString design = m_design;
    auto nothing = [](MockedDesignFileManager &, MockConfiguratorServer &) {};
    // An empty path shows no info line, while a folder is reported as not found with its path as
    // info.
    const std::vector<Case> cases = {
        {"empty path", QString(), nothing, false, false,
         [](const QString &) { return std::vector<Shown>{error("Error loading file. File not found.")}; }},
        {"a folder", m_dir.path(), nothing, false, false,
         [](const QString &p) { return std::vector<Shown>{error("Error loading file. File not found.", p)}; }},
        {"library check", design,
         [](MockedDesignFileManager &m, MockConfiguratorServer &) {
             // The library check fails before any connect, and its text is appended to the error
             // with a trailing space.
             m.libraryInfo = velden::config_toolkit::makeErrorInfo(QStringLiteral("No libraries."));
         },
         false, false,
         [](const QString &p) { return std::vector<Shown>{error("Error loading file. No libraries. ", p)}; }},
        {"client error", design,
         [notFound](MockedDesignFileManager &m, MockConfiguratorServer &) { m.connectError = notFound; }, false, true,
         [notFound](const QString &p) {
             return std::vector<Shown>{error(QStringLiteral("Error loading file. %1 ")
                                                 .arg(QString::fromStdString(client::errorText(notFound))),
                                             p)};
         }},
        {"declined lock deletion", design,
         [declined](MockedDesignFileManager &m, MockConfiguratorServer &) { m.connectError = declined; }, false, true,
         [](const QString &) { return std::vector<Shown>{}; }},
        {"devices unreadable", design,
         [](MockedDesignFileManager &, MockConfiguratorServer &s) {
             // Once connected, a failed read makes the manager discard the back end's edits before
             // it gives up.
             EXPECT_CALL(s, getDevices(_)).WillOnce(Throw(apache::thrift::TApplicationException("no devices")));
             EXPECT_CALL(s, discardEditsAsync());
         },
         false, true,
         [](const QString &p) { return std::vector<Shown>{error("Error loading file data. no devices ", p)}; }},
        {"library paths unreadable", design,
         [](MockedDesignFileManager &, MockConfiguratorServer &s) {
             EXPECT_CALL(s, getDeviceLibraryPaths(_))
                 .WillOnce(Throw(apache::thrift::TApplicationException("no paths")));
             EXPECT_CALL(s, discardEditsAsync());
         },
         false, true,
         [](const QString &p) { return std::vector<Shown>{error("Error loading file data. no paths ", p)}; }},
        {"format warning", design,
         [](MockedDesignFileManager &, MockConfiguratorServer &s) {
             // A format-change warning does not stop the open. It is shown as a warning with the
             // design path as info.
             rpc::FilePropertyMessages messages;
             messages.__set_warningFormatChangeOnSaveMsg("Saving converts the design to the new format.");
             EXPECT_CALL(s, getFilePropertyMessages(_)).WillOnce(SetArgReferee<0>(messages));
         },
         true, true,
         [](const QString &p) {
             return std::vector<Shown>{{QStringLiteral("warning"),
                                        QStringLiteral("Saving converts the design to the new format."), p, QString()}};
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto server = makeManager();
        answerDesign(*server, {deviceDesc("dev0", "A")});
        // Setup runs after answerDesign, so its EXPECT_CALLs take over from the default answers
        // for the calls they name.
        c.setup(*m_manager, *server);
        const QString path = c.path;

        // openExistingFile is called directly so that the empty path and folder cases reach its
        // own checks.
        EXPECT_EQ(m_manager->openExistingFile(path), c.opened);

        // The expected prompts are built from the path because the info line carries the path that
        // was given.
        EXPECT_EQ(m_prompts->shown, c.shown(path));
        EXPECT_EQ(m_manager->connects.size(), c.connects ? 1u : 0u);
        EXPECT_EQ(m_manager->isPolling(), c.opened);
        EXPECT_EQ(m_manager->serverConnection() != nullptr, c.opened);
        EXPECT_EQ(m_manager->deviceCatalog() != nullptr, c.opened);
        m_manager.reset();
        ::testing::Mock::VerifyAndClearExpectations(server.get());
    }
}

// startServerAhead reads the library info of a design once, and the next open of that same design
// uses that read instead of reading again. What was read ahead is used by one open only.
TEST_F(DesignFileManagerTest, AnOpenPreparedAheadTakesItsLibraryPathsOnce)
{
    auto server = makeManager();
    answerDesign(*server, {deviceDesc("dev0", "A")});
    const QString other = m_dir.filePath(QStringLiteral("b.velden"));
    kvtest::writeFile(other, "<Design/>");

    // The list changes between the ahead read and the open, so the open's connect shows which read
    // it used.
    m_manager->libraryInfo = QStringList{QStringLiteral("/libs/ahead.xml")};
    m_manager->startServerAhead(m_design);
    EXPECT_EQ(m_manager->libraryInfoReads, QStringList{m_design});
    m_manager->libraryInfo = QStringList{QStringLiteral("/libs/later.xml")};
    ASSERT_TRUE(m_manager->openFile(m_design));
    EXPECT_EQ(m_manager->libraryInfoReads, QStringList{m_design}) << "read once, ahead";
    ASSERT_EQ(m_manager->connects.size(), 1u);
    EXPECT_EQ(m_manager->connects[0].libraries, QStringList{QStringLiteral("/libs/ahead.xml")});

    // What was prepared serves one open: the next one reads for itself, and so does the open of
    // another design than the prepared one.
    ASSERT_TRUE(m_manager->closeWithPrompt());
    ASSERT_TRUE(m_manager->openFile(m_design));
    m_manager->startServerAhead(m_design);
    ASSERT_TRUE(m_manager->closeWithPrompt());
    ASSERT_TRUE(m_manager->openFile(other));
    // The reads in order: the ahead read, the second open of a.velden reading for itself, the
    // second ahead read, and the open of b.velden, which cannot use what was read ahead for
    // a.velden.
    EXPECT_EQ(m_manager->libraryInfoReads, (QStringList{m_design, m_design, m_design, other}));
    // The last open got the list current at its own read, not the one prepared ahead.
    EXPECT_EQ(m_manager->connects.back().libraries, QStringList{QStringLiteral("/libs/later.xml")});

    // Nothing is prepared for a design that is not there.
    m_manager->startServerAhead(m_dir.filePath(QStringLiteral("missing.velden")));
    EXPECT_EQ(m_manager->libraryInfoReads.size(), 4);
}

// A refused edit permission keeps nothing: no connection, modifiers, polling or file name, and no
// discardEditsAsync call, since nothing is kept to discard.
TEST_F(DesignFileManagerTest, RefusedEditPermissionLeavesNothingOpen)
{
    auto server = makeManager({}, true);
    answerDesign(*server, {deviceDesc("dev0", "A")});
    EXPECT_CALL(*server, acquireEditPermission(_))
        .WillOnce(SetArgReferee<0>(response(rpc::ResponseType::ERROR, "Another configurator is editing.")));
    EXPECT_CALL(*server, discardEditsAsync()).Times(0);

    EXPECT_FALSE(m_manager->openFile(m_design));

    EXPECT_EQ(m_prompts->shown,
              std::vector<Shown>{error("Error preparing to edit.", "Another configurator is editing.")});
    EXPECT_EQ(m_manager->serverConnection(), nullptr);
    EXPECT_THROW(m_manager->deviceModifier(QStringLiteral("dev0")), std::out_of_range);
    EXPECT_FALSE(m_manager->isPolling());
    EXPECT_TRUE(m_manager->fileName().isEmpty());
}

// The MPN check request is used up by the first open. After the close it is gone, and reopening
// the same design sends no second list.
TEST_F(DesignFileManagerTest, MpnCheckGoesOnlyToTheFirstDesign)
{
    auto server = makeManager(
        KvMpnCheckRequest(QString(), {}, {QStringLiteral("A")}));
    answerDesign(*server, {deviceDesc("dev0", "A")});
    EXPECT_CALL(*server, setMpnsToVerify(_, std::vector<std::string>{"A"})).Times(1);
    // One discard comes from the close. The reopened design is still open when the fixture
    // destroys the manager, and destruction makes no back-end call.
    EXPECT_CALL(*server, discardEditsAsync()).Times(1);

    ASSERT_TRUE(m_manager->openFile(m_design));
    ASSERT_TRUE(m_manager->closeWithPrompt());
    EXPECT_FALSE(m_manager->mpnCheckRequest().has_value());
    ASSERT_TRUE(m_manager->openFile(m_design));
}

// The new-design request carries the MPNs to check: the explicit list when there is one, otherwise
// the MCU followed by its coprocessors, otherwise nothing.
TEST_F(DesignFileManagerTest, NewDesignRequestCarriesTheCheckedMpns)
{
    struct Case
    {
        std::optional<KvMpnCheckRequest> check;
        QStringList mpns;
    };
    const std::vector<Case> cases = {
        {std::nullopt, {}},
        {KvMpnCheckRequest(QStringLiteral("M"), {QStringLiteral("C1"), QStringLiteral("C2")}, {}),
         {QStringLiteral("M"), QStringLiteral("C1"), QStringLiteral("C2")}},
        {KvMpnCheckRequest(QStringLiteral("M"), {}, {QStringLiteral("X"), QStringLiteral("Y")}),
         {QStringLiteral("X"), QStringLiteral("Y")}},
    };
    for (const Case &c : cases) {
        makeManager<StrictMock<MockConfiguratorServer>>(c.check);
        const auto request = m_manager->promptNewFileData(QStringLiteral("/d/new.velden"));
        // promptNewFileData returns the base request type; the design subtype is needed to read
        // the path and MPN list.
        const auto *design = dynamic_cast<const KvDesignData *>(request.get());
        ASSERT_NE(design, nullptr);
        EXPECT_EQ(design->dialogResult, 1);
        EXPECT_EQ(design->path, QStringLiteral("/d/new.velden"));
        EXPECT_EQ(design->mpnList, c.mpns);
    }
}

// An existing design is removed only when the user answers yes. A locked design or an empty MPN
// list is refused with an error before any question is asked, and the file is kept.
TEST_F(DesignFileManagerTest, CreateNeverRemovesADesignUnasked)
{
    const QString locked = QStringLiteral("Cannot create \"%1\" because it already exists and is locked.");
    struct Case
    {
        const char *name;
        bool exists;
        bool locked;
        QStringList mpns;
        bool replace;
        bool created;
        bool fileKept;
        std::vector<QString> shownKinds;
    };
    const std::vector<Case> cases = {
        {"new file", false, false, {QStringLiteral("A")}, true, true, false, {}},
        {"existing file, replaced", true, false, {QStringLiteral("A")}, true, true, false, {"question"}},
        {"existing file, kept", true, false, {QStringLiteral("A")}, false, false, true, {"question"}},
        {"existing locked file", true, true, {QStringLiteral("A")}, true, false, true, {"error"}},
        {"no MPNs", true, false, {}, true, false, true, {"error"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto server = makeManager();
        answerDesign(*server, {deviceDesc("dev0", "A")});
        // The answer the recording prompts give to any question this case raises.
        m_prompts->questionAnswer = c.replace;
        const QString path = m_dir.filePath(QStringLiteral("new.velden"));
        // The same path is reused by every case, so the files left by the previous case are
        // removed first.
        QFile::remove(path);
        QFile::remove(path + QStringLiteral(".lock"));
        if (c.exists)
            kvtest::writeFile(path, "old design");
        if (c.locked)
            kvtest::writeFile(path + QStringLiteral(".lock"), "PID=1\n");

        const QString created =
            m_manager->createNewFile(std::make_unique<KvDesignData>(1, path, c.mpns));

        EXPECT_EQ(created, c.created ? path : QString());
        // The mocked connect writes nothing, so a created or replaced design leaves no file at the
        // path, and only a refused creation keeps the old one.
        EXPECT_EQ(QFile::exists(path), c.fileKept);
        std::vector<QString> kinds;
        for (const Shown &s : m_prompts->shown)
            kinds.push_back(s.kind);
        EXPECT_EQ(kinds, c.shownKinds);
        if (c.locked) {
            // The locked message quotes the full path of the design.
            EXPECT_EQ(m_prompts->shown[0].text, locked.arg(path));
        }
        if (c.mpns.isEmpty()) {
            EXPECT_TRUE(m_prompts->shown[0].text.contains(QStringLiteral("No MPN information provided.")));
            EXPECT_EQ(m_prompts->shown[0].info, path);
        }
        // Only a created design connects, with the create flag set and the requested MPNs.
        ASSERT_EQ(m_manager->connects.size(), c.created ? 1u : 0u);
        if (c.created) {
            EXPECT_TRUE(m_manager->connects[0].create);
            EXPECT_EQ(m_manager->connects[0].mpns, c.mpns);
        }
        m_manager.reset();
    }
    // A request of the base type is not a design request.
    makeManager<StrictMock<MockConfiguratorServer>>();
    // A plain KvOpenNewFileData is not a KvDesignData, so an empty path comes back, and the strict
    // mock shows that no back-end call was made.
    EXPECT_TRUE(m_manager->createNewFile(std::make_unique<KvOpenNewFileData>(1, QStringLiteral("/x"))).isEmpty());
}

// A suffix "(n)" is added only to MPNs that occur more than once, counted in device order: devices
// A, B, A become "A (0)", "B", "A (1)". An empty design has no devices.
TEST_F(DesignFileManagerTest, DevicesAreNamedApartByMpn)
{
    struct Case
    {
        Devices devices;
        QStringList displayNames;
    };
    const std::vector<Case> cases = {
        {{deviceDesc("d0", "A"), deviceDesc("d1", "B"), deviceDesc("d2", "A")},
         {QStringLiteral("A (0)"), QStringLiteral("B"), QStringLiteral("A (1)")}},
        {{deviceDesc("d0", "A", std::string("mcu"))}, {QStringLiteral("A")}},
        {{}, {}},
    };
    for (const Case &c : cases) {
        auto server = makeManager();
        answerDesign(*server, c.devices);
        ASSERT_TRUE(m_manager->openFile(m_design));
        const std::vector<KvDeviceInfo> devices = m_manager->devices();
        QStringList names;
        for (const KvDeviceInfo &d : devices)
            names.append(d.displayName());
        EXPECT_EQ(names, c.displayNames);
        // Modifiers are looked up by device id and hold the same KvDeviceInfo that devices()
        // reports.
        for (std::size_t i = 0; i < devices.size(); ++i) {
            EXPECT_EQ(devices[i].id(), QString::fromStdString(c.devices[i].id));
            EXPECT_EQ(devices[i].mpn(), QString::fromStdString(c.devices[i].mpn));
            EXPECT_EQ(devices[i].category(), QString::fromStdString(c.devices[i].category));
            EXPECT_EQ(m_manager->deviceModifier(devices[i].id())->device(), devices[i]);
        }
        m_manager.reset();
    }
}

// With two devices sharing an id, the later one's modifier replaces the earlier one.
TEST_F(DesignFileManagerTest, RepeatedDeviceIdKeepsTheLastModifier)
{
    auto server = makeManager();
    answerDesign(*server, {deviceDesc("dev0", "A"), deviceDesc("dev0", "B")});
    ASSERT_TRUE(m_manager->openFile(m_design));
    EXPECT_EQ(m_manager->deviceModifier(QStringLiteral("dev0"))->device().mpn(), QStringLiteral("B"));
}

// Checks how each polled message type becomes signals. A state change emits fileModified and then
// locationChanged for each known device, in device-id order. Invalid snapshots clear the undo
// stack. A full refresh reads the devices again and replaces the modifiers. A device change emits
// its id mapping, and an unknown type is ignored.
TEST_F(DesignFileManagerTest, ServerMessagesBecomeSignals)
{
    auto stateChanged = [](std::vector<rpc::LocationInfo> locations) {
        rpc::ServerMessage m;
        m.__set_type(rpc::ServerMessageType::STATE_CHANGED);
        m.__set_changedLocations(std::move(locations));
        return m;
    };
    auto ofType = [](rpc::ServerMessageType::type type) {
        rpc::ServerMessage m;
        m.__set_type(type);
        return m;
    };
    rpc::ServerMessage devicesChanged = ofType(rpc::ServerMessageType::DEVICES_CHANGED);
    // dev1 maps to an empty id, and the pair is still emitted with an empty right side.
    devicesChanged.__set_deviceMapping({{"dev0", "dev7"}, {"dev1", ""}});

    struct Case
    {
        const char *name;
        std::vector<rpc::ServerMessage> messages;
        QStringList signalLog;
        bool replacesModifiers;
        int undoCommandsLeft;
    };
    // In these cases devX is not a device of the design, so its location is dropped. Locations are
    // grouped per device, so dev0's signals come before dev1's even when dev1 was listed first.
    const std::vector<Case> cases = {
        {"nothing happened", {}, {}, false, 1},
        {"locations of one device",
         {stateChanged({locationInfo("dev0", "uart[0]"), locationInfo("dev0", "clk"), locationInfo("devX", "a")})},
         {QStringLiteral("modified"), QStringLiteral("location dev0 clk,uart[0]")},
         false,
         1},
        {"locations of two devices",
         {stateChanged({locationInfo("dev1", "b"), locationInfo("dev0", "a")})},
         {QStringLiteral("modified"), QStringLiteral("location dev0 a"), QStringLiteral("modified"),
          QStringLiteral("location dev1 b")},
         false,
         1},
        {"snapshots invalid", {ofType(rpc::ServerMessageType::SNAPSHOTS_INVALID)}, {QStringLiteral("snapshots")},
         false, 0},
        {"complete refresh", {ofType(rpc::ServerMessageType::COMPLETE_REFRESH_REQUIRED)}, {QStringLiteral("refresh")},
         true, 1},
        {"devices changed", {devicesChanged}, {QStringLiteral("devices dev0>dev7 dev1>")}, false, 1},
        {"devices changed without mapping", {ofType(rpc::ServerMessageType::DEVICES_CHANGED)},
         {QStringLiteral("devices ")}, false, 1},
        {"unknown type", {ofType(static_cast<rpc::ServerMessageType::type>(9))}, {}, false, 1},
        {"in order",
         {ofType(rpc::ServerMessageType::SNAPSHOTS_INVALID), stateChanged({locationInfo("dev1", "x")})},
         {QStringLiteral("snapshots"), QStringLiteral("modified"), QStringLiteral("location dev1 x")},
         false,
         0},
    };
    // One undo command is pushed first, so undoCommandsLeft shows whether the message cleared the
    // stack.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto server = openTwoDevices();
        m_manager->undoStack()->push(new QUndoCommand(QStringLiteral("edit")));
        QStringList log;
        QObject::connect(m_manager.get(), &KvDesignFileManager::locationChanged,
                         [&log](const QString &device, const std::set<QString> &ids) {
                             log << QStringLiteral("location %1 %2").arg(device, joined(ids));
                         });
        QObject::connect(m_manager.get(), &KvDesignFileManager::fileModified,
                         [&log] { log << QStringLiteral("modified"); });
        QObject::connect(m_manager.get(), &KvDesignFileManager::snapshotsInvalid,
                         [&log] { log << QStringLiteral("snapshots"); });
        QObject::connect(m_manager.get(), &KvDesignFileManager::completeRefreshRequired,
                         [&log] { log << QStringLiteral("refresh"); });
        QObject::connect(m_manager.get(), &KvDesignFileManager::selectedDevicesChanged,
                         [&log](const QMap<QString, QString> &map) {
                             QStringList pairs;
                             for (auto it = map.begin(); it != map.end(); ++it)
                                 pairs << it.key() + QLatin1Char('>') + it.value();
                             log << QStringLiteral("devices ") + pairs.join(QLatin1Char(' '));
                         });
        // A QPointer becomes null when the old modifier is destroyed, so the test can watch its
        // lifetime.
        QPointer<QObject> before = m_manager->deviceModifier(QStringLiteral("dev0"));
        EXPECT_CALL(*server, getServerMessages(_)).WillOnce(SetArgReferee<0>(c.messages));
        // Only a complete refresh reads the device list again.
        EXPECT_CALL(*server, getDevices(_)).Times(c.replacesModifiers ? 1 : 0);

        m_manager->processServerMessages();

        EXPECT_EQ(log, c.signalLog);
        EXPECT_EQ(m_manager->undoStack()->count(), c.undoCommandsLeft);
        // The modifier is replaced only on a complete refresh, and a device change alone keeps it.
        EXPECT_EQ(m_manager->deviceModifier(QStringLiteral("dev0")) != before.data(), c.replacesModifiers);
        // A replaced modifier lives on until the event loop runs.
        EXPECT_FALSE(before.isNull());
        // Deferred deletions run here. Afterwards only a replaced modifier is gone.
        QCoreApplication::processEvents();
        EXPECT_EQ(before.isNull(), c.replacesModifiers);
        m_manager.reset();
    }
}

// Failed polls and failed refreshes are dropped without a prompt. Polling keeps running, and later
// messages are still handled.
TEST_F(DesignFileManagerTest, PollFailuresDoNotStopThePoll)
{
    auto server = openTwoDevices();
    int refreshes = 0;
    QObject::connect(m_manager.get(), &KvDesignFileManager::completeRefreshRequired, [&] { ++refreshes; });
    rpc::ServerMessage refresh;
    refresh.__set_type(rpc::ServerMessageType::COMPLETE_REFRESH_REQUIRED);
    // The first poll throws. The second brings two refreshes: the first refresh's device read
    // throws and the second one's succeeds.
    EXPECT_CALL(*server, getServerMessages(_))
        .WillOnce(Throw(apache::thrift::TApplicationException("busy")))
        .WillOnce(SetArgReferee<0>(std::vector<rpc::ServerMessage>{refresh, refresh}));
    EXPECT_CALL(*server, getDevices(_))
        .WillOnce(Throw(apache::thrift::TApplicationException("no devices")))
        .WillOnce(SetArgReferee<0>(Devices{deviceDesc("dev0", "A")}));

    m_manager->processServerMessages();
    m_manager->processServerMessages();

    // The first refresh failed (and is not announced), the second went through.
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(m_manager->isPolling());
    EXPECT_TRUE(m_prompts->shown.empty());
    // The successful refresh rebuilt the modifiers from the single device dev0.
    EXPECT_NE(m_manager->deviceModifier(QStringLiteral("dev0")), nullptr);
}

// forwardServerChanges passes a change record to the modifier of its device. A location change
// becomes locationChanged and a parameter change becomes paramValueChanged, in that order. An
// empty or unknown device id, or a record with nothing changed, emits nothing.
TEST_F(DesignFileManagerTest, ChangeRecordsReachTheirDevice)
{
    struct Case
    {
        const char *name;
        KvDeviceChanges changes;
        QStringList signalLog;
    };
    // Each record holds the changed location ids, the changed (location, parameter) pairs and the
    // device id.
    const std::vector<Case> cases = {
        {"no device", {{QStringLiteral("a")}, {}, ""}, {}},
        {"nothing changed", {{}, {}, "dev0"}, {}},
        {"unknown device", {{QStringLiteral("a")}, {}, "devX"}, {}},
        {"a location", {{QStringLiteral("a")}, {}, "dev1"}, {QStringLiteral("location dev1 a")}},
        {"parameters", {{}, {{QStringLiteral("a"), QStringLiteral("p")}}, "dev0"}, {QStringLiteral("param")}},
        {"both",
         {{QStringLiteral("a"), QStringLiteral("b")}, {{QStringLiteral("a"), QStringLiteral("p")}}, "dev0"},
         {QStringLiteral("location dev0 a,b"), QStringLiteral("param")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        openTwoDevices();
        QStringList log;
        QObject::connect(m_manager.get(), &KvDesignFileManager::locationChanged,
                         [&log](const QString &device, const std::set<QString> &ids) {
                             log << QStringLiteral("location %1 %2").arg(device, joined(ids));
                         });
        QObject::connect(m_manager.get(), &KvDesignFileManager::paramValueChanged,
                         [&log] { log << QStringLiteral("param"); });

        m_manager->forwardServerChanges(c.changes);

        EXPECT_EQ(log, c.signalLog);
        m_manager.reset();
    }
}

// A view reacts to a location change by polling, and the poll brings a complete refresh. That
// refresh replaces dev0's modifier while the old modifier is still sending its changes. The old
// modifier must survive a nested event loop, finish by emitting its parameter change, and be
// destroyed only when control is back at the outer level.
TEST_F(DesignFileManagerTest, RefreshDuringAModifierOperationKeepsTheModifierAlive)
{
    auto server = openTwoDevices();
    rpc::ServerMessage refresh;
    refresh.__set_type(rpc::ServerMessageType::COMPLETE_REFRESH_REQUIRED);
    // Every poll answers with a refresh, so the poll inside the handler replaces the modifiers.
    ON_CALL(*server, getServerMessages(_)).WillByDefault(SetArgReferee<0>(std::vector<rpc::ServerMessage>{refresh}));

    QPointer<QObject> old = m_manager->deviceModifier(QStringLiteral("dev0"));
    bool aliveInNestedLoop = false;
    int params = 0;
    // A view that reacts to the change by polling, while a nested event loop (a dialog) runs.
    QObject::connect(m_manager.get(), &KvDesignFileManager::locationChanged, m_manager.get(),
                     [&](const QString &, const std::set<QString> &) {
                         // The modifiers are replaced here, inside a signal that the old dev0
                         // modifier is still sending.
                         m_manager->processServerMessages();
                         // Nested event processing, as a dialog would run: the old modifier must
                         // still exist after it.
                         QCoreApplication::processEvents();
                         aliveInNestedLoop = !old.isNull();
                     });
    QObject::connect(m_manager.get(), &KvDesignFileManager::paramValueChanged, [&] { ++params; });

    // The modifier hands its locations to the views first, then emits its parameters.
    m_manager->forwardServerChanges({{QStringLiteral("a")}, {{QStringLiteral("a"), QStringLiteral("p")}}, "dev0"});

    EXPECT_TRUE(aliveInNestedLoop);
    // The old modifier still delivers its parameter change after being replaced.
    EXPECT_EQ(params, 1);
    EXPECT_NE(m_manager->deviceModifier(QStringLiteral("dev0")), old.data());
    // Back at the outer level, deferred deletion finally destroys the old modifier.
    QCoreApplication::processEvents();
    EXPECT_TRUE(old.isNull());
}

// Checks what a save reports. The saveFileAttempted log reads: saved, save error, code generation
// attempted, code generation ok, code generation error, with "-" for absent values. If code
// generation fails after the file is written, codeGenerationFailed carries a message, an empty
// info and details, and the save still counts as done. Notices read after code generation are kept
// and counted.
TEST_F(DesignFileManagerTest, SaveReportsFileAndCodeGeneration)
{
    const QString codeGenFailure =
        QStringLiteral("<p>File successfully saved but there were errors generating the configuration code.</p>");
    // Four errors against a report that lists at most three, so the details end with "(3 of 4
    // errors displayed)".
    std::vector<rpc::Notice> fourErrors;
    for (int i = 1; i <= 4; ++i)
        fourErrors.push_back(notice(rpc::NoticeSeverity::ERROR, "E" + std::to_string(i)));
    const std::vector<rpc::Notice> warnings = {notice(rpc::NoticeSeverity::WARNING, "W1")};

    struct Case
    {
        const char *name;
        bool open;
        bool generateCode;
        std::function<void(MockConfiguratorServer &)> setup;
        bool saved;
        QStringList signalLog;
        std::vector<Shown> shown;
        int codeGenNotices;
    };
    // In the first case save(false, true) skips code generation and notices and passes true on to
    // saveFile. A failed file write never tries code generation. With error notices, the details
    // list them; with warnings only, the details are the back end's own text.
    const std::vector<Case> cases = {
        {"without code generation", true, false,
         [](MockConfiguratorServer &s) {
             EXPECT_CALL(s, saveFile(_, true)).WillOnce(SetArgReferee<0>(response(rpc::ResponseType::OK)));
             EXPECT_CALL(s, generateCode(_, _)).Times(0);
             EXPECT_CALL(s, getNotices(_)).Times(0);
         },
         true, {QStringLiteral("attempted 1 - 0 - -")}, {}, 0},
        {"with code generation", true, true,
         [warnings](MockConfiguratorServer &s) {
             EXPECT_CALL(s, generateCode(_, "")).WillOnce(SetArgReferee<0>(response(rpc::ResponseType::OK)));
             EXPECT_CALL(s, getNotices(_)).WillOnce(SetArgReferee<0>(warnings));
         },
         true, {QStringLiteral("attempted 1 - 1 1 -")}, {}, 1},
        {"no design open", false, true, [](MockConfiguratorServer &) {}, false,
         {QStringLiteral("attempted 0 Cannot save because the design file is not open. 0 - -")},
         {error("Cannot save because the design file is not open.")}, 0},
        {"file not written", true, true,
         [](MockConfiguratorServer &s) {
             EXPECT_CALL(s, saveFile(_, _))
                 .WillOnce(SetArgReferee<0>(response(rpc::ResponseType::ERROR, "disk full")));
             EXPECT_CALL(s, generateCode(_, _)).Times(0);
         },
         false, {QStringLiteral("attempted 0 disk full 0 - -")}, {error("disk full")}, 0},
        {"save refused by the back end", true, true,
         [](MockConfiguratorServer &s) {
             EXPECT_CALL(s, saveFile(_, _)).WillOnce(Throw(apache::thrift::TApplicationException("read-only")));
         },
         false, {QStringLiteral("attempted 0 read-only 0 - -")}, {error("read-only")}, 0},
        {"code generation failed with errors", true, true,
         [fourErrors](MockConfiguratorServer &s) {
             EXPECT_CALL(s, generateCode(_, _))
                 .WillOnce(SetArgReferee<0>(response(rpc::ResponseType::ERROR, "4 errors")));
             EXPECT_CALL(s, getNotices(_)).WillOnce(SetArgReferee<0>(fourErrors));
         },
         true,
         {QStringLiteral("codeGenFailed ") + codeGenFailure
              + QStringLiteral("||Error: E1\n\nError: E2\n\nError: E3\n\n...(3 of 4 errors displayed)\n\n"
                               "See the 'Notice List' for a detailed list."),
          QStringLiteral("attempted 1 - 1 0 -")},
         {}, 4},
        {"code generation failed with warnings only", true, true,
         [warnings](MockConfiguratorServer &s) {
             EXPECT_CALL(s, generateCode(_, _))
                 .WillOnce(SetArgReferee<0>(response(rpc::ResponseType::ERROR, "generator crashed")));
             EXPECT_CALL(s, getNotices(_)).WillOnce(SetArgReferee<0>(warnings));
         },
         true,
         {QStringLiteral("codeGenFailed ") + codeGenFailure + QStringLiteral("||generator crashed"),
          QStringLiteral("attempted 1 - 1 0 -")},
         {}, 1},
        // The file is written; only the code generation failed.
        {"code generation refused by the back end", true, true,
         [](MockConfiguratorServer &s) {
             EXPECT_CALL(s, generateCode(_, _)).WillOnce(Throw(apache::thrift::TApplicationException("no output")));
             EXPECT_CALL(s, getNotices(_));
         },
         true,
         {QStringLiteral("codeGenFailed ") + codeGenFailure + QStringLiteral("||no output"),
          QStringLiteral("attempted 1 - 1 0 -")},
         {}, 0},
        {"notices unreadable after saving", true, true,
         [](MockConfiguratorServer &s) {
             // An unreadable notice list after a good code generation is not reported, and the
             // save still counts as a full success.
             EXPECT_CALL(s, getNotices(_)).WillOnce(Throw(apache::thrift::TApplicationException("no notices")));
         },
         true, {QStringLiteral("attempted 1 - 1 1 -")}, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto server = makeManager();
        answerDesign(*server, {deviceDesc("dev0", "A")});
        if (c.open) {
            ASSERT_TRUE(m_manager->openFile(m_design));
        }
        // An edit is pushed so that the design starts modified, and isModified shows whether a
        // save cleared it.
        m_manager->undoStack()->push(new QUndoCommand(QStringLiteral("edit")));
        c.setup(*server);
        QStringList log;
        QObject::connect(m_manager.get(), &KvDesignFileManager::codeGenerationFailed,
                         [&log](const QString &msg, const QString &info, const QString &details) {
                             log << QStringLiteral("codeGenFailed %1|%2|%3").arg(msg, info, details);
                         });
        QObject::connect(m_manager.get(), &KvDesignFileManager::saveFileAttempted,
                         [&log](bool saved, std::optional<QString> saveError, bool attempted,
                                std::optional<bool> codeGenOk, std::optional<QString> codeGenError) {
                             log << QStringLiteral("attempted %1 %2 %3 %4 %5")
                                        .arg(int(saved))
                                        .arg(opt(saveError))
                                        .arg(int(attempted))
                                        .arg(opt(codeGenOk), opt(codeGenError));
                         });

        // save(true) and save(false, true) are the two variants tested here. Only the second one
        // skips code generation.
        const bool saved = c.generateCode ? m_manager->save(true) : m_manager->save(false, true);

        EXPECT_EQ(saved, c.saved);
        EXPECT_EQ(log, c.signalLog);
        EXPECT_EQ(m_prompts->shown, c.shown);
        EXPECT_EQ(m_manager->codeGenerationNotices().size(), c.codeGenNotices);
        if (c.generateCode) {
            // A successful save clears the modified state, and a failed or refused one leaves the
            // pushed edit unsaved.
            EXPECT_EQ(m_manager->isModified(), !c.saved);
        }
        m_manager.reset();
        ::testing::Mock::VerifyAndClearExpectations(server.get());
    }
}

// A failed file save leaves the notices of the last code generation in place instead of clearing
// them.
TEST_F(DesignFileManagerTest, FailedSaveKeepsTheCodeGenerationNotices)
{
    auto server = makeManager();
    answerDesign(*server, {deviceDesc("dev0", "A")});
    ASSERT_TRUE(m_manager->openFile(m_design));
    EXPECT_CALL(*server, getNotices(_))
        .WillOnce(SetArgReferee<0>(std::vector<rpc::Notice>{notice(rpc::NoticeSeverity::ERROR, "E", 2)}));
    // save(false) still generates code and reads the notices afterwards.
    ASSERT_TRUE(m_manager->save(false));
    ASSERT_EQ(m_manager->codeGenerationNotices().size(), 1);
    // One fix-up per fix-it of the notice.
    EXPECT_EQ(m_manager->codeGenerationNotices()[0].fixups().size(), 2);
    // The fix-ups follow the order of the notice's fixits.
    EXPECT_EQ(m_manager->codeGenerationNotices()[0].fixups()[1]->description(), QStringLiteral("fix 1"));

    EXPECT_CALL(*server, saveFile(_, _)).WillOnce(SetArgReferee<0>(response(rpc::ResponseType::ERROR, "no")));
    EXPECT_FALSE(m_manager->save(false));
    EXPECT_EQ(m_manager->codeGenerationNotices().size(), 1);
}

// Close removes everything the open set up: connection, catalog, polling, log file name, notices,
// MPN check request and modifiers. It also clears the memory models a second time and announces an
// empty file name.
TEST_F(DesignFileManagerTest, CloseReleasesTheDesign)
{
    auto server = makeManager(KvMpnCheckRequest(QString(), {}, {QStringLiteral("A")}));
    answerDesign(*server, {deviceDesc("dev0", "A")});
    FakeEnvironment environment;
    ScopedEnvironment scoped(&environment);
    ASSERT_TRUE(m_manager->openFile(m_design));
    // The open drops the models of a catalog it replaces.
    EXPECT_EQ(environment.memoryClears, 1);
    // Saved first, so the design is no longer modified when the close runs.
    ASSERT_TRUE(m_manager->save(false));
    QString fileNameSignal = QStringLiteral("unset");
    QObject::connect(m_manager.get(), &KvDesignFileManager::filenameChanged,
                     [&](const QString &name) { fileNameSignal = name; });
    EXPECT_CALL(*server, discardEditsAsync()).Times(1);

    EXPECT_TRUE(m_manager->closeWithPrompt());

    EXPECT_EQ(m_manager->serverConnection(), nullptr);
    EXPECT_EQ(m_manager->deviceCatalog(), nullptr);
    EXPECT_FALSE(m_manager->isPolling());
    EXPECT_TRUE(m_manager->serverLogFileName().isEmpty());
    EXPECT_TRUE(m_manager->codeGenerationNotices().isEmpty());
    EXPECT_FALSE(m_manager->mpnCheckRequest().has_value());
    EXPECT_THROW(m_manager->deviceModifier(QStringLiteral("dev0")), std::out_of_range);
    // One clear came from the open and one from the close.
    EXPECT_EQ(environment.memoryClears, 2);
    EXPECT_TRUE(m_manager->fileName().isEmpty());
    // The placeholder "unset" shows that filenameChanged really fired with an empty name.
    EXPECT_TRUE(fileNameSignal.isEmpty());
}

// Destroying an open manager sends nothing to the back end and drops every reference it held to
// the server.
TEST_F(DesignFileManagerTest, DestroyingAnOpenManagerCallsNothing)
{
    auto server = openTwoDevices();
    EXPECT_CALL(*server, discardEditsAsync()).Times(0);
    EXPECT_CALL(*server, getServerMessages(_)).Times(0);
    m_manager.reset();
    ::testing::Mock::VerifyAndClearExpectations(server.get());
    // Only the test's own pointer to the server is left.
    EXPECT_EQ(server.use_count(), 1);
}

// Destroying the manager without a close still clears the memory models once more.
TEST_F(DesignFileManagerTest, DestroyingTheManagerDropsTheMemoryModels)
{
    auto server = makeManager(KvMpnCheckRequest(QString(), {}, {QStringLiteral("A")}));
    answerDesign(*server, {deviceDesc("dev0", "A")});
    FakeEnvironment environment;
    ScopedEnvironment scoped(&environment);
    ASSERT_TRUE(m_manager->openFile(m_design));
    const int clearsAfterOpen = environment.memoryClears;
    m_manager.reset();
    EXPECT_EQ(environment.memoryClears, clearsAfterOpen + 1);
}

// logFiles lists two files, with the back end's log last. A failing logFileName gives an empty
// name and shows no prompt.
TEST_F(DesignFileManagerTest, LogFiles)
{
    auto server = openTwoDevices();
    ON_CALL(*server, logFileName(_)).WillByDefault(SetArgReferee<0>(std::string("/tmp/server.log")));
    EXPECT_EQ(m_manager->serverLogFileName(), QStringLiteral("/tmp/server.log"));
    EXPECT_EQ(m_manager->logFiles().size(), 2);
    EXPECT_EQ(m_manager->logFiles().last(), QStringLiteral("/tmp/server.log"));

    EXPECT_CALL(*server, logFileName(_)).WillOnce(Throw(apache::thrift::TApplicationException("gone")));
    EXPECT_TRUE(m_manager->serverLogFileName().isEmpty());
    EXPECT_TRUE(m_prompts->shown.empty());
}

// A locationChanged signal, even one emitted from outside the manager, marks the design modified
// exactly once.
TEST_F(DesignFileManagerTest, LocationChangeMarksTheDesignModifiedOnce)
{
    makeManager<StrictMock<MockConfiguratorServer>>();
    int modified = 0;
    QObject::connect(m_manager.get(), &KvDesignFileManager::fileModified, [&] { ++modified; });
    emit m_manager->locationChanged(QStringLiteral("dev0"), {QStringLiteral("a")});
    EXPECT_EQ(modified, 1);
    // Undo stack changes are not reported as modifications by the design manager.
    m_manager->undoStack()->push(new QUndoCommand(QStringLiteral("edit")));
    EXPECT_EQ(modified, 1);
}

// Applying a fixup builds a batch holding the one fixit and hands it, together with the target
// location, to pushFixitCommand. A failure result is shown as a warning whose text has gone
// through foreignText.
TEST_F(DesignFileManagerTest, FixupHandsItsBatchToTheManager)
{
    class FixitManager : public MockedDesignFileManager
    {
    public:
        using MockedDesignFileManager::MockedDesignFileManager;
        velden::config_toolkit::KvErrorInfo pushFixitCommand(std::unique_ptr<velden::config_toolkit::KvLocation> target,
                                                             const velden::config_toolkit::KvFixitBatch &batch) override
        {
            // Logs description, fixit count and the second element of the target path: here "Set
            // baud/1/uart[0]".
            pushed << batch.description() + QLatin1Char('/') + QString::number(batch.fixits().size()) + QLatin1Char('/')
                          + (target ? target->path().value(1) : QString());
            return result;
        }
        QStringList pushed;
        velden::config_toolkit::KvErrorInfo result;
    };
    struct Case
    {
        velden::config_toolkit::KvErrorInfo result;
        std::vector<Shown> shown;
    };
    const QString link = QStringLiteral("see <a href=\"file:///etc/passwd\">here</a>");
    // Checked first: foreignText must leave no live anchor tag in the text, or the third case
    // would prove nothing.
    ASSERT_FALSE(KvDesignFileUserPrompts::foreignText(link).contains(QStringLiteral("<a ")));
    const std::vector<Case> cases = {
        {velden::config_toolkit::KvErrorInfo::success(), {}},
        {velden::config_toolkit::makeErrorInfo(QStringLiteral("refused")),
         {{QStringLiteral("warning"), QStringLiteral("refused"), QString(), QString()}}},
        // The back end's text is shown as written, never as a live link.
        {velden::config_toolkit::makeErrorInfo(link),
         {{QStringLiteral("warning"), KvDesignFileUserPrompts::foreignText(link), QString(), QString()}}},
    };
    for (const Case &c : cases) {
        auto *prompts = new RecordingPrompts;
        // A fresh manager per case, so pushed holds only the batch of this case.
        FixitManager manager(prompts, std::make_shared<NiceMock<MockConfiguratorServer>>());
        manager.result = c.result;
        rpc::Fixit fixit;
        fixit.__set_description("Set baud");
        velden::config_toolkit::KvDesignFileFixup fixup(&manager, fixit);

        // Only the device and location id of the target are set; the path seen by pushFixitCommand
        // starts with them.
        fixup.apply(std::make_unique<velden::config_toolkit::KvLocationInfoLocation>(
            QStringLiteral("dev0"), QStringLiteral("uart[0]"), QString(), QString(), QString()));

        EXPECT_EQ(manager.pushed, QStringList{QStringLiteral("Set baud/1/uart[0]")});
        EXPECT_EQ(prompts->shown, c.shown);
    }
}
