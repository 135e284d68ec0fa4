// The device modifier's edits and the manager's device operations against a mocked back end.

#include "tests/common/testutils.h"
#include "tests/design/kvdesignfiletestsupport.h"

#include "toolkit/core/kvrouteupdate.h"
#include "toolkit/core/zelparamchoiceentryview.h"
#include "toolkit/design/kvdesignfiledevicemodifier.h"
#include "toolkit/design/kvpersonality.h"
#include "toolkit/design/kvpersonalityclipboard.h"
#include "toolkit/design/zelmemoryregion.h"
#include "toolkit/notices/kvlocationinfolocation.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QIODevice>
#include <QMimeData>
#include <QPointer>
#include <QTemporaryDir>
#include <QUndoStack>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

using namespace kvtest;
using namespace velden::config_toolkit;
using ::testing::_;
using ::testing::Invoke;
using ::testing::NiceMock;
using ::testing::SetArgReferee;

namespace {

using Server = NiceMock<MockConfiguratorServer>;
using Shown = RecordingPrompts::Shown;

// Must match the id of the single device that getDevices returns in open().
const QString kDevice = QStringLiteral("dev0");

/// Prompts that also answer the choice of a template, and record the question.
class ChoosingPrompts : public RecordingPrompts
{
public:
    // Logs a "choice" entry holding the question and the entry count as text, then returns the
    // preset choice. An empty choice plays the user cancelling.
    QString selectChoiceEntry(const QString &message, const QList<ZelParamChoiceEntryView> &entries) override
    {
        shown.push_back({QStringLiteral("choice"), message, QString::number(entries.size()), QString()});
        return choice;
    }
    QString choice;
};

// A visible, editable string parameter whose display name is its id; the __set_ calls also mark
// each field as set.
rpc::Param param(const std::string &id, const std::string &value)
{
    rpc::Param p;
    p.__set_id(id);
    p.__set_displayName(id);
    p.__set_value(value);
    p.__set_type(rpc::ParamType::STRING);
    p.__set_visible(true);
    p.__set_editable(true);
    return p;
}

rpc::PersonalityTemplate rpcTemplate(const std::string &id)
{
    rpc::PersonalityTemplate t;
    t.__set_id(id);
    t.__set_displayName("T");
    return t;
}

// An accepted personality of the given template and instance, with one parameter baud=9600.
// __isset.personality is set by hand because filling the nested struct field by field leaves the
// outer flag unset.
rpc::PersonalityResponse personality(const std::string &templateId, const std::string &instanceId)
{
    rpc::PersonalityResponse r;
    r.response.__set_type(rpc::ResponseType::OK);
    r.personality.__set_id("p");
    r.personality.__set_personalityTemplate(rpcTemplate(templateId));
    r.personality.__set_parameters({param("baud", "9600")});
    r.personality.__set_instanceId(instanceId);
    r.__isset.personality = true;
    return r;
}

// The refusal every location but uart[0] gets; tests compare its message verbatim.
rpc::PersonalityResponse notEnabled()
{
    rpc::PersonalityResponse r;
    r.response.__set_type(rpc::ResponseType::ERROR);
    r.response.__set_message("'gpio[0]' is not enabled");
    return r;
}

// Returns a new location each call because every edit takes its own unique_ptr.
std::unique_ptr<KvLocation> target()
{
    return makeLocationInfoLocation(kDevice, QStringLiteral("uart[0]"), QString());
}

// Serialises the map with QDataStream, giving the payload of the first clipboard format.
QByteArray v1Bytes(const QMap<QString, QVariant> &values)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << values;
    return bytes;
}

} // namespace

class DeviceModifierEdits : public ::testing::Test
{
protected:
    // Only writes a minimal design file; opening waits for open(), so a case can set
    // m_gpioTemplates first.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_design = m_dir.filePath(QStringLiteral("a.velden"));
        kvtest::writeFile(m_design, "<Design/>");
    }

    // Destroys the manager while m_calls, m_polls and m_messages still exist. These are declared
    // after m_manager, so they would otherwise be destroyed first, while the mock actions
    // capturing this still refer to them.
    void TearDown() override { m_manager.reset(); }

    // An open design of one device; uart[0] has a personality of uart-2.0 (instance uart_0)
    // and offers uart-2.0 and uart-2.1; gpio[0] is disabled and offers the templates of
    // m_gpioTemplates. Every change is answered with m_answer and recorded in m_calls.
    void open(bool recording = true)
    {
        // Every call builds a fresh server, prompts and manager, so tests reset m_manager between
        // cases and call open() again.
        m_server = std::make_shared<Server>();
        m_prompts = new ChoosingPrompts;
        m_manager = std::make_unique<MockedDesignFileManager>(m_prompts, m_server);
        Server &s = *m_server;
        // The defaults that openFile needs: one device and one library path.
        ON_CALL(s, getDevices(_)).WillByDefault(SetArgReferee<0>(std::vector<rpc::DeviceDesc>{deviceDesc("dev0", "A")}));
        ON_CALL(s, getDeviceLibraryPaths(_)).WillByDefault(SetArgReferee<0>(std::vector<std::string>{"/libs/a.xml"}));
        ASSERT_TRUE(m_manager->openFile(m_design));
        // Undo is switched on only after openFile has returned.
        if (recording)
            m_manager->enableUndo();

        // Only uart[0] has a personality; any other location answers with the notEnabled refusal.
        ON_CALL(s, getInstantiatedPersonality(_, _, _))
            .WillByDefault(Invoke([](rpc::PersonalityResponse &r, const rpc::LocationInfo &l, bool) {
                r = l.id == "uart[0]" ? personality("uart-2.0", "uart_0") : notEnabled();
            }));
        ON_CALL(s, getPersonalityTemplateChoices(_, _))
            .WillByDefault(Invoke([this](std::vector<rpc::PersonalityTemplate> &r, const rpc::LocationInfo &l) {
                r.clear();
                const std::vector<std::string> ids =
                    l.id == "uart[0]" ? std::vector<std::string>{"uart-2.0", "uart-2.1"} : m_gpioTemplates;
                for (const std::string &id : ids)
                    r.push_back(rpcTemplate(id));
            }));
        // Logged ahead of the change call, so edit tests expect "takeSnapshot" first.
        ON_CALL(s, takeSnapshot(_)).WillByDefault(Invoke([this](std::string &id) {
            m_calls << "takeSnapshot";
            id = "snap";
        }));
        // Each poll is counted and hands over the queued messages once; later polls get an empty
        // list.
        ON_CALL(s, getServerMessages(_)).WillByDefault(Invoke([this](std::vector<rpc::ServerMessage> &m) {
            ++m_polls;
            m = m_messages;
            m_messages.clear();
        }));
        // Reads m_answer at call time, so a test may set a refusal after open(). The lambdas below
        // copy record, which captures this.
        auto record = [this](const QString &call) {
            m_calls << call;
            return m_answer;
        };
        // Each fixit is logged as action:template:value with the action as an int. For example,
        // enabling with gpio-1.0 logs "0:gpio-1.0:".
        ON_CALL(s, applyFixits(_, _)).WillByDefault(Invoke([=](rpc::Response &r, const std::vector<rpc::Fixit> &f) {
            QStringList parts;
            for (const rpc::Fixit &fixit : f)
                parts << QString("%1:%2:%3").arg(int(fixit.action)).arg(QString::fromStdString(fixit.personalityTemplate.id),
                                                                          QString::fromStdString(fixit.paramValue));
            r = record("applyFixits " + parts.join(","));
        }));
        ON_CALL(s, setAliases(_, _, _)).WillByDefault(Invoke([=](rpc::Response &r, auto &, auto &) {
            r = record("setAliases");
        }));
        ON_CALL(s, setParameters(_, _, _)).WillByDefault(Invoke([=](rpc::Response &r, auto &, auto &) {
            r = record("setParameters");
        }));
        ON_CALL(s, performResetParameters(_, _)).WillByDefault(Invoke([=](rpc::Response &r, auto &) {
            r = record("performResetParameters");
        }));
        ON_CALL(s, performRouteUpdate(_, _, _)).WillByDefault(Invoke([=](rpc::Response &r, auto &, auto &) {
            r = record("performRouteUpdate");
        }));
        ON_CALL(s, updateMemoryRegions(_, _, _)).WillByDefault(Invoke([=](rpc::Response &r, auto &, auto &) {
            r = record("updateMemoryRegions");
        }));
        // Logs whether instanceId and parameters were sent, printing "unset" when not. A change of
        // personality keeps instance uart_0 and sends no parameters, while a paste sends
        // parameters and no instance.
        ON_CALL(s, setPersonalityTemplate_v2(_, _))
            .WillByDefault(Invoke([=](rpc::Response &r, const rpc::PersonalityTemplateData &d) {
                QStringList values;
                for (const auto &[k, v] : d.parameters)
                    values << QString::fromStdString(k + "=" + v);
                r = record(QString("setPersonalityTemplate_v2 %1 instance:%2 parameters:%3")
                               .arg(QString::fromStdString(d.personalityTemplate.id),
                                    d.__isset.instanceId ? QString::fromStdString(d.instanceId) : "unset",
                                    d.__isset.parameters ? values.join(",") : "unset"));
            }));
        // Collects each changed location as "device/id", e.g. "dev0/gpio[0]". The manager is the
        // context object, so the connection ends with it.
        QObject::connect(m_manager.get(), &IZelDesignFileManager::locationChanged, m_manager.get(),
                         [this](const QString &device, const std::set<QString> &ids) {
                             for (const QString &id : ids)
                                 m_changed << device + "/" + id;
                         });
        // Drops prompts shown during opening.
        m_prompts->shown.clear();
    }

    QUndoStack *stack() const { return m_manager->undoStack(); }

    QTemporaryDir m_dir;
    QString m_design;
    std::shared_ptr<Server> m_server;
    ChoosingPrompts *m_prompts = nullptr;
    std::unique_ptr<MockedDesignFileManager> m_manager;
    // gpio[0] offers one template unless a test changes this.
    std::vector<std::string> m_gpioTemplates{"gpio-1.0"};
    std::vector<rpc::ServerMessage> m_messages;
    // Change calls are accepted unless a test sets a refusal.
    rpc::Response m_answer = response(rpc::ResponseType::OK);
    QStringList m_calls;
    QStringList m_changed;
    // Counts getServerMessages calls.
    int m_polls = 0;
};

// Every manager edit takes a snapshot, then makes one back-end call. Once accepted, it leaves one
// undo command with the given text. Once refused, it returns -1 and leaves the stack empty and
// clean.
TEST_F(DeviceModifierEdits, EachEditIsOneUndoableCommand)
{
    using Edit = std::function<KvErrorInfo(KvDesignFileManager &)>;
    struct Case
    {
        const char *name;
        Edit edit;
        QString undoText;
        QString call;
        int polls;
    };
    // Memory regions use an empty undo text, and a parameter change names the parameter's display
    // text rather than the location. Disable is the only case that polls twice.
    const QList<Case> cases{
        {"memory regions",
         [](KvDesignFileManager &m) {
             return m.setMemoryRegions(kDevice, target(),
                                       {ZelMemoryRegion("flash0", {}, "boot", 0, 16, "g", 127, 0, {}, {}, {})});
         },
         "", "updateMemoryRegions", 1},
        {"reset",
         [](KvDesignFileManager &m) { return m.requestResetParameters(kDevice, target(), "uart[0]", "UART 0"); },
         "Reset 'UART 0' Parameters", "performResetParameters", 1},
        {"route",
         [](KvDesignFileManager &m) {
             // updateRoute answers a bool, turned here into code 0 or -1.
             return KvErrorInfo(m.updateRoute(kDevice, target(), KvRouteUpdate("r0", {{"sw"}, {}})) ? 0 : -1,
                                QString());
         },
         "Routing Changed", "performRouteUpdate", 1},
        {"enable with a template",
         [](KvDesignFileManager &m) {
             return m.enablePersonality(kDevice, target(), "gpio[0]", "GPIO 0", "gpio-1.0");
         },
         "'GPIO 0' Enabled", "applyFixits 0:gpio-1.0:", 1},
        {"disable",
         [](KvDesignFileManager &m) { return m.disablePersonality(kDevice, target(), "uart[0]", "UART 0"); },
         "'UART 0' Disabled", "applyFixits 1::", 2},
        {"aliases",
         [](KvDesignFileManager &m) { return m.setAliases(kDevice, target(), "uart[0]", "UART 0", {"CONSOLE"}); },
         "'UART 0' Alias Changed", "setAliases", 1},
        {"change personality",
         [](KvDesignFileManager &m) { return m.changePersonality(kDevice, target(), "uart[0]", "UART 0", "uart-2.1"); },
         "'UART 0' Personality Changed", "setPersonalityTemplate_v2 uart-2.1 instance:uart_0 parameters:unset", 1},
        {"one parameter, named by its own display text",
         [](KvDesignFileManager &m) {
             return m.setParameterValue(kDevice, target(), "uart[0]", "UART 0", "baud", "Baud rate", "19200");
         },
         "'Baud rate' Changed", "applyFixits 2::19200", 1},
        {"several parameters",
         [](KvDesignFileManager &m) {
             return m.setParameters(kDevice, target(), "uart[0]", "UART 0", {{"baud", "1"}, {"parity", "odd"}});
         },
         "'UART 0' Parameters Set", "setParameters", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool accepted : {true, false}) {
            open();
            if (!accepted)
                m_answer = response(rpc::ResponseType::ERROR, "refused by the back end");
            const KvErrorInfo result = c.edit(*m_manager);
            EXPECT_EQ(m_calls, QStringList({"takeSnapshot", c.call}));
            EXPECT_EQ(m_polls, c.polls);
            if (accepted) {
                EXPECT_EQ(result.code(), 0);
                ASSERT_EQ(stack()->count(), 1);
                EXPECT_EQ(stack()->text(0), c.undoText);
            } else {
                EXPECT_EQ(result.code(), -1);
                EXPECT_EQ(stack()->count(), 0);
                EXPECT_TRUE(stack()->isClean());
            }
            // Resets manager, log, poll count and answer, so the next pass starts from a fresh
            // open().
            m_manager.reset();
            m_calls.clear();
            m_polls = 0;
            m_answer = response(rpc::ResponseType::OK);
        }
    }
}

// With no template id given, enable picks the template itself. With no templates, it shows an
// error box, makes no call and reports the location as changed. It takes a single template
// silently, and the highest of several versions of one name (gpio-1.1 over gpio-1.0) silently.
// With several names it asks the user. A cancel (empty choice) makes no call and reports the
// change. Every path returns code 0.
TEST_F(DeviceModifierEdits, EnableChoosesTheTemplate)
{
    struct Case
    {
        const char *name;
        std::vector<std::string> templates;
        QString choice;
        QStringList calls;
        std::vector<Shown> shown;
        QStringList changed;
    };
    const QList<Case> cases{
        {"no template",
         {},
         "",
         {},
         {{"error", "Error enabling 'GPIO 0'.", "No personality templates available.", ""}},
         {"dev0/gpio[0]"}},
        {"one template, no question", {"gpio-1.0"}, "", {"takeSnapshot", "applyFixits 0:gpio-1.0:"}, {}, {}},
        {"latest of one name, no question",
         {"gpio-1.0", "gpio-1.1"},
         "",
         {"takeSnapshot", "applyFixits 0:gpio-1.1:"},
         {},
         {}},
        {"several names, the user picks",
         {"gpio-1.0", "pwm-1.0"},
         "pwm-1.0",
         {"takeSnapshot", "applyFixits 0:pwm-1.0:"},
         {{"choice", "'GPIO 0' supports multiple personalities. Select the one that should be enabled here.", "2", ""}},
         {}},
        {"several names, cancelled",
         {"gpio-1.0", "pwm-1.0"},
         "",
         {},
         {{"choice", "'GPIO 0' supports multiple personalities. Select the one that should be enabled here.", "2", ""}},
         {"dev0/gpio[0]"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_gpioTemplates = c.templates;
        open();
        // Set after open() because open() makes new prompts.
        m_prompts->choice = c.choice;
        const KvErrorInfo result = m_manager->enablePersonality(kDevice, target(), "gpio[0]", "GPIO 0");
        EXPECT_EQ(result.code(), 0);
        EXPECT_EQ(m_calls, c.calls);
        EXPECT_EQ(m_prompts->shown, c.shown);
        EXPECT_EQ(m_changed, c.changed);
        m_manager.reset();
        m_calls.clear();
        m_changed.clear();
    }
}

// A refused disable or enable emits locationChanged for that location, so views can show the real
// state again. A disable polls twice even when refused.
TEST_F(DeviceModifierEdits, RefusedEnableOrDisableShowsTheRealStateAgain)
{
    open();
    m_answer = response(rpc::ResponseType::ERROR, "locked");
    EXPECT_EQ(m_manager->disablePersonality(kDevice, target(), "uart[0]", "UART 0").message(), "locked");
    EXPECT_EQ(m_changed, QStringList({"dev0/uart[0]"}));
    EXPECT_EQ(m_polls, 2);
    m_changed.clear();
    EXPECT_EQ(m_manager->enablePersonality(kDevice, target(), "gpio[0]", "GPIO 0", "gpio-1.0").message(), "locked");
    EXPECT_EQ(m_changed, QStringList({"dev0/gpio[0]"}));
}

// Reset on a location without a personality returns that location's refusal message. It takes no
// snapshot, makes no call, no poll and no command.
TEST_F(DeviceModifierEdits, ResetWithoutPersonalityMakesNoCommand)
{
    open();
    const KvErrorInfo result = m_manager->requestResetParameters(kDevice, target(), "gpio[0]", "GPIO 0");
    EXPECT_EQ(result.message(), "'gpio[0]' is not enabled");
    EXPECT_TRUE(m_calls.isEmpty());
    EXPECT_EQ(m_polls, 0);
    EXPECT_EQ(stack()->count(), 0);
}

// The report flag only decides whether the "Error updating route." box appears; updateRoute
// returns false either way.
TEST_F(DeviceModifierEdits, RouteFailureIsReportedOnlyWhenAsked)
{
    for (const bool report : {true, false}) {
        open();
        m_answer = response(rpc::ResponseType::ERROR, "switch in use");
        EXPECT_FALSE(m_manager->updateRoute(kDevice, target(), KvRouteUpdate("r0", {{"sw"}, {}}), report));
        const std::vector<Shown> expected =
            report ? std::vector<Shown>{{"error", "Error updating route.", "switch in use", ""}} : std::vector<Shown>{};
        EXPECT_EQ(m_prompts->shown, expected);
        m_manager.reset();
    }
}

// Paste accepts first-format data whose values are all text. It sends the template with those
// parameters and no instance. Unknown formats, non-text values and damaged second-format bytes all
// fail with the same message.
TEST_F(DeviceModifierEdits, PasteReadsCheckedClipboardData)
{
    const QMap<QString, QVariant> values{{"baud", QString("57600")}};
    QMap<QString, QVariant> withNumber = values;
    withNumber.insert("count", QVariant(3));
    struct Case
    {
        const char *name;
        QList<QPair<QString, QByteArray>> formats;
        QString expected; // the request, or the failure
    };
    const QList<Case> cases{
        {"first format only",
         {{personalityClipboardFormatV1("uart-2.0"), v1Bytes(values)}},
         "setPersonalityTemplate_v2 uart-2.0 instance:unset parameters:baud=57600"},
        {"not a personality at all", {{"text/plain", "hello"}}, "Unrecognized clipboard data format"},
        {"a value that is no text",
         {{personalityClipboardFormatV1("uart-2.0"), v1Bytes(withNumber)}},
         "Unrecognized clipboard data format"},
        {"damaged second format",
         {{personalityClipboardFormatV2("uart-2.0"), QByteArray::fromHex("6E2675C5000000")}},
         "Unrecognized clipboard data format"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open();
        QMimeData data;
        for (const auto &format : c.formats)
            data.setData(format.first, format.second);
        const KvErrorInfo result =
            m_manager->pastePersonality(kDevice, target(), "'UART 0' Pasted", "uart[0]", "UART 0", &data);
        if (result.isSuccess()) {
            // Entry 0 is takeSnapshot, so the paste request sits at index 1.
            EXPECT_EQ(m_calls.value(1), c.expected);
            ASSERT_EQ(stack()->count(), 1);
            EXPECT_EQ(stack()->text(0), "'UART 0' Pasted");
        } else {
            EXPECT_EQ(result.message(), c.expected);
            // Unreadable data changes nothing: no snapshot, no command, no call.
            EXPECT_TRUE(m_calls.isEmpty());
            EXPECT_EQ(stack()->count(), 0);
        }
        m_manager.reset();
        m_calls.clear();
    }
}

// Copying enabled uart[0] gives both formats keyed by its template id, and that data can be pasted
// back. Copying disabled gpio[0] gives only the first format with an empty id, which is refused.
TEST_F(DeviceModifierEdits, CopyAndCanPaste)
{
    open();
    const std::unique_ptr<QMimeData> copied(m_manager->copyPersonality(kDevice, "uart[0]"));
    EXPECT_EQ(copied->formats(),
              QStringList({personalityClipboardFormatV1("uart-2.0"), personalityClipboardFormatV2("uart-2.0")}));
    EXPECT_TRUE(m_manager->canPastePersonality(kDevice, copied.get(), "uart[0]"));

    const std::unique_ptr<QMimeData> empty(m_manager->copyPersonality(kDevice, "gpio[0]"));
    EXPECT_EQ(empty->formats(), QStringList({personalityClipboardFormatV1(QString())}));
    EXPECT_FALSE(m_manager->canPastePersonality(kDevice, empty.get(), "uart[0]"));

    // Template ids compare exactly; a location without templates takes nothing.
    QMimeData upper;
    upper.setData(personalityClipboardFormatV1("UART-2.0"), v1Bytes({}));
    EXPECT_FALSE(m_manager->canPastePersonality(kDevice, &upper, "uart[0]"));
    // Works after open() because the template lambda reads this list at call time.
    m_gpioTemplates.clear();
    EXPECT_FALSE(m_manager->canPastePersonality(kDevice, copied.get(), "gpio[0]"));
}

// For an unknown device, the memory region reads and writes fail with messages and never call the
// server. getMemoryLocation gives an empty id, and copyPersonality still returns data.
TEST_F(DeviceModifierEdits, DeviceOperationsOfTheManager)
{
    open();
    EXPECT_CALL(*m_server, getMemoryRegions(_, _)).Times(0);
    const auto regions = m_manager->getMemoryRegions("nodev");
    EXPECT_EQ(regions.error().message(), "Unable to read memory regions. Device id not found: nodev.");
    EXPECT_FALSE(regions.hasValue());
    EXPECT_EQ(m_manager->setMemoryRegions("nodev", target(), {}).message(),
              "Unable to set memory regions. Device id not found: nodev.");
    EXPECT_TRUE(m_manager->getMemoryLocation("nodev").id().isEmpty());

    // WillOnce allows a single server call. The empty-device call must answer empty without
    // reaching the server, and the set comes back sorted: a[0], b[1].
    EXPECT_CALL(*m_server, getEnabledLocationsWithBehavior(_, _, _))
        .WillOnce(SetArgReferee<0>(std::set<std::string>{"b[1]", "a[0]"}));
    EXPECT_TRUE(m_manager->getEnabledLocationsWithBehavior(QString(), "pin").isEmpty());
    EXPECT_EQ(m_manager->getEnabledLocationsWithBehavior(kDevice, "pin"), QStringList({"a[0]", "b[1]"}));

    ON_CALL(*m_server, getAliases(_, _)).WillByDefault(SetArgReferee<0>(std::vector<std::string>{"LED"}));
    // The manager's getAliases gives the same answer as the modifier's own.
    EXPECT_EQ(m_manager->getAliases(kDevice, "uart[0]"),
              m_manager->deviceModifier(kDevice)->getAliases("uart[0]"));
    // A device the design does not hold gets an empty answer, never an exception.
    EXPECT_TRUE(m_manager->getAliases("nodev", "uart[0]").isEmpty());
    EXPECT_EQ(m_manager->setAliases("nodev", target(), "uart[0]", "UART 0", {"X"}).message(),
              "Device id not found: nodev.");
    const std::unique_ptr<QMimeData> copied(m_manager->copyPersonality("nodev", "uart[0]"));
    ASSERT_NE(copied, nullptr);
}

// applyDeviceList sends nothing for X,Y to y,x. It does send A to A,A, A,A to A,B and A,B to A,
// each as a snapshot then one applyFixits, with an undo text listing the requested MPNs.
TEST_F(DeviceModifierEdits, DeviceListChanges)
{
    struct Case
    {
        const char *name;
        std::vector<std::string> current;
        QStringList requested;
        bool sent;
    };
    const QList<Case> cases{
        {"same MPNs, other case and order", {"X", "Y"}, {"y", "x"}, false},
        {"A,A to A,B is a change", {"A", "A"}, {"A", "B"}, true},
        {"A to A,A is a change", {"A"}, {"A", "A"}, true},
        {"A,B to A is a change", {"A", "B"}, {"A"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open();
        std::vector<rpc::DeviceDesc> devices;
        for (std::size_t i = 0; i < c.current.size(); ++i)
            devices.push_back(deviceDesc("dev" + std::to_string(i), c.current[i]));
        // Overrides open()'s one-device default, so the manager compares against this case's list.
        ON_CALL(*m_server, getDevices(_)).WillByDefault(SetArgReferee<0>(devices));
        const KvErrorInfo result = m_manager->applyDeviceList(nullptr, c.requested);
        EXPECT_EQ(result.code(), 0);
        EXPECT_EQ(m_calls.size(), c.sent ? 2 : 0);
        if (c.sent) {
            EXPECT_EQ(m_calls.value(1), "applyFixits 3::");
            ASSERT_EQ(stack()->count(), 1);
            EXPECT_EQ(stack()->text(0), "Change devices to: " + c.requested.join(", "));
        }
        m_manager.reset();
        m_calls.clear();
    }

    open();
    // A refused device list returns the back end's message and pushes no command.
    m_answer = response(rpc::ResponseType::ERROR, "unknown MPN");
    EXPECT_EQ(m_manager->applyDeviceList(nullptr, {"Z"}).message(), "unknown MPN");
    EXPECT_EQ(stack()->count(), 0);
}

TEST_F(DeviceModifierEdits, CompleteRefreshDuringAnEditKeepsTheModifierAlive)
{
    // The poll that follows the edit replaces every modifier, the editing one included.
    for (const bool accepted : {true, false}) {
        open();
        if (!accepted)
            m_answer = response(rpc::ResponseType::ERROR, "refused");
        rpc::ServerMessage refresh;
        refresh.__set_type(rpc::ServerMessageType::COMPLETE_REFRESH_REQUIRED);
        // Both refresh messages are handed to the first poll after the edit.
        m_messages = {refresh, refresh};
        // QPointer turns null once the old modifier is deleted.
        QPointer<IZelDesignFileDeviceModifier> before = m_manager->deviceModifier(kDevice);
        const KvErrorInfo result = m_manager->disablePersonality(kDevice, target(), "uart[0]", "UART 0");
        EXPECT_EQ(result.isSuccess(), accepted);
        EXPECT_NE(m_manager->deviceModifier(kDevice), before.data());
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // The old modifier is gone only once posted events are processed, so the edit that
        // triggered the refresh could finish with it.
        EXPECT_TRUE(before.isNull());
        m_manager.reset();
    }
}
