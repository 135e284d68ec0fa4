/*
 * Tests the device page that turns hardware resource categories into tabs, each tab holding a
 * panel made through KvPanelRegistry. The fixture swaps every registered maker for one that builds
 * a SpyPanel tagged with its kind, and logs the first category of each panel it makes. page()
 * builds a model with one location per category and a catalog callback that returns the given
 * categories, then replaces the current page with a new one. The tests check how tabs are merged
 * and dropped, how a panel kind is chosen, navigation and notices, and when panels are made and
 * given their saved state.
 */
#include "panels/kvhwresourceswidget.h"

#include "panels/zellocationinfowidget.h"
#include "tests/panels/kvpanelfixture.h"
#include "tests/panels/kvdevicepagetestsupport.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velden::base_configurator;
using namespace velden::config_toolkit;
using namespace velden::config_toolkit::devicedb::viewstudio;
using kvtest::record;

namespace {

/// A plain panel that counts the calls the page makes.
class SpyPanel : public ZelLocationInfoWidget
{
public:
    // Passes the request's categories, manager and device to the base, and keeps the kind, diagram
    // map and category count so tests can see what the registry request carried.
    SpyPanel(const KvPanelRequest &request, KvPanelKind kind)
        : ZelLocationInfoWidget(request.categories, request.manager, request.deviceId, false)
        , kind(kind)
        , diagrams(request.diagrams)
        , categoryCount(int(request.categories.size()))
    {
    }
    // Only counts and does not call the base, so a refresh changes nothing but this number.
    void refreshIfStale(KvLocationInfoModel *) override { ++refreshes; }
    void markStale() override { ++staleMarks; }
    // Tests store "KvHwResourcesWidget/<tab>/probe", so the recorded value shows which tab's
    // settings group the page passed in, and how many times it did so.
    void restoreState(QSettings *settings) override
    {
        restored << settings->value(QStringLiteral("probe")).toString();
        ZelLocationInfoWidget::restoreState(settings);
    }
    // Counts the call, then forwards it so the base still updates its icons.
    void updateLockAndNoticeIcons(KvLocationInfoModel *model) override
    {
        ++iconUpdates;
        ZelLocationInfoWidget::updateLockAndNoticeIcons(model);
    }

    KvPanelKind kind;
    KvDiagramResourceMap diagrams;
    int categoryCount;
    // Every counter starts at zero for each panel made, so a count covers that panel's whole life.
    int refreshes = 0;
    int staleMarks = 0;
    int iconUpdates = 0;
    QStringList restored;
};

// Builds on kvtest::category(name) and sets only the purpose and the diagram map. The purpose
// defaults to NONE.
KvHwResourceCategory category(const QString &name, int purpose = NONE, KvDiagramResourceMap diagrams = {})
{
    KvHwResourceCategory c = kvtest::category(name);
    c.purpose = purpose;
    c.diagrams = std::move(diagrams);
    return c;
}

// Entries keep the given order. Each Latin-1 pattern becomes a QRegularExpression paired with its
// diagram name.
KvDiagramResourceMap diagramMap(std::initializer_list<std::pair<const char *, const char *>> entries)
{
    KvDiagramResourceMap map;
    for (const auto &[pattern, name] : entries)
        map.append({QRegularExpression(QString::fromLatin1(pattern)), QString::fromLatin1(name)});
    return map;
}

class HwResourcesWidgetTest : public kvtest::PanelTest
{
protected:
    // Registers a maker for every kind, so a SpyPanel appears wherever the page asks the registry
    // for a panel. An empty category list is logged as an empty string.
    HwResourcesWidgetTest() : mock(*manager)
    {
        for (const KvPanelKind kind : kvtest::kAllPanelKinds)
            KvPanelRegistry::setMaker(kind, [this, kind](const KvPanelRequest &request) -> IKvLocationInfoWidget * {
                made << (request.categories.empty() ? QString() : request.categories.front().displayName);
                return new SpyPanel(request, kind);
            });
    }
    // Clears the makers so that no later test sees makers that capture this fixture.
    ~HwResourcesWidgetTest() override
    {
        kvtest::clearPanelMakers();
    }

    /// One location per category name, "<name>-loc"; the page over the categories.
    KvHwResourcesWidget &page(const std::vector<KvHwResourceCategory> &categories, QSettings *settings = nullptr,
                              QWidget *parent = nullptr)
    {
        // Categories whose names start with "Empty" get no location, which leaves their panels
        // empty so the page drops them.
        Model::LocationsByCategory input;
        for (const KvHwResourceCategory &c : categories) {
            if (!c.displayName.startsWith(QLatin1String("Empty")))
                input[c].push_back(record(c.displayName + QStringLiteral("-loc"), c.displayName, c.displayName));
        }
        auto *model = new Model(&mock, QStringLiteral("dev0"), input);
        // Each call replaces the page: the new widget is built first, and the old one is deleted
        // on assignment.
        widget = std::make_unique<KvHwResourcesWidget>(
            &mock, QStringLiteral("dev0"), model, settings,
            [categories](IKvDcCatalog *, const QString &mpn) {
                EXPECT_EQ(mpn, QStringLiteral("MX10"));
                return categories;
            },
            parent);
        return *widget;
    }

    // Returns null for any panel not made by the SpyPanel maker, such as the plain fallback.
    SpyPanel *panel(int index) const
    {
        return dynamic_cast<SpyPanel *>(widget->panel(size_t(index)));
    }

    QStringList tabs() const
    {
        QStringList texts;
        for (int i = 0; i < widget->tabWidget()->count(); ++i)
            texts << widget->tabWidget()->tabText(i);
        return texts;
    }

    // Wraps the fixture's manager, whose diagrams and template sets the tests fill in.
    kvtest::DelegatingManager mock;
    std::unique_ptr<KvHwResourcesWidget> widget;
    /// The first category of every panel made, in order.
    QStringList made;
};

// Three "Mem" categories at positions 2, 4 and 5 become one tab at the first one's position. That
// tab's panel receives all three categories and both diagram maps, in category order.
TEST_F(HwResourcesWidgetTest, EqualNamesShareATabWithTheFirstPurposeAndAllDiagrams)
{
    page({category(QStringLiteral("Pins")), category(QStringLiteral("Mem"), NONE, diagramMap({{"^a$", "da"}})),
          category(QStringLiteral("Clocks")), category(QStringLiteral("Mem"), MEMORY, diagramMap({{"^b$", "db"}})),
          category(QStringLiteral("Mem"), ANALOG)});
    // The analog purpose comes after the memory purpose for "Mem": the first one holds.
    EXPECT_EQ(tabs(), (QStringList{QStringLiteral("Pins"), QStringLiteral("Mem"), QStringLiteral("Clocks")}));
    // The first "Mem" category has NONE, yet the kind is Memory: a NONE purpose does not fix the
    // kind.
    EXPECT_EQ(panel(1)->kind, KvPanelKind::Memory);
    EXPECT_EQ(panel(1)->categoryCount, 3);
    ASSERT_EQ(panel(1)->diagrams.size(), 2);
    EXPECT_EQ(panel(1)->diagrams.at(0).second, QStringLiteral("da"));
    EXPECT_EQ(panel(1)->diagrams.at(1).second, QStringLiteral("db"));
}

TEST_F(HwResourcesWidgetTest, PurposeChoosesThePanelThroughTheRegistry)
{
    // Configurable: a component resource array holds "Pins-loc", which has templates. The "bad"
    // JSON is not: its array holds only "nothing", and "Pins-loc" appears only as a plain string.
    const QByteArray configurable = R"({"components":[{"resource":["x","Pins-loc"]}]})";
    const QByteArray plain = R"({"components":[{"resource":["nothing"]}, {"resource":"Pins-loc"}]})";
    manager->diagrams = {{QStringLiteral("good"), configurable}, {QStringLiteral("bad"), plain}};
    manager->withTemplates = {QStringLiteral("Pins-loc"), QStringLiteral("Routes-loc"), QStringLiteral("Mem-loc"),
                              QStringLiteral("Analog-loc"), QStringLiteral("Diag-loc"), QStringLiteral("Plain-loc"),
                              QStringLiteral("Dead-loc")};
    // Each case lists the input categories, the expected tab texts in order, and the expected
    // panel kind for each tab index.
    struct Case
    {
        std::vector<KvHwResourceCategory> categories;
        QStringList tabs;
        std::vector<KvPanelKind> kinds;
    } cases[] = {
        {{category(QStringLiteral("Mem"), MEMORY)}, {QStringLiteral("Mem")}, {KvPanelKind::Memory}},
        {{category(QStringLiteral("Routes"), ROUTING, diagramMap({{"^$", "bad"}, {"^x$", "good"}}))},
         {QStringLiteral("Routes")},
         {KvPanelKind::AnalogRoute}},
        {{category(QStringLiteral("Dead"), ROUTING, diagramMap({{"^$", "bad"}}))}, {}, {}},
        {{category(QStringLiteral("Routes"), ROUTING, diagramMap({{"^$", "good"}})),
          category(QStringLiteral("Analog"), ANALOG)},
         {QStringLiteral("Analog")},
         {KvPanelKind::Routing}},
        {{category(QStringLiteral("Diag"), NONE, diagramMap({{"^q$", "q"}, {".*", "main"}})),
          category(QStringLiteral("Plain"), NONE, diagramMap({{"^q$", "q"}}))},
         {QStringLiteral("Diag"), QStringLiteral("Plain")},
         {KvPanelKind::Diagram, KvPanelKind::Plain}},
    };
    for (const Case &c : cases) {
        page(c.categories);
        EXPECT_EQ(tabs(), c.tabs);
        // The loop is bounded by panelCount, so a case with fewer panels than expected kinds is
        // caught by the tabs check and never indexes past the end.
        for (size_t i = 0; i < c.kinds.size() && i < widget->panelCount(); ++i)
            EXPECT_EQ(panel(int(i))->kind, c.kinds[i]) << c.tabs.join(',').toStdString();
    }

    // A kind without a maker, or whose maker makes none, gets the plain panel.
    for (const KvPanelMaker &maker : {KvPanelMaker(), KvPanelMaker([](const KvPanelRequest &) { return nullptr; })}) {
        // An empty maker or one returning null: panel(0) is not a SpyPanel, yet the page still
        // holds a ZelLocationInfoWidget, the plain fallback.
        KvPanelRegistry::setMaker(KvPanelKind::Memory, maker);
        page({category(QStringLiteral("Mem"), MEMORY)});
        ASSERT_EQ(widget->panelCount(), 1u);
        EXPECT_EQ(panel(0), nullptr);
        EXPECT_NE(dynamic_cast<ZelLocationInfoWidget *>(widget->panel(0)), nullptr);
    }
}

// True only for an object whose "components" array holds an object with a "resource" array
// containing a string the predicate accepts. Non-object components and non-string entries are
// skipped, as in the fifth case.
TEST_F(HwResourcesWidgetTest, ComponentTestReadsOnlyResourceArraysOfComponents)
{
    // The predicate accepts the single resource "ok", so each case turns only on where "ok" sits
    // in the JSON.
    const auto hasTemplates = [](const QString &resource) { return resource == QStringLiteral("ok"); };
    struct Case
    {
        const char *json;
        bool configurable;
    } cases[] = {
        {R"({"components":[{"resource":["no","ok"]}]})", true},
        {R"({"components":[{"resource":"ok"}]})", false},
        {R"({"components":{"resource":["ok"]}})", false},
        {R"([{"components":[{"resource":["ok"]}]}])", false},
        {R"({"components":[1, {"resource":[2, "ok"]}]})", true},
        {"not json", false},
        {"{}", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hasConfigurableDiagramComponent(QByteArray(c.json), hasTemplates), c.configurable) << c.json;
}

TEST_F(HwResourcesWidgetTest, EmptyPanelsAreDroppedAndOneTabHidesTheBar)
{
    page({category(QStringLiteral("Pins")), category(QStringLiteral("EmptyA"))});
    // The tab bar's visibility only means something once the page is shown.
    widget->show();
    EXPECT_EQ(tabs(), QStringList{QStringLiteral("Pins")});
    EXPECT_FALSE(widget->tabWidget()->tabBar()->isVisible());
    // With every panel empty the page has no tabs. Navigation then fails, the tab text is empty,
    // the selection index is -1 and read-only is false.
    page({category(QStringLiteral("EmptyA")), category(QStringLiteral("EmptyB"))});
    EXPECT_EQ(widget->tabWidget()->count(), 0);
    EXPECT_FALSE(widget->gotoLocation(QStringLiteral("Pins-loc")));
    EXPECT_TRUE(widget->currentTabText().isEmpty());
    EXPECT_EQ(widget->currentSelection().index, -1);
    EXPECT_FALSE(widget->isCurrentSelectionReadOnly());

    // Without a provider's help the default one finds no catalog: no tabs.
    auto *model = new Model(&mock, QStringLiteral("dev0"), {});
    KvHwResourcesWidget plain(&mock, QStringLiteral("dev0"), model, nullptr);
    EXPECT_EQ(plain.tabWidget()->count(), 0);
}

TEST_F(HwResourcesWidgetTest, GotoSelectionAndNoticesFollowTheTabs)
{
    page({category(QStringLiteral("Pins")), category(QStringLiteral("Clocks"))});
    QSignalSpy selection(widget.get(), &KvHwResourcesWidget::selectionChanged);

    // The page made Clocks' panel here and switched to its tab, which caused the one refresh
    // checked below.
    EXPECT_TRUE(widget->gotoLocation(QStringLiteral("Clocks-loc")));
    EXPECT_EQ(widget->currentTabText(), QStringLiteral("Clocks"));
    EXPECT_EQ(widget->currentSelection().id, QStringLiteral("Clocks-loc"));
    EXPECT_EQ(panel(1)->refreshes, 1); // the tab switch
    const int afterSwitch = selection.count();
    EXPECT_GE(afterSwitch, 1);

    // A selection change on the other tab stays quiet.
    panel(0)->gotoLocation(QStringLiteral("Pins-loc"), QString());
    EXPECT_EQ(selection.count(), afterSwitch);
    EXPECT_FALSE(widget->gotoLocation(QStringLiteral("nowhere")));
    EXPECT_EQ(widget->currentTabText(), QStringLiteral("Clocks"));

    // Notices reach every panel as an icon update and a stale mark. Only the current panel,
    // Clocks, is refreshed, taking it from 1 to 2; Pins is refreshed when its tab is shown.
    widget->setNotices({});
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(panel(i)->iconUpdates, 2) << i; // setModel and the notices
        EXPECT_EQ(panel(i)->staleMarks, 1) << i;
    }
    EXPECT_EQ(panel(0)->refreshes, 0);
    EXPECT_EQ(panel(1)->refreshes, 2);
    widget->tabWidget()->setCurrentIndex(0);
    EXPECT_EQ(panel(0)->refreshes, 1);

    // Navigation requests of a panel are relayed as they are.
    QSignalSpy requests(widget.get(), &KvHwResourcesWidget::gotoLocationRequested);
    emit panel(0)->gotoLocationRequested(KvLocationInfoLocation(QStringLiteral("dev0"), QStringLiteral("x"), {}, {}, {}));
    ASSERT_EQ(requests.count(), 1);

    // A disabled page refuses navigation, and the tab stays at Pins, the one chosen earlier.
    widget->setEnabled(false);
    EXPECT_FALSE(widget->gotoLocation(QStringLiteral("Clocks-loc")));
    EXPECT_EQ(widget->currentTabText(), QStringLiteral("Pins"));
}

TEST_F(HwResourcesWidgetTest, AHiddenTabsPanelIsMadeWhenShownOrNavigatedToWithItsSavedState)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QSettings settings(dir.filePath(QStringLiteral("page.ini")), QSettings::IniFormat);
    // Saved current tab and one probe value per tab, under each tab's own group.
    settings.setValue(QStringLiteral("KvHwResourcesWidget/currentTab"), QStringLiteral("Clocks"));
    for (const char *tab : {"Pins", "Clocks", "Timers"})
        settings.setValue(QStringLiteral("KvHwResourcesWidget/%1/probe").arg(QLatin1String(tab)),
                          QStringLiteral("%1 state").arg(QLatin1String(tab)));
    // EmptyA is dropped, which leaves three tabs.
    page({category(QStringLiteral("Pins")), category(QStringLiteral("Clocks")), category(QStringLiteral("Timers")),
          category(QStringLiteral("EmptyA"))},
         &settings);
    widget->resize(800, 600);
    widget->show();

    // Only the shown tab's panel is made; the other tabs hold an empty page.
    EXPECT_EQ(tabs(), (QStringList{QStringLiteral("Pins"), QStringLiteral("Clocks"), QStringLiteral("Timers")}));
    // Only the saved current tab's panel is made at build, and it reads only its own group's
    // probe.
    EXPECT_EQ(made, QStringList{QStringLiteral("Clocks")});
    EXPECT_EQ(panel(1)->restored, QStringList{QStringLiteral("Clocks state")});
    for (const int hidden : {0, 2}) {
        EXPECT_FALSE(widget->hasPanel(size_t(hidden)));
        EXPECT_TRUE(widget->tabWidget()->widget(hidden)->findChildren<QWidget *>().isEmpty());
    }
    // Notices, changes and a location no tab holds make no panel.
    widget->setNotices({});
    widget->locationsChanged({QStringLiteral("Pins-loc")});
    EXPECT_FALSE(widget->gotoLocation(QStringLiteral("nowhere")));
    EXPECT_EQ(made, QStringList{QStringLiteral("Clocks")});

    // Shown: made into its tab's page, filled, laid out and given its saved state.
    QSignalSpy selection(widget.get(), &KvHwResourcesWidget::selectionChanged);
    // Showing a hidden tab makes its panel inside that tab's page. The panel is sized to the page,
    // restored from Pins' group, refreshed once and filled, with one selectionChanged emitted.
    widget->tabWidget()->setCurrentIndex(0);
    EXPECT_EQ(made, (QStringList{QStringLiteral("Clocks"), QStringLiteral("Pins")}));
    ASSERT_TRUE(widget->hasPanel(0));
    EXPECT_EQ(panel(0)->parentWidget(), widget->tabWidget()->widget(0));
    EXPECT_TRUE(panel(0)->isVisible());
    EXPECT_EQ(panel(0)->size(), widget->tabWidget()->widget(0)->size());
    EXPECT_EQ(panel(0)->restored, QStringList{QStringLiteral("Pins state")});
    EXPECT_EQ(panel(0)->refreshes, 1);
    EXPECT_EQ(selection.count(), 1);
    EXPECT_NE(panel(0)->itemForLocation(QStringLiteral("Pins-loc")), nullptr);

    // Navigated to: made, then it selects the location and its tab is shown.
    EXPECT_TRUE(widget->gotoLocation(QStringLiteral("Timers-loc")));
    EXPECT_EQ(made, (QStringList{QStringLiteral("Clocks"), QStringLiteral("Pins"), QStringLiteral("Timers")}));
    EXPECT_EQ(widget->currentTabText(), QStringLiteral("Timers"));
    EXPECT_EQ(widget->currentSelection().id, QStringLiteral("Timers-loc"));
    EXPECT_EQ(panel(2)->restored, QStringList{QStringLiteral("Timers state")});

    // Made once: showing the tabs again makes nothing new.
    widget->tabWidget()->setCurrentIndex(0);
    widget->tabWidget()->setCurrentIndex(1);
    EXPECT_EQ(made.size(), 3);
    EXPECT_EQ(panel(0)->restored.size(), 1);

    // Built for a saved selection on another tab: only that tab's panel is made.
    settings.setValue(QStringLiteral("KvHwResourcesWidget/currentSelection"), QStringLiteral("Timers-loc"));
    settings.setValue(QStringLiteral("KvHwResourcesWidget/currentTab"), QStringLiteral("Timers"));
    made.clear();
    page({category(QStringLiteral("Pins")), category(QStringLiteral("Clocks")), category(QStringLiteral("Timers"))},
         &settings);
    EXPECT_EQ(made, QStringList{QStringLiteral("Timers")});
    EXPECT_EQ(widget->currentSelection().id, QStringLiteral("Timers-loc"));
    EXPECT_EQ(panel(2)->restored, QStringList{QStringLiteral("Timers state")});
}

TEST_F(HwResourcesWidgetTest, SettingsRoundTripWithAStaleTabAndADisabledParent)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QSettings settings(dir.filePath(QStringLiteral("page.ini")), QSettings::IniFormat);
    const std::vector<KvHwResourceCategory> categories = {category(QStringLiteral("Pins")),
                                                          category(QStringLiteral("Clocks")),
                                                          category(QStringLiteral("Timers"))};
    page(categories);
    widget->gotoLocation(QStringLiteral("Clocks-loc"));
    // saveSettings writes the current tab and selection at the top of the page's group.
    widget->saveSettings(&settings);
    EXPECT_EQ(settings.value(QStringLiteral("KvHwResourcesWidget/currentTab")).toString(), QStringLiteral("Clocks"));
    EXPECT_EQ(settings.value(QStringLiteral("KvHwResourcesWidget/currentSelection")).toString(),
              QStringLiteral("Clocks-loc"));
    // Timers was never shown or navigated to, yet its group still receives the expanded key.
    EXPECT_TRUE(settings.contains(QStringLiteral("KvHwResourcesWidget/Timers/KvLocationInfoWidget/expanded")));

    // page() replaces the widget, so panel(1) below belongs to the rebuilt page.
    page(categories, &settings);
    EXPECT_EQ(widget->currentTabText(), QStringLiteral("Clocks"));
    EXPECT_EQ(widget->currentSelection().id, QStringLiteral("Clocks-loc"));
    EXPECT_EQ(panel(1)->refreshes, 0); // no tab change reaches the page while it is built

    // A tab that no longer exists: the restored selection's tab stays.
    settings.setValue(QStringLiteral("KvHwResourcesWidget/currentTab"), QStringLiteral("Gone"));
    settings.setValue(QStringLiteral("KvHwResourcesWidget/currentSelection"), QStringLiteral("Timers-loc"));
    page(categories, &settings);
    EXPECT_EQ(widget->currentTabText(), QStringLiteral("Timers"));

    // Inside a disabled parent the selection is not restored, the tab is.
    settings.setValue(QStringLiteral("KvHwResourcesWidget/currentTab"), QStringLiteral("Clocks"));
    // Built inside a disabled parent, the page restores the saved tab but leaves the selection
    // empty.
    QWidget parent;
    parent.setEnabled(false);
    KvHwResourcesWidget &inside = page(categories, &settings, &parent);
    EXPECT_EQ(inside.currentTabText(), QStringLiteral("Clocks"));
    EXPECT_TRUE(inside.currentSelection().id.isEmpty());
    // The stack-local parent deletes its children when it is destroyed, which would leave the
    // unique_ptr holding a deleted widget.
    widget.reset(); // before its parent
}

} // namespace
