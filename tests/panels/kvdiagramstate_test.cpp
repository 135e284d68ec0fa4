/*
 * Tests the state operations of KvJsonDiagram on scenes built by buildDiagramScene from a small
 * JSON diagram and style table: styling from location notices, hiding shapes, replacing texts and
 * tooltips, the combined applyState, and selecting a location. Built owns a diagram and its scene
 * and finds shapes by the id held in item data role 256. modelWithErrorsAt supplies the notice
 * model, and expectLook compares brush and pen with the colours of kStyles. Several tests first
 * paint every shape with a yellow and magenta marker, so a shape the code leaves alone reads as
 * Marker. Other tests drop the KvDiagramShapeIndex and compare recorded states as text.
 */
#include "panels/kvdiagramscenebuilder.h"
#include "panels/kvjsondiagram.h"
#include "panels/kvlocationinfomodel.h"
#include "tests/common/qtprinters.h"
#include "tests/paramview/imagetestsupport.h"
#include "toolkit/core/kvnoticetype.h"
#include "toolkit/notices/kvgenericlocation.h"

#include <QDebug>
#include <QFontMetrics>
#include <QGraphicsItemGroup>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLoggingCategory>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>

using namespace velden::base_configurator;
using namespace velden::config_toolkit;
using paramviewtest::CategoryLogCapture;

namespace {

// Component C1: a body with an ellipse and a text below it; component C2: two loose-standing
// shapes; wire W1; and one styled shape of no owner, far away.
const QByteArray kDiagram = R"({"shapes":[
    {"id":"b1","shapeType":"polygon","points":[{"x":0,"y":0},{"x":40,"y":0},{"x":40,"y":30},{"x":0,"y":30}]},
    {"id":"e1","shapeType":"ellipse","x":5,"y":5,"width":10,"height":10},
    {"id":"t1","shapeType":"text","text":"U0","x":20,"y":15,"horizontalAlignment":"CENTER","verticalAlignment":"MIDDLE"},
    {"id":"p2","shapeType":"polygon","points":[{"x":100,"y":0},{"x":140,"y":0},{"x":140,"y":30}]},
    {"id":"t2","shapeType":"text","text":"S0","x":100,"y":40},
    {"id":"l1","shapeType":"polyline","points":[{"x":40,"y":15},{"x":100,"y":15}]},
    {"id":"n1","shapeType":"ellipse","x":300,"y":300,"width":10,"height":10},
    {"id":"t3","shapeType":"text","text":"T","x":200,"y":100,"horizontalAlignment":"RIGHT","verticalAlignment":"BOTTOM","maxLength":30}],
  "components":[
    {"id":"C1","bodyID":"b1","shapeID":["b1","e1","t1"],"resource":["uart[0]","uart[1]"],"tooltip":"UART <0>"},
    {"id":"C2","shapeID":["p2","t2"],"resource":["spi[0]"],"tooltip":"SPI"}],
  "wires":[{"id":"W1","shapeID":["l1"],"effectiveName":"net1","tooltip":"wire"}]})";

// sBody has both looks, sNoNormal only an error look, and sLine only pens. These colours are the
// ones expectLook checks: "00FF00" is Normal's brush (0, 255, 0), and "800000" is Error's pen
// (128, 0, 0).
const QByteArray kStyles = R"([
    {"id":"sBody","styleError":{"brush":{"color":"FF0000"},"pen":{"color":"800000","width":3}},
                  "styleNormal":{"brush":{"color":"00FF00"},"pen":{"color":"008000","width":1}}},
    {"id":"sNoNormal","styleError":{"brush":{"color":"FF0000"}}},
    {"id":"sLine","styleNormal":{"pen":{"color":"0000FF","width":2}},"styleError":{"pen":{"color":"FF0000","width":2}}}])";

// Maps shape ids to style ids. t2 points at a style id missing from kStyles, and t3 has no entry,
// so in the style tests both keep whatever look they had before.
const KvShapeStyleMap kShapeStyles = {
    {QStringLiteral("b1"), QStringLiteral("sBody")}, {QStringLiteral("e1"), QStringLiteral("sBody")},
    {QStringLiteral("t1"), QStringLiteral("sBody")}, {QStringLiteral("p2"), QStringLiteral("sBody")},
    {QStringLiteral("l1"), QStringLiteral("sLine")}, {QStringLiteral("t2"), QStringLiteral("undefined")},
    {QStringLiteral("n1"), QStringLiteral("sNoNormal")}};

// The diagram is initialised before the scene body runs, and the scene is destroyed before the
// diagram. selectable goes to the KvJsonDiagram constructor; the hiding tests show that it decides
// ItemIsSelectable on the shown shapes of a group.
struct Built
{
    explicit Built(bool selectable = true) : diagram(selectable, kDiagram, kStyles)
    {
        buildDiagramScene(diagram, &scene, {}, {});
    }

    // Walks scene.items() and returns the first abstract shape item whose role 256 data equals id,
    // or nullptr. Groups are not QAbstractGraphicsShapeItem, so they never match.
    QAbstractGraphicsShapeItem *shape(const char *id) const
    {
        for (QGraphicsItem *item : scene.items()) {
            auto *shape = dynamic_cast<QAbstractGraphicsShapeItem *>(item);
            if (shape && item->data(256).toString() == QLatin1String(id))
                return shape;
        }
        return nullptr;
    }
    // Unchecked static_cast, so it is meant only for ids of text shapes. A missing id passes
    // through as nullptr.
    QGraphicsSimpleTextItem *text(const char *id) const { return static_cast<QGraphicsSimpleTextItem *>(shape(id)); }
    // Dereferences shape() without a check, so id must exist. The result is nullptr for a shape
    // outside any component, such as n1 or t3.
    QGraphicsItemGroup *group(const char *shapeId) const { return shape(shapeId)->group(); }

    KvJsonDiagram diagram;
    QGraphicsScene scene;
};

// Each listed location gets a warning and an error. spi[0] is then given a warning alone,
// replacing anything listed for it. C2 therefore stays Normal whenever a model is given, which
// shows that warnings alone do not bring the error look.
std::unique_ptr<KvLocationInfoModel> modelWithErrorsAt(const QStringList &ids)
{
    auto model = std::make_unique<KvLocationInfoModel>(KvDeviceInfo(), std::unordered_set<std::string>(),
                                                       KvLocationInfoModel::LocationsByCategory());
    auto where = std::make_shared<KvGenericLocation>(QStringLiteral("x"), QStringList());
    QHash<QString, KvNotices> notices;
    for (const QString &id : ids)
        notices[id] = {KvNotice(KvNoticeType::warning(), where, QStringLiteral("w"), {}),
                       KvNotice(KvNoticeType::error(), where, QStringLiteral("e"), {})};
    notices[QStringLiteral("spi[0]")] = {KvNotice(KvNoticeType::warning(), where, QStringLiteral("w"), {})};
    model->setNotices(notices);
    return model;
}

// Marker is the look the tests pre-paint. Nothing means no brush and no pen. The two line looks
// check only the pen colour and the absence of a brush.
enum Look { Normal, Error, Nothing, Marker, LineNormal, LineError };

// Brushes are compared whole. For pens, only colour and width are compared, except for Marker,
// which compares the whole pen.
void expectLook(const QAbstractGraphicsShapeItem *item, Look look)
{
    switch (look) {
    case Normal:
        EXPECT_EQ(item->brush(), QBrush(QColor(0, 255, 0)));
        EXPECT_EQ(item->pen().color(), QColor(0, 128, 0));
        EXPECT_EQ(item->pen().widthF(), 1.0);
        break;
    case Error:
        EXPECT_EQ(item->brush(), QBrush(QColor(255, 0, 0)));
        EXPECT_EQ(item->pen().color(), QColor(128, 0, 0));
        EXPECT_EQ(item->pen().widthF(), 3.0);
        break;
    case Nothing:
        EXPECT_EQ(item->brush().style(), Qt::NoBrush);
        EXPECT_EQ(item->pen().style(), Qt::NoPen);
        break;
    case Marker:
        EXPECT_EQ(item->brush(), QBrush(Qt::yellow));
        EXPECT_EQ(item->pen(), QPen(Qt::magenta, 0.5));
        break;
    case LineNormal:
    case LineError:
        EXPECT_EQ(item->brush().style(), Qt::NoBrush);
        EXPECT_EQ(item->pen().color(), look == LineNormal ? QColor(0, 0, 255) : QColor(255, 0, 0));
        break;
    }
}

} // namespace

// The error look goes to every styled shape of a component with an error notice at one of
// its locations (the body's children too); an unknown style leaves the look; a style
// without a normal look draws nothing.
TEST(KvDiagramState, ApplyStylesTable)
{
    // A nullopt errors value passes a null model. An empty list gives a model holding only the
    // spi[0] warning. c1 is the expected look of all three C1 shapes, b1, e1 and t1.
    const struct Case
    {
        const char *name;
        std::optional<QStringList> errors;
        Look c1, c2, wire;
    } cases[] = {
        {"null model", std::nullopt, Normal, Normal, LineNormal},
        {"no error", QStringList(), Normal, Normal, LineNormal},
        {"one resource of a component", QStringList{QStringLiteral("uart[1]")}, Error, Normal, LineNormal},
        {"a wire's name", QStringList{QStringLiteral("net1")}, Normal, Normal, LineError},
    };
    // Each case builds a fresh scene, so no look carries over from the previous case.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Built built;
        for (QGraphicsItem *item : built.scene.items()) {
            if (auto *shape = dynamic_cast<QAbstractGraphicsShapeItem *>(item)) {
                // Marker paint: any shape that applyStyles skips keeps exactly this brush and pen.
                shape->setBrush(Qt::yellow);
                shape->setPen(QPen(Qt::magenta, 0.5));
            }
        }
        // The unique_ptr stays empty for the null-model case, so model.get() passes nullptr.
        const auto model = c.errors ? modelWithErrorsAt(*c.errors) : nullptr;
        built.diagram.applyStyles(&built.scene, model.get(), kShapeStyles);
        for (const char *id : {"b1", "e1", "t1"}) {
            SCOPED_TRACE(id);
            expectLook(built.shape(id), c.c1);
        }
        // p2 has sBody but belongs to C2, and C2 only ever has a warning, so it follows c2.
        expectLook(built.shape("p2"), c.c2);
        expectLook(built.shape("l1"), c.wire);
        // t2 names an unknown style and t3 has no entry, so both keep the marker. n1 has sNoNormal
        // and no owner to carry an error, so it ends with no brush and no pen.
        expectLook(built.shape("t2"), Marker);
        expectLook(built.shape("n1"), Nothing);
        expectLook(built.shape("t3"), Marker);
    }
}

// The index keeps the style map it took last: a map of the same entries (also in strings of
// their own) gives the same looks; a changed, removed or newly known style id is taken again.
TEST(KvDiagramState, ApplyStylesFollowsEachMapGiven)
{
    // QString(const QChar *, size) copies the characters. The keys and values are therefore equal
    // in content but held in separate storage from kShapeStyles.
    KvShapeStyleMap copied;
    for (const auto &[id, style] : kShapeStyles)
        copied.emplace(QString(id.constData(), id.size()), QString(style.constData(), style.size()));
    // Three variants of kShapeStyles: p2 moved to the line style, p2 removed, and t2 moved from
    // its unknown id to sBody.
    KvShapeStyleMap lineOnP2 = kShapeStyles;
    lineOnP2[QStringLiteral("p2")] = QStringLiteral("sLine");
    KvShapeStyleMap withoutP2 = kShapeStyles;
    withoutP2.erase(QStringLiteral("p2"));
    KvShapeStyleMap bodyOnT2 = kShapeStyles;
    bodyOnT2[QStringLiteral("t2")] = QStringLiteral("sBody");
    const struct Step
    {
        const char *name;
        const KvShapeStyleMap *map;
        Look p2, t2;
    } steps[] = {
        {"first", &kShapeStyles, Normal, Marker},
        {"same entries, new strings", &copied, Normal, Marker},
        {"a changed style id", &lineOnP2, LineNormal, Marker},
        {"an entry removed: the look stays", &withoutP2, LineNormal, Marker},
        {"an unknown id made known", &bodyOnT2, Normal, Normal},
        {"first again: an unknown id leaves the look", &kShapeStyles, Normal, Normal},
    };
    // A single Built serves all steps; the steps are meant to accumulate.
    Built built;
    // The build is expected to attach an index to the scene; later tests drop it to compare
    // against a walked scene.
    ASSERT_NE(KvDiagramShapeIndex::of(&built.scene), nullptr);
    for (QGraphicsItem *item : built.scene.items()) {
        if (auto *shape = dynamic_cast<QAbstractGraphicsShapeItem *>(item)) {
            shape->setBrush(Qt::yellow);
            shape->setPen(QPen(Qt::magenta, 0.5));
        }
    }
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        // With a null model no location has an error, so every known style gives its normal look.
        built.diagram.applyStyles(&built.scene, nullptr, *step.map);
        expectLook(built.shape("p2"), step.p2);
        expectLook(built.shape("t2"), step.t2);
        // b1, l1 and n1 map to the same style in every step, so their looks must hold across every
        // step.
        expectLook(built.shape("b1"), Normal);
        expectLook(built.shape("l1"), LineNormal);
        expectLook(built.shape("n1"), Nothing);
    }
}

// A wider pen grows the bounds and the scene's index learns of it, so the larger area is
// found (and repainted); an unknown style id changes nothing.
TEST(KvDiagramState, ApplyStyleGrowsBoundsWithThePen)
{
    Built built;
    QAbstractGraphicsShapeItem *body = built.shape("b1");
    // false asks for the normal look, a pen of width 1.
    built.diagram.applyStyle(body, QStringLiteral("sBody"), false);
    const QRectF thin = body->boundingRect();
    // A probe just left of the body's edge at x = 0. With a width-1 pen the bounds reach about x =
    // -0.5 and miss the probe at -1.4 to -1.2. With the width-3 error pen they reach about -1.5
    // and meet it.
    const QRectF outside(-1.4, 14, 0.2, 0.2);
    // Items are looked up through the scene's own index, so the test also checks that the scene
    // learned of the new bounds.
    EXPECT_FALSE(built.scene.items(outside, Qt::IntersectsItemBoundingRect).contains(body));
    built.diagram.applyStyle(body, QStringLiteral("sBody"), true);
    EXPECT_TRUE(body->boundingRect().contains(thin.adjusted(-1, -1, 1, 1)));
    EXPECT_TRUE(built.scene.items(outside, Qt::IntersectsItemBoundingRect).contains(body));

    // The unknown style id must leave the Error look from the call before untouched.
    built.diagram.applyStyle(body, QStringLiteral("undefined"), false);
    expectLook(body, Error);
    // The lookup of an unknown id must not add an entry to the diagram's styles.
    EXPECT_EQ(built.diagram.styles.count(QStringLiteral("undefined")), 0u);
    // A null item must be accepted without a crash; nothing else is checked.
    built.diagram.applyStyle(nullptr, QStringLiteral("sBody"), false);
}

// Hiding empties the tooltip of the group; of two shapes the one lower in the stacking order
// (the polygon) has the last word. A shown shape is selectable as the diagram is; the group's
// flag, once cleared, stays cleared.
TEST(KvDiagramState, ApplyHiddenShapesTable)
{
    // Tooltips are stored wrapped in body tags.
    const QString c2Tip = QStringLiteral("<body>SPI</body>");
    const struct Case
    {
        const char *name;
        bool selectable;
        std::set<QString> hidden;
        QString c2ToolTip;
        bool c2Selectable;
        // hiddenCount counts only ids that are shapes of the diagram, so "zz" is not counted and
        // the third case counts 2.
        int hiddenCount;
    } cases[] = {
        {"none", true, {}, c2Tip, true, 0},
        {"the text", true, {QStringLiteral("t2")}, c2Tip, false, 1},
        {"the polygon", true, {QStringLiteral("p2")}, QString(), false, 1},
        {"both and an unknown id", true, {QStringLiteral("p2"), QStringLiteral("t2"), QStringLiteral("zz")}, QString(),
         false, 2},
        {"the text, not selectable", false, {QStringLiteral("t2")}, c2Tip, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Built built(c.selectable);
        QGraphicsView view(&built.scene);
        // The capture is set up before the filter rule enables debug output of the LOCAL category,
        // so the one message applyHiddenShapes writes is caught.
        CategoryLogCapture log("LOCAL");
        QLoggingCategory::setFilterRules(QStringLiteral("LOCAL.debug=true"));
        built.diagram.applyHiddenShapes(&view, c.hidden);
        // The total is scene.items().size(), which counts groups as well as shapes.
        EXPECT_EQ(log.text(), QStringLiteral("shape hiding: diagram shapes actually hidden: %1 from total scene item "
                                             "count of %2")
                                  .arg(c.hiddenCount)
                                  .arg(built.scene.items().size()));
        for (const char *id : {"b1", "e1", "t1", "p2", "t2", "l1", "n1", "t3"}) {
            SCOPED_TRACE(id);
            const bool hidden = c.hidden.count(QLatin1String(id)) > 0;
            EXPECT_EQ(built.shape(id)->isVisible(), !hidden);
            // Only shapes inside a group are checked for the selectable flag; n1 and t3 are
            // skipped.
            if (!hidden && built.shape(id)->group())
                EXPECT_EQ(built.shape(id)->flags().testFlag(QGraphicsItem::ItemIsSelectable), c.selectable);
        }
        QGraphicsItemGroup *c2 = built.group("p2");
        EXPECT_EQ(c2->toolTip(), c.c2ToolTip);
        EXPECT_EQ(c2->flags().testFlag(QGraphicsItem::ItemIsSelectable), c.c2Selectable);
        // C1 is never hidden, so its tooltip stays as built, with the "<0>" of its JSON tooltip
        // escaped.
        EXPECT_EQ(built.group("b1")->toolTip(), QStringLiteral("<body>UART &lt;0&gt;</body>"));

        // Shown again: the tooltip as built, the group flag as it was left.
        built.diagram.applyHiddenShapes(&view, {});
        EXPECT_EQ(c2->toolTip(), c2Tip);
        EXPECT_EQ(c2->flags().testFlag(QGraphicsItem::ItemIsSelectable), c.c2Selectable);
        // The shape itself gets its flag back from the diagram's selectable setting, unlike the
        // group.
        EXPECT_EQ(built.shape("t2")->flags().testFlag(QGraphicsItem::ItemIsSelectable), c.selectable);
    }
}

// New texts keep their alignment around the anchor, are shortened to the maximum length,
// and take their group's bounds along; tooltips are never live markup.
TEST(KvDiagramState, UpdateDiagramTextsTable)
{
    Built built;
    // p2 is a polygon, so its entry has no text item to change. t3 is longer than its maxLength of
    // 30.
    const KvDiagramTextMap texts = {{QStringLiteral("t1"), QStringLiteral("UART0 with a long name")},
                                    {QStringLiteral("t2"), QStringLiteral("SPI0 with a long name")},
                                    {QStringLiteral("t3"), QStringLiteral("a text far longer than thirty pixels")},
                                    {QStringLiteral("p2"), QStringLiteral("not a text item")}};
    // The tooltip carries markup, which must come out escaped.
    const QString hostile = QStringLiteral("<img src='/etc/hostname'>SPI new");
    // The e1 entry must not change C1's group tooltip, because e1 sits below the body.
    const KvDiagramTextMap tooltips = {{QStringLiteral("p2"), hostile}, {QStringLiteral("e1"), QStringLiteral("x")}};
    KvJsonDiagram::updateDiagramTexts(&built.scene, texts, tooltips);

    // Each case names the point of the text's rectangle that must sit on the anchor from the JSON.
    // t1 is CENTER and MIDDLE, t2 has no alignment and so uses its top-left corner, and t3 is
    // RIGHT and BOTTOM.
    const struct Case
    {
        const char *id;
        QPointF anchor;
        Qt::Corner corner; // which point of the text's rectangle sits on the anchor (or its centre)
        bool centred;
    } cases[] = {
        {"t1", {20, 15}, Qt::TopLeftCorner, true},
        {"t2", {100, 40}, Qt::TopLeftCorner, false},
        {"t3", {200, 100}, Qt::BottomRightCorner, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        QGraphicsSimpleTextItem *item = built.text(c.id);
        // The rectangle the builder aligns: the item's own size placed at its position.
        const QRectF rect(item->pos(), item->boundingRect().size());
        const QPointF point = c.centred ? rect.center()
                              : c.corner == Qt::BottomRightCorner ? rect.bottomRight()
                                                                  : rect.topLeft();
        EXPECT_NEAR(point.x(), c.anchor.x(), 1e-9);
        EXPECT_NEAR(point.y(), c.anchor.y(), 1e-9);
        // Role 257 must still hold a non-empty text after the update.
        EXPECT_EQ(item->data(257).toString().isEmpty(), false);
    }
    EXPECT_EQ(built.text("t1")->text(), texts.at(QStringLiteral("t1")));
    const QString elided = built.text("t3")->text();
    EXPECT_NE(elided, texts.at(QStringLiteral("t3")));
    // The elided text must fit the 30 pixels of maxLength in the item's own font.
    EXPECT_LE(QFontMetrics(built.text("t3")->font()).horizontalAdvance(elided), 30);
    // Search texts keep the build's.
    EXPECT_EQ(built.text("t2")->data(257).toString(), QStringLiteral("S0"));
    // The group's bounds must grow to the moved and resized text, compared in the group's
    // coordinates.
    EXPECT_TRUE(built.group("t2")->boundingRect().contains(
        built.group("t2")->mapRectFromScene(built.text("t2")->sceneBoundingRect())));
    // The update sets the scene rectangle anew from the items' bounds.
    EXPECT_EQ(built.scene.sceneRect(), built.scene.itemsBoundingRect());

    QGraphicsItemGroup *c2 = built.group("p2");
    // The shown tooltip has the markup escaped, while role 263 keeps the raw string as given.
    EXPECT_EQ(c2->toolTip(), QStringLiteral("<body>&lt;img src='/etc/hostname'&gt;SPI new</body>"));
    EXPECT_EQ(c2->data(263).toString(), hostile);
    // Below the body: the group's tooltip is not the shape's parent's.
    EXPECT_EQ(built.group("e1")->toolTip(), QStringLiteral("<body>UART &lt;0&gt;</body>"));

    // The same text leaves the item where it is; an elided one is set again every time.
    built.text("t2")->setPos(0, 0);
    built.text("t3")->setPos(0, 0);
    // The same texts again: t2 already shows its text, so it stays put. t3 shows an elided text
    // that differs from the requested one, so it is set and placed again.
    KvJsonDiagram::updateDiagramTexts(&built.scene, texts, {});
    EXPECT_EQ(built.text("t2")->pos(), QPointF(0, 0));
    EXPECT_NE(built.text("t3")->pos(), QPointF(0, 0));

    // A group whose tooltip was emptied by hiding keeps it empty; shown again, it has the new one.
    QGraphicsView view(&built.scene);
    built.diagram.applyHiddenShapes(&view, {QStringLiteral("p2")});
    // The tooltip update arrives while p2 is hidden and the group's tooltip is empty.
    KvJsonDiagram::updateDiagramTexts(&built.scene, {}, {{QStringLiteral("p2"), QStringLiteral("other")}});
    EXPECT_EQ(c2->toolTip(), QString());
    built.diagram.applyHiddenShapes(&view, {});
    // Shown again, the group has the escaped tooltip it had before hiding; the "other" tooltip
    // sent while hidden is not shown.
    EXPECT_EQ(c2->toolTip(), QStringLiteral("<body>&lt;img src='/etc/hostname'&gt;SPI new</body>"));
    // itemTexts still yields the build's texts, "S0" and "SPI", and not the new text or tooltips.
    EXPECT_EQ(KvJsonDiagram::itemTexts(c2), (QStringList{QStringLiteral("S0"), QStringLiteral("SPI")}));
}

namespace {

// Two states the switch tests go between, and what they compare after each switch.
struct SwitchStates
{
    // Index 0 and 1 are the two states, picked by round parity. The texts grow and shrink t1 and
    // take t3 past its maxLength.
    KvDiagramTextMap texts[2] = {
        {{QStringLiteral("t1"), QStringLiteral("UART0 much longer")}, {QStringLiteral("t2"), QStringLiteral("S1")}},
        {{QStringLiteral("t1"), QStringLiteral("U")}, {QStringLiteral("t3"), QStringLiteral("far longer than thirty")}}};
    // "SPI <on>" holds markup characters, so escaping runs on each switch into state 0.
    KvDiagramTextMap tooltips[2] = {
        {{QStringLiteral("p2"), QStringLiteral("SPI <on>")}, {QStringLiteral("b1"), QStringLiteral("UART on")}},
        {{QStringLiteral("l1"), QStringLiteral("wire off")}, {QStringLiteral("t2"), QStringLiteral("SPI off")}}};
    // State 0 hides a text and a shape under the body. State 1 hides C2's polygon, which also
    // empties C2's tooltip.
    std::set<QString> hidden[2] = {{QStringLiteral("t2"), QStringLiteral("e1")}, {QStringLiteral("p2")}};
};
// One const instance is shared by the two switch tests.
const SwitchStates kSwitchStates;

// Appends one round to state. Each QDebug temporary writes into the string as it goes out of
// scope. Calling this every round makes state the whole history, so two runs match only if every
// round matched.
void recordState(Built &built, QString &state)
{
    // For each shape it records visibility, pen, brush, scene bounds, text if any, and the
    // selectable flag.
    for (const char *id : {"b1", "e1", "t1", "p2", "t2", "l1", "n1", "t3"}) {
        const QAbstractGraphicsShapeItem *shape = built.shape(id);
        const auto *text = dynamic_cast<const QGraphicsSimpleTextItem *>(shape);
        QDebug(&state) << id << shape->isVisible() << shape->pen() << shape->brush() << shape->sceneBoundingRect()
                       << (text ? text->text() : QString()) << shape->flags().testFlag(QGraphicsItem::ItemIsSelectable);
    }
    // For the groups of C1, C2 and the wire it records tooltip, raw tooltip in role 263, and
    // selectable flag.
    for (const char *id : {"b1", "p2", "l1"})
        QDebug(&state) << built.group(id)->toolTip() << built.group(id)->data(263)
                       << built.group(id)->flags().testFlag(QGraphicsItem::ItemIsSelectable);
}

} // namespace

// The operations read the index the build made; a scene without one is walked. Both end the
// same over switches between two states, and the scene rectangle holds every item.
TEST(KvDiagramState, SameStateWithAndWithoutTheIndex)
{
    // The model has an error at uart[0], so C1 takes its error look on the even rounds, which pass
    // the model.
    const auto model = modelWithErrorsAt({QStringLiteral("uart[0]")});
    const SwitchStates &s = kSwitchStates;
    const auto &texts = s.texts;
    const auto &tooltips = s.tooltips;
    const auto &hidden = s.hidden;
    QString states[2];
    // The indexed run writes states[0] and the walked run writes states[1]. The test compares the
    // two at the end.
    for (const bool indexed : {true, false}) {
        SCOPED_TRACE(indexed ? "indexed" : "walked");
        Built built;
        QGraphicsView view(&built.scene);
        if (!indexed)
            KvDiagramShapeIndex::drop(&built.scene);
        ASSERT_EQ(KvDiagramShapeIndex::of(&built.scene) != nullptr, indexed);
        QString &state = states[indexed ? 0 : 1];
        // Four rounds switch 0, 1, 0, 1, so each state is reached twice, once from each direction.
        for (int round = 0; round < 4; ++round) {
            const int parity = round % 2;
            built.diagram.applyHiddenShapes(&view, hidden[parity]);
            KvJsonDiagram::updateDiagramTexts(&built.scene, texts[parity], tooltips[parity]);
            // Checked between the text update and the styling, so it holds before any pen width
            // changes.
            EXPECT_EQ(built.scene.sceneRect(), built.scene.itemsBoundingRect()) << round;
            // Odd rounds pass a null model, which clears C1's error look.
            built.diagram.applyStyles(&built.scene, parity ? nullptr : model.get(), kShapeStyles);
            recordState(built, state);
        }
    }
    EXPECT_EQ(states[0], states[1]);
}

// applyState ends every switch as the three calls in turn do (indexed or walked scene), and
// leaves the scene rectangle on the items' bounds under their new looks, also with an item
// moved behind its back.
TEST(KvDiagramState, ApplyStateEndsAsTheThreeCallsInTurn)
{
    const auto model = modelWithErrorsAt({QStringLiteral("uart[0]")});
    const SwitchStates &s = kSwitchStates;
    const auto &texts = s.texts;
    const auto &tooltips = s.tooltips;
    const auto &hidden = s.hidden;
    // fused runs applyState and not the three calls. indexed keeps or drops the index. selectable
    // goes to Built.
    struct Mode { const char *name; bool fused; bool indexed; bool selectable; };
    const Mode modes[] = {{"three calls, indexed", false, true, true},   {"applyState, indexed", true, true, true},
                          {"three calls, walked", false, false, true},   {"applyState, walked", true, false, true},
                          {"three calls, unselectable", false, true, false}, {"applyState, unselectable", true, true, false}};
    // Keyed by selectable: the first mode for each value records the reference, and every later
    // mode with that value must match it.
    std::map<bool, QString> expected;
    for (const Mode &mode : modes) {
        SCOPED_TRACE(mode.name);
        Built built(mode.selectable);
        QGraphicsView view(&built.scene);
        if (!mode.indexed)
            KvDiagramShapeIndex::drop(&built.scene);
        QString state;
        // Five rounds, so the last round goes back to state 0 after the move in round 3.
        for (int round = 0; round < 5; ++round) {
            const int parity = round % 2;
            const KvLocationInfoModel *errors = parity ? nullptr : model.get();
            // n1 is moved without any diagram call knowing of it. applyState must still take in
            // its new place when it sets the scene rectangle.
            if (round == 3)
                built.shape("n1")->moveBy(-700, 900);
            if (mode.fused) {
                built.diagram.applyState(&view, hidden[parity], texts[parity], tooltips[parity], errors, kShapeStyles);
                // Checked after styling, so the rectangle must also cover bounds grown by the
                // error pen.
                EXPECT_EQ(built.scene.sceneRect(), built.scene.itemsBoundingRect()) << round;
            } else {
                built.diagram.applyHiddenShapes(&view, hidden[parity]);
                KvJsonDiagram::updateDiagramTexts(&built.scene, texts[parity], tooltips[parity]);
                built.diagram.applyStyles(&built.scene, errors, kShapeStyles);
            }
            recordState(built, state);
        }
        // With selectable true, "three calls, indexed" records the reference. With false, "three
        // calls, unselectable" does.
        if (!expected.count(mode.selectable))
            expected[mode.selectable] = state;
        else
            EXPECT_EQ(state, expected[mode.selectable]);
    }
    // Without a view or a scene nothing happens.
    Built built;
    // A null view must be accepted without effect.
    built.diagram.applyState(nullptr, hidden[0], texts[0], tooltips[0], model.get(), kShapeStyles);
    QGraphicsView empty;
    // A view with no scene must also be a no-op; t1 still showing its built text "U0" confirms
    // nothing touched the scene.
    built.diagram.applyState(&empty, hidden[0], texts[0], tooltips[0], model.get(), kShapeStyles);
    EXPECT_EQ(built.text("t1")->text(), QStringLiteral("U0"));
}

// The scene's rectangle is taken again from the items' bounds when a text changed, and kept
// when none did.
TEST(KvDiagramState, UpdateDiagramTextsTakesTheSceneRectangleAgainOnlyAfterANewText)
{
    Built built;
    // The build sets the scene rectangle to the items' bounds.
    const QRectF built0 = built.scene.sceneRect();
    ASSERT_EQ(built0, built.scene.itemsBoundingRect());
    // The rectangle does not follow this move. Only a new reset from the items' bounds can take in
    // p2's new place.
    built.shape("p2")->moveBy(1000, 0);
    // A text equal to the current one, plus a tooltip change, must not count as a new text.
    const KvDiagramTextMap same = {{QStringLiteral("t1"), built.text("t1")->text()}};
    KvJsonDiagram::updateDiagramTexts(&built.scene, same, {{QStringLiteral("p2"), QStringLiteral("a tip")}});
    EXPECT_EQ(built.scene.sceneRect(), built0);

    // A real text change: the rectangle is reset and now reaches p2, about 1000 to the right.
    KvJsonDiagram::updateDiagramTexts(&built.scene, {{QStringLiteral("t1"), QStringLiteral("UART0 renamed")}}, {});
    EXPECT_EQ(built.scene.sceneRect(), built.scene.itemsBoundingRect());
    EXPECT_GT(built.scene.sceneRect().right(), built0.right() + 500);
}

namespace {

// One component without a body: its texts are members of the group itself.
const QByteArray kTextGroupDiagram = R"({"shapes":[
    {"id":"q","shapeType":"polygon","points":[{"x":0,"y":0},{"x":60,"y":0},{"x":60,"y":40}]},
    {"id":"ta","shapeType":"text","text":"A0","x":30,"y":20,"horizontalAlignment":"CENTER","verticalAlignment":"MIDDLE"},
    {"id":"tb","shapeType":"text","text":"B0 long","x":60,"y":40,"horizontalAlignment":"RIGHT","verticalAlignment":"BOTTOM"},
    {"id":"tc","shapeType":"text","text":"C0","x":0,"y":50,"orientation":"TOP_DOWN","maxLength":40},
    {"id":"free","shapeType":"text","text":"F","x":200,"y":200}],
  "components":[{"id":"C3","shapeID":["q","ta","tb","tc"],"resource":["adc[0]"],"tooltip":"ADC"}]})";

// A new text set the way each text was once set alone: elided, placed, and taken out of its
// group and put back.
void setTextAlone(QGraphicsSimpleTextItem *item, QString value)
{
    // A negative max length skips eliding. Otherwise any text wider than the limit is elided on
    // the right to fit it.
    const int maxLength = item->data(KvDiagramRole::MaxLength).toInt();
    const QFontMetrics metrics(item->font());
    if (maxLength >= 0 && metrics.horizontalAdvance(value) > maxLength)
        value = metrics.elidedText(value, Qt::ElideRight, maxLength);
    item->setText(value);
    // The size is read after setText, so the placement uses the new text's size.
    const QRectF own = item->boundingRect();
    // Places the text through the same alignedTextPosition function, from the anchor, size,
    // alignments and orientation kept in the item's data roles.
    item->setPos(alignedTextPosition(item->data(KvDiagramRole::X).toDouble(), item->data(KvDiagramRole::Y).toDouble(),
                                     own.width(), own.height(),
                                     item->data(KvDiagramRole::HorizontalAlignment).toString(),
                                     item->data(KvDiagramRole::VerticalAlignment).toString(),
                                     item->data(KvDiagramRole::Orientation).toString()));
    // A QGraphicsItemGroup recomputes its bounding rect only on addToGroup and removeFromGroup.
    // Taking the item out and putting it back makes the group's bounds take in its new geometry.
    if (auto *group = qgraphicsitem_cast<QGraphicsItemGroup *>(item->parentItem())) {
        group->removeFromGroup(item);
        group->addToGroup(item);
    }
}

} // namespace

// Several new texts in one group: the group's bounds, the texts' places and the scene
// rectangle end as when each text was set alone, over switches that grow and shrink them.
TEST(KvDiagramState, NewTextsOfOneGroupEndAsEachSetAlone)
{
    const struct Case
    {
        const char *name;
        KvDiagramTextMap texts;
    } cases[] = {
        {"all longer", {{"ta", "A0 much longer"}, {"tb", "B0 longer still"}, {"tc", "C0 far longer than forty"}}},
        {"shorter and one the same", {{"ta", "A"}, {"tb", "B0 long"}, {"tc", "C"}}},
        {"two of three", {{"ta", "A0 wide again"}, {"tc", "C1"}}},
        {"with a free text", {{"tb", "B"}, {"free", "free text"}}},
        {"non-ASCII and spaces", {{"ta", QStringLiteral("\u00c4\u00df\u4e2d  ")}, {"tb", QStringLiteral(" \u00e9")}}},
    };
    // An empty style table: styling plays no part here.
    const KvJsonDiagram diagram(true, kTextGroupDiagram, "[]");
    QGraphicsScene ours;
    QGraphicsScene alone;
    buildDiagramScene(diagram, &ours, {}, {});
    buildDiagramScene(diagram, &alone, {}, {});
    // Finds a text by its id role, checking the item type first, so the static_cast only ever
    // applies to text items.
    const auto text = [](const QGraphicsScene &scene, const char *id) -> QGraphicsSimpleTextItem * {
        for (QGraphicsItem *item : scene.items()) {
            if (item->type() == QGraphicsSimpleTextItem::Type && item->data(KvDiagramRole::Id).toString() == id)
                return static_cast<QGraphicsSimpleTextItem *>(item);
        }
        return nullptr;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KvJsonDiagram::updateDiagramTexts(&ours, c.texts, {});
        for (const char *id : {"ta", "tb", "tc", "free"}) {
            const auto found = c.texts.find(QString::fromLatin1(id));
            // Only texts differing from the current one are set on the reference scene, matching
            // updateDiagramTexts, which skips unchanged texts.
            if (found != c.texts.end() && found->second != text(alone, id)->text())
                setTextAlone(text(alone, id), found->second);
        }
        // The reference scene's rectangle is reset by hand, in the way updateDiagramTexts resets
        // it.
        alone.setSceneRect(alone.itemsBoundingRect());
        QGraphicsItemGroup *group = text(ours, "ta")->group();
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->boundingRect(), text(alone, "ta")->group()->boundingRect());
        // q, ta, tb and tc stay children after the update, and "free" never joins.
        EXPECT_EQ(group->childItems().size(), 4);
        for (const char *id : {"ta", "tb", "tc", "free"}) {
            SCOPED_TRACE(id);
            EXPECT_EQ(text(ours, id)->text(), text(alone, id)->text());
            EXPECT_EQ(text(ours, id)->pos(), text(alone, id)->pos());
            EXPECT_EQ(text(ours, id)->sceneBoundingRect(), text(alone, id)->sceneBoundingRect());
            const bool member = std::string(id) != "free";
            EXPECT_EQ(text(ours, id)->parentItem() == group, member);
            // The group must contain each member's bounds, taken in the group's coordinates.
            const QRectF inGroup = group->mapRectFromScene(text(ours, id)->sceneBoundingRect());
            if (member)
                EXPECT_TRUE(group->boundingRect().contains(inGroup));
        }
        // The centred text stays centred on its anchor.
        const QRectF centred(text(ours, "ta")->pos(), text(ours, "ta")->boundingRect().size());
        // ta is CENTER and MIDDLE at (30, 20), so its rectangle's centre must stay there whatever
        // its new width.
        EXPECT_NEAR(centred.center().x(), 30, 1e-9);
        EXPECT_NEAR(centred.center().y(), 20, 1e-9);
        EXPECT_EQ(ours.sceneRect(), ours.itemsBoundingRect());
        EXPECT_EQ(ours.sceneRect(), alone.sceneRect());
    }
}

// An item already the single selection stays and scrolls only when no corner is in view;
// otherwise the first visible item of the location is selected anew.
TEST(KvDiagramState, SelectLocationTable)
{
    Built built;
    QGraphicsView view(&built.scene);
    // The view is shown at a fixed size, so what is in view, and thus whether it scrolls, is
    // fixed.
    view.resize(100, 100);
    view.show();
    const struct Case
    {
        const char *name;
        QPointF centre;
        const char *preselected; // a shape of the group selected beforehand
        std::set<QString> hidden;
        const char *location;
        bool found;
        bool scrolls;
    } cases[] = {
        {"selected, one corner in view", {185, 90}, "p2", {}, "spi[0]", true, false},
        {"selected, out of view", {300, 300}, "p2", {}, "spi[0]", true, true},
        {"another selected", {300, 300}, "b1", {}, "spi[0]", true, true},
        {"nothing selected", {20, 15}, nullptr, {}, "uart[1]", true, false},
        {"unknown id", {20, 15}, "b1", {}, "spi[9]", false, false},
        {"only hidden shapes", {20, 15}, "b1", {QStringLiteral("p2"), QStringLiteral("t2")}, "spi[0]", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets its own hidden set, so the empty set undoes the hiding of the case
        // before.
        built.diagram.applyHiddenShapes(&view, c.hidden);
        built.scene.clearSelection();
        if (c.preselected)
            built.group(c.preselected)->setSelected(true);
        view.centerOn(c.centre);
        // The scroll position before the call, for comparing after it.
        const QPoint scroll(view.horizontalScrollBar()->value(), view.verticalScrollBar()->value());
        EXPECT_EQ(KvJsonDiagram::selectLocation(&view, QString::fromUtf8(c.location)), c.found);
        const QList<QGraphicsItem *> selected = built.scene.selectedItems();
        // Exactly one item is selected when found, so any earlier selection is replaced.
        ASSERT_EQ(selected.size(), c.found ? 1 : 0);
        if (c.found)
            EXPECT_TRUE(selected.first()->data(256).toStringList().contains(QString::fromUtf8(c.location)));
        EXPECT_EQ(QPoint(view.horizontalScrollBar()->value(), view.verticalScrollBar()->value()) != scroll, c.scrolls);
    }
    // A null view returns false.
    EXPECT_FALSE(KvJsonDiagram::selectLocation(nullptr, QStringLiteral("spi[0]")));
    QGraphicsView empty;
    // selectLocationItem on a view without a scene returns false.
    EXPECT_FALSE(selectLocationItem(&empty, QStringLiteral("spi[0]")));
}
