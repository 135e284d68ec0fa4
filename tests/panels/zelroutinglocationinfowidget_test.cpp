// The routing panel of an analog tab: "Edit Routes" while the shown diagram has switches,
// the question before the route editor, the editor and the analog change signal; the
// program's panel makers for the two analog kinds.

#include "panels/kvanaloginfowidget.h"
#include "panels/kveditordialog.h"
#include "panels/kvhwresourceswidget.h"
#include "panels/kvpanelregistration.h"
#include "panels/zellocationinfotree.h"
#include "panels/zelroutinglocationinfowidget.h"
#include "tests/app/kvmodalwatcher.h"
#include "tests/panels/kvdiagramwidgettestsupport.h"
#include "tests/panels/kvpanelfixture.h"
#include "tests/panels/kvdevicepagetestsupport.h"
#include "toolkit/core/kvappsettings.h"
#include "toolkit/core/kverrorinfo.h"
#include "toolkit/design/kvdesignfileuserprompts.h"

#include <QAction>
#include <QJsonObject>
#include <QJsonValue>
#include <QSettings>
#include <QSignalSpy>
#include <QToolBar>

#include <gtest/gtest.h>

using namespace velden::base_configurator;
using namespace velden::config_toolkit;
using kvtest::record;
using testing::_;
using testing::Invoke;

namespace {

const QString kDevice = QStringLiteral("dev0");
// The %1 is filled with the route data's error message.
const QString kQuestion =
    QStringLiteral("%1 The diagram will only display locked route information. Are you sure you want to continue?");

// Pads for "a" and "c", no switches.
const QByteArray kPlainDiagram = R"({"shapes":[
    {"id":"pad1","shapeType":"polygon","points":[{"x":0,"y":0},{"x":20,"y":0},{"x":20,"y":20},{"x":0,"y":20}]},
    {"id":"pad3","shapeType":"polygon","points":[{"x":80,"y":0},{"x":100,"y":0},{"x":100,"y":20},{"x":80,"y":20}]}],
  "components":[
    {"id":"PAD1","componentType":"pad","shapeID":["pad1"],"resource":["a"]},
    {"id":"PAD3","componentType":"Switch","shapeID":["pad3"],"resource":["c"]}],
  "wires":[]})";

// Each pattern is anchored with ^ and $ so it must match a whole location id; an empty pattern
// gives "^$", the entry these tests use as a category's default diagram.
KvDiagramResourceMap diagramMap(const std::vector<std::pair<QString, QString>> &entries)
{
    KvDiagramResourceMap map;
    for (const auto &[pattern, type] : entries)
        map.append({QRegularExpression(QStringLiteral("^%1$").arg(pattern)), type});
    return map;
}

// An analog-purpose category that carries its own diagram map.
KvHwResourceCategory analogCategory(const QString &name, const KvDiagramResourceMap &diagrams)
{
    KvHwResourceCategory c = kvtest::category(name);
    c.purpose = velden::config_toolkit::devicedb::viewstudio::ANALOG;
    c.diagrams = diagrams;
    return c;
}

// The table shows that only the exact lower-case text "switch" under "componentType" counts, only
// inside an object in a top-level "components" array. Other entries in that array are skipped
// without ending the scan, and JSON that does not parse, or an empty text, gives false.
TEST(RoutingDiagramSwitches, OnlyAnObjectWithASwitchComponentCounts)
{
    const struct
    {
        const char *json;
        bool switches;
    } cases[] = {
        {R"({"components":[{"componentType":"switch"}]})", true},
        {R"({"components":[{"componentType":"pad"},1,"switch",{"componentType":"switch"}]})", true},
        {R"({"components":[{"componentType":"Switch"}]})", false},
        {R"({"components":[{"componentType":"switch "}]})", false},
        {R"({"components":[{"componentType":["switch"]}]})", false},
        {R"({"components":[{"type":"switch"}]})", false},
        {R"({"components":["switch",null,[{"componentType":"switch"}]]})", false},
        {R"({"components":{"componentType":"switch"}})", false},
        {R"({"components":[]})", false},
        {R"({"shapes":[]})", false},
        {R"([{"components":[{"componentType":"switch"}]}])", false},
        {R"("switch")", false},
        {R"({"components":[{"componentType":"switch"})", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(diagramJsonHasSwitches(c.json), c.switches) << c.json;
    // Only a JSON object can be a switch component; a bare string or an undefined value is not.
    EXPECT_TRUE(isSwitchComponent(QJsonObject{{QStringLiteral("componentType"), QStringLiteral("switch")}}));
    EXPECT_FALSE(isSwitchComponent(QJsonValue(QStringLiteral("switch"))));
    EXPECT_FALSE(isSwitchComponent(QJsonValue()));
}

class RoutingPanel : public testing::Test
{
protected:
    // getRouteData is delegated to the shared state by default, so a test changes state->routeData
    // to change what the panel receives.
    RoutingPanel() : mock(*state)
    {
        state->diagrams.insert(QStringLiteral("Plain"), kPlainDiagram);
        // A switch diagram whose JSON is cut off; it must not count as having switches.
        state->diagrams.insert(QStringLiteral("broken"), "{\"components\":[{\"componentType\":\"switch\"}");
        state->enabled = {QStringLiteral("a"), QStringLiteral("c")};
        ON_CALL(mock, getRouteData(_)).WillByDefault(Invoke(state.get(), &kvtest::MemoryDesignManager::getRouteData));
    }

    // The editor dialog's stored settings are removed before and after each test, so nothing one
    // test stores reaches the next.
    void SetUp() override { KvAppSettings::nativeStore()->remove(QStringLiteral("KvEditorDialog")); }
    void TearDown() override
    {
        // The panel goes before the settings key is removed.
        panel.reset();
        KvAppSettings::nativeStore()->remove(QStringLiteral("KvEditorDialog"));
    }

    ZelRoutingLocationInfoWidget &build(std::vector<KvHwResourceCategory> categories, const KvDiagramResourceMap &map,
                                        IZelDesignFileManager *designManager = nullptr)
    {
        // The old panel is destroyed before the model is replaced, because the panel holds the raw
        // model pointer passed through setModel. The model places "a" and "c" under the first
        // category only, so categories must not be empty. A null designManager falls back to the
        // mock.
        panel.reset();
        model = std::make_unique<KvLocationInfoModel>(
            &mock, kDevice,
            KvLocationInfoModel::LocationsByCategory{
                {categories.front(),
                 {record(QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("Analog/Pads")),
                  record(QStringLiteral("c"), QStringLiteral("C"), QStringLiteral("Analog/Pads"))}}});
        panel = std::make_unique<ZelRoutingLocationInfoWidget>(std::move(categories), map,
                                                               designManager ? designManager : &mock, kDevice, false);
        panel->setModel(model.get());
        return *panel;
    }

    /// The tab's usual list: the switch diagram by default.
    ZelRoutingLocationInfoWidget &buildAnalog()
    {
        const KvDiagramResourceMap map = diagramMap({{QString(), QStringLiteral("analog")}});
        return build({analogCategory(QStringLiteral("Analog"), map)}, map);
    }

    void select(const QString &id)
    {
        // Flushes zero-delay timers, so anything the selection change queued has run before the
        // test checks the panel.
        panel->tree()->setCurrentItem(panel->itemForLocation(id));
        kvtest::runPendingZeroTimers();
    }

    /// The texts of the tool bar's last actions, separators as "|".
    QStringList toolBarTail(int count) const
    {
        QStringList out;
        const QList<QAction *> actions = panel->toolBar()->actions();
        // The start index is clamped at 0, so a count larger than the list, as in
        // toolBarTail(100), returns the whole tool bar.
        for (qsizetype i = std::max<qsizetype>(0, actions.size() - count); i < actions.size(); ++i)
            out << (actions[i]->isSeparator() ? QStringLiteral("|") : actions[i]->text());
        return out;
    }

    // state is declared before mock, so it is built first, as mock's constructor needs *state.
    // Destruction runs in reverse order: panel, then model, then mock, then state.
    std::unique_ptr<kvtest::MemoryDesignManager> state = kvtest::analogManager();
    kvtest::DelegatingManager mock;
    std::unique_ptr<KvLocationInfoModel> model;
    std::unique_ptr<ZelRoutingLocationInfoWidget> panel;
};

TEST_F(RoutingPanel, TheActionComesWithTheFirstCategoryWhoseDefaultDiagramHasSwitches)
{
    const KvDiagramResourceMap analog = diagramMap({{QString(), QStringLiteral("analog")}});
    const KvDiagramResourceMap plain = diagramMap({{QString(), QStringLiteral("Plain")}});
    const KvDiagramResourceMap broken = diagramMap({{QString(), QStringLiteral("broken")}});
    const KvDiagramResourceMap noDefault = diagramMap({{QStringLiteral("a"), QStringLiteral("analog")}});
    struct Case
    {
        const char *name;
        std::vector<KvDiagramResourceMap> categories;
        bool action;
    };
    // With {plain, analog}, the first default has no switches but the second does, so the action
    // appears. With {noDefault, plain}, the switch diagram is mapped only for "a", not as a
    // default, so no action.
    const std::vector<Case> cases = {
        {"a switch diagram", {analog}, true},
        {"no switches", {plain}, false},
        {"a diagram that does not parse", {broken}, false},
        {"the second of two categories", {plain, analog}, true},
        {"switches only away from the default", {noDefault, plain}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<KvHwResourceCategory> categories;
        KvDiagramResourceMap tab;
        for (const KvDiagramResourceMap &map : c.categories) {
            // Names come out as "Analog 0", "Analog 1", because the size is read before each push.
            categories.push_back(analogCategory(QStringLiteral("Analog %1").arg(categories.size()), map));
            // The tab's map is every category's map concatenated in order.
            tab.append(map);
        }
        build(categories, tab);
        EXPECT_EQ(panel->editRoutesAction() != nullptr, c.action);
        if (c.action) {
            EXPECT_EQ(toolBarTail(2), (QStringList{QStringLiteral("|"), QStringLiteral("Edit Routes")}));
            EXPECT_EQ(panel->editRoutesAction()->statusTip(), QStringLiteral("Open the Analog Route Editor."));
            EXPECT_EQ(panel->editRoutesAction()->parent(), panel.get());
        } else {
            // Without the action, the tool bar must not end in "Edit Routes".
            EXPECT_NE(toolBarTail(1), QStringList{QStringLiteral("Edit Routes")});
        }
    }
}

TEST_F(RoutingPanel, TheActionFollowsTheShownDiagramType)
{
    // "a" is shown in the switch diagram, "c" in the plain default.
    const KvDiagramResourceMap map =
        diagramMap({{QStringLiteral(".*"), QStringLiteral("Plain")}, {QStringLiteral("a"), QStringLiteral("analog")}});
    // "a" also matches ".*", which comes first, yet its shown diagram is "analog". Before any
    // selection the default resolves to "Plain", so there is no action yet.
    build({analogCategory(QStringLiteral("Analog"), map)}, map);
    const QStringList before = toolBarTail(100);
    ASSERT_EQ(panel->editRoutesAction(), nullptr);

    select(QStringLiteral("a"));
    ASSERT_EQ(panel->diagramName(), QStringLiteral("analog"));
    ASSERT_NE(panel->editRoutesAction(), nullptr);
    // The separator and action are appended when the shown diagram has switches, and taken off
    // again when it does not, leaving the tool bar exactly as before.
    EXPECT_EQ(toolBarTail(100), before + (QStringList{QStringLiteral("|"), QStringLiteral("Edit Routes")}));

    select(QStringLiteral("c"));
    ASSERT_EQ(panel->diagramName(), QStringLiteral("Plain"));
    EXPECT_EQ(panel->editRoutesAction(), nullptr);
    EXPECT_EQ(toolBarTail(100), before);

    select(QStringLiteral("a"));
    EXPECT_NE(panel->editRoutesAction(), nullptr);
    EXPECT_EQ(toolBarTail(100), before + (QStringList{QStringLiteral("|"), QStringLiteral("Edit Routes")}));
}

TEST_F(RoutingPanel, EditRoutesOpensTheEditorAndRelaysItsChanges)
{
    buildAnalog();
    ASSERT_NE(panel->editRoutesAction(), nullptr);
    QSignalSpy relayed(panel.get(), &ZelRoutingLocationInfoWidget::analogDataChanged);
    QString title;
    Qt::WindowFlags flags;
    QWidget *parent = nullptr;
    // The callback runs while the modal editor is open. It records the dialog's title, flags and
    // parent, then emits analogDataChanged to check that the panel relays it.
    kvtest::ModalWatcher watcher([&](QDialog *dialog) {
        auto *editor = qobject_cast<KvEditorDialog *>(dialog);
        ASSERT_NE(editor, nullptr);
        title = editor->windowTitle();
        flags = editor->windowFlags();
        parent = editor->parentWidget();
        emit editor->analogDataChanged();
    });
    panel->editRoutesAction()->trigger();
    EXPECT_EQ(watcher.titles, QStringList{QStringLiteral("Analog Route Editor")});
    EXPECT_EQ(title, QStringLiteral("Analog Route Editor"));
    EXPECT_EQ(flags & ~Qt::WindowSystemMenuHint, Qt::WindowFlags(0x0A009003));
    EXPECT_EQ(parent, panel.get());
    EXPECT_EQ(relayed.count(), 1);
    // With no route error, the editor opens without asking first.
    EXPECT_TRUE(mock.prompts.questions.isEmpty());
    // Once closed, the editor is no longer left as a child of the panel.
    EXPECT_TRUE(panel->findChildren<KvEditorDialog *>().isEmpty());

    // Each data change of the panel is an analog change too.
    emit panel->dataChanged();
    EXPECT_EQ(relayed.count(), 2);
}

TEST_F(RoutingPanel, RoutesInErrorAskFirstWithTheMessageAsText)
{
    const QString message = QStringLiteral("<b>Bus</b> busy.");
    state->routeData.error = makeErrorInfo(message);
    buildAnalog();
    // Both answers are tried on the same panel: No opens nothing, Yes opens the editor. The
    // message is passed through foreignText, so its HTML tags show as escaped text.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        mock.prompts.questions.clear();
        mock.prompts.answer = yes;
        kvtest::ModalWatcher watcher;
        panel->editRoutesAction()->trigger();
        ASSERT_EQ(mock.prompts.questions.size(), 1);
        EXPECT_EQ(mock.prompts.questions.front(), KvDesignFileUserPrompts::foreignText(kQuestion.arg(message)));
        EXPECT_TRUE(mock.prompts.questions.front().contains(QStringLiteral("&lt;b&gt;Bus&lt;/b&gt;")));
        EXPECT_EQ(watcher.titles, yes ? QStringList{QStringLiteral("Analog Route Editor")} : QStringList());
    }
}

TEST_F(RoutingPanel, AManagerThatIsGoneOpensNothing)
{
    auto gone = std::make_unique<kvtest::DelegatingManager>(*state);
    const KvDiagramResourceMap map = diagramMap({{QString(), QStringLiteral("analog")}});
    build({analogCategory(QStringLiteral("Analog"), map)}, map, gone.get());
    ASSERT_NE(panel->editRoutesAction(), nullptr);
    // The manager is destroyed after the panel was built with it; triggering the action afterwards
    // must open no dialog.
    gone.reset();
    kvtest::ModalWatcher watcher;
    panel->editRoutesAction()->trigger();
    EXPECT_TRUE(watcher.titles.isEmpty());
}

TEST(PanelMakers, TheAnalogKindsGetTheirPanels)
{
    auto state = kvtest::analogManager();
    const KvDiagramResourceMap map = diagramMap({{QString(), QStringLiteral("analog")}});
    const KvPanelRequest request{{analogCategory(QStringLiteral("Analog"), map)}, map, state.get(), kDevice};
    // The makers are cleared again right after use, so the registry does not carry them into other
    // tests. The unique_ptrs own the objects returned by asObject.
    registerPanelMakers();
    std::unique_ptr<QObject> analog(KvPanelRegistry::make(KvPanelKind::AnalogRoute, request)->asObject());
    std::unique_ptr<QObject> routing(KvPanelRegistry::make(KvPanelKind::Routing, request)->asObject());
    kvtest::clearPanelMakers();
    EXPECT_NE(qobject_cast<KvAnalogInfoWidget *>(analog.get()), nullptr);
    EXPECT_NE(qobject_cast<ZelRoutingLocationInfoWidget *>(routing.get()), nullptr);
}

} // namespace
