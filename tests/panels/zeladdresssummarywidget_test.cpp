/*
 * Tests ZelAddressSummaryWidget through TestMap, a subclass whose buildColumns override counts its
 * calls, records the current core and fills the columns from a swappable builder. CoreModel gives
 * rebuild a ZelMemoryEditorModel for one device, with or without cores. Every test calls rebuild
 * before checking anything that depends on columns. The tests then drive zoom through the toolbar
 * actions and Ctrl+wheel, and drive search through the line edit, arrow buttons and core chooser,
 * which they find as children of the search bar. Helper boxes have fixed sizes, so the expected
 * positions, scene rectangles and marker fractions can be given as exact numbers.
 */
#include "panels/zeladdresssummarywidget.h"
#include "panels/zelcustomzoomgraphicsview.h"
#include "panels/zelmemorytextbox.h"
#include "tests/panels/kvmemorydesignmanager.h"
#include "toolkit/core/zelscrollbarwithmarkers.h"
#include "toolkit/devicedb/kvdcdevice.h"
#include "toolkit/devicedb/kvhwfeatures.h"
#include "toolkit/memory/zelmemoryeditormodel.h"
#include "toolkit/windows/ikvdccatalog.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

using namespace velden::base_configurator;
namespace core = velden::config_toolkit;
using velden::config_toolkit::devicedb::KvDcDevice;

namespace {

// Answers only for the one MPN the device is built with, returning whatever device CoreModel
// stored; any other id yields null.
class OneDeviceCatalog : public core::IKvDcCatalog
{
public:
    KvDcDevice *device = nullptr;
    KvDcDevice *findDevice(const QString &idOrMpn) override
    {
        return idOrMpn == QStringLiteral("VM1D64-BGA") ? device : nullptr;
    }
};

// A device "dev0" with the cores Cortex-M33 (with its secure twin) and Cortex-M0+; without
// the catalog the model knows no cores.
struct CoreModel
{
    // Passing false leaves manager.catalog unset, so the model finds no cores;
    // ADeviceWithoutCoresBuildsAnEmptyChooser relies on this.
    explicit CoreModel(bool withCores = true)
        : manager(core::KvDeviceInfo(QStringLiteral("VM1D64-BGA"), QStringLiteral("dev0"), QStringLiteral("VM1D64"),
                                     QStringLiteral("mcu")))
    {
        features.features[QStringLiteral("CM33_0_CMSE_PRESENT")] = {QStringLiteral("mcu")};
        const std::vector<core::KvDcCoreDefinition> definitions = {
            core::KvDcCoreDefinition(QStringLiteral("CM33"), QStringLiteral("Cortex-M33"),
                                     QStringLiteral("CORE_NAME_CM33_0"), true),
            core::KvDcCoreDefinition(QStringLiteral("CM0P"), QStringLiteral("Cortex-M0+"),
                                     QStringLiteral("CORE_NAME_CM0P_1"), false),
        };
        // Only the hardware features and the core definitions are filled in. The features result
        // points at the member below, so the device must not outlive this struct.
        device = std::make_unique<KvDcDevice>(
            QStringLiteral("VM1D64-BGA"), QDir(), nullptr, nullptr, nullptr, std::nullopt, std::nullopt, std::nullopt,
            std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
            core::KvResultOrError<const core::devicedb::viewlodra::KvHwFeatures *>(&features),
            core::KvResultOrError<std::vector<core::KvDcCoreDefinition>>(definitions));
        catalog.device = device.get();
        if (withCores)
            manager.catalog = &catalog;
        model = std::make_unique<ZelMemoryEditorModel>(&manager, QStringLiteral("dev0"), nullptr);
    }

    // Declaration order matters: members are destroyed in reverse order, so the model goes before
    // the manager, and the manager goes before the catalog and device it points to.
    core::devicedb::viewlodra::KvHwFeatures features;
    std::unique_ptr<KvDcDevice> device;
    OneDeviceCatalog catalog;
    kvtest::MemoryDesignManager manager;
    std::unique_ptr<ZelMemoryEditorModel> model;
};

// A box of the given width and height; a detail line when the text is not empty.
template <typename Box = ZelMemoryTextBox>
Box *newBox(quint64 start, quint64 end, double width, double height, const QString &text = QString())
{
    // The box is returned raw. The tests hand it to the widget through the builder and never
    // delete it themselves; the layout test finds it in the main view's scene afterwards.
    auto *box = new Box(Qt::white, Qt::black, start, end);
    if (!text.isEmpty())
        box->addDetailLine(text);
    // The fixed size overrides the size measured from the text, so column offsets and scene sizes
    // in the tests are exact.
    box->setFixedWidth(width);
    box->setFixedHeight(height);
    return box;
}

class TestMap : public ZelAddressSummaryWidget
{
public:
    using Builder = std::function<void(ZelTextBoxColumns &, QStringList &)>;

    // The builder may be left empty; buildColumns then yields no columns and no titles.
    Builder builder;
    // Counts buildColumns calls, so tests can tell a real rebuild from one the widget skipped.
    int builds = 0;
    // The name of currentCore() at build time, or an empty string when there is no current core.
    QString builtForCore;

protected:
    void buildColumns(ZelMemoryEditorModel &, const ZelColorAssignments &, ZelTextBoxColumns &columns,
                      QStringList &titles) override
    {
        ++builds;
        builtForCore = currentCore() ? currentCore()->name : QString();
        // Both outputs are cleared first, so each build starts from nothing, whatever the widget
        // passed in.
        columns.clear();
        titles.clear();
        if (builder)
            builder(columns, titles);
    }
};

// One column of a box 100 wide and 200 high, titled "Only".
void oneColumn(ZelTextBoxColumns &columns, QStringList &titles)
{
    columns.append({newBox(0, 0xFFF, 100.0, 200.0)});
    titles.append(QStringLiteral("Only"));
}

// Five boxes 0x100 apart, each 30 high; the first, third and fifth say "a Match".
void fiveBoxes(ZelTextBoxColumns &columns, QStringList &titles)
{
    // Box i spans i*0x100 to i*0x100+0xFF. For i = 0, 2 and 4 the detail reads "a Match i", and
    // the rest read "other".
    ZelTextBoxColumn column;
    for (quint64 i = 0; i < 5; ++i)
        column.append(newBox(i * 0x100, i * 0x100 + 0xFF, 80.0, 30.0,
                             i % 2 == 0 ? QStringLiteral("a Match %1").arg(i) : QStringLiteral("other")));
    columns.append(column);
    titles.append(QStringLiteral("Boxes"));
}

// Runs the deleteLater() deletions now, so QPointer checks and child counts see removed widgets.
void processDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QLineEdit *searchField(const TestMap &map)
{
    // searchBar() is null until the first rebuild, so this returns null then too.
    return map.searchBar() ? map.searchBar()->findChild<QLineEdit *>() : nullptr;
}

QComboBox *coreChooser(const TestMap &map)
{
    return map.searchBar() ? map.searchBar()->findChild<QComboBox *>() : nullptr;
}

// Finds an arrow by its tool tip. It dereferences searchBar() unchecked, so it needs a rebuild
// first.
QToolButton *arrow(const TestMap &map, const QString &toolTip)
{
    for (QToolButton *button : map.searchBar()->findChildren<QToolButton *>()) {
        if (button->toolTip() == toolTip)
            return button;
    }
    return nullptr;
}

QStringList chooserItems(QComboBox *chooser)
{
    QStringList items;
    for (int i = 0; i < chooser->count(); ++i)
        items.append(chooser->itemText(i));
    return items;
}

// Sends one wheel event at (10,10) with a vertical angle delta; 120 is one notch.
void wheel(QWidget *viewport, int delta, Qt::KeyboardModifiers modifiers)
{
    const QPointF position(10, 10);
    QWheelEvent event(position, viewport->mapToGlobal(position), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
}

} // namespace

TEST(ZelAddressSummaryWidget, StartsWithTheZoomToolBarOnly)
{
    TestMap map;
    auto *toolBar = map.findChild<QToolBar *>();
    ASSERT_NE(toolBar, nullptr);
    QStringList texts;
    for (QAction *action : toolBar->actions()) {
        texts.append(action->text());
        EXPECT_TRUE(action->shortcut().isEmpty());
    }
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Zoom &In"), QStringLiteral("Zoom &Out"), QStringLiteral("&100%")}));
    EXPECT_EQ(toolBar->iconSize(), QSize(16, 16));
    // The layout holds only the toolbar; the search bar appears with the first rebuild.
    EXPECT_EQ(map.layout()->count(), 1);
    EXPECT_EQ(map.searchBar(), nullptr);
    EXPECT_EQ(map.sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
    EXPECT_EQ(map.mainView()->viewportUpdateMode(), QGraphicsView::FullViewportUpdate);
    // The main view's vertical scroll bar is the marker scroll bar, where the search markers show.
    EXPECT_EQ(map.mainView()->verticalScrollBar(), map.markerScrollBar());
    EXPECT_EQ(map.headerView()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(map.headerView()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    // Before the first rebuild there is nothing to zoom.
    map.zoomIn();
    map.zoomOut();
    EXPECT_TRUE(map.mainView()->transform().isIdentity());
    EXPECT_TRUE(map.headerView()->transform().isIdentity());
}

TEST(ZelAddressSummaryWidget, PlacesTheColumnsSideBySideUnderTheirTitles)
{
    CoreModel model;
    TestMap map;
    ZelMemoryTextBox *a = nullptr;
    ZelMemoryTextBox *b = nullptr;
    ZelMemoryTextBox *c = nullptr;
    // The second column is empty. Four columns share three titles, so the test checks which
    // columns get space and titles.
    map.builder = [&](ZelTextBoxColumns &columns, QStringList &titles) {
        a = newBox(0, 0xFFF, 100.0, 40.0, QStringLiteral("A"));
        b = newBox(0, 0xFFF, 60.0, 40.0, QStringLiteral("B"));
        c = newBox(0, 0xFFF, 80.0, 40.0, QStringLiteral("C"));
        columns = {{a}, {}, {b}, {c}};
        titles = {QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Third")};
    };
    map.rebuild(*model.model, {});

    // With a 1-pixel gap and no space for the empty column: a sits at 0; b at 100+1 = 101; c at
    // 101+60+1 = 162. The scene is 162+80 = 242 wide.
    EXPECT_EQ(a->pos(), QPointF(0, 0));
    EXPECT_EQ(b->pos(), QPointF(101, 0));
    EXPECT_EQ(c->pos(), QPointF(162, 0));
    EXPECT_EQ(a->scene(), map.mainView()->scene());
    EXPECT_EQ(map.mainView()->scene()->sceneRect(), QRectF(0, 0, 242, 40));

    QGraphicsScene *header = map.headerView()->scene();
    EXPECT_EQ(header->sceneRect(), QRectF(0, 0, 242, 22));
    QList<QGraphicsProxyWidget *> proxies;
    for (QGraphicsItem *item : header->items(Qt::AscendingOrder)) {
        if (auto *proxy = dynamic_cast<QGraphicsProxyWidget *>(item))
            proxies.append(proxy);
    }
    // One title proxy per non-empty column. First, Second and Third go to a, b and c in order.
    ASSERT_EQ(proxies.size(), 3);
    std::sort(proxies.begin(), proxies.end(), [](auto *l, auto *r) { return l->x() < r->x(); });
    const QList<std::pair<double, QString>> expected = {
        {0.0, QStringLiteral("First")}, {101.0, QStringLiteral("Second")}, {162.0, QStringLiteral("Third")}};
    for (qsizetype i = 0; i < proxies.size(); ++i) {
        EXPECT_EQ(proxies.at(i)->x(), expected.at(i).first);
        auto *label = proxies.at(i)->widget()->findChild<QLabel *>();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), expected.at(i).second);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
    // A title widget is as wide as its column (60 for b) and 20 high, inside the 22-high strip.
    EXPECT_EQ(proxies.at(1)->widget()->size(), QSize(60, 20));
    EXPECT_EQ(map.headerView()->maximumHeight(), 22);
}

TEST(ZelAddressSummaryWidget, ARangeColumnHidesItsTitleAndMissingTitlesStayEmpty)
{
    CoreModel model;
    TestMap map;
    map.builder = [](ZelTextBoxColumns &columns, QStringList &titles) {
        // Widths are 100, 30 for the range column, and 50. Only one title is given.
        columns = {{newBox(0, 0xFFF, 100.0, 40.0)}, {newBox<ZelMemoryRangeTextBox>(0, 0xFFF, 30.0, 40.0)},
                   {newBox(0, 0xFFF, 50.0, 40.0)}};
        titles = {QStringLiteral("Regions")};
    };
    map.rebuild(*model.model, {});
    QList<QGraphicsProxyWidget *> proxies;
    for (QGraphicsItem *item : map.headerView()->scene()->items()) {
        if (auto *proxy = dynamic_cast<QGraphicsProxyWidget *>(item))
            proxies.append(proxy);
    }
    std::sort(proxies.begin(), proxies.end(), [](auto *l, auto *r) { return l->x() < r->x(); });
    ASSERT_EQ(proxies.size(), 3);
    // The range column keeps its proxy, but the proxy is hidden.
    EXPECT_FALSE(proxies.at(0)->widget()->isHidden());
    EXPECT_TRUE(proxies.at(1)->widget()->isHidden());
    // Offset 100+1+30+1 = 132. The scene is 132+50 = 182 wide. The third title is empty because
    // titles has only one entry.
    EXPECT_EQ(proxies.at(2)->x(), 132.0);
    EXPECT_EQ(proxies.at(2)->widget()->findChild<QLabel *>()->text(), QString());
    EXPECT_EQ(map.headerView()->scene()->sceneRect().width(), 182.0);
}

TEST(ZelAddressSummaryWidget, ZoomStopsWhereTheHeaderStripLosesTooMuch)
{
    CoreModel model;
    TestMap map;
    map.builder = oneColumn;
    map.rebuild(*model.model, {});
    const auto scaleOf = [](QGraphicsView *view) { return view->transform().m11(); };

    // Each step scales by 1.2, so two steps out give 1/1.44.
    map.zoomOut();
    map.zoomOut();
    EXPECT_NEAR(scaleOf(map.mainView()), 1.0 / 1.44, 1e-9);
    EXPECT_NEAR(scaleOf(map.headerView()), 1.0 / 1.44, 1e-9);
    // 22/1.44 = 15.28, rounded up to 16.
    EXPECT_EQ(map.headerView()->maximumHeight(), 16); // ceil(22 / 1.44)
    map.zoomOut(); // 22 / 1.2^3 truncates from 12.73 to 12: refused
    EXPECT_NEAR(scaleOf(map.mainView()), 1.0 / 1.44, 1e-9);
    EXPECT_NEAR(scaleOf(map.headerView()), 1.0 / 1.44, 1e-9);

    // Three steps in from 1/1.44 give 1/1.2, then 1, then 1.2.
    map.zoomIn();
    map.zoomIn();
    map.zoomIn();
    EXPECT_NEAR(scaleOf(map.mainView()), 1.2, 1e-9);
    EXPECT_EQ(map.headerView()->maximumHeight(), 27); // ceil(22 * 1.2)

    // A rebuild keeps the zoom and sets the header strip back to 22.
    map.rebuild(*model.model, {});
    EXPECT_NEAR(scaleOf(map.mainView()), 1.2, 1e-9);
    EXPECT_EQ(map.headerView()->maximumHeight(), 22);

    auto *toolBar = map.findChild<QToolBar *>();
    // Action order is Zoom In, Zoom Out, 100%, as checked in StartsWithTheZoomToolBarOnly.
    toolBar->actions().at(2)->trigger();
    EXPECT_TRUE(map.mainView()->transform().isIdentity());
    EXPECT_TRUE(map.headerView()->transform().isIdentity());
    EXPECT_EQ(map.headerView()->maximumHeight(), 22);
    toolBar->actions().at(0)->trigger();
    EXPECT_NEAR(scaleOf(map.mainView()), 1.2, 1e-9);
    // From 1.2, one step out returns the scale to 1.0.
    toolBar->actions().at(1)->trigger();
    EXPECT_NEAR(scaleOf(map.headerView()), 1.0, 1e-9);
}

TEST(ZelAddressSummaryWidget, CtrlWheelOverEitherViewZoomsBoth)
{
    CoreModel model;
    TestMap map;
    map.builder = oneColumn;
    map.rebuild(*model.model, {});

    // Ctrl with +120 over the header view scales both views to 1.2, and −120 over the main view
    // brings both back to 1.
    wheel(map.headerView()->viewport(), 120, Qt::ControlModifier);
    EXPECT_NEAR(map.mainView()->transform().m11(), 1.2, 1e-9);
    EXPECT_NEAR(map.headerView()->transform().m11(), 1.2, 1e-9);
    wheel(map.mainView()->viewport(), -120, Qt::ControlModifier);
    EXPECT_NEAR(map.mainView()->transform().m11(), 1.0, 1e-9);
    EXPECT_NEAR(map.headerView()->transform().m11(), 1.0, 1e-9);
    // A wheel without Ctrl, and a Ctrl wheel with zero delta, must both leave the scale at
    // identity.
    wheel(map.mainView()->viewport(), 120, Qt::NoModifier);
    wheel(map.mainView()->viewport(), 0, Qt::ControlModifier);
    EXPECT_TRUE(map.mainView()->transform().isIdentity());
    EXPECT_TRUE(map.headerView()->transform().isIdentity());
}

TEST(ZelAddressSummaryWidget, RebuildsOnlyWhenTheColoursChange)
{
    CoreModel model;
    TestMap map;
    map.builder = oneColumn;
    const ZelColorAssignments red{{QStringLiteral("domain0"), QColor(Qt::red)}};
    map.rebuild(*model.model, red);
    ASSERT_EQ(map.builds, 1);
    EXPECT_EQ(map.colorAssignments(), red);

    // QColor(Qt::red) equals QColor(255, 0, 0), so the assignments compare equal and no build
    // happens.
    map.updateSelection(ZelColorAssignments{{QStringLiteral("domain0"), QColor(255, 0, 0)}}, *model.model);
    EXPECT_EQ(map.builds, 1);
    const ZelColorAssignments blue{{QStringLiteral("domain0"), QColor(Qt::blue)}};
    map.updateSelection(blue, *model.model);
    EXPECT_EQ(map.builds, 2);
    EXPECT_EQ(map.colorAssignments(), blue);
    // An empty assignment also differs from the stored one, so it rebuilds too.
    map.updateSelection(ZelColorAssignments{}, *model.model);
    EXPECT_EQ(map.builds, 3);
}

TEST(ZelAddressSummarySearch, StepsThroughTheMatchesWithWrapAround)
{
    CoreModel model;
    TestMap map;
    map.builder = fiveBoxes;
    map.rebuild(*model.model, {});
    QToolButton *previous = arrow(map, QStringLiteral("Previous match"));
    QToolButton *next = arrow(map, QStringLiteral("Next match"));
    ASSERT_TRUE(previous && next);
    EXPECT_TRUE(previous->isHidden());
    EXPECT_TRUE(next->isHidden());
    // A copy of the column, so the box pointers stay at hand while the search changes.
    const ZelTextBoxColumn boxes = map.columns().first();

    // The search ignores case: "match" finds "a Match 0", "a Match 2" and "a Match 4".
    searchField(map)->setText(QStringLiteral("match"));
    ASSERT_EQ(map.searchMatches(), (QList<ZelMemoryTextBox *>{boxes.at(0), boxes.at(2), boxes.at(4)}));
    EXPECT_FALSE(previous->isHidden());
    EXPECT_FALSE(next->isHidden());
    // Markers at (top - scene top) / scene height: the boxes stand 31 apart in a scene 154 high.
    const QList<double> markers = map.markerScrollBar()->markers();
    ASSERT_EQ(markers.size(), 3);
    EXPECT_DOUBLE_EQ(markers.at(0), 0.0);
    // 154 = 5 boxes × 30 + 4 gaps of 1. Box 2 starts at 2×31 = 62, and box 4 starts at 4×31 = 124.
    EXPECT_DOUBLE_EQ(markers.at(1), 62.0 / 154.0);
    EXPECT_DOUBLE_EQ(markers.at(2), 124.0 / 154.0);

    // Exactly one box, the current match, carries match rectangles, and the highlighted marker
    // must follow currentMatchIndex. Returns that box's index, or −1.
    const auto current = [&] {
        QList<int> framed;
        for (qsizetype i = 0; i < boxes.size(); ++i) {
            if (!boxes.at(i)->matchRectangles().isEmpty())
                framed.append(int(i));
        }
        EXPECT_EQ(framed.size(), 1);
        EXPECT_EQ(map.markerScrollBar()->highlightedMarker(), map.currentMatchIndex());
        return framed.value(0, -1);
    };
    EXPECT_EQ(current(), 0);
    next->click();
    EXPECT_EQ(current(), 2);
    next->click();
    EXPECT_EQ(current(), 4);
    // Next wraps from the last match, box 4, back to box 0; previous wraps from 0 to 4.
    next->click();
    EXPECT_EQ(current(), 0);
    previous->click();
    EXPECT_EQ(current(), 4);
    previous->click();
    EXPECT_EQ(current(), 2);

    // Clearing the text empties the matches and markers, hides the arrows and removes every frame.
    searchField(map)->setText(QString());
    EXPECT_TRUE(map.searchMatches().isEmpty());
    EXPECT_TRUE(map.markerScrollBar()->markers().isEmpty());
    EXPECT_TRUE(next->isHidden());
    for (ZelMemoryTextBox *box : boxes)
        EXPECT_TRUE(box->matchRectangles().isEmpty());
    next->click(); // no matches: nothing happens
    // With no matches the index stays 0 rather than moving.
    EXPECT_EQ(map.currentMatchIndex(), 0);

    // "MATCH 2" finds only box 2. A single match hides the arrows, yet the box is still framed.
    searchField(map)->setText(QStringLiteral("MATCH 2"));
    EXPECT_EQ(map.searchMatches(), QList<ZelMemoryTextBox *>{boxes.at(2)});
    EXPECT_TRUE(next->isHidden());
    EXPECT_FALSE(boxes.at(2)->matchRectangles().isEmpty());
}

TEST(ZelAddressSummarySearch, TheChooserListsTheCoresAndRebuildsForTheChosenOne)
{
    CoreModel model;
    TestMap map;
    map.builder = fiveBoxes;
    map.rebuild(*model.model, {});
    ASSERT_TRUE(map.currentCore());
    // The current core starts as CORE_NAME_CM0P_1, the first chooser entry.
    EXPECT_EQ(map.currentCore()->name, QStringLiteral("CORE_NAME_CM0P_1"));
    QComboBox *chooser = coreChooser(map);
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooserItems(chooser), (QStringList{QStringLiteral("Cortex-M0+"), QStringLiteral("Cortex-M33"),
                                                  QStringLiteral("Cortex-M33 (secure)")}));
    EXPECT_EQ(chooser->currentText(), QStringLiteral("Cortex-M0+"));
    EXPECT_EQ(map.builds, 1);
    searchField(map)->setText(QStringLiteral("match"));
    ASSERT_FALSE(map.searchMatches().isEmpty());

    // A QPointer observes when the old search bar is deleted.
    QPointer<QWidget> oldBar = map.searchBar();
    // Picking another core rebuilds once for that core. It brings a new search bar with an empty
    // field and no matches, and the old bar goes by deferred deletion.
    chooser->setCurrentText(QStringLiteral("Cortex-M33"));
    EXPECT_EQ(map.builds, 2);
    EXPECT_EQ(map.builtForCore, QStringLiteral("CORE_NAME_CM33_0"));
    EXPECT_EQ(map.currentCore()->name, QStringLiteral("CORE_NAME_CM33_0"));
    EXPECT_NE(map.searchBar(), oldBar.data());
    EXPECT_TRUE(map.searchMatches().isEmpty());
    EXPECT_EQ(coreChooser(map)->currentText(), QStringLiteral("Cortex-M33"));
    EXPECT_TRUE(searchField(map)->text().isEmpty());
    processDeferredDeletes();
    EXPECT_TRUE(oldBar.isNull());
}

TEST(ZelAddressSummarySearch, TwoRebuildsInARowLeaveOneSearchBar)
{
    CoreModel model;
    TestMap map;
    map.builder = fiveBoxes;
    map.rebuild(*model.model, {});
    searchField(map)->setText(QStringLiteral("match"));
    // The second and third rebuilds run without an event loop in between, so the old bars still
    // exist until deferred deletes are processed.
    map.rebuild(*model.model, {});
    map.rebuild(*model.model, {});
    EXPECT_TRUE(map.searchMatches().isEmpty());
    EXPECT_TRUE(map.markerScrollBar()->markers().isEmpty());
    processDeferredDeletes();
    EXPECT_EQ(map.findChildren<QLineEdit *>().size(), 1);
    EXPECT_EQ(map.findChildren<QComboBox *>().size(), 1);
    // Four layout items, with the search bar at index 1.
    EXPECT_EQ(map.layout()->count(), 4);
    EXPECT_EQ(map.layout()->itemAt(1)->widget(), map.searchBar());
}

TEST(ZelAddressSummarySearch, ADeviceWithoutCoresBuildsAnEmptyChooser)
{
    // Without the catalog there are no cores: currentCore stays null and the chooser is empty.
    // Search still works over the built columns.
    CoreModel model(false);
    ASSERT_TRUE(model.model->cores().isEmpty());
    TestMap map;
    map.builder = fiveBoxes;
    map.rebuild(*model.model, {});
    EXPECT_FALSE(map.currentCore());
    EXPECT_EQ(map.builds, 1);
    ASSERT_NE(coreChooser(map), nullptr);
    EXPECT_EQ(coreChooser(map)->count(), 0);
    searchField(map)->setText(QStringLiteral("match"));
    EXPECT_EQ(map.searchMatches().size(), 3);
}

TEST(ZelAddressSummarySearch, ScrollsOnlyToAMatchWhoseCornerIsOutOfView)
{
    CoreModel model;
    TestMap map;
    map.builder = [](ZelTextBoxColumns &columns, QStringList &titles) {
        ZelTextBoxColumn column;
        // Thirty boxes, each 30 high, so box i starts at i×31. Only box 1 ("near") and box 25
        // ("far", top 775) have text.
        for (quint64 i = 0; i < 30; ++i)
            column.append(newBox(i * 0x10, i * 0x10 + 0xF, 80.0, 30.0,
                                 i == 1 ? QStringLiteral("near") : (i == 25 ? QStringLiteral("far") : QString())));
        columns.append(column);
        titles.append(QStringLiteral("Boxes"));
    };
    // Sized and shown before measuring, so the viewport has a real height; qWaitForWindowExposed
    // waits for the window to be exposed.
    map.resize(300, 300);
    map.rebuild(*model.model, {});
    map.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&map));
    QScrollBar *bar = map.mainView()->verticalScrollBar();
    bar->setValue(0);

    searchField(map)->setText(QStringLiteral("near"));
    // Box 1 is already in view, so the scroll position stays at 0.
    EXPECT_EQ(bar->value(), 0);
    searchField(map)->setText(QStringLiteral("far"));
    ASSERT_EQ(map.searchMatches().size(), 1);
    EXPECT_GT(bar->value(), 0);
    // The match's top-left corner must land inside the viewport after scrolling.
    const QPoint corner = map.mainView()->mapFromScene(map.searchMatches().first()->sceneBoundingRect().topLeft());
    EXPECT_TRUE(map.mainView()->viewport()->rect().contains(corner));
}
