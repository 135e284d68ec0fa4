/*
 * Tests the location-info panel through the shared panel fixture. It covers the toolbar and
 * context menu in read-only and editable modes, how setModel groups records by their
 * slash-separated paths, filtering, hiding disabled rows, dynamic series with Add rows,
 * navigation, the error bar and the order of selection handling. The fixture's manager holds the
 * enabled set, aliases, choices, default names and lock reasons each test fills in before
 * building. visibleRows() lists the shown rows, with each child row indented by two spaces. The
 * last test destroys the manager and checks that every panel query still returns an empty answer.
 */
#include "panels/zellocationinfowidget.h"

#include "tests/panels/kvpanelfixture.h"
#include "toolkit/core/kvfilterbox.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolBar>
#include <QWidgetAction>

#include <gtest/gtest.h>

using namespace velden::base_configurator;
using namespace velden::config_toolkit;
using kvtest::category;
using kvtest::choice;
using kvtest::record;

namespace {

class LocationInfoWidgetTest : public kvtest::PanelTest
{
protected:
    // The panel's filter is driven by typing into the filter box's line edit.
    void setFilter(const QString &text) { panel->filterBox()->lineEdit()->setText(text); }

    /// Pins grouped as "Ports/Port N" below a common "Device" part.
    Panel &buildPorts()
    {
        // All three paths share 'Device/Ports', so only the last part groups the rows, into 'Port
        // 0' and 'Port 1'.
        const auto pins = category(QStringLiteral("Pins"));
        return build({{pins,
                       {record(QStringLiteral("p00"), QStringLiteral("P0.0"), QStringLiteral("Device/Ports/Port 0")),
                        record(QStringLiteral("p01"), QStringLiteral("P0.1"), QStringLiteral("Device/Ports/Port 0")),
                        record(QStringLiteral("p10"), QStringLiteral("P1.0"), QStringLiteral("Device/Ports/Port 1"))}}},
                     {pins});
    }
};

TEST_F(LocationInfoWidgetTest, ToolBarAndContextMenuFollowReadOnly)
{
    // Read-only keeps only the collapse and expand actions visible and gives the tree no context
    // actions. Editable adds hide-disabled, a separator (shown as an empty string) and the three
    // clipboard actions, which also form the context menu.
    struct Case
    {
        bool readOnly;
        QStringList visibleActions;
        int contextActions;
    } cases[] = {
        {true, {QStringLiteral("&Collapse All"), QStringLiteral("&Expand All")}, 0},
        {false,
         {QStringLiteral("&Hide Disabled Resources"), QStringLiteral("&Collapse All"), QStringLiteral("&Expand All"),
          QString(), QStringLiteral("Cut"), QStringLiteral("Copy"), QStringLiteral("Paste")},
         3},
    };
    for (const Case &c : cases) {
        Panel widget({category(QStringLiteral("Pins"))}, manager.get(), QStringLiteral("dev0"), c.readOnly);
        const QList<QAction *> actions = widget.toolBar()->actions();
        ASSERT_FALSE(actions.isEmpty());
        // The first toolbar action must wrap the filter box, so it is left out when reading action
        // texts.
        auto *filter = qobject_cast<QWidgetAction *>(actions.first());
        ASSERT_NE(filter, nullptr);
        EXPECT_EQ(filter->defaultWidget(), widget.filterBox());
        QStringList texts;
        for (QAction *action : actions.mid(1)) {
            if (action->isVisible())
                texts << (action->isSeparator() ? QString() : action->text());
        }
        EXPECT_EQ(texts, c.visibleActions) << c.readOnly;
        // Read-only panels start with disabled resources hidden; editable ones start with them
        // shown.
        EXPECT_EQ(widget.hideDisabledAction()->isChecked(), c.readOnly);
        EXPECT_EQ(widget.tree()->actions().size(), c.contextActions);
        EXPECT_EQ(widget.tree()->contextMenuPolicy() == Qt::ActionsContextMenu, !c.readOnly);
        // Clipboard shortcuts are set only when the panel is editable.
        EXPECT_EQ(widget.cutAction()->shortcut().isEmpty(), c.readOnly);
        EXPECT_TRUE(widget.errorBar()->isHidden());
        EXPECT_TRUE(widget.infoTabs()->isHidden());
    }
}

TEST_F(LocationInfoWidgetTest, SetModelBuildsGroupsBelowTheCommonDepth)
{
    buildPorts();
    EXPECT_EQ(visibleRows(), (QStringList{QStringLiteral("Port 0"), QStringLiteral("  P0.0"),
                                          QStringLiteral("  P0.1"), QStringLiteral("Port 1"),
                                          QStringLiteral("  P1.0")}));
    QTreeWidgetItem *group = panel->tree()->topLevelItem(0);
    // Group rows carry no location id and no check state. Their path role holds the group name,
    // while a location row's path role holds its id.
    EXPECT_TRUE(group->data(0, LocationIdRole).toString().isEmpty());
    EXPECT_EQ(group->data(0, ItemPathRole).toString(), QStringLiteral("Port 0"));
    EXPECT_FALSE(group->data(0, Qt::CheckStateRole).isValid());
    EXPECT_EQ(row(QStringLiteral("p00"))->data(0, ItemPathRole).toString(), QStringLiteral("p00"));
    EXPECT_EQ(row(QStringLiteral("p00"))->checkState(0), Qt::Unchecked);
    EXPECT_FALSE(panel->isEmpty(model.get()));
    // A panel whose category has no records in the model counts as empty for that model.
    Panel other({category(QStringLiteral("Clocks"))}, manager.get(), QStringLiteral("dev0"), false);
    EXPECT_TRUE(other.isEmpty(model.get()));
}

TEST_F(LocationInfoWidgetTest, TwoCategoryNamesGroupFirstByCategoryAndShortPathsGoToTheTop)
{
    const auto pins = category(QStringLiteral("Pins"));
    const auto clocks = category(QStringLiteral("Clocks"));
    // With two distinct category names the first grouping level is the category, not the path; the
    // repeated 'pins' still gives a single group.
    build({{pins,
            {record(QStringLiteral("p00"), QStringLiteral("P0.0"), QStringLiteral("Ports/Port 0")),
             record(QStringLiteral("p01"), QStringLiteral("P0.1"), QStringLiteral("Ports/Port 0"))}},
           {clocks, {record(QStringLiteral("hf"), QStringLiteral("HF clock"), QStringLiteral("Clocks"))}}},
          {pins, clocks, pins});
    EXPECT_EQ(visibleRows(), (QStringList{QStringLiteral("Pins"), QStringLiteral("  P0.0"), QStringLiteral("  P0.1"),
                                          QStringLiteral("Clocks"), QStringLiteral("  HF clock")}));

    // One category name: a depth that covers the whole path puts the row at the top level.
    panel = std::make_unique<Panel>(std::vector<KvHwResourceCategory>{pins}, manager.get(), QStringLiteral("dev0"),
                                    false);
    // 'Ports' is the whole path of one record and a prefix of the other, so the common depth
    // covers it fully. That row lands at the top level beside the 'Port 0' group.
    model = std::make_unique<Model>(
        manager.get(), QStringLiteral("dev0"),
        Model::LocationsByCategory{
            {pins,
             {record(QStringLiteral("p00"), QStringLiteral("P0.0"), QStringLiteral("Ports/Port 0")),
              record(QStringLiteral("top"), QStringLiteral("Port"), QStringLiteral("Ports"))}}});
    panel->setModel(model.get());
    EXPECT_EQ(visibleRows(), (QStringList{QStringLiteral("Port"), QStringLiteral("Port 0"),
                                          QStringLiteral("  P0.0")}));
}

TEST_F(LocationInfoWidgetTest, FilterMatchesPersonalityNamesAndExpandsTheRowsAbove)
{
    // Personality choice texts take part in filtering, so 'uart' matches P1.0 through its 'UART
    // TX' choice.
    manager->choices[QStringLiteral("p10")] = {kvtest::choice(QStringLiteral("uart"), QStringLiteral("UART TX"))};
    buildPorts();
    panel->tree()->collapseAll();
    setFilter(QStringLiteral("uart"));
    // A match also expands its collapsed ancestors, so the matching row is actually shown.
    EXPECT_EQ(visibleRows(), (QStringList{QStringLiteral("Port 1"), QStringLiteral("  P1.0")}));
    EXPECT_TRUE(panel->tree()->topLevelItem(1)->isExpanded());
    setFilter(QString());
    EXPECT_EQ(visibleRows().size(), 5);
    // Clearing the filter shows all five rows again but keeps the expansion the match caused.
    EXPECT_TRUE(panel->tree()->topLevelItem(1)->isExpanded());

    // Row texts and alias texts take part too, case-insensitively.
    manager->aliases[QStringLiteral("p01")] = {QStringLiteral("LED_Red")};
    // locationsChanged makes the panel read the new alias from the manager before the filter runs.
    panel->locationsChanged({QStringLiteral("p01")});
    // Matching ignores case, so 'led_RED' finds the alias LED_Red.
    setFilter(QStringLiteral("led_RED"));
    EXPECT_EQ(visibleRows(), (QStringList{QStringLiteral("Port 0"), QStringLiteral("  P0.1")}));
    setFilter(QStringLiteral("p0.0"));
    EXPECT_EQ(visibleRows(), (QStringList{QStringLiteral("Port 0"), QStringLiteral("  P0.0")}));
}

TEST_F(LocationInfoWidgetTest, HideDisabledShowsOnlyEnabledLocationsAndTheirGroups)
{
    manager->enabled = {QStringLiteral("p01")};
    buildPorts();
    // The action toggles. The first trigger keeps only the enabled p01 and its group, and the
    // second brings back all five rows.
    panel->hideDisabledAction()->trigger();
    EXPECT_EQ(visibleRows(), (QStringList{QStringLiteral("Port 0"), QStringLiteral("  P0.1")}));
    panel->hideDisabledAction()->trigger();
    EXPECT_EQ(visibleRows().size(), 5);
}

// Filling the panel while an enclosing widget paints nothing must not leave the panel or its
// tree off once that widget paints again.
TEST_F(LocationInfoWidgetTest, SetModelUnderAParentThatPaintsNothingPaintsOnceTheParentDoes)
{
    QWidget host;
    Panel &widget = buildPorts();
    widget.setParent(&host);
    // setModel runs while the host paints nothing; the panel's bulk update must hand painting back
    // to the host afterwards.
    host.setUpdatesEnabled(false);
    widget.setModel(model.get());
    host.setUpdatesEnabled(true);
    // The states are read while the panel is still under the host, which is the situation under
    // test.
    const bool panelPaints = widget.updatesEnabled();
    const bool treePaints = widget.tree()->updatesEnabled();
    const bool rowsPaint = widget.tree()->viewport()->updatesEnabled();
    // Detaching keeps the stack-allocated host from deleting the panel, which the fixture also
    // owns.
    widget.setParent(nullptr);
    EXPECT_TRUE(panelPaints);
    EXPECT_TRUE(treePaints);
    EXPECT_TRUE(rowsPaint);
    EXPECT_EQ(visibleRows().size(), 5);
}

class DynamicSeries : public LocationInfoWidgetTest
{
protected:
    Panel &buildSeries()
    {
        // Builds four instances t1 to t4 of series 'tmr', then replaces the first with a copy that
        // has a child record t1c.
        const auto timers = category(QStringLiteral("Timers"));
        std::vector<KvLocationInfo> records;
        for (int i = 0; i < 4; ++i)
            records.push_back(record(QStringLiteral("t%1").arg(i + 1), QStringLiteral("Timer"),
                                     QStringLiteral("Timers"), i, 3, QStringLiteral("tmr"), 2));
        // A channel below the first timer.
        records.front() = record(QStringLiteral("t1"), QStringLiteral("Timer"), QStringLiteral("Timers"), 0, 3,
                                 QStringLiteral("tmr"), 2,
                                 {record(QStringLiteral("t1c"), QStringLiteral("Timer"), QStringLiteral("Timers/Timer"))});
        return build({{timers, records}}, {timers});
    }
};

TEST_F(DynamicSeries, ShowsEnabledInstancesTheFirstAndTheNextAddRow)
{
    manager->enabled = {QStringLiteral("t2")};
    buildSeries();
    // Only t2 is enabled. t1 shows as the first Add row, t2 shows by its name, t3 is the next Add
    // row, and t4 stays hidden; the Add texts count over all four instances.
    EXPECT_EQ(visibleRows(), (QStringList{QStringLiteral("Add: Timer (1 of 4)"), QStringLiteral("Timer"),
                                          QStringLiteral("Add: Timer (3 of 4)")}));
    EXPECT_TRUE(row(QStringLiteral("t4"))->isHidden());
    // The channel lies under the first timer, which has no instance.
    EXPECT_TRUE(row(QStringLiteral("t1c"))->isHidden());
    EXPECT_EQ(row(QStringLiteral("t1c"))->parent(), row(QStringLiteral("t1")));

    // Once enabled and refreshed, the Add text no longer matches; the plain name does.
    manager->enabled.insert(QStringLiteral("t1"));
    panel->locationsChanged({QStringLiteral("t1")});
    // Once t1 is enabled, only t3 still carries an Add text.
    setFilter(QStringLiteral("Add"));
    EXPECT_EQ(visibleRows(), (QStringList{QStringLiteral("Add: Timer (3 of 4)")}));
    setFilter(QString());
    // t1c now shows indented under the enabled t1.
    EXPECT_EQ(visibleRows(), (QStringList{QStringLiteral("Timer"), QStringLiteral("  Timer"),
                                          QStringLiteral("Timer"), QStringLiteral("Add: Timer (3 of 4)")}));
}

TEST_F(DynamicSeries, ALockedInstanceShowsOnlyWhileEnabled)
{
    // With t1 locked and nothing enabled, no row of the series is shown, not even an Add row.
    manager->lockReasons[QStringLiteral("t1")] = {{CONTENTS, {QStringLiteral("fixed")}}};
    buildSeries();
    EXPECT_TRUE(visibleRows().isEmpty());
}

TEST_F(LocationInfoWidgetTest, GotoLocationSelectsKnownRowsOnly)
{
    buildPorts();
    QSignalSpy selection(panel.get(), &Panel::selectionChanged);
    // An unknown id returns false and selects nothing, so no selection signal fires.
    EXPECT_FALSE(panel->gotoLocation(QStringLiteral("nowhere"), QString()));
    EXPECT_TRUE(panel->currentLocationId().isEmpty());
    EXPECT_EQ(selection.count(), 0);
    // An unknown parameter name does not stop the row from being found and selected.
    EXPECT_TRUE(panel->gotoLocation(QStringLiteral("p10"), QStringLiteral("no-such-param")));
    EXPECT_EQ(panel->currentLocationId(), QStringLiteral("p10"));
    EXPECT_GE(selection.count(), 1);
    // A disabled panel keeps its selection.
    panel->setEnabled(false);
    // A disabled panel still reports the row as found, but the current row does not move.
    EXPECT_TRUE(panel->gotoLocation(QStringLiteral("p00"), QString()));
    EXPECT_EQ(panel->currentLocationId(), QStringLiteral("p10"));
}

TEST_F(LocationInfoWidgetTest, MessageBarShowsPlainText)
{
    buildPorts();
    auto *label = panel->errorBar()->findChild<QLabel *>(QStringLiteral("ERROR_MSG_LABEL"));
    ASSERT_NE(label, nullptr);
    struct Case
    {
        QString text;
        bool shown;
        QString label;
    } cases[] = {{QStringLiteral("x"), true, QStringLiteral(" x")},
                 {QStringLiteral("<b>bold</b>"), true, QStringLiteral(" <b>bold</b>")},
                 {QString(), false, QStringLiteral(" ")}};
    for (const Case &c : cases) {
        panel->setErrorMessage(c.text);
        EXPECT_EQ(!panel->errorBar()->isHidden(), c.shown) << c.text.toStdString();
        EXPECT_EQ(label->text(), c.label);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
}

TEST_F(LocationInfoWidgetTest, SelectionIsAnnouncedBeforeItIsHandled)
{
    // The overrides record call order. The raise hook also calls the base, while the handler
    // override only records and skips the panel's own handling.
    class OrderPanel : public Panel
    {
    public:
        using Panel::Panel;
        QStringList order;

    protected:
        void raiseSelectionChanged() override
        {
            order << QStringLiteral("raise");
            Panel::raiseSelectionChanged();
        }
        void handleTreeSelectionChanged() override { order << QStringLiteral("handle"); }
    };
    const auto pins = category(QStringLiteral("Pins"));
    model = std::make_unique<Model>(
        manager.get(), QStringLiteral("dev0"),
        Model::LocationsByCategory{{pins, {record(QStringLiteral("p"), QStringLiteral("P"), QString())}}});
    OrderPanel widget({pins}, manager.get(), QStringLiteral("dev0"), false);
    widget.setModel(model.get());
    // Changing the current item must call raiseSelectionChanged before handleTreeSelectionChanged.
    widget.tree()->setCurrentItem(widget.itemForLocation(QStringLiteral("p")));
    EXPECT_EQ(widget.order, (QStringList{QStringLiteral("raise"), QStringLiteral("handle")}));
}

TEST_F(LocationInfoWidgetTest, RowsShowCheckStatesAliasesAndPersonality)
{
    manager->enabled = {QStringLiteral("p00")};
    manager->aliases[QStringLiteral("p00")] = {QStringLiteral("LED"), QStringLiteral("RED")};
    manager->defaultNames[QStringLiteral("p01")] = QStringLiteral("pin_1");
    manager->choices[QStringLiteral("p00")] = {choice(QStringLiteral("gpio"), QStringLiteral("GPIO")),
                                               choice(QStringLiteral("adc"), QStringLiteral("ADC input"))};
    manager->personality[QStringLiteral("p00")] = QStringLiteral("adc");
    buildPorts();
    EXPECT_EQ(row(QStringLiteral("p00"))->checkState(0), Qt::Checked);
    // Column 1's filter text joins the aliases with a comma and a space. Column 2's filter text
    // holds the display text of the chosen personality, not its id.
    EXPECT_EQ(row(QStringLiteral("p00"))->data(1, FilterTextRole).toString(), QStringLiteral("LED, RED"));
    EXPECT_EQ(row(QStringLiteral("p00"))->data(2, FilterTextRole).toString(), QStringLiteral("ADC input"));
    auto *aliases = qobject_cast<QLineEdit *>(panel->tree()->itemWidget(row(QStringLiteral("p01")), 1));
    ASSERT_NE(aliases, nullptr);
    // Without aliases the editor stays empty and shows the manager's default name as its
    // placeholder.
    EXPECT_TRUE(aliases->text().isEmpty());
    EXPECT_EQ(aliases->placeholderText(), QStringLiteral("pin_1"));
    // Only p00, which has choices, gets a personality editor in column 2.
    EXPECT_EQ(panel->tree()->itemWidget(row(QStringLiteral("p01")), 2), nullptr);
    EXPECT_NE(panel->tree()->itemWidget(row(QStringLiteral("p00")), 2), nullptr);
}

TEST_F(LocationInfoWidgetTest, DestroyedManagerAndUnknownDeviceGiveEmptyAnswers)
{
    const auto pins = category(QStringLiteral("Pins"));
    const Model::LocationsByCategory input{{pins, {record(QStringLiteral("p"), QStringLiteral("P"), QString())}}};

    // A device the manager does not hold: an empty model, an empty panel.
    Model unknown(manager.get(), QStringLiteral("other"), input);
    EXPECT_TRUE(unknown.isEmpty());
    Panel strange({pins}, manager.get(), QStringLiteral("other"), false);
    strange.setModel(&unknown);
    EXPECT_EQ(strange.tree()->topLevelItemCount(), 0);
    EXPECT_TRUE(strange.isEmpty(&unknown));

    // The manager goes before the panel: every query answers empty.
    build(input, {pins});
    manager->enabled = {QStringLiteral("p")};
    // From here on each query runs without a manager and must give a default answer: unchecked,
    // unlocked and not read-only.
    manager.reset();
    panel->locationsChanged({QStringLiteral("p")});
    panel->setModel(model.get());
    EXPECT_EQ(row(QStringLiteral("p"))->checkState(0), Qt::Unchecked);
    EXPECT_FALSE(panel->isLocationLocked(QStringLiteral("p")));
    panel->showVisualizations({});
    EXPECT_TRUE(panel->gotoLocation(QStringLiteral("p"), QString()));
    EXPECT_FALSE(panel->isReadOnly());
    // A model built with no manager at all is empty as well.
    Model orphan(nullptr, QStringLiteral("dev0"), input);
    EXPECT_TRUE(orphan.isEmpty());
}

} // namespace
