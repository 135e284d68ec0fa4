/*
 * Tests populateDiagramScene and the item factories it uses to turn a JSON diagram into graphics
 * items. The build helpers run the builder with three callbacks: loose shapes, component groups
 * with their resources, and wire groups with their effective names. BuildRecord keeps what each
 * callback heard, in order, so the tests can compare it with the scene's own items. The tests
 * cover ownership of shapes by components and wires, the body shape that parents a component's
 * other shapes, item data roles and tooltips, text placement and eliding, arc angles, kept stroked
 * bounds across pen changes, image path and size checks, and malformed input that must neither
 * throw nor produce non-finite geometry.
 */
#include "panels/kvdiagramscenebuilder.h"
#include "panels/kvdiagramshapeitems.h"
#include "panels/kvjsondiagram.h"
#include "tests/common/qtprinters.h"
#include "tests/paramview/imagetestsupport.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QGraphicsItemGroup>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using namespace velden::base_configurator;
using velden::config_toolkit::KvGraphicsArcItem;
using paramviewtest::CategoryLogCapture;

namespace {

// What the three callbacks heard, in order.
struct BuildRecord
{
    // Shapes that no component or wire owns, passed singly to the first callback.
    QList<QGraphicsItem *> loose;
    QList<QGraphicsItemGroup *> components;
    // Each component's resource list as handed to the callback; non-string entries are already
    // blank at that point (7 becomes "" in the annotation test).
    QList<QStringList> resources;
    // Read from each component's JSON "id", so a test can tell which owner entry received a group.
    QStringList componentIds;
    QList<QGraphicsItemGroup *> wires;
    // One per wire group, in the same order as wires.
    QStringList effectiveNames;
};

// Every callback appends to the record by reference, so the lists follow the builder's call order.
BuildRecord build(const KvJsonDiagram &diagram, QGraphicsScene &scene, const KvLocationAnnotations &annotations = {},
                  const KvSelectableShapes &selectable = {})
{
    BuildRecord record;
    populateDiagramScene(
        diagram, &scene, annotations, selectable, [&](QGraphicsItem *item) { record.loose.append(item); },
        [&](QJsonObject &component, QGraphicsItemGroup *group, QList<QString> &resources) {
            record.components.append(group);
            record.resources.append(resources);
            record.componentIds.append(component.value(QLatin1String("id")).toString());
        },
        [&](QJsonObject &, QGraphicsItemGroup *group, QString &effectiveName) {
            record.wires.append(group);
            record.effectiveNames.append(effectiveName);
        });
    return record;
}

// Raw JSON wrapped as a selectable diagram with an empty style list.
BuildRecord build(const QByteArray &json, QGraphicsScene &scene, const KvLocationAnnotations &annotations = {},
                  const KvSelectableShapes &selectable = {})
{
    return build(KvJsonDiagram(true, json, "[]"), scene, annotations, selectable);
}

// The scene's item whose shape id (data 256) is the id.
QGraphicsItem *shapeItem(const QGraphicsScene &scene, const char *id)
{
    for (QGraphicsItem *item : scene.items()) {
        // Top-level groups are skipped because they carry their own role-256 data: a wire group
        // holds its effective name there and a component group holds its resources. Either could
        // otherwise match the id.
        if (!item->group() && item->type() == QGraphicsItemGroup::Type)
            continue;
        if (item->data(256).toString() == QLatin1String(id))
            return item;
    }
    return nullptr;
}

// Runs one item factory directly on a single shape object; text that does not parse as JSON yields
// an empty object.
QGraphicsItem *createOne(QGraphicsItem *(*builder)(const KvJsonDiagram &, QGraphicsScene *, const QJsonObject &),
                         QGraphicsScene &scene, const char *shapeJson, const KvJsonDiagram &diagram)
{
    return builder(diagram, &scene, QJsonDocument::fromJson(shapeJson).object());
}

// A shared diagram without image folders, so image factories given it accept only resource paths.
const KvJsonDiagram &plainDiagram()
{
    static const KvJsonDiagram diagram(true, "{}", "[]");
    return diagram;
}

} // namespace

TEST(KvDiagramSceneBuilder, EmptyDiagramClearsTheSceneAndCallsNothing)
{
    // A root with no shapes array, an array root, and members of the wrong types all give an empty
    // result.
    for (const char *json : {"{}", "[]", R"({"shapes":{},"components":7,"wires":"x"})"}) {
        SCOPED_TRACE(json);
        QGraphicsScene scene;
        // This pre-existing rect must also be gone, which shows that building clears the scene
        // first.
        scene.addRect(0, 0, 10, 10);
        const BuildRecord record = build(json, scene);
        EXPECT_TRUE(scene.items().isEmpty());
        EXPECT_TRUE(record.loose.isEmpty());
        EXPECT_TRUE(record.components.isEmpty());
        EXPECT_TRUE(record.wires.isEmpty());
    }
}

TEST(KvDiagramSceneBuilder, UnknownShapeIsSkippedButIndicesStay)
{
    QGraphicsScene scene;
    // The rect type, the empty text and the string entry produce no item, yet the ellipse keeps z
    // 3, its index in the shapes array: skipped entries do not shift the later ones.
    const BuildRecord record = build(R"({"shapes":[
        {"id":"r","shapeType":"rect","x":1},
        {"id":"t","shapeType":"text","text":""},
        "not an object",
        {"id":"e","shapeType":"ellipse","x":1,"y":2,"width":3,"height":4}]})", scene);
    ASSERT_EQ(record.loose.size(), 1);
    QGraphicsItem *item = record.loose.first();
    EXPECT_EQ(item->zValue(), 3.0);
    EXPECT_EQ(item->data(256).toString(), QStringLiteral("e"));
    EXPECT_TRUE(item->flags().testFlag(QGraphicsItem::ItemClipsChildrenToShape));
    EXPECT_EQ(item->group(), nullptr);
    EXPECT_EQ(static_cast<QGraphicsEllipseItem *>(item)->rect(), QRectF(1, 2, 3, 4));
    EXPECT_EQ(scene.items().size(), 1);
    // After a build, the scene rect is set to the items' bounding rect.
    EXPECT_EQ(scene.sceneRect(), scene.itemsBoundingRect());
}

TEST(KvDiagramSceneBuilder, ShapeItemClassesTable)
{
    struct Case { const char *shape; int type; };
    const Case cases[] = {
        {R"({"shapeType":"ellipse"})", QGraphicsEllipseItem::Type},
        {R"({"shapeType":"arc"})", QGraphicsEllipseItem::Type},  // an arc reports the ellipse type
        {R"({"shapeType":"polygon","points":[{"x":0,"y":0},{"x":4,"y":0},{"x":4,"y":3}]})",
         QGraphicsPolygonItem::Type},
        {R"({"shapeType":"polyline","points":[{"x":0,"y":0},{"x":4,"y":0}]})", QGraphicsPathItem::Type},
        {R"({"shapeType":"text","text":"T"})", QGraphicsSimpleTextItem::Type},
        {R"({"shapeType":"image","path":":/images/warning","width":8,"height":8})", QGraphicsPixmapItem::Type},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shape);
        QGraphicsScene scene;
        const BuildRecord record = build(QByteArray(R"({"shapes":[)") + c.shape + "]}", scene);
        ASSERT_EQ(record.loose.size(), 1);
        EXPECT_EQ(record.loose.first()->type(), c.type);
    }
}

TEST(KvDiagramSceneBuilder, BodyParentsTheOtherShapesAndGroupTakesFirstZ)
{
    QGraphicsScene scene;
    // Component k names "body" as its body. The group's only direct child is the body, and a and c
    // are reparented under it. The group still counts as their group.
    const BuildRecord record = build(R"({
        "shapes":[
          {"id":"a","shapeType":"ellipse","x":0,"y":0,"width":4,"height":4},
          {"id":"loose","shapeType":"ellipse"},
          {"id":"body","shapeType":"polygon","points":[{"x":0,"y":0},{"x":20,"y":0},{"x":20,"y":20}]},
          {"id":"c","shapeType":"polyline","points":[{"x":5,"y":5},{"x":6,"y":6}]}],
        "components":[{"id":"k","shapeID":["body","a","c"],"bodyID":"body","resource":["P0"],"tooltip":"Pin"}]})",
                                     scene);
    ASSERT_EQ(record.components.size(), 1);
    QGraphicsItemGroup *group = record.components.first();
    QGraphicsItem *body = shapeItem(scene, "body");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(group->childItems(), QList<QGraphicsItem *>{body});
    EXPECT_EQ(shapeItem(scene, "a")->parentItem(), body);
    EXPECT_EQ(shapeItem(scene, "c")->parentItem(), body);
    EXPECT_EQ(shapeItem(scene, "a")->group(), group);
    // Under a body at the origin the children keep their places.
    EXPECT_EQ(shapeItem(scene, "c")->scenePos(), QPointF(0, 0));
    // The first item of the component in shape order, not the body.
    EXPECT_EQ(group->zValue(), 0.0);
    EXPECT_EQ(record.loose.size(), 1);
    EXPECT_EQ(record.componentIds, QStringList{"k"});
    EXPECT_EQ(record.resources.first(), QStringList{"P0"});
    EXPECT_TRUE(group->flags().testFlag(QGraphicsItem::ItemIsSelectable));
}

TEST(KvDiagramSceneBuilder, BodyOwnersTable)
{
    // bodyID, the expected number of the group's direct children.
    struct Case { const char *bodyId; int groupChildren; };
    // "b" is a listed shape, so the group has one direct child with a under b. An empty id or an
    // unknown id means no body, so a and b are both direct children. "loose" is not listed in the
    // component, so it is not used as a body and stays outside the group.
    const Case cases[] = {{"b", 1}, {"", 2}, {"nowhere", 2}, {"loose", 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bodyId);
        QGraphicsScene scene;
        const QByteArray json = QByteArray(R"({"shapes":[
            {"id":"a","shapeType":"ellipse"},{"id":"b","shapeType":"ellipse"},{"id":"loose","shapeType":"ellipse"}],
            "components":[{"id":"k","shapeID":["a","b"],"bodyID":")") + c.bodyId + R"("}]})";
        const BuildRecord record = build(json, scene);
        ASSERT_EQ(record.components.size(), 1);
        EXPECT_EQ(record.components.first()->childItems().size(), c.groupChildren);
        EXPECT_EQ(shapeItem(scene, "loose")->group(), nullptr);
    }
}

TEST(KvDiagramSceneBuilder, TextBodyMovesItsChildren)
{
    QGraphicsScene scene;
    // Unlike the polygon body at the origin above, a text body has its own position (30,40). Its
    // children keep their own positions under it, so the dot ends up shifted by that offset.
    build(R"({"shapes":[
        {"id":"label","shapeType":"text","text":"X","x":30,"y":40},
        {"id":"dot","shapeType":"ellipse","x":1,"y":1,"width":2,"height":2}],
        "components":[{"id":"k","shapeID":["label","dot"],"bodyID":"label"}]})", scene);
    QGraphicsItem *dot = shapeItem(scene, "dot");
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(dot->scenePos(), QPointF(30, 40));
}

TEST(KvDiagramSceneBuilder, OwnersAndEffectiveNames)
{
    QGraphicsScene scene;
    // Ownership goes by first claim. "twice" belongs to component k, not to the wire. The repeated
    // k entry adds s2 to the one k group. "empty", the wire k with no shapes and "dead" name
    // nothing that exists, so they produce no group.
    const BuildRecord record = build(R"({
        "shapes":[{"id":"s1","shapeType":"ellipse"},{"id":"s2","shapeType":"ellipse"},
                  {"id":"w1","shapeType":"polyline","points":[]},{"id":"w2","shapeType":"polyline","points":[]},
                  {"id":"twice","shapeType":"ellipse"}],
        "components":[{"id":"k","shapeID":["s1","twice"]},
                      {"id":"empty","shapeID":["missing"]},
                      {"id":"k","shapeID":["s2"]}],
        "wires":[{"id":"net","shapeID":["w1","w2","twice"],"effectiveName":"NET1","tooltip":"the net"},
                 {"id":"k","shapeID":[]},
                 {"id":"dead","shapeID":["nothing"],"effectiveName":"NET2"}]})", scene);
    // The first owner keeps a shape; an owner id met again finds no items of its own.
    ASSERT_EQ(record.components.size(), 1);
    EXPECT_EQ(record.components.first()->childItems().size(), 3);  // s1, twice and s2 all belong to "k"
    ASSERT_EQ(record.wires.size(), 1);
    QGraphicsItemGroup *wire = record.wires.first();
    EXPECT_EQ(record.effectiveNames, QStringList{"NET1"});
    EXPECT_EQ(wire->data(256).toString(), QStringLiteral("NET1"));
    EXPECT_EQ(wire->childItems().size(), 2);
    // The wire group's z is 2, the index of w1; wire groups are not selectable and are keyed by
    // effective name.
    EXPECT_EQ(wire->zValue(), 2.0);
    EXPECT_FALSE(wire->flags().testFlag(QGraphicsItem::ItemIsSelectable));
    EXPECT_EQ(wire->data(263).toString(), QStringLiteral("the net"));
    EXPECT_EQ(wire->data(257).toStringList(), QStringList{"the net"});
    EXPECT_TRUE(record.loose.isEmpty());

    // Again the first claim wins: b stays with c1 even though c2 lists it, the non-string 5 is
    // ignored, and c goes to the wire w.
    const auto owners = collectShapeOwners(QJsonDocument::fromJson(R"({
        "components":[{"id":"c1","shapeID":["a","b"]},{"id":"c2","shapeID":["b",5]}],
        "wires":[{"id":"w","shapeID":["a","c"]}]})"));
    const std::unordered_map<QString, QString> expected{{"a", "c1"}, {"b", "c1"}, {"c", "w"}};
    EXPECT_EQ(owners, expected);
}

TEST(KvDiagramSceneBuilder, ItemDataRoles)
{
    QGraphicsScene scene;
    // Role map checked below: 256 id, 257 text, 258 vertical alignment, 259 horizontal alignment,
    // 260 x, 261 y, 262 orientation, 264 maxLength. On the group: 256 resources, 263 tooltip, 257
    // all texts.
    const BuildRecord record = build(R"({
        "shapes":[{"id":"t","shapeType":"text","text":"VDD","x":3,"y":4,"horizontalAlignment":"LEFT",
                   "verticalAlignment":"TOP","orientation":"LEFT_RIGHT","maxLength":300},
                  {"id":"e","shapeType":"ellipse"}],
        "components":[{"id":"k","shapeID":["t","e"],"resource":["P1","P2"],"tooltip":"Supply"}]})",
                                     scene, {{QStringLiteral("P2"), QStringLiteral("<p>Locked</p>")}});
    QGraphicsItem *text = shapeItem(scene, "t");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->data(256).toString(), QStringLiteral("t"));
    EXPECT_EQ(text->data(257).toString(), QStringLiteral("VDD"));
    EXPECT_EQ(text->data(258).toString(), QStringLiteral("TOP"));
    EXPECT_EQ(text->data(259).toString(), QStringLiteral("LEFT"));
    EXPECT_EQ(text->data(260).toDouble(), 3.0);
    EXPECT_EQ(text->data(261).toDouble(), 4.0);
    EXPECT_EQ(text->data(262).toString(), QStringLiteral("LEFT_RIGHT"));
    EXPECT_EQ(text->data(264).toInt(), 300);
    EXPECT_EQ(shapeItem(scene, "e")->data(256).toString(), QStringLiteral("e"));

    ASSERT_EQ(record.components.size(), 1);
    QGraphicsItemGroup *group = record.components.first();
    EXPECT_EQ(group->data(256).toStringList(), QStringList({"P1", "P2"}));
    // The annotation of the locked resource P2 comes before the component's own tooltip. The Qt
    // tooltip wraps the same text in a body element.
    EXPECT_EQ(group->data(263).toString(), QStringLiteral("<p>Locked</p>Supply"));
    EXPECT_EQ(group->data(257).toStringList(), QStringList({"VDD", "<p>Locked</p>Supply"}));
    EXPECT_EQ(group->toolTip(), QStringLiteral("<body><p>Locked</p>Supply</body>"));
}

TEST(KvDiagramSceneBuilder, AnnotationOncePerComponentAndWire)
{
    QGraphicsScene scene;
    const KvLocationAnnotations annotations{{"P1", "<p>L</p>"}, {"P2", "<p>L</p>"}, {"P3", "<p>M</p>"},
                                            {"NET", "<p>W</p>"}};
    const BuildRecord record = build(R"({
        "shapes":[{"id":"a","shapeType":"ellipse"},{"id":"w","shapeType":"ellipse"}],
        "components":[{"id":"k","shapeID":["a"],"resource":["P1","P3","P2",7,"P1"],"tooltip":"T"}],
        "wires":[{"id":"n","shapeID":["w"],"effectiveName":"NET","tooltip":"N"}]})", scene, annotations);
    // Worked example: P1 gives L, P3 gives M, and P2's fragment is another L and is dropped. The 7
    // and the repeated P1 add nothing. The result is L, M, then the tooltip T.
    EXPECT_EQ(record.components.first()->data(263).toString(), QStringLiteral("<p>L</p><p>M</p>T"));
    EXPECT_EQ(record.resources.first(), QStringList({"P1", "P3", "P2", "", "P1"}));
    EXPECT_EQ(record.wires.first()->data(263).toString(), QStringLiteral("<p>W</p>N"));
    EXPECT_EQ(record.wires.first()->toolTip(), QStringLiteral("<body><p>W</p>N</body>"));
}

TEST(KvDiagramSceneBuilder, ToolTipsNeverCarryLiveBackEndMarkup)
{
    struct Case { const char *annotation; const char *text; const char *expected; };
    // Annotations pass through as markup, while the component text is always escaped. With both
    // empty, the result is empty and has no body wrapper.
    const Case cases[] = {
        {"", "", ""},
        {"", "Switch 3 (on)", "<body>Switch 3 (on)</body>"},
        {"", "a < b", "<body>a &lt; b</body>"},
        {"", "<p>Hi</p>", "<body>&lt;p&gt;Hi&lt;/p&gt;</body>"},
        {"", "<img src='/etc/x'>", "<body>&lt;img src='/etc/x'&gt;</body>"},
        {"<p>L</p>", "", "<body><p>L</p></body>"},
        {"<p>L</p>", "<b>x</b>", "<body><p>L</p>&lt;b&gt;x&lt;/b&gt;</body>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(diagramToolTip(QString::fromLatin1(c.annotation), QString::fromLatin1(c.text)),
                  QString::fromLatin1(c.expected));
    }
}

TEST(KvDiagramSceneBuilder, SelectabilityTable)
{
    // resources, a shape in the selectable map, the diagram's flag -> the group's flag.
    struct Case { const char *resources; bool mapped; bool diagramSelectable; bool selectable; };
    // A false diagram flag always gives an unselectable group. With the flag true, the group is
    // selectable when it has resources or when one of its shapes is in the selectable map.
    const Case cases[] = {
        {"[]", false, true, false}, {"[]", true, true, true},   {"[\"P\"]", false, true, true},
        {"[\"P\"]", true, false, false}, {"[]", true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.resources << c.mapped << c.diagramSelectable);
        QGraphicsScene scene;
        const QByteArray json = QByteArray(R"({"shapes":[{"id":"a","shapeType":"ellipse"}],
            "components":[{"id":"k","shapeID":["a"],"resource":)") + c.resources + "}]}";
        KvSelectableShapes selectable;
        if (c.mapped)
            selectable[QStringLiteral("a")] = QStringLiteral("param");
        const BuildRecord record = build(KvJsonDiagram(c.diagramSelectable, json, "[]"), scene, {}, selectable);
        ASSERT_EQ(record.components.size(), 1);
        EXPECT_EQ(record.components.first()->flags().testFlag(QGraphicsItem::ItemIsSelectable), c.selectable);
    }
}

TEST(KvDiagramSceneBuilder, AlignedTextPositionTable)
{
    struct Case { const char *h; const char *v; const char *orientation; QPointF expected; };
    // With x=10, y=20, w=40, h=12: CENTER/MIDDLE gives (10-20, 20-6) = (-10, 14), and RIGHT/BOTTOM
    // gives (10-40, 20-12) = (-30, 8). TOP_DOWN without alignment moves up by the width (20-40 =
    // -20), and BOTTOM_UP moves down by it (20+40 = 60).
    const Case cases[] = {
        {"", "", "TOP_DOWN", {10, -20}},
        {"", "", "BOTTOM_UP", {10, 60}},
        {"LEFT", "TOP", "LEFT_RIGHT", {10, 20}},
        {"CENTER", "MIDDLE", "", {-10, 14}},
        {"RIGHT", "BOTTOM", "", {-30, 8}},
        {"CENTER", "MIDDLE", "TOP_DOWN", {4, -40}},
        {"RIGHT", "BOTTOM", "BOTTOM_UP", {-2, 20}},
        {"center", "middle", "top_down", {10, 20}},  // exact, case-sensitive
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << "/" << c.v << "/" << c.orientation);
        EXPECT_EQ(alignedTextPosition(10, 20, 40, 12, QString::fromLatin1(c.h), QString::fromLatin1(c.v),
                                      QString::fromLatin1(c.orientation)),
                  c.expected);
    }
    // The same centring: 100-40/2 = 80 and 50-12/2 = 44.
    EXPECT_EQ(alignedTextPosition(100, 50, 40, 12, "CENTER", "MIDDLE", "LEFT_RIGHT"), QPointF(80, 44));
}

TEST(KvDiagramSceneBuilder, TextItemsAreRotatedAndPlaced)
{
    struct Case { const char *orientation; double rotation; };
    // An orientation outside the known three is treated as unrotated.
    const Case cases[] = {{"TOP_DOWN", 90}, {"BOTTOM_UP", -90}, {"LEFT_RIGHT", 0}, {"sideways", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.orientation);
        QGraphicsScene scene;
        const QByteArray shape = QByteArray(R"({"shapeType":"text","text":"Label","x":10,"y":20,"fontSize":12,
            "horizontalAlignment":"CENTER","verticalAlignment":"MIDDLE","orientation":")") + c.orientation + "\"}";
        // The expected position is computed from the item's own unrotated bounding size, so
        // alignment follows the measured text.
        QGraphicsItem *item = createOne(&createTextItem, scene, shape, plainDiagram());
        ASSERT_NE(item, nullptr);
        auto *text = static_cast<KvGraphicsSimpleTextItem *>(item);
        EXPECT_EQ(text->font().pixelSize(), 12);
        EXPECT_EQ(item->rotation(), c.rotation);
        const QRectF own = item->boundingRect();
        EXPECT_EQ(item->pos(), alignedTextPosition(10, 20, own.width(), own.height(), "CENTER", "MIDDLE",
                                                   QString::fromLatin1(c.orientation)));
    }
    QGraphicsScene scene;
    // Out-of-range font sizes, negative or huge, fall back to QFont's default pixel size.
    auto *defaultSize = static_cast<QGraphicsSimpleTextItem *>(
        createOne(&createTextItem, scene, R"({"text":"A","fontSize":-4})", plainDiagram()));
    EXPECT_EQ(defaultSize->font().pixelSize(), QFont().pixelSize());
    auto *hugeSize = static_cast<QGraphicsSimpleTextItem *>(
        createOne(&createTextItem, scene, R"({"text":"A","fontSize":1e9})", plainDiagram()));
    EXPECT_EQ(hugeSize->font().pixelSize(), QFont().pixelSize());
}

TEST(KvDiagramSceneBuilder, TextElidedToMaxLength)
{
    QFont font;
    font.setPixelSize(10);
    const QFontMetrics metrics(font);
    const QString longText(60, QLatin1Char('W'));
    ASSERT_GT(metrics.horizontalAdvance(longText), 50);
    // maxLength, then whether the text is shortened.
    struct Case { const char *maxLength; bool elided; };
    // Only a non-negative integer limit narrower than the text elides it, including 0. A limit of
    // -1, a fractional number and a quoted string leave the text unchanged, and 100000 is wide
    // enough for it.
    const Case cases[] = {{"50", true}, {"0", true}, {"-1", false}, {"100000", false}, {"12.5", false},
                          {"\"7\"", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.maxLength);
        QGraphicsScene scene;
        const QByteArray shape = R"({"text":")" + longText.toLatin1() + R"(","fontSize":10,"maxLength":)" +
                                 c.maxLength + "}";
        QGraphicsItem *item = createOne(&createTextItem, scene, shape, plainDiagram());
        ASSERT_NE(item, nullptr);
        const QString shown = static_cast<QGraphicsSimpleTextItem *>(item)->text();
        // Role 257 holds the shown, possibly elided, text rather than the JSON text.
        EXPECT_EQ(item->data(257).toString(), shown);
        EXPECT_EQ(shown != longText, c.elided);
        if (c.elided) {
            const int limit = QByteArray(c.maxLength).toInt();
            EXPECT_LE(metrics.horizontalAdvance(shown), limit);
            EXPECT_EQ(shown, metrics.elidedText(longText, Qt::ElideRight, limit));
        }
    }
}

TEST(KvDiagramSceneBuilder, ArcAnglesAndPoints)
{
    QGraphicsScene scene;
    struct Case { const char *shape; int start; int span; };
    // Degrees times 16, truncated: 90.9*16 = 1454.4 gives 1454, and 0.05*16 = 0.8 gives 0
    // (rounding would give 1). The out-of-range 1e12 and the string "90" both give 0.
    const Case cases[] = {
        {R"({"startAngle":90.9,"spanAngle":180})", 1454, 2880},
        {R"({"startAngle":-90.9,"spanAngle":0.05})", -1454, 0},
        {R"({"startAngle":1e12,"spanAngle":"90"})", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shape);
        auto *arc = static_cast<KvGraphicsArcItem *>(createOne(&createArcItem, scene, c.shape, plainDiagram()));
        EXPECT_EQ(arc->startAngle(), c.start);
        EXPECT_EQ(arc->spanAngle(), c.span);
    }

    auto *path = static_cast<QGraphicsPathItem *>(createOne(&createPolylineItem, scene, R"({"points":[]})",
                                                           plainDiagram()));
    EXPECT_TRUE(path->path().isEmpty());
    auto *polygon = static_cast<QGraphicsPolygonItem *>(
        createOne(&createPolygonItem, scene, R"({"points":[]})", plainDiagram()));
    EXPECT_TRUE(polygon->polygon().isEmpty());
    // Each entry still yields a point: the non-object 7 becomes (0,0), and the non-numeric y
    // becomes 0.
    auto *line = static_cast<QGraphicsPathItem *>(
        createOne(&createPolylineItem, scene, R"({"points":[{"x":1,"y":2},7,{"x":5,"y":"a"}]})", plainDiagram()));
    ASSERT_EQ(line->path().elementCount(), 3);
    EXPECT_EQ(QPointF(line->path().elementAt(0)), QPointF(1, 2));
    EXPECT_EQ(QPointF(line->path().elementAt(1)), QPointF(0, 0));
    EXPECT_EQ(QPointF(line->path().elementAt(2)), QPointF(5, 0));
    auto *huge = static_cast<QGraphicsEllipseItem *>(
        createOne(&createEllipseItem, scene, R"({"x":1e300,"y":-1e300,"width":1e12,"height":5})", plainDiagram()));
    // Coordinates and sizes too large to use become 0, while the valid height 5 is kept.
    EXPECT_EQ(huge->rect(), QRectF(0, 0, 0, 5));
}

TEST(KvDiagramSceneBuilder, PenWidthsGrowBoundsAndCompareRelatively)
{
    KvGraphicsEllipseItem item(0, 0, 10, 10);
    item.setPen(QPen(Qt::black, 4));
    // A pen of width 4 grows the bounding rect by 2 on every side.
    EXPECT_EQ(item.boundingRect(), item.QGraphicsEllipseItem::boundingRect().adjusted(-2, -2, 2, 2));
    struct Case { double a; double b; bool equal; };
    // The comparison is relative: 1 and 1+1e-13 are equal but 1+1e-11 is not. 0 and 1e-300 differ,
    // so there is no absolute tolerance.
    const Case cases[] = {{0, 0, true}, {1, 1 + 1e-13, true}, {1, 1 + 1e-11, false}, {0, 1e-300, false},
                          {2, 2, true}};
    for (const Case &c : cases)
        EXPECT_EQ(velden::config_toolkit::penWidthsEqual(c.a, c.b), c.equal) << c.a << " " << c.b;
}

// The kept stroked bounds follow every pen and outline change: a shape switching between the
// looks of its style, more pens than are kept, and a new outline under a known pen.
TEST(KvDiagramSceneBuilder, StrokedBoundsFollowPensAndOutlines)
{
    KvGraphicsEllipseItem ellipse(0, 0, 10, 10);
    KvGraphicsPolygonItem polygon(QPolygonF({{0, 0}, {20, 0}, {20, 5}}));
    QPainterPath line(QPointF(0, 0));
    line.lineTo(30, 0);
    line.lineTo(30, 12);
    KvGraphicsPathItem path(line);
    const QList<QAbstractGraphicsShapeItem *> items = {&ellipse, &polygon, &path};
    // A fresh Qt base item of the same outline and pen, grown by half the pen width.
    const auto expected = [](QAbstractGraphicsShapeItem *item) {
        QRectF base;
        if (auto *e = dynamic_cast<QGraphicsEllipseItem *>(item)) {
            QGraphicsEllipseItem fresh(e->rect());
            fresh.setStartAngle(e->startAngle());
            fresh.setSpanAngle(e->spanAngle());
            fresh.setPen(item->pen());
            base = fresh.boundingRect();
        } else if (auto *p = dynamic_cast<QGraphicsPolygonItem *>(item)) {
            QGraphicsPolygonItem fresh(p->polygon());
            fresh.setPen(item->pen());
            base = fresh.boundingRect();
        } else if (auto *p = dynamic_cast<QGraphicsPathItem *>(item)) {
            QGraphicsPathItem fresh(p->path());
            fresh.setPen(item->pen());
            base = fresh.boundingRect();
        }
        const double half = item->pen().widthF() / 2;
        return base.adjusted(-half, -half, half, half);
    };
    // Colours differ at equal widths, widths repeat, and more distinct pens are used than the item
    // keeps, together with NoPen. Each switch must still give fresh bounds.
    const QPen pens[] = {QPen(Qt::black, 1), QPen(Qt::red, 3), QPen(Qt::black, 1), QPen(Qt::green, 3),
                         QPen(Qt::blue, 5), QPen(Qt::black, 7), QPen(Qt::black, 9), QPen(Qt::red, 1),
                         QPen(Qt::NoPen), QPen(Qt::black, 3)};
    for (QAbstractGraphicsShapeItem *item : items) {
        for (const QPen &pen : pens) {
            setDiagramShapePen(item, pen);
            EXPECT_EQ(item->boundingRect(), expected(item)) << item->type() << " width " << pen.widthF();
        }
        // A miter join changes the stroke at corners, so the bounds must follow the join style as
        // well as the width.
        QPen joined(Qt::black, 3);
        joined.setJoinStyle(Qt::MiterJoin);
        setDiagramShapePen(item, joined);
        EXPECT_EQ(item->boundingRect(), expected(item)) << item->type() << " miter join";
    }
    // A new outline under a pen seen before.
    setDiagramShapePen(&ellipse, QPen(Qt::black, 3));
    ellipse.setRect(0, 0, 40, 20);
    EXPECT_EQ(ellipse.boundingRect(), expected(&ellipse));
    ellipse.setSpanAngle(90 * 16);
    EXPECT_EQ(ellipse.boundingRect(), expected(&ellipse));
    polygon.setPolygon(QPolygonF({{0, 0}, {50, 0}, {50, 50}}));
    EXPECT_EQ(polygon.boundingRect(), expected(&polygon));
    QPainterPath longer(QPointF(0, 0));
    longer.lineTo(60, 60);
    path.setPath(longer);
    EXPECT_EQ(path.boundingRect(), expected(&path));
}

// The kept bounds know a pen by its shared data: a pen changed after it was given (its data
// then copied) or given through Qt's own setter, and an equal pen made anew, all give the
// bounds of the pen the item holds.
TEST(KvDiagramSceneBuilder, StrokedBoundsKnowEachPenTheItemHolds)
{
    KvGraphicsEllipseItem item(0, 0, 10, 10);
    QAbstractGraphicsShapeItem *shape = &item;
    const auto expected = [&item](double width) {
        QGraphicsEllipseItem fresh(item.rect());
        fresh.setPen(QPen(Qt::black, width));
        const double half = width / 2;
        return fresh.boundingRect().adjusted(-half, -half, half, half);
    };
    QPen pen(Qt::black, 1);
    item.setPen(pen);
    EXPECT_EQ(item.boundingRect(), expected(1));
    // Changing the local pen after setPen must not reach the item, which holds its own copy.
    pen.setWidthF(6);
    EXPECT_EQ(item.boundingRect(), expected(1)) << "the item's pen is its own copy";
    item.setPen(pen);
    EXPECT_EQ(item.boundingRect(), expected(6));
    // Set through the QAbstractGraphicsShapeItem pointer, which is Qt's own setter, yet the bounds
    // still follow.
    shape->setPen(QPen(Qt::red, 1));
    EXPECT_EQ(item.boundingRect(), expected(1));
    shape->setPen(QPen(Qt::blue, 6));
    EXPECT_EQ(item.boundingRect(), expected(6));
    // Widths that were met before are revisited out of order, so kept bounds must be found again
    // for each one.
    for (double width : {2.0, 3.0, 4.0, 5.0, 1.0, 6.0}) {
        shape->setPen(QPen(Qt::green, width));
        EXPECT_EQ(item.boundingRect(), expected(width)) << width;
    }
}

TEST(KvDiagramSceneBuilder, ImagePathsAndSizes)
{
    QTemporaryDir library;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(library.isValid() && elsewhere.isValid());
    const QString inside = library.filePath(QStringLiteral("pics/chip.png"));
    ASSERT_TRUE(QDir().mkpath(library.filePath(QStringLiteral("pics"))));
    paramviewtest::writePng(inside, 10, 5);
    const QString outside = elsewhere.filePath(QStringLiteral("secret.png"));
    paramviewtest::writePng(outside, 10, 5);
    const QString link = library.filePath(QStringLiteral("pics/link.png"));
    // A link inside the library folder that points outside it.
    ASSERT_TRUE(QFile::link(outside, link));

    KvJsonDiagram diagram(true, "{}", "[]");
    diagram.imageFolders = QStringList{library.path()};
    // path, width, height -> an item of that size, or none (and one warning).
    struct Case { QString path; const char *width; const char *height; QSize size; bool made; };
    // Accepted paths are resource paths, or paths whose canonical form lies inside a library
    // folder (a missing file there is allowed but gives an empty pixmap). Sizes must be integers
    // from 1 to 4096. Every refusal logs one line under the LOCAL category and adds nothing to the
    // scene.
    const Case cases[] = {
        {inside, "20", "30", {20, 30}, true},
        {QStringLiteral(":/images/warning"), "16", "16", {16, 16}, true},
        {library.filePath(QStringLiteral("pics/../pics/chip.png")), "4096", "1", {4096, 1}, true},
        {library.filePath(QStringLiteral("pics/missing.png")), "8", "8", {0, 0}, true},  // allowed, not loadable
        {outside, "20", "30", {}, false},
        {link, "20", "30", {}, false},  // the canonical path leads out
        {library.filePath(QStringLiteral("../") + QFileInfo(elsewhere.path()).fileName() + "/secret.png"), "8",
         "8", {}, false},
        {QStringLiteral("pics/chip.png"), "8", "8", {}, false},  // relative to whatever the working folder is
        {QString(), "8", "8", {}, false},
        {inside, "0", "30", {}, false},
        {inside, "20", "4097", {}, false},
        {inside, "-5", "30", {}, false},
        {inside, "0.9", "30", {}, false},
        {inside, "1e300", "30", {}, false},
        {inside, "\"20\"", "30", {}, false},
        {inside, "null", "30", {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.path.toStdString() << " " << c.width << "x" << c.height);
        QGraphicsScene scene;
        QJsonObject shape = QJsonDocument::fromJson(QByteArray(R"({"x":3,"y":4,"width":)") + c.width +
                                                    R"(,"height":)" + c.height + "}")
                                .object();
        shape.insert(QStringLiteral("path"), c.path);
        CategoryLogCapture log("LOCAL");
        QGraphicsItem *item = createImageItem(diagram, &scene, shape);
        EXPECT_EQ(item != nullptr, c.made);
        EXPECT_EQ(log.lines().size(), c.made ? 0 : 1) << log.text().toStdString();
        if (item) {
            EXPECT_EQ(static_cast<QGraphicsPixmapItem *>(item)->pixmap().size(), c.size);
            EXPECT_EQ(item->pos(), QPointF(3, 4));
            EXPECT_EQ(item->scene(), &scene);
        } else {
            EXPECT_TRUE(scene.items().isEmpty());
        }
    }
    // Without library folders only resources are shown.
    QGraphicsScene scene;
    CategoryLogCapture log("LOCAL");
    // An absolute file path is refused when the diagram has no library folders.
    EXPECT_EQ(createOne(&createImageItem, scene, R"({"width":8,"height":8,"path":"/etc/hostname"})", plainDiagram()),
              nullptr);
    EXPECT_EQ(log.lines().size(), 1);
}

TEST(KvDiagramSceneBuilder, EmptyCallbacksAreLoggedAndSkipped)
{
    const KvJsonDiagram diagram(true, R"({"shapes":[{"id":"a","shapeType":"ellipse"},{"id":"b","shapeType":"ellipse"},
        {"id":"c","shapeType":"ellipse"}],
        "components":[{"id":"k","shapeID":["a"]}],"wires":[{"id":"w","shapeID":["b"]}]})", "[]");
    QGraphicsScene scene;
    CategoryLogCapture log("LOCAL");
    // Missing callbacks are not fatal: all three shapes and both groups are still created, and
    // three lines are logged.
    EXPECT_NO_THROW(populateDiagramScene(diagram, &scene, {}, {}, {}, {}, {}));
    EXPECT_EQ(scene.items().size(), 5);  // three shapes, two groups
    EXPECT_EQ(log.lines().size(), 3) << log.text().toStdString();

    int groups = 0;
    EXPECT_NO_THROW(populateDiagramScene(
        diagram, &scene, {}, {}, {}, [&](QJsonObject &, QGraphicsItemGroup *, QList<QString> &) { ++groups; }, {}));
    EXPECT_EQ(groups, 1);
}

TEST(KvDiagramSceneBuilder, NoExceptionLeavesTheBuilder)
{
    const KvJsonDiagram diagram(true, R"({"shapes":[{"id":"a","shapeType":"ellipse"}]})", "[]");
    QGraphicsScene scene;
    CategoryLogCapture log("LOCAL");
    // An exception from a callback is caught and logged with its message instead of leaving the
    // builder.
    EXPECT_NO_THROW(populateDiagramScene(
        diagram, &scene, {}, {}, [](QGraphicsItem *) { throw std::runtime_error("callback failed"); },
        [](QJsonObject &, QGraphicsItemGroup *, QList<QString> &) {}, [](QJsonObject &, QGraphicsItemGroup *, QString &) {}));
    EXPECT_TRUE(log.text().contains(QStringLiteral("callback failed"))) << log.text().toStdString();
    EXPECT_NO_THROW(buildDiagramScene(diagram, nullptr, {}, {}));
    // An empty diagram string clears the scene without throwing.
    EXPECT_NO_THROW(buildDiagramScene(KvJsonDiagram(true, "", ""), &scene, {}, {}));
    EXPECT_TRUE(scene.items().isEmpty());
}

TEST(KvDiagramSceneBuilder, HostileDiagramsBuildWhatIsSound)
{
    // A diagram with values of the wrong kind or size where the format expects others;
    // the number of shape items and of groups that come out of it.
    struct Case { const char *json; int shapes; int groups; };
    // In the owners case, k keeps a; its body b is not among its listed shapes, and m's shapeID is
    // a string rather than an array. b therefore stays loose, giving 2 shapes and 1 group. A
    // non-string, missing or empty owner id produces no group. The oversized image is refused, so
    // it counts as no shape.
    const Case cases[] = {
        {R"({"shapes":[7,"x",null,[],{"id":"e","shapeType":5}]})", 0, 0},
        {R"({"shapes":[{"id":"p","shapeType":"polygon","points":"many"}]})", 1, 0},
        {R"({"shapes":[{"id":"p","shapeType":"polyline","points":[1,"a",null,{"x":"1","y":[]}]}]})", 1, 0},
        {R"({"shapes":[{"id":"e","shapeType":"ellipse","x":1e308,"y":-1e308,"width":1e300,"height":-5}]})", 1, 0},
        {R"({"shapes":[{"id":"a","shapeType":"arc","startAngle":1e300,"spanAngle":-1e300}]})", 1, 0},
        {R"({"shapes":[{"id":"t","shapeType":"text","text":"T","fontSize":1e300,"maxLength":1e300}]})", 1, 0},
        {R"({"shapes":[{"id":"t","shapeType":"text","text":"T","fontSize":-4,"maxLength":"3"}]})", 1, 0},
        {R"({"shapes":[{"id":"i","shapeType":"image","path":":/images/warning","width":1e9,"height":8}]})", 0, 0},
        // Owners: listed ids that name no shape, non-string ids, a body of another component.
        {R"({"shapes":[{"id":"a","shapeType":"ellipse"},{"id":"b","shapeType":"ellipse"}],
             "components":[5,{"id":"k","shapeID":["a",7,null,"ghost"],"bodyID":"b","resource":{"x":1}},
                           {"id":"m","shapeID":"b","resource":[3,null]}],
             "wires":[{"id":"w","shapeID":[{"b":1}],"effectiveName":9}]})", 2, 1},
        {R"({"shapes":[{"id":"a","shapeType":"ellipse"}],"components":[{"id":["k"],"shapeID":["a"]}]})", 1, 0},
        {R"({"shapes":[{"id":"a","shapeType":"ellipse"}],"components":[{"shapeID":["a"],"bodyID":"a"}],
             "wires":[{"id":"","shapeID":["a"]}]})", 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        QGraphicsScene scene;
        BuildRecord record;
        ASSERT_NO_THROW(record = build(QByteArray(c.json), scene));
        int shapes = 0;
        int groups = 0;
        for (QGraphicsItem *item : scene.items()) {
            if (item->type() == QGraphicsItemGroup::Type) {
                ++groups;
                continue;
            }
            ++shapes;
            // Every shape item is either reported as loose or placed in a group, never both and
            // never neither.
            EXPECT_TRUE(record.loose.contains(item) != bool(item->group()));
            const QRectF bounds = item->sceneBoundingRect();
            // Extreme input must still give finite scene bounds.
            EXPECT_TRUE(std::isfinite(bounds.width()) && std::isfinite(bounds.height()));
        }
        EXPECT_EQ(shapes, c.shapes);
        EXPECT_EQ(groups, c.groups);
        EXPECT_EQ(record.components.size() + record.wires.size(), c.groups);
    }
}
