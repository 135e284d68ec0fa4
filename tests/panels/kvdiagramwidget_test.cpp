/*
 * Tests two diagram widgets against an in-memory design manager, sometimes wrapped in a delegating
 * gmock manager so that calls can be counted or changed. For the JSON widget, loadDiagram fetches
 * shape data, builds the scene and leaves painting off with an update pending. applyPendingUpdate
 * or updateHiddenShapes then asks which shapes to hide and applies texts and colours. A failed
 * fetch keeps the existing scene and turns painting back on. For the SVG widget, the tests check
 * which flags reach getDiagramSvg, selection, hiding of unconnected items, and how an error
 * document is reported.
 */
#include "panels/kvdiagramscenebuilder.h"
#include "panels/kvjsondiagramwidget.h"
#include "panels/kvsvgdiagramwidget.h"
#include "tests/common/qtprinters.h"
#include "tests/panels/kvdiagramwidgettestsupport.h"
#include "tests/panels/kvpanelfixture.h"
#include "tests/panels/kvsvgdiagramtestsupport.h"
#include "tests/paramview/imagetestsupport.h"

#include <QGraphicsItemGroup>
#include <QGraphicsSvgItem>
#include <QLoggingCategory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace velden::base_configurator;
using namespace velden::config_toolkit;
using namespace kvtest;
using ::testing::_;
using paramviewtest::CategoryLogCapture;

namespace {

// Every query is made with these values, so the mock expectations below match these exact strings.
const QString kDevice = QStringLiteral("dev0");
const QString kType = QStringLiteral("analog");
const QString kResource = QStringLiteral("sar[0]");

// Each test gets a fresh analog manager and widget. Members are destroyed in reverse order, so the
// widget goes before the manager unless a test resets the manager itself.
class JsonDiagramWidgetTest : public ::testing::Test
{
protected:
    QGraphicsScene *scene() const { return widget.scene(); }
    // The ids passed here are the shape ids in the analog manager's diagram data.
    QAbstractGraphicsShapeItem *shape(const char *id) const { return diagramShapeItem(scene(), QString::fromLatin1(id)); }
    // Returns the widget's error message, which is empty on success.
    QString load(const QString &type = kType) { return widget.loadDiagram(kResource, type, manager.get(), kDevice); }

    std::unique_ptr<MemoryDesignManager> manager = analogManager();
    KvJsonDiagramWidget widget;
};

TEST_F(JsonDiagramWidgetTest, LoadThenRefreshDrawsTheDiagramWithItsState)
{
    // A new widget already reports an update pending, so the first applyPendingUpdate after a load
    // does the refresh.
    EXPECT_TRUE(widget.isUpdatePending());
    EXPECT_EQ(load(), QString());
    // Painting stays off until the refresh.
    EXPECT_FALSE(widget.updatesEnabled());
    QAbstractGraphicsShapeItem *body = shape("sw1_body");
    ASSERT_NE(body, nullptr);
    // Lock annotations come from the load alone and sit on the component's group tooltip, not on
    // the shape.
    EXPECT_TRUE(body->group()->toolTip().contains(QStringLiteral("Locked Enabled: Debug pin.")));
    EXPECT_TRUE(body->group()->flags() & QGraphicsItem::ItemIsSelectable);
    EXPECT_TRUE(shape("title")->isVisible());

    // The refresh hides the title and applies the label text and body colour from the shape data.
    EXPECT_EQ(widget.applyPendingUpdate(nullptr, kResource), QString());
    EXPECT_TRUE(widget.updatesEnabled());
    EXPECT_FALSE(widget.isUpdatePending());
    EXPECT_FALSE(shape("title")->isVisible());
    EXPECT_EQ(static_cast<QGraphicsSimpleTextItem *>(shape("sw1_label"))->text(), QStringLiteral("SW1 closed"));
    EXPECT_EQ(body->brush().color(), QColor(0, 255, 0));
    EXPECT_TRUE(shape("adc_body")->group()->toolTip().contains(QStringLiteral("ADC 0 block")));
}

TEST_F(JsonDiagramWidgetTest, ADiagramWithoutLocksHasNoAnnotations)
{
    // With no lock reasons there is nothing to annotate, but the component's own tooltip text must
    // remain.
    manager->lockReasons.clear();
    EXPECT_EQ(load(), QString());
    widget.updateHiddenShapes(nullptr, kResource);
    for (QGraphicsItem *item : scene()->items())
        EXPECT_FALSE(item->toolTip().contains(QStringLiteral("Locked"))) << item->toolTip().toStdString();
    EXPECT_EQ(shape("sw1_body")->group()->toolTip().contains(QStringLiteral("Switch 1")), true);
}

TEST_F(JsonDiagramWidgetTest, NoShapeDataKeepsThePictureAndPaintsAgain)
{
    ASSERT_EQ(load(), QString());
    widget.updateHiddenShapes(nullptr, kResource);
    const QList<QGraphicsItem *> before = scene()->items();
    // Clears the call log so that only the calls from the failed load onward are counted.
    manager->diagramCalls.clear();
    // Type "missing" has no shape data, so the load fails but leaves the earlier scene in place
    // and painting on.
    EXPECT_EQ(load(QStringLiteral("missing")), QStringLiteral("could not retrieve diagram shape data"));
    EXPECT_TRUE(widget.updatesEnabled());
    EXPECT_EQ(scene()->items(), before);
    // The refresh after the failed load does not ask again (the back end's error showed once).
    widget.updateHiddenShapes(nullptr, kResource);
    // The only recorded query is the failed load's own. With no answer, every shape is shown
    // again, including the title.
    EXPECT_EQ(manager->diagramCalls, QStringList{QStringLiteral("getDiagramShapeData sar[0]/missing")});
    EXPECT_TRUE(shape("title")->isVisible());
    // A later refresh asks again.
    widget.updateHiddenShapes(nullptr, kResource);
    // The second refresh queries again, so the skip covers only one refresh.
    EXPECT_EQ(manager->diagramCalls.size(), 2);
}

TEST_F(JsonDiagramWidgetTest, AFailedLoadAsksForNothingElse)
{
    DelegatingManager mock(*manager);
    // Null shape data must stop the load before the JSON or the locations are requested.
    EXPECT_CALL(mock, getDiagramShapeData(kDevice, kResource, kType, false)).WillOnce(::testing::Return(nullptr));
    EXPECT_CALL(mock, getDiagramJSON(_, _, _, _)).Times(0);
    EXPECT_CALL(mock, getAvailableLocations(_)).Times(0);
    EXPECT_EQ(widget.loadDiagram(kResource, kType, &mock, kDevice), QStringLiteral("could not retrieve diagram shape data"));
    // No earlier load happened, so the failure leaves an empty scene.
    EXPECT_TRUE(scene()->items().isEmpty());
    // Even after a failed load, the pending refresh turns painting back on.
    widget.applyPendingUpdate(nullptr, kResource);
    EXPECT_TRUE(widget.updatesEnabled());
}

TEST_F(JsonDiagramWidgetTest, ALoadAsksEachLockReasonOnceAndNoQueryThrowsThrough)
{
    DelegatingManager mock(*manager);
    // Each lock id in the diagram is asked about exactly once per load.
    for (const char *id : {"port[0]", "port[0].pin[3]", "sar[0]"})
        EXPECT_CALL(mock, getLockReason(kDevice, QString::fromLatin1(id))).Times(1);
    EXPECT_CALL(mock, getDiagramJSON(kDevice, kResource, kType, false)).Times(1);
    EXPECT_EQ(widget.loadDiagram(kResource, kType, &mock, kDevice), QString());
    ::testing::Mock::VerifyAndClearExpectations(&mock);

    // A query that throws is logged and answers nothing.
    ON_CALL(mock, getDiagramShapeData(_, _, _, _)).WillByDefault([](auto &&...) -> std::shared_ptr<KvDiagramShapeData> {
        throw std::runtime_error("gone");
    });
    widget.updateHiddenShapes(nullptr, kResource);
    EXPECT_TRUE(shape("title")->isVisible());
}

TEST_F(JsonDiagramWidgetTest, FailingRefreshShowsEveryShapeAndLogs)
{
    ASSERT_EQ(load(), QString());
    widget.updateHiddenShapes(nullptr, kResource);
    ASSERT_FALSE(shape("title")->isVisible());
    // Removing the type's shape data makes the next hidden-shape query fail.
    manager->shapeData.remove(kType);
    CategoryLogCapture log("LOCAL");
    // Turns on debug output for the category so that the capture receives the failure message.
    QLoggingCategory::setFilterRules(QStringLiteral("LOCAL.debug=true"));
    widget.updateHiddenShapes(nullptr, kResource);
    EXPECT_TRUE(shape("title")->isVisible());
    EXPECT_TRUE(widget.updatesEnabled());
    // Texts and styles stay as they were.
    EXPECT_EQ(static_cast<QGraphicsSimpleTextItem *>(shape("sw1_label"))->text(), QStringLiteral("SW1 closed"));
    EXPECT_EQ(shape("sw1_body")->brush().color(), QColor(0, 255, 0));
    EXPECT_TRUE(log.text().contains(QStringLiteral("shape hiding: query for hidden shapes in analog/sar[0] failed")))
        << log.text().toStdString();
}

TEST_F(JsonDiagramWidgetTest, PendingUpdateRefreshesOnce)
{
    ASSERT_EQ(load(), QString());
    manager->diagramCalls.clear();
    CategoryLogCapture log("LOCAL");
    QLoggingCategory::setFilterRules(QStringLiteral("LOCAL.debug=true"));
    // The second call makes no query because the first one cleared the pending flag.
    EXPECT_EQ(widget.applyPendingUpdate(nullptr, kResource), QString());
    EXPECT_EQ(widget.applyPendingUpdate(nullptr, kResource), QString());
    EXPECT_EQ(manager->diagramCalls.size(), 1);
    // The log reports how many hidden shapes the query returned.
    EXPECT_TRUE(log.text().contains(QStringLiteral("shape hiding: query for hidden shapes in analog/sar[0] returned 1")))
        << log.text().toStdString();
    // Marking an update pending again allows exactly one more query.
    widget.setUpdatePending(true);
    widget.applyPendingUpdate(nullptr, kResource);
    EXPECT_EQ(manager->diagramCalls.size(), 2);
}

TEST_F(JsonDiagramWidgetTest, ItemQueriesAndSelection)
{
    // Gives the view a nonzero size before the queries and selection.
    widget.resize(200, 150);
    manager->lockReasons.clear();
    ASSERT_EQ(load(), QString());
    widget.updateHiddenShapes(nullptr, kResource);
    QGraphicsItemGroup *sw = shape("sw1_body")->group();
    // A group yields its location. A child shape without one falls back to its shape id, while
    // nullptr and items the widget did not build yield nothing.
    EXPECT_EQ(widget.itemLocations(sw), QStringList{QStringLiteral("port[0].pin[3]")});
    EXPECT_EQ(widget.itemLocations(shape("sw1_label")), QStringList{QStringLiteral("sw1_label")});
    EXPECT_EQ(widget.itemLocations(nullptr), QStringList());
    QGraphicsItem *plain = scene()->addRect(0, 0, 1, 1);
    EXPECT_EQ(widget.itemLocations(plain), QStringList());
    delete plain;
    // The component's texts, then its raw tooltip.
    EXPECT_EQ(widget.itemTexts(sw), (QStringList{QStringLiteral("SW1"), QStringLiteral("Switch 1")}));

    // Selecting a known location selects only its group; an unknown one returns false and clears
    // the selection.
    EXPECT_TRUE(widget.selectLocation(QStringLiteral("port[0].pin[3]")));
    EXPECT_EQ(scene()->selectedItems(), QList<QGraphicsItem *>{sw});
    EXPECT_FALSE(widget.selectLocation(QStringLiteral("uart[0]")));
    EXPECT_TRUE(scene()->selectedItems().isEmpty());
}

TEST_F(JsonDiagramWidgetTest, AManagerThatHasGoneIsNeverUsed)
{
    ASSERT_EQ(load(), QString());
    widget.updateHiddenShapes(nullptr, kResource);
    const int items = scene()->items().size();
    // From here on the widget must not touch the manager.
    manager.reset();
    widget.setUpdatePending(true);
    // The refresh reports no error and keeps every item, and with no hidden-shape answer it shows
    // the title again.
    EXPECT_EQ(widget.applyPendingUpdate(nullptr, kResource), QString());
    EXPECT_EQ(scene()->items().size(), items);
    EXPECT_TRUE(shape("title")->isVisible());
    // Loading with a null manager fails the same way as missing data and still keeps the scene.
    EXPECT_EQ(widget.loadDiagram(kResource, kType, nullptr, kDevice),
              QStringLiteral("could not retrieve diagram shape data"));
    EXPECT_TRUE(widget.updatesEnabled());
    EXPECT_EQ(scene()->items().size(), items);
}

// Reads the named fixture files into strings, in the given order.
std::vector<std::string> svgDocuments(std::initializer_list<const char *> names)
{
    std::vector<std::string> result;
    for (const char *name : names)
        result.push_back(svgdiagramtest::diagramFixture(name));
    return result;
}

TEST(SvgDiagramWidgetTest, EmptyListGivesAnEmptySceneAndMessage)
{
    auto manager = analogManager();
    KvSvgDiagramWidget widget;
    // By default unconnected items are shown and the request flag is set.
    EXPECT_TRUE(widget.unconnectedItemsVisible());
    EXPECT_TRUE(widget.svgRequestFlag());
    // An empty document list loads successfully into an empty scene and leaves no update pending.
    EXPECT_EQ(widget.loadDiagram(kResource, QStringLiteral("svg"), manager.get(), kDevice), QString());
    EXPECT_FALSE(widget.isUpdatePending());
    EXPECT_TRUE(widget.scene()->items().isEmpty());
    EXPECT_EQ(widget.applyPendingUpdate(nullptr, QString()), QString());
    // Without a manager nothing changes either.
    EXPECT_EQ(widget.loadDiagram(kResource, QStringLiteral("svg"), nullptr, kDevice), QString());
    // Changing the flag with nothing loaded returns no message.
    EXPECT_EQ(widget.setSvgRequestFlag(false), QString());
    EXPECT_FALSE(widget.svgRequestFlag());
}

TEST(SvgDiagramWidgetTest, FixtureDocumentsAreDrawnAndRefreshed)
{
    auto manager = analogManager();
    manager->svgDocuments = svgDocuments({"scene-first.svg", "sample-device-pins.svg"});
    DelegatingManager mock(*manager);
    // Forwards to the memory manager so the fixture documents are returned, while the expectation
    // checks the arguments: the device, true, the request flag, and an empty string.
    ON_CALL(mock, getDiagramSvg(_, _, _, _)).WillByDefault(::testing::Invoke(manager.get(), &MemoryDesignManager::getDiagramSvg));
    EXPECT_CALL(mock, getDiagramSvg(kDevice, true, true, std::string())).Times(1);
    KvSvgDiagramWidget widget;
    widget.resize(200, 150);
    // The SVG widget is loaded with an empty resource.
    EXPECT_EQ(widget.loadDiagram(QString(), QStringLiteral("svg"), &mock, kDevice), QString());
    const int all = widget.scene()->items().size();
    ASSERT_GT(all, 0);
    EXPECT_TRUE(widget.selectLocation(QStringLiteral("uart[0]")));
    QGraphicsItem *selected = widget.scene()->selectedItems().value(0);
    ASSERT_NE(selected, nullptr);
    EXPECT_TRUE(widget.itemLocations(selected).contains(QStringLiteral("uart[0]")));
    EXPECT_FALSE(widget.itemTexts(selected).isEmpty());

    // Hiding unconnected items must leave fewer visible items than were drawn.
    widget.setUnconnectedItemsVisible(false);
    int visible = 0;
    for (QGraphicsItem *item : widget.scene()->items())
        visible += item->isVisible() ? 1 : 0;
    EXPECT_LT(visible, all);
    ::testing::Mock::VerifyAndClearExpectations(&mock);

    // The flag is passed on the next fetch; the refresh keeps unconnected items hidden.
    manager->svgDocuments = {"CANNOTGENERATE"};
    // The cleared flag must arrive as the third argument of the refetch that setSvgRequestFlag
    // triggers.
    EXPECT_CALL(mock, getDiagramSvg(kDevice, true, false, std::string())).Times(1);
    // That document yields the design-problem message, and the scene keeps all its items.
    EXPECT_EQ(widget.setSvgRequestFlag(false),
              QStringLiteral("There are problems with your design preventing new diagrams from being generated."));
    EXPECT_EQ(widget.scene()->items().size(), all);
    ::testing::Mock::VerifyAndClearExpectations(&mock);
    // The refetch already happened, so the pending refresh must not fetch again.
    EXPECT_CALL(mock, getDiagramSvg(_, _, _, _)).Times(0);
    widget.applyPendingUpdate(nullptr, QString());
}

} // namespace
