#include "app/kvparameteredithooks.h"
#include "tests/app/kvmodalwatcher.h"
#include "tests/common/qtprinters.h"
#include "tests/design/kvstandinroadtest.h"
#include "tests/windows/kvdialoganswerer.h"
#include "rpc/gen/configurator_types.h"
#include "toolkit/design/kvpersonality.h"
#include "toolkit/notices/kvlocationinfolocation.h"
#include "toolkit/notices/kvpersonalitytemplate.h"
#include "toolkit/paramview/kvparamviewwidget.h"
#include "toolkit/paramview/zelparamview.h"

#include <QAction>
#include <QUndoStack>
#include <QWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace velden::config_toolkit;
using velden::base_configurator::KvParameterEditHooks;
using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;

const QString kDevice = QStringLiteral("dev0");

/// The manager's queries that the label hooks make, answered by the test.
class LabelManager : public KvDesignFileManager
{
public:
    // The manager opens no design and gets recording prompts and its own undo stack; recorded()
    // static_casts userPrompts() back, so it relies on that returning the RecordingPrompts passed
    // here.
    LabelManager() : KvDesignFileManager(std::nullopt, new kvtest::RecordingPrompts, new QUndoStack, nullptr, false) {}

    using KvDesignFileManager::findLocation;
    // Under NiceMock, calls to these overrides that no expectation covers go unreported, so each
    // test states only the queries it cares about.
    MOCK_METHOD(QString, getParameterValue, (const QString &, const QString &, const QString &), (override));
    MOCK_METHOD(KvResultOrError<KvLocationInfo>, findLocation, (const QString &, const QString &), (override));
    MOCK_METHOD(QStringList, getAliases, (const QString &, const QString &), (override));
    MOCK_METHOD(std::vector<KvPersonalityTemplate>, getPersonalityTemplates, (const QString &, const QString &),
                (override));
    MOCK_METHOD(KvResultOrError<KvPersonality>, getInstantiatedPersonality, (const QString &, const QString &),
                (override));
    // The location arrives by unique_ptr, a move-only argument; the throwing actions further down
    // take auto&&... so nothing has to be copied.
    MOCK_METHOD(KvErrorInfo, setParameterValue,
                (const QString &, std::unique_ptr<KvLocation>, const QString &, const QString &, const QString &,
                 const QString &, const QString &),
                (override));
    MOCK_METHOD(KvErrorInfo, requestResetParameters,
                (const QString &, std::unique_ptr<KvLocation>, const QString &, const QString &), (override));

    kvtest::RecordingPrompts *recorded() const { return static_cast<kvtest::RecordingPrompts *>(userPrompts()); }
};

// Only the id and display name vary; the label checks read the display name, such as "UART 0",
// back from this record.
KvLocationInfo locationRecord(const QString &id, const QString &displayName)
{
    return KvLocationInfo(id, displayName, {}, displayName, 0, 0, QStringLiteral("uart"), QStringLiteral("Serial"), 1);
}

ZelParamView param(const QString &id, const QString &displayName, const QString &value, bool editable)
{
    // A STRING parameter with no optional limits; passing editable as false gives the locked
    // parameter used in TheSameValueOrALockedParameterSendsNothing.
    return ZelParamView(id, displayName, {}, QString(), value, true, editable, ZelParamViewType::STRING, std::nullopt,
                        std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, {});
}

// A UART personality whose one parameter "baudRate" is named "Baud rate".
KvPersonality uartPersonality()
{
    namespace rpc = velden::config_hw::rpcapi;
    // The personality is built as rpc records and converted by personalityFromRpc; the id
    // "baudRate" and name "Baud rate" are what the known-parameter case expects in "UART 0 [Baud
    // rate]".
    rpc::Param baud;
    baud.__set_id("baudRate");
    baud.__set_displayName("Baud rate");
    baud.__set_value("115200");
    baud.__set_type(rpc::ParamType::RANGE);
    rpc::PersonalityTemplate uart;
    uart.__set_id("uart-2.0");
    uart.__set_displayName("UART");
    rpc::LocationInfo location;
    location.__set_deviceId("dev0");
    location.__set_id("uart[0]");
    rpc::Personality record;
    record.__set_id("uart_0");
    record.__set_locationId(location);
    record.__set_personalityTemplate(uart);
    record.__set_parameters({baud});
    record.__set_allParameters({baud});
    KvResultOrError<KvPersonality> personality = personalityFromRpc(record);
    EXPECT_TRUE(personality.hasValue()) << personality.error().message().toStdString();
    return std::move(personality).value();
}

class ParameterLabels : public ::testing::Test
{
protected:
    NiceMock<LabelManager> manager;
    QWidget window;
    // These hooks get no parameter view and an empty refill callback; the label builders need only
    // the window and the manager.
    KvParameterEditHooks hooks{&window, &manager, nullptr, {}};
};

// Each row clears the previous row's expectations first, so a call a row expected but never
// received fails in that row's trace.
TEST_F(ParameterLabels, LocationLabelTable)
{
    const KvErrorInfo notFound = makeErrorInfo(QStringLiteral("Location not found: nope[9]"));
    const struct
    {
        const char *what;
        QString deviceId;
        QString locationId;
        QString paramId;
        QString value;
        std::optional<QString> displayName; // none: the location is unknown
        QStringList aliases;
        QString expected;
    } cases[] = {
        {"no parameter: name and aliases", kDevice, "uart[0]", "", "", "UART 0", {"DEBUG_UART"}, "UART 0, DEBUG_UART"},
        {"value with name and aliases", kDevice, "uart[0]", "baud", "115200", "UART 0", {"DEBUG_UART"},
         "115200 (UART 0, DEBUG_UART)"},
        {"alias equal to the value is left out", kDevice, "uart[0]", "sel", "DEBUG_UART", "UART 0",
         {"DEBUG_UART", "CONSOLE"}, "DEBUG_UART (UART 0, CONSOLE)"},
        {"alias equal to the name is listed once", kDevice, "uart[0]", "", "", "UART 0", {"UART 0", "CONSOLE"},
         "UART 0, CONSOLE"},
        {"unknown location id stands as the name", kDevice, "nope[9]", "", "", std::nullopt, {}, "nope[9]"},
        {"value alone", kDevice, "", "sel", "42", std::nullopt, {}, "42"},
        {"everything empty", kDevice, "", "", "", std::nullopt, {}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ::testing::Mock::VerifyAndClearExpectations(&manager);
        // With no parameter id the value must not be asked for; otherwise the value answered once
        // leads the label, e.g. "115200 (UART 0, DEBUG_UART)".
        if (c.paramId.isEmpty())
            EXPECT_CALL(manager, getParameterValue(_, _, _)).Times(0);
        else
            EXPECT_CALL(manager, getParameterValue(c.deviceId, c.locationId, c.paramId)).WillOnce(Return(c.value));
        // Rows with an empty location id still expect one findLocation and one getAliases call; a
        // failed lookup makes the location id stand as the name, e.g. "nope[9]".
        EXPECT_CALL(manager, findLocation(c.deviceId, c.locationId))
            .WillOnce(Return(c.displayName ? KvResultOrError<KvLocationInfo>(locationRecord(c.locationId, *c.displayName))
                                           : KvResultOrError<KvLocationInfo>(notFound)));
        EXPECT_CALL(manager, getAliases(c.deviceId, c.locationId)).WillOnce(Return(c.aliases));
        // Row three traced: value "DEBUG_UART", name "UART 0", aliases {"DEBUG_UART", "CONSOLE"};
        // the alias equal to the value drops out, giving "DEBUG_UART (UART 0, CONSOLE)".
        EXPECT_EQ(hooks.locationLabel(c.deviceId, c.locationId, c.paramId), c.expected);
    }
}

TEST_F(ParameterLabels, LocationLabelWithoutDeviceAsksForNoAliases)
{
    // With an empty device id getAliases must not be called at all; findLocation has only a
    // default answer, so whether it is called is not checked.
    EXPECT_CALL(manager, getAliases(_, _)).Times(0);
    ON_CALL(manager, findLocation(_, _)).WillByDefault(Return(makeErrorInfo(QStringLiteral("no device"))));
    EXPECT_EQ(hooks.locationLabel(QString(), QStringLiteral("uart[0]"), QString()), "uart[0]");
}

// The label is empty for an empty device or location id, no templates or an unknown location;
// otherwise it is the location name, with " [display name]" added only when the personality is
// found and holds the parameter.
TEST_F(ParameterLabels, GotoTargetLabelTable)
{
    const std::vector<KvPersonalityTemplate> templates{
        KvPersonalityTemplate(QStringLiteral("uart-2.0"), QStringLiteral("UART"), QString())};
    const KvPersonality personality = uartPersonality();
    const KvErrorInfo failed = makeErrorInfo(QStringLiteral("failed"));
    const struct
    {
        const char *what;
        QString deviceId;
        QString locationId;
        QString paramId;
        bool hasTemplates;
        bool knownLocation;
        bool hasPersonality;
        QString expected;
    } cases[] = {
        {"empty device id", "", "uart[0]", "baudRate", true, true, true, ""},
        {"empty location id", kDevice, "", "baudRate", true, true, true, ""},
        {"no templates", kDevice, "uart[0]", "baudRate", false, true, true, ""},
        {"unknown location", kDevice, "nope[9]", "baudRate", true, false, true, ""},
        {"no parameter id", kDevice, "uart[0]", "", true, true, true, "UART 0"},
        {"unknown parameter", kDevice, "uart[0]", "parity", true, true, true, "UART 0"},
        {"no personality", kDevice, "uart[0]", "baudRate", true, true, false, "UART 0"},
        {"known parameter", kDevice, "uart[0]", "baudRate", true, true, true, "UART 0 [Baud rate]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ::testing::Mock::VerifyAndClearExpectations(&manager);
        // Only defaults are set, so each row fixes the answers without requiring that any query be
        // made.
        ON_CALL(manager, getPersonalityTemplates(_, _))
            .WillByDefault(Return(c.hasTemplates ? templates : std::vector<KvPersonalityTemplate>{}));
        ON_CALL(manager, findLocation(_, _))
            .WillByDefault(Return(c.knownLocation
                                      ? KvResultOrError<KvLocationInfo>(locationRecord(c.locationId, "UART 0"))
                                      : KvResultOrError<KvLocationInfo>(failed)));
        ON_CALL(manager, getInstantiatedPersonality(_, _))
            .WillByDefault(Return(c.hasPersonality ? KvResultOrError<KvPersonality>(personality)
                                                   : KvResultOrError<KvPersonality>(failed)));
        // Empty ids must yield the empty label before templates are asked for.
        if (c.deviceId.isEmpty() || c.locationId.isEmpty())
            EXPECT_CALL(manager, getPersonalityTemplates(_, _)).Times(0);
        EXPECT_EQ(hooks.gotoTargetLabel(c.deviceId, c.locationId, c.paramId), c.expected);
    }
}

// An exception thrown by getAliases or getPersonalityTemplates yields an empty label and does not
// reach the caller.
TEST_F(ParameterLabels, RaisedFailuresEmptyTheLabels)
{
    ON_CALL(manager, findLocation(_, _))
        .WillByDefault(Return(KvResultOrError<KvLocationInfo>(locationRecord("uart[0]", "UART 0"))));
    // The explicit return type lets the throwing lambda serve as a gmock action for a query that
    // returns a list.
    ON_CALL(manager, getAliases(_, _)).WillByDefault([](const QString &, const QString &) -> QStringList {
        throw std::runtime_error("broken");
    });
    ON_CALL(manager, getPersonalityTemplates(_, _))
        .WillByDefault([](const QString &, const QString &) -> std::vector<KvPersonalityTemplate> {
            throw std::runtime_error("broken");
        });
    EXPECT_EQ(hooks.locationLabel(kDevice, QStringLiteral("uart[0]"), QString()), QString());
    EXPECT_EQ(hooks.gotoTargetLabel(kDevice, QStringLiteral("uart[0]"), QString()), QString());
}

// The two failures are reported differently: a raised edit goes to the prompts from the event
// loop, while a raised reset shows a message box at once.
TEST_F(ParameterLabels, ARaisedEditOrResetIsReportedAsItsFailureText)
{
    paramview::KvParamViewWidget view(&window);
    // The view shows location uart[0] with no parameters, so the refill has a location to act on.
    view.setParameters(kDevice, QStringLiteral("uart[0]"), QStringLiteral("UART 0"), true, {}, false, {}, {});
    int refills = 0;
    // The refill callback only counts; a failed edit must refill exactly once.
    KvParameterEditHooks viewHooks(&window, &manager, &view, [&refills] { ++refills; });
    ON_CALL(manager, setParameterValue(_, _, _, _, _, _, _))
        .WillByDefault([](auto &&...) -> KvErrorInfo { throw std::runtime_error("connection <lost>"); });
    ON_CALL(manager, requestResetParameters(_, _, _, _))
        .WillByDefault([](auto &&...) -> KvErrorInfo { throw std::runtime_error("connection <lost>"); });

    // The value differs from "115200" and the parameter is editable, so the hooks do send it and
    // the thrown text becomes the message.
    viewHooks.onParameterEdited(param("baudRate", "Baud rate", "115200", true), QStringLiteral("9600"));
    // The failure is reported from a zero-delay timer, so the timers must run before the prompts
    // are read.
    kvtest::runPendingZeroTimers();
    ASSERT_EQ(manager.recorded()->shown.size(), 1u);
    EXPECT_EQ(manager.recorded()->shown[0].kind, "error");
    EXPECT_EQ(manager.recorded()->shown[0].text, "Failed to set parameter: connection <lost>");
    EXPECT_EQ(refills, 1);

    kvtest::DialogAnswerer answers;
    // Called directly, the hook asks nothing first: the one box seen is the failure, and its
    // plain-text format shows "<lost>" as written.
    viewHooks.onResetParametersRequested(kDevice, QStringLiteral("uart[0]"), QStringLiteral("UART 0"));
    ASSERT_EQ(answers.seen.size(), 1);
    EXPECT_EQ(answers.seen[0].text, "Failed to reset parameters: connection <lost>");
    EXPECT_EQ(answers.seen[0].format, Qt::PlainText);
}

/// The hooks over the stand-in back end serving the sample design, with a parameter view
/// showing one location.
class ParameterEdits : public kvtest::StandInRoadTest
{
protected:
    void open(const char *faults = nullptr)
    {
        // The fault setting is in place only for the manager's creation and open, and is unset
        // right after so later steps run without it.
        if (faults)
            qputenv("TARNHOLD_STANDIN_FAULTS", faults);
        makeManager();
        ASSERT_TRUE(m_manager->openFile(m_suite->designPath())) << m_prompts->shownText();
        qunsetenv("TARNHOLD_STANDIN_FAULTS");
        // Undo is turned on only after the file is open; the edit tests expect the stack to hold
        // their own changes alone.
        m_manager->enableUndo();
        m_view = new paramview::KvParamViewWidget(&m_window);
        // Each refill counts and shows the view's current location again, with parameters fetched
        // fresh from the manager.
        m_hooks = new KvParameterEditHooks(&m_window, m_manager.get(), m_view, [this] {
            ++m_refills;
            show(m_view->currentLocationId(), m_view->currentLocationDisplayName());
        });
        // Routing the view's commit and reset handlers to the hooks lets triggering the view's
        // reset action reach onResetParametersRequested.
        m_view->commitUserEditHandler = [this](const ZelParamView &p, const QString &v) {
            m_hooks->onParameterEdited(p, v);
        };
        m_view->setResetToDefaultsHandler([this](const QString &d, const QString &l, const QString &n) {
            m_hooks->onResetParametersRequested(d, l, n);
        });
        // Each gotoLocation signal records the location's path for the tests to compare.
        QObject::connect(m_manager.get(), &KvDesignFileManager::gotoLocation,
                         [this](KvLocation *location, bool) {
                             m_announced << location->path();
                             return true;
                         });
    }

    void show(const QString &locationId, const QString &displayName)
    {
        m_view->setParameters(kDevice, locationId, displayName, true, m_manager->getParameters(kDevice, locationId),
                              false, {}, {});
    }

    // Returns the parameter as the manager lists it; a missing id fails the test and yields an
    // empty parameter.
    ZelParamView viewParam(const QString &locationId, const QString &id)
    {
        for (const ZelParamView &p : m_manager->getParameters(kDevice, locationId)) {
            if (p.id() == id)
                return p;
        }
        ADD_FAILURE() << "no parameter " << id.toStdString();
        return {};
    }

    // The value as the back end holds it now (the poll drops what the manager cached).
    QString value(const QString &locationId, const QString &id)
    {
        m_manager->processServerMessages();
        return m_manager->getParameterValue(kDevice, locationId, id);
    }

    QWidget m_window;
    paramview::KvParamViewWidget *m_view = nullptr;
    KvParameterEditHooks *m_hooks = nullptr;
    int m_refills = 0;
    QList<QStringList> m_announced;
};

// One edit gives one undo entry titled with the display name, the new value on the back end and
// the path [device, location, "", parameter] announced; undoing restores "115200".
TEST_F(ParameterEdits, AnEditIsOneUndoableChange)
{
    open();
    show(QStringLiteral("uart[0]"), QStringLiteral("UART 0"));
    m_hooks->onParameterEdited(viewParam("uart[0]", "baudRate"), QStringLiteral("9600"));

    QUndoStack *stack = m_manager->undoStack();
    ASSERT_EQ(stack->count(), 1);
    EXPECT_EQ(stack->text(0), "'Baud rate' Changed");
    EXPECT_EQ(value("uart[0]", "baudRate"), "9600");
    EXPECT_EQ(m_announced.value(0), (QStringList{kDevice, "uart[0]", "", "baudRate"}));
    // Running the timers shows that no report was waiting to come later.
    kvtest::runPendingZeroTimers();
    EXPECT_TRUE(m_prompts->shown.empty()) << m_prompts->shownText();
    m_manager->trampolineUndo();
    EXPECT_EQ(value("uart[0]", "baudRate"), "115200");
}

// Both the unchanged value "115200" and the locked parameter leave the stack empty, announce
// nothing, show nothing and keep the back end's value.
TEST_F(ParameterEdits, TheSameValueOrALockedParameterSendsNothing)
{
    open();
    show(QStringLiteral("uart[0]"), QStringLiteral("UART 0"));
    m_hooks->onParameterEdited(viewParam("uart[0]", "baudRate"), QStringLiteral("115200"));
    ZelParamView locked = param("baudRate", "Baud rate", "115200", false);
    m_hooks->onParameterEdited(locked, QStringLiteral("9600"));
    kvtest::runPendingZeroTimers();

    EXPECT_EQ(m_manager->undoStack()->count(), 0);
    EXPECT_TRUE(m_announced.isEmpty());
    EXPECT_TRUE(m_prompts->shown.empty()) << m_prompts->shownText();
    EXPECT_EQ(value("uart[0]", "baudRate"), "115200");
}

TEST_F(ParameterEdits, ARefusedValueIsReportedAfterTheCommitAndTheViewRefilled)
{
    open();
    show(QStringLiteral("uart[0]"), QStringLiteral("UART 0"));
    // The back end refuses "12"; nothing is shown and nothing refilled until the event loop runs
    // the timers.
    m_hooks->onParameterEdited(viewParam("uart[0]", "baudRate"), QStringLiteral("12"));

    EXPECT_TRUE(m_prompts->shown.empty()) << "reported only from the event loop";
    EXPECT_EQ(m_refills, 0);
    kvtest::runPendingZeroTimers();
    ASSERT_EQ(m_prompts->shown.size(), 1u) << m_prompts->shownText();
    EXPECT_EQ(m_prompts->shown[0].kind, "error");
    EXPECT_TRUE(m_prompts->shown[0].text.startsWith("Failed to set parameter: ")) << m_prompts->shownText();
    EXPECT_GT(m_prompts->shown[0].text.size(), QStringLiteral("Failed to set parameter: ").size());
    EXPECT_EQ(m_refills, 1);
    // The busy count is back at zero, and the view still shows uart[0] after the refill.
    EXPECT_EQ(m_prompts->busy, 0);
    EXPECT_EQ(m_manager->undoStack()->count(), 0);
    EXPECT_EQ(value("uart[0]", "baudRate"), "115200");
    EXPECT_EQ(m_view->currentLocationId(), "uart[0]");
}

// Answering No to the confirmation changes nothing; Yes adds one undo entry, moves slewRate from
// "slow" to "fast" and announces a path whose last part is compared literally.
TEST_F(ParameterEdits, ResetAsksFirstAndCarriesTheResetParameterId)
{
    open();
    show(QStringLiteral("port[0].pin[0]"), QStringLiteral("P0.0"));
    {
        kvtest::DialogAnswerer answers;
        answers.box(QMessageBox::No);
        m_view->resetParametersAction()->trigger();
        ASSERT_EQ(answers.seen.size(), 1);
    }
    EXPECT_EQ(m_manager->undoStack()->count(), 0);
    EXPECT_EQ(value("port[0].pin[0]", "slewRate"), "slow");

    {
        kvtest::DialogAnswerer answers;
        answers.box(QMessageBox::Yes);
        m_view->resetParametersAction()->trigger();
        EXPECT_EQ(answers.seen.size(), 1);
    }
    ASSERT_EQ(m_manager->undoStack()->count(), 1);
    EXPECT_EQ(m_manager->undoStack()->text(0), "Reset 'P0.0' Parameters");
    EXPECT_EQ(value("port[0].pin[0]", "slewRate"), "fast");
    EXPECT_EQ(m_announced.value(0), (QStringList{kDevice, "port[0].pin[0]", "", "$<{-1"}));
}

// The fault makes the back end refuse the reset; after the Yes, the second box is a Critical
// plain-text failure shown at once, and nothing changes.
TEST_F(ParameterEdits, ARefusedResetIsShownAtOnce)
{
    open("performResetParameters=error");
    show(QStringLiteral("port[0].pin[0]"), QStringLiteral("P0.0"));
    kvtest::DialogAnswerer answers;
    answers.box(QMessageBox::Yes).box(QMessageBox::Ok);
    m_view->resetParametersAction()->trigger();
    ASSERT_EQ(answers.seen.size(), 2);
    EXPECT_TRUE(answers.seen[1].text.startsWith("Failed to reset parameters: ")) << answers.seen[1].text.toStdString();
    EXPECT_EQ(answers.seen[1].icon, QMessageBox::Critical);
    EXPECT_EQ(answers.seen[1].format, Qt::PlainText);
    EXPECT_EQ(m_manager->undoStack()->count(), 0);
    EXPECT_EQ(value("port[0].pin[0]", "slewRate"), "slow");
}

} // namespace
