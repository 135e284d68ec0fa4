// The location-info panel with a diagram: the two selections in step, diagram switching,
// the bonded-pad chooser, double-click toggling, navigation and the filter's shape effects.

#include "panels/kvgraphicsview.h"
#include "panels/kvjsondiagramwidget.h"
#include "panels/zellocationinfotree.h"
#include "panels/zellocationinfowidgetwithdiagram.h"
#include "tests/app/kvmodalwatcher.h"
#include "tests/panels/kvpanelfixture.h"
#include "tests/paramview/imagetestsupport.h"
#include "toolkit/core/kvfilterbox.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGraphicsColorizeEffect>
#include <QGraphicsItemGroup>
#include <QGraphicsOpacityEffect>
#include <QGraphicsScene>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <functional>

using namespace velden::base_configurator;
using namespace velden::config_toolkit;
using kvtest::category;
using kvtest::record;
using paramviewtest::CategoryLogCapture;
using testing::_;
using testing::Invoke;

namespace {

const QString kDevice = QStringLiteral("dev0");

// Pads for "a" (P0.0), "b" (P0.1, its shapes directly in the group), "c" (P0.2) and one pad
// bonded to "x", "y", "z"; a loose title.
const QByteArray kPinsDiagram = R"({"shapes":[
    {"id":"pad1","shapeType":"polygon","points":[{"x":0,"y":0},{"x":20,"y":0},{"x":20,"y":20},{"x":0,"y":20}]},
    {"id":"pad1_label","shapeType":"text","text":"P0.0","x":0,"y":25},
    {"id":"pad2","shapeType":"polygon","points":[{"x":40,"y":0},{"x":60,"y":0},{"x":60,"y":20},{"x":40,"y":20}]},
    {"id":"pad2_label","shapeType":"text","text":"P0.1","x":40,"y":25},
    {"id":"pad3","shapeType":"polygon","points":[{"x":80,"y":0},{"x":100,"y":0},{"x":100,"y":20},{"x":80,"y":20}]},
    {"id":"pad3_label","shapeType":"text","text":"P0.2","x":80,"y":25},
    {"id":"pad5","shapeType":"polygon","points":[{"x":120,"y":0},{"x":140,"y":0},{"x":140,"y":20},{"x":120,"y":20}]},
    {"id":"pad5_label","shapeType":"text","text":"XYZ","x":120,"y":25},
    {"id":"title","shapeType":"text","text":"Pins","x":0,"y":60}],
  "components":[
    {"id":"PAD1","bodyID":"pad1","shapeID":["pad1","pad1_label"],"resource":["a"],"tooltip":"Pad 1"},
    {"id":"PAD2","shapeID":["pad2","pad2_label"],"resource":["b"],"tooltip":"Pad 2"},
    {"id":"PAD3","bodyID":"pad3","shapeID":["pad3","pad3_label"],"resource":["c"],"tooltip":"Pad 3"},
    {"id":"PAD5","bodyID":"pad5","shapeID":["pad5","pad5_label"],"resource":["x","y","z"],"tooltip":"Pad 5"}],
  "wires":[]})";

// Wraps each pattern in "^" and "$" and keeps the entries in the given order, which matters
// because the later matching entry decides the type. For example, ".*" becomes "^.*$", which
// matches every location id and also the empty name.
KvDiagramResourceMap diagramMap(const std::vector<std::pair<QString, QString>> &entries)
{
    KvDiagramResourceMap map;
    for (const auto &[pattern, type] : entries)
        map.append({QRegularExpression(QStringLiteral("^%1$").arg(pattern)), type});
    return map;
}

/// The one map entry every resource and the empty name match.
KvDiagramResourceMap singleEntry()
{
    // With one entry, every location and the default page map to "Package", so moving the
    // selection never needs a different diagram.
    return diagramMap({{QStringLiteral(".*"), QStringLiteral("Package")}});
}

/// The package by default, "Left" for "a" and "b".
KvDiagramResourceMap twoEntries()
{
    // ".*" comes first and "a|b" second, so "a" ends on "Left" while "x" stays on "Package". If
    // the order were swapped, "a" would resolve to "Package" too.
    return diagramMap({{QStringLiteral(".*"), QStringLiteral("Package")}, {QStringLiteral("a|b"), QStringLiteral("Left")}});
}

/// Answers each modal dialog that comes up while it lives with the handler.
class DialogAnswerer
{
public:
    // A modal dialog opened by the code under test blocks the test's call until it closes. The
    // answers therefore come from a timer whose ticks run inside the dialog's own event loop.
    explicit DialogAnswerer(std::function<void(QDialog *)> answer) : m_answer(std::move(answer))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            // The timer fires before any dialog exists and while one is still opening, so those
            // ticks are skipped. The handler is expected to close the dialog, so each dialog is
            // counted once.
            if (!dialog || !dialog->isVisible())
                return;
            ++shown;
            m_answer(dialog);
        });
        // The timer is a member, so it stops when the answerer goes out of scope. Each loop
        // iteration below therefore gets a fresh one.
        m_timer.start(5);
    }
    // The number of dialogs answered. Tests compare it with the expected count, which is zero when
    // the code decides without asking.
    int shown = 0;

private:
    std::function<void(QDialog *)> m_answer;
    QTimer m_timer;
};

/// A panel whose message boxes are recorded instead of shown.
class RecordingDiagramPanel : public ZelLocationInfoWidgetWithDiagram
{
public:
    using ZelLocationInfoWidgetWithDiagram::ZelLocationInfoWidgetWithDiagram;
    // The texts given to showCriticalMessage, in order. This lets a test check the error wording
    // without a real message box blocking it.
    QStringList messages;

protected:
    void showCriticalMessage(const QString &text) override { messages << text; }
};


class DiagramPanel : public kvtest::PanelTest
{
protected:
    // The mock wraps the base fixture's in-memory manager. Every ON_CALL below forwards to that
    // same state, so the tests read the results back from manager.
    DiagramPanel() : mock(*manager)
    {
        kvtest::MemoryDesignManager *state = manager.get();
        // Both types get the same JSON, so after a switch the shape ids stay the same and pad()
        // still finds the same groups.
        for (const QString &type : {QStringLiteral("Package"), QStringLiteral("Left")}) {
            state->diagrams.insert(type, kPinsDiagram);
            auto data = std::make_shared<KvDiagramShapeData>();
            // Each pad's shapes make it selectable; pad 2's label names a parameter.
            for (const char *shape : {"pad1", "pad1_label", "pad2", "pad3", "pad5"})
                data->parameterMap.emplace(QString::fromLatin1(shape), QString());
            data->parameterMap.emplace(QStringLiteral("pad2_label"), QStringLiteral("drive"));
            state->shapeData.insert(type, data);
        }
        // Only "a", "c" and "x" start enabled, so "b", "y" and "z" are the disabled resources the
        // toggle tests enable.
        state->enabled = {QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("x")};
        // The lock on "c" is what makes the filter dim its pad to half opacity rather than leave
        // it plain.
        state->lockReasons.insert(QStringLiteral("c"), {{ENABLED, {QStringLiteral("Debug pin.")}}});
        state->personality.insert(QStringLiteral("b"), QStringLiteral("gpio-1.0"));
        // Each fetch is recorded as "<resource>/<type>" before it is forwarded. The page's first
        // load has an empty resource, which gives "/Package".
        ON_CALL(mock, getDiagramJSON(_, _, _, _))
            .WillByDefault(Invoke([this, state](const QString &device, const QString &resource, const QString &type,
                                                bool routing) {
                loads << resource + QLatin1Char('/') + type;
                return state->getDiagramJSON(device, resource, type, routing);
            }));
        ON_CALL(mock, getInstantiatedPersonality(_, _))
            .WillByDefault(Invoke(state, &kvtest::MemoryDesignManager::getInstantiatedPersonality));
        using EnableOverload = KvErrorInfo (kvtest::MemoryDesignManager::*)(const QString &, std::unique_ptr<KvLocation>,
                                                                    const QString &, const QString &);
        // enablePersonality is overloaded on the in-memory manager. The cast picks the overload
        // that takes a std::unique_ptr<KvLocation>, because Invoke needs a single function
        // pointer.
        ON_CALL(mock, enablePersonality(_, _, _, _))
            .WillByDefault(Invoke(state, static_cast<EnableOverload>(&kvtest::MemoryDesignManager::enablePersonality)));
        ON_CALL(mock, disablePersonality(_, _, _, _))
            .WillByDefault(Invoke(state, &kvtest::MemoryDesignManager::disablePersonality));
    }

    // The panel is destroyed first, while the mock it calls and the base's model it shows are
    // still alive.
    ~DiagramPanel() override { diagramPanel.reset(); }

    // Each call makes a new model and a new panel, replacing the previous ones, which lets looped
    // cases start over. A test can pass its own manager to the panel in place of the mock.
    RecordingDiagramPanel &buildPanel(const KvDiagramResourceMap &map, IZelDesignFileManager *designManager = nullptr)
    {
        const auto pins = category(QStringLiteral("Pins"));
        model = std::make_unique<Model>(
            &mock, kDevice,
            Model::LocationsByCategory{
                {pins,
                 {record(QStringLiteral("a"), QStringLiteral("P0.0"), QStringLiteral("Pins/Port 0")),
                  record(QStringLiteral("b"), QStringLiteral("P0.1"), QStringLiteral("Pins/Port 0")),
                  record(QStringLiteral("c"), QStringLiteral("P0.2"), QStringLiteral("Pins/Port 0")),
                  record(QStringLiteral("x"), QStringLiteral("<b>X</b>"), QStringLiteral("Pins/Port 1")),
                  record(QStringLiteral("y"), QStringLiteral("Y"), QStringLiteral("Pins/Port 1")),
                  record(QStringLiteral("z"), QStringLiteral("Z"), QStringLiteral("Pins/Port 1"))}}});
        diagramPanel = std::make_unique<RecordingDiagramPanel>(std::vector<KvHwResourceCategory>{pins}, map,
                                                               designManager ? designManager : &mock, kDevice, false);
        // setModel is where the default diagram is loaded. This is why loads already holds
        // "/Package" as soon as this returns.
        diagramPanel->setModel(model.get());
        return *diagramPanel;
    }

    /// Shows the panel large enough that the diagram leaves empty space around it.
    void show()
    {
        diagramPanel->resize(1200, 800);
        diagramPanel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(diagramPanel.get()));
        kvtest::runPendingZeroTimers();
    }

    // This is null when no map entry gives a default diagram. The helpers built on it are only
    // used when the panel has a diagram.
    KvJsonDiagramWidget *view() const { return diagramPanel->diagramWidget(); }
    QGraphicsScene *scene() const { return view()->scene(); }

    /// The group of the component whose location list starts with the id.
    QGraphicsItem *pad(const QString &firstId) const
    {
        // A pad is a group: it has children and its data under key 256 is a list of ids. For the
        // bonded pad the list starts with "x", so pad("y") finds nothing.
        for (QGraphicsItem *item : scene()->items()) {
            const QStringList ids = item->data(256).toStringList();
            if (item->childItems().size() > 0 && !ids.isEmpty() && ids.front() == firstId)
                return item;
        }
        return nullptr;
    }

    QGraphicsItem *shape(const QString &id) const
    {
        // Loose shapes such as "title" are leaves whose data under key 256 is their own shape id
        // as a single string.
        for (QGraphicsItem *item : scene()->items()) {
            if (item->childItems().isEmpty() && item->data(256).toString() == id)
                return item;
        }
        return nullptr;
    }

    /// The first id of each selected item's locations.
    QStringList selectedPads() const
    {
        QStringList out;
        for (QGraphicsItem *item : scene()->selectedItems())
            out << item->data(256).toStringList().value(0);
        return out;
    }

    void select(const QString &id)
    {
        // This changes the tree's current row as a user would. The panel's diagram update is then
        // left to its own handlers and the pending timers.
        diagramPanel->tree()->setCurrentItem(diagramPanel->itemForLocation(id));
        kvtest::runPendingZeroTimers();
    }

    /// A click between the bonded pad and its label, where nothing is drawn.
    void clickEmptyBackground()
    {
        // Scene point (130, 50) lies below the bonded pad's label and to the right of the title.
        // The assert makes sure a change to the diagram has not put a shape there.
        const QPoint empty = view()->mapFromScene(QPointF(130, 50));
        ASSERT_TRUE(view()->items(empty).isEmpty());
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, empty);
        kvtest::runPendingZeroTimers();
    }

    /// Makes the pad the only selected one, as a click on it would.
    void selectOnly(const QString &firstId)
    {
        {
            // Blocking the scene's signals hides the clear from the panel. The panel then sees a
            // single selection change, from setSelected below, as it would for a click that
            // replaces the selection.
            const QSignalBlocker quiet(scene());
            scene()->clearSelection();
        }
        pad(firstId)->setSelected(true);
        kvtest::runPendingZeroTimers();
    }

    void doubleClick(QGraphicsItem *item)
    {
        // The double-click signal is emitted directly rather than sent as mouse events, so the
        // panel's handler receives the pad group itself.
        emit view()->selectableItemDoubleClicked(item);
        kvtest::runPendingZeroTimers();
    }

    /// The filter's effect on the item: "grey", "half" or "none".
    static std::string effectOf(QGraphicsItem *item)
    {
        // Unexpected colours or opacities get their own names, so a failed expectation shows what
        // was applied instead of a bare mismatch.
        if (auto *grey = qobject_cast<QGraphicsColorizeEffect *>(item->graphicsEffect()))
            return grey->color() == QColor(Qt::lightGray) ? "grey" : "other colour";
        if (auto *half = qobject_cast<QGraphicsOpacityEffect *>(item->graphicsEffect()))
            return half->opacity() == 0.5 ? "half" : "other opacity";
        return item->graphicsEffect() ? "other" : "none";
    }

    // A gmock wrapper over the in-memory manager. Tests override single calls on it with
    // EXPECT_CALL.
    kvtest::DelegatingManager mock;
    std::unique_ptr<RecordingDiagramPanel> diagramPanel;
    QStringList loads; // "<resource>/<type>" of every diagram fetched
};

// Builds the panel without showing it; the first load is already done by setModel.
TEST_F(DiagramPanel, PageShowsTheDefaultDiagram)
{
    RecordingDiagramPanel &panel = buildPanel(singleEntry());
    EXPECT_EQ(panel.diagramName(), QStringLiteral("Package"));
    // The tab is named after the diagram type followed by " Diagram".
    EXPECT_EQ(panel.infoTabs()->tabText(0), QStringLiteral("Package Diagram"));
    EXPECT_EQ(loads, QStringList{QStringLiteral("/Package")});
    EXPECT_NE(pad(QStringLiteral("x")), nullptr);
    EXPECT_FALSE(panel.errorBar()->isVisibleTo(&panel));
    // The zoom tool bar sits above the view.
    EXPECT_EQ(panel.zoomToolBar()->actions().size(), 3);
}

TEST_F(DiagramPanel, SingleEntryTreeMovesTheDiagramSelectionWithoutReloading)
{
    buildPanel(singleEntry());
    show();
    // Clearing after show() means only fetches caused by selections are counted.
    loads.clear();
    for (const QString &id : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("y")}) {
        select(id);
        // "y" has no pad of its own, so selecting it selects the bonded pad, whose first id is
        // "x".
        EXPECT_EQ(selectedPads(), QStringList{id == QStringLiteral("y") ? QStringLiteral("x") : id});
    }
    EXPECT_TRUE(loads.isEmpty()) << loads.join(' ').toStdString();

    // Empty background clears the diagram's selection and with it the tree's.
    clickEmptyBackground();
    EXPECT_TRUE(scene()->selectedItems().isEmpty());
    // An empty id means the tree has no current location either.
    EXPECT_EQ(diagramPanel->currentLocationId(), QString());
}

TEST_F(DiagramPanel, TwoEntriesSwitchTheDiagramForEnabledResources)
{
    RecordingDiagramPanel &panel = buildPanel(twoEntries());
    show();
    // Starts from the "Package" diagram of the default page.
    loads.clear();
    // The last matching entry decides; a location already shown in its type is not reloaded.
    select(QStringLiteral("a"));
    // "a" matches both entries, and the later "a|b" picks "Left", so one fetch is made for "a" in
    // that type.
    EXPECT_EQ(loads, QStringList{QStringLiteral("a/Left")});
    EXPECT_EQ(panel.diagramName(), QStringLiteral("Left"));
    EXPECT_EQ(selectedPads(), QStringList{QStringLiteral("a")});
    select(QStringLiteral("x"));
    // "x" matches only ".*", so the panel goes back to "Package" with a fetch named by the
    // resource.
    EXPECT_EQ(loads, (QStringList{QStringLiteral("a/Left"), QStringLiteral("x/Package")}));
    EXPECT_EQ(selectedPads(), QStringList{QStringLiteral("x")});

    // Empty background keeps the selection.
    clickEmptyBackground();
    EXPECT_EQ(selectedPads(), QStringList{QStringLiteral("x")});
    EXPECT_EQ(panel.currentLocationId(), QStringLiteral("x"));

    // A disabled resource leaves the diagram as it was.
    loads.clear();
    select(QStringLiteral("b"));
    EXPECT_TRUE(loads.isEmpty());
    EXPECT_EQ(panel.diagramName(), QStringLiteral("Package"));

    // Enabling it by its check box reloads the diagram for it.
    panel.itemForLocation(QStringLiteral("b"))->setCheckState(0, Qt::Checked);
    kvtest::runPendingZeroTimers();
    EXPECT_TRUE(manager->enabled.contains(QStringLiteral("b")));
    EXPECT_EQ(loads, QStringList{QStringLiteral("b/Left")});
    EXPECT_EQ(selectedPads(), QStringList{QStringLiteral("b")});
}

TEST_F(DiagramPanel, DoubleClickOnADisabledResourceEnablesAndReloads)
{
    RecordingDiagramPanel &panel = buildPanel(twoEntries());
    // Selecting disabled "b" keeps the "Package" diagram, which is the one whose pad is
    // double-clicked here.
    select(QStringLiteral("b"));
    loads.clear();
    doubleClick(pad(QStringLiteral("b")));
    EXPECT_TRUE(manager->enabled.contains(QStringLiteral("b")));
    EXPECT_EQ(loads, QStringList{QStringLiteral("b/Left")});
    EXPECT_EQ(panel.diagramName(), QStringLiteral("Left"));
}

TEST_F(DiagramPanel, EligibleLocationWithoutDiagramLogsAndKeepsTheDiagram)
{
    // The default diagram belongs to the empty name only.
    RecordingDiagramPanel &panel = buildPanel(
        diagramMap({{QString(), QStringLiteral("Package")}, {QStringLiteral("a|b"), QStringLiteral("Left")}}));
    loads.clear();
    // Captures messages of the "LOCAL" category from here on, for the check below.
    CategoryLogCapture log("LOCAL");
    select(QStringLiteral("x"));
    EXPECT_TRUE(loads.isEmpty());
    EXPECT_EQ(panel.diagramName(), QStringLiteral("Package"));
    EXPECT_TRUE(log.text().contains(
        QStringLiteral("invalid studio view - tried to transition from 'Package' to no diagram")))
        << log.text().toStdString();
}

TEST_F(DiagramPanel, BondedPadToggleOffersOnlyUnlockedResources)
{
    struct Case
    {
        const char *name;
        // Resources given a lock reason in the DISABLED state, which keeps them out of the
        // chooser.
        QStringList locked;
        int dialogs;
        QStringList offered; // the rows of the dialog
        QString toggled;     // empty: nothing toggled
        bool warning;
    };
    // The dialog's rows use display names, while the toggled resource is named by its id. With two
    // or more unlocked resources a dialog appears; with one it is toggled directly; with none only
    // a warning is logged.
    const std::vector<Case> cases = {
        {"one locked: a dialog of the other two", {"x"}, 1, {"Y", "Z"}, "z", false},
        {"two locked: the third without a dialog", {"x", "y"}, 0, {}, "z", false},
        {"all locked: nothing but the warning", {"x", "y", "z"}, 0, {}, "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        manager->lockReasons.clear();
        for (const QString &id : c.locked)
            manager->lockReasons.insert(id, {{DISABLED, {QStringLiteral("Reserved.")}}});
        // Only "a" is enabled, so toggling any bonded resource enables it. That is what the set
        // difference below picks up.
        manager->enabled = {QStringLiteral("a")};
        buildPanel(singleEntry());
        QStringList offered;
        QString prompt;
        // Picks the last row and presses Ok. In the first case the rows are "Y" and "Z", so "z" is
        // toggled.
        DialogAnswerer answer([&](QDialog *dialog) {
            auto *list = dialog->findChild<QListWidget *>();
            for (int i = 0; list && i < list->count(); ++i)
                offered << list->item(i)->text();
            if (auto *label = dialog->findChild<QLabel *>())
                prompt = label->text();
            list->setCurrentRow(list->count() - 1);
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
        CategoryLogCapture log("LOCAL");
        doubleClick(pad(QStringLiteral("x")));
        EXPECT_EQ(answer.shown, c.dialogs);
        EXPECT_EQ(offered, c.offered);
        if (c.dialogs > 0)
            EXPECT_EQ(prompt, QStringLiteral("Multiple pads are bonded out to this pin. Select the resource to toggle "
                                             "the enabled state of."));
        // Removing "a" leaves only the resource the double-click enabled, or nothing.
        QStringList enabled(manager->enabled.begin(), manager->enabled.end());
        enabled.removeAll(QStringLiteral("a"));
        EXPECT_EQ(enabled, c.toggled.isEmpty() ? QStringList() : QStringList{c.toggled});
        EXPECT_EQ(log.text().contains(
                      QStringLiteral("navigation: handleGraphicsItemDoubleClicked() found no associated location")),
                  c.warning)
            << log.text().toStdString();
    }
}

TEST_F(DiagramPanel, ChooserClosedWithoutOkNavigatesToTheCurrentRowAndTogglesNothing)
{
    manager->enabled = {QStringLiteral("a")};
    RecordingDiagramPanel &panel = buildPanel(singleEntry());
    show();
    // Makes "a" the tree's current row, which is what the cancelled chooser falls back to.
    select(QStringLiteral("a"));
    QSignalSpy requests(&panel, &ZelLocationInfoWidget::gotoLocationRequested);
    QStringList names;
    DialogAnswerer answer([&](QDialog *dialog) {
        auto *list = dialog->findChild<QListWidget *>();
        for (int i = 0; list && i < list->count(); ++i)
            names << list->item(i)->text();
        // reject() closes the dialog as if it were cancelled, without pressing Ok.
        dialog->reject();
    });
    // Selecting the bonded pad opens the chooser already. After a rejection, the navigation
    // request names the current row "a" rather than any bonded resource.
    selectOnly(QStringLiteral("x"));
    EXPECT_EQ(answer.shown, 1);
    // Display names reach the list as they are, never as markup.
    EXPECT_EQ(names, (QStringList{QStringLiteral("<b>X</b>"), QStringLiteral("Y"), QStringLiteral("Z")}));
    ASSERT_EQ(requests.size(), 1);
    // The first argument of the first emission.
    const auto location = requests.front().front().value<KvLocationInfoLocation>();
    EXPECT_EQ(location.locationId(), QStringLiteral("a"));

    // A rejected chooser on a double-click toggles nothing, so the enabled set is unchanged.
    doubleClick(pad(QStringLiteral("x")));
    EXPECT_EQ(answer.shown, 2);
    EXPECT_EQ(manager->enabled, QSet<QString>{QStringLiteral("a")});
}

TEST_F(DiagramPanel, NavigationCarriesTheFirstParameterOfTheShapes)
{
    struct Case
    {
        const char *name;
        QString padId;
        bool instantiated;
        QStringList expected; // device, location, personality, parameter
    };
    // Pad 2's shapes map "pad2" to an empty name and "pad2_label" to "drive", so "drive" is the
    // parameter carried. "a" has only empty names. The personality and parameter are only sent
    // when "b" is enabled.
    const std::vector<Case> cases = {
        {"parameter of the label, with the personality", "b", true, {"dev0", "b", "b", "drive"}},
        {"parameter, no personality: the location only", "b", false, {"dev0", "b", "", ""}},
        {"no parameter: the location only", "a", true, {"dev0", "a", "", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the enabled set each case, because buildPanel reads the shared in-memory state.
        manager->enabled = {QStringLiteral("a")};
        if (c.instantiated)
            manager->enabled.insert(QStringLiteral("b"));
        RecordingDiagramPanel &panel = buildPanel(singleEntry());
        QSignalSpy requests(&panel, &ZelLocationInfoWidget::gotoLocationRequested);
        selectOnly(c.padId);
        ASSERT_EQ(requests.size(), 1);
        const auto location = requests.front().front().value<KvLocationInfoLocation>();
        EXPECT_EQ((QStringList{location.deviceId(), location.locationId(), location.subLocationId(),
                               location.paramId()}),
                  c.expected);
    }
}

TEST_F(DiagramPanel, FilterGreysOrDimsShapes)
{
    struct Case
    {
        const char *filter;
        const char *pad1, *pad2, *pad3, *bonded, *title; // "grey", "half" or "none"
    };
    // Non-matching shapes are greyed, and matching locked ones ("c") are dimmed. Matching ignores
    // case ("p0.1" finds "P0.1") and uses the shape texts: "xyz" matches the bonded pad's "XYZ"
    // label, while the title "Pins" matches only the empty filter.
    const std::vector<Case> cases = {
        {"", "none", "none", "half", "none", "none"}, // everything matches; "c" is locked
        {"p0.1", "grey", "none", "grey", "grey", "grey"},
        {"P0", "none", "none", "half", "grey", "grey"}, // "c" is locked
        {"xyz", "grey", "grey", "grey", "none", "grey"},
        {"P0.2", "grey", "grey", "half", "grey", "grey"},
    };
    // One panel serves every case; each step sets the text and applies it at once.
    RecordingDiagramPanel &panel = buildPanel(singleEntry());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filter);
        panel.filterBox()->lineEdit()->setText(QString::fromLatin1(c.filter));
        panel.applyFilter();
        EXPECT_EQ(effectOf(pad(QStringLiteral("a"))), c.pad1);
        EXPECT_EQ(effectOf(pad(QStringLiteral("b"))), c.pad2);
        EXPECT_EQ(effectOf(pad(QStringLiteral("c"))), c.pad3);
        EXPECT_EQ(effectOf(pad(QStringLiteral("x"))), c.bonded);
        EXPECT_EQ(effectOf(shape(QStringLiteral("title"))), c.title);
    }
}

TEST_F(DiagramPanel, AReloadedDiagramTakesTheFilterByItsOwnTexts)
{
    // The "Left" diagram has the labels of the first two pads swapped.
    QByteArray swapped = kPinsDiagram;
    // The "@" placeholder is needed because replacing "P0.0" by "P0.1" first would leave two
    // "P0.1" labels, and the second replace would then swap them both back.
    swapped.replace("\"text\":\"P0.0\"", "\"text\":\"@\"");
    swapped.replace("\"text\":\"P0.1\"", "\"text\":\"P0.0\"");
    swapped.replace("\"text\":\"@\"", "\"text\":\"P0.1\"");
    manager->diagrams.insert(QStringLiteral("Left"), swapped);
    RecordingDiagramPanel &panel = buildPanel(twoEntries());
    // A selection of "a" loads the other diagram, whose new shapes are filtered by their own
    // labels, on loading and on the keystrokes after it; "x" brings the package back.
    struct Step
    {
        const char *filter; // or null
        const char *select; // or null
        const char *diagram;
        const char *a, *b; // the effects on the pads of "a" and "b"
    };
    // After "a" loads "Left", "P0.1" is pad1's label, so the kept filter now leaves "a" plain and
    // greys "b". "XYZ" never matches, so "x" stays grey throughout.
    const Step steps[] = {
        {"P0.1", nullptr, "Package", "grey", "none"},
        {nullptr, "a", "Left", "none", "grey"},
        {"P0.0", nullptr, "Left", "grey", "none"},
        {nullptr, "x", "Package", "none", "grey"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.filter ? step.filter : step.select);
        if (step.filter) {
            panel.filterBox()->lineEdit()->setText(QString::fromLatin1(step.filter));
            panel.applyFilter();
        } else {
            select(QString::fromLatin1(step.select));
        }
        ASSERT_EQ(panel.diagramName(), QString::fromLatin1(step.diagram));
        EXPECT_EQ(effectOf(pad(QStringLiteral("a"))), step.a);
        EXPECT_EQ(effectOf(pad(QStringLiteral("b"))), step.b);
        EXPECT_EQ(effectOf(pad(QStringLiteral("x"))), "grey");
    }
}

TEST_F(DiagramPanel, ModelRefreshAndGotoKeepTheDiagramInStep)
{
    RecordingDiagramPanel &panel = buildPanel(singleEntry());
    // setModel loads the shown type and applies the tables once.
    EXPECT_EQ(manager->diagramCalls.count(QStringLiteral("getDiagramShapeData /Package")), 2);
    // A new view starts stale; a refresh applies only a pending update.
    for (const auto &[stale, calls] : std::vector<std::pair<bool, int>>{{false, 1}, {false, 0}, {true, 1}}) {
        manager->diagramCalls.clear();
        if (stale)
            panel.markStale();
        panel.refreshIfStale(model.get());
        EXPECT_EQ(manager->diagramCalls.size(), calls) << manager->diagramCalls.join(' ').toStdString();
    }

    // "y" is found as a row, and its pad in the diagram is the bonded one, whose first id is "x".
    EXPECT_TRUE(panel.gotoLocation(QStringLiteral("y"), QString()));
    EXPECT_EQ(panel.currentLocationId(), QStringLiteral("y"));
    EXPECT_EQ(selectedPads(), QStringList{QStringLiteral("x")});
    // An unknown id returns false.
    EXPECT_FALSE(panel.gotoLocation(QStringLiteral("nowhere"), QString()));
}

TEST_F(DiagramPanel, SelectionsDoNotEcho)
{
    RecordingDiagramPanel &panel = buildPanel(singleEntry());
    QSignalSpy requests(&panel, &ZelLocationInfoWidget::gotoLocationRequested);
    QSignalSpy sceneChanges(scene(), &QGraphicsScene::selectionChanged);
    // The tree's change selects the shape; the shape's change is not sent back as navigation.
    select(QStringLiteral("b"));
    // A selection coming from the tree only moves the diagram and sends no navigation request.
    EXPECT_EQ(requests.size(), 0);
    EXPECT_GE(sceneChanges.size(), 1);
    // A shape selected by the user navigates once; the navigation's selection of the row
    // does not select anything in the diagram again.
    selectOnly(QStringLiteral("a"));
    ASSERT_EQ(requests.size(), 1);
    // This is the window's answer to the request. It must neither emit again nor change the
    // diagram's selection.
    panel.gotoLocation(QStringLiteral("a"), QString());
    EXPECT_EQ(requests.size(), 1);
    EXPECT_EQ(selectedPads(), QStringList{QStringLiteral("a")});
}

TEST_F(DiagramPanel, RefusedDoubleClickKeepsTheDesignState)
{
    RecordingDiagramPanel &panel = buildPanel(singleEntry());
    // This one call for "b" is refused with an error, overriding the forwarding default. The
    // in-memory state is therefore never reached.
    EXPECT_CALL(mock, enablePersonality(_, _, QStringLiteral("b"), _))
        .WillOnce(testing::Return(KvErrorInfo(3, QStringLiteral("refused"))));
    doubleClick(pad(QStringLiteral("b")));
    // The panel prefixes the manager's error text with its own wording.
    EXPECT_EQ(panel.messages, QStringList{QStringLiteral("Failed to enable location: refused")});
    EXPECT_EQ(panel.itemForLocation(QStringLiteral("b"))->checkState(0), Qt::Unchecked);
    EXPECT_FALSE(manager->enabled.contains(QStringLiteral("b")));
}

TEST_F(DiagramPanel, GoneManagerMakesTheHandlersDoNothing)
{
    // A second wrapper over the same state, owned by the test, so it can be destroyed while the
    // panel still holds it.
    auto gone = std::make_unique<kvtest::DelegatingManager>(*manager);
    RecordingDiagramPanel &panel = buildPanel(twoEntries(), gone.get());
    // Loads "Left" through that wrapper, so the panel has a diagram before the manager goes.
    select(QStringLiteral("a"));
    // From here on the panel's manager no longer exists. Each handler below must return without
    // calling it, showing a message or requesting navigation.
    gone.reset();
    QSignalSpy requests(&panel, &ZelLocationInfoWidget::gotoLocationRequested);
    doubleClick(pad(QStringLiteral("a")));
    selectOnly(QStringLiteral("b"));
    select(QStringLiteral("x"));
    scene()->clearSelection();
    kvtest::runPendingZeroTimers();
    EXPECT_EQ(requests.size(), 0);
    EXPECT_TRUE(panel.messages.isEmpty());
}

TEST_F(DiagramPanel, WithoutDefaultDiagramTheTreeStaysWithAnError)
{
    RecordingDiagramPanel &panel =
        buildPanel(diagramMap({{QStringLiteral("a"), QStringLiteral("Left")}}));
    EXPECT_EQ(panel.diagramWidget(), nullptr);
    EXPECT_FALSE(panel.diagramName().has_value());
    EXPECT_TRUE(panel.errorBar()->isVisibleTo(&panel));
    EXPECT_NE(panel.itemForLocation(QStringLiteral("a")), nullptr);
    // Each of these calls must work without a diagram. gotoLocation still finds the tree row for
    // "b".
    select(QStringLiteral("a"));
    panel.applyFilter();
    panel.markStale();
    panel.refreshIfStale(model.get());
    EXPECT_TRUE(panel.gotoLocation(QStringLiteral("b"), QString()));
}

TEST_F(DiagramPanel, ViewOutlivesNoSelectionConnection)
{
    buildPanel(singleEntry());
    // Becomes null once the scene is destroyed, which lets the test check that the panel took the
    // scene with it.
    QPointer<QGraphicsScene> watched = scene();
    select(QStringLiteral("a"));
    ASSERT_FALSE(watched->selectedItems().isEmpty());
    // Destroying the panel clears the scene's selection on its way; nothing may reach it.
    QObject listener;
    int changes = 0;
    int reachingThePanel = 0;
    // Plain copies are kept because the lambda runs during the panel's destruction. At that point
    // watched may already be cleared, and the panel pointer is used only to name the receiver to
    // disconnect.
    QGraphicsScene *const raw = watched.data();
    const QObject *const panel = diagramPanel.get();
    // The listener lives beyond the panel, so this connection still fires while the panel tears
    // down.
    QObject::connect(raw, &QGraphicsScene::selectionChanged, &listener, [&] {
        ++changes;
        // Breaks the scene's connections to the panel, if any is left, and says so.
        if (QObject::disconnect(raw, SIGNAL(selectionChanged()), panel, nullptr))
            ++reachingThePanel;
    });
    diagramPanel.reset();
    EXPECT_TRUE(watched.isNull());
    // At least one change is seen, which proves the teardown did clear the selection while the
    // listener was connected.
    EXPECT_GE(changes, 1);
    EXPECT_EQ(reachingThePanel, 0);
}

TEST(ChooseBondedLocation, RowsOnlyForKnownIdsAndNoDialogBelowTwo)
{
    auto state = std::make_unique<kvtest::MemoryDesignManager>(
        KvDeviceInfo(QStringLiteral("MX10"), kDevice, QStringLiteral("MX10"), QStringLiteral("MCU")));
    const auto pins = category(QStringLiteral("Pins"));
    KvLocationInfoModel model(state.get(), kDevice,
                              KvLocationInfoModel::LocationsByCategory{
                                  {pins,
                                   {record(QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("Pins")),
                                    record(QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("Pins"))}}});
    int dialogs = 0;
    DialogAnswerer answer([&](QDialog *dialog) {
        ++dialogs;
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    // No ids, only unknown ids, or a null model give an empty result. A single known id is
    // returned without asking, so no dialog opens in these calls.
    EXPECT_EQ(chooseBondedLocation({}, &model, QStringLiteral("?")), QString());
    EXPECT_EQ(chooseBondedLocation({QStringLiteral("unknown")}, &model, QStringLiteral("?")), QString());
    EXPECT_EQ(chooseBondedLocation({QStringLiteral("unknown"), QStringLiteral("b")}, &model, QStringLiteral("?")),
              QStringLiteral("b"));
    EXPECT_EQ(chooseBondedLocation({QStringLiteral("a"), QStringLiteral("b")}, nullptr, QStringLiteral("?")),
              QString());
    EXPECT_EQ(dialogs, 0);
    // Ok takes the current row, the first by default.
    EXPECT_EQ(chooseBondedLocation({QStringLiteral("b"), QStringLiteral("a")}, &model, QStringLiteral("?")),
              QStringLiteral("b"));
    EXPECT_EQ(dialogs, 1);
}

} // namespace
