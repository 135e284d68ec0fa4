/*
 * Builds KvEditorJsonDiagram into a KvEditorGraphicsScene from a small JSON diagram and style
 * table, then checks what building records and how applyEditorStyles draws. Building turns each
 * component and each wire into a group, plus one element in the shared KvEditorElementMap keyed by
 * resource or effectiveName. Shapes that no component or wire names stay loose. Tests set the
 * scene's editMode and an element's route, lock and selected-net fields, then run a styling pass.
 * The pass picks a brush and pen pair for each shape, fills closed switches, and sets each group's
 * selectability and grey tint, reading styles from the map passed to that pass.
 */
#include "panels/kveditorgraphicsview.h"
#include "panels/kveditorjsondiagram.h"

#include <QAbstractGraphicsShapeItem>
#include <QGraphicsColorizeEffect>
#include <QGraphicsItemGroup>

#include <gtest/gtest.h>

using namespace velden::base_configurator;

namespace {

// A switch, a component, a "Switch" (capital S), one without a type and one without a
// resource; two wires with bus notation (the second reversed) and a loose text.
const QByteArray kDiagram = R"({"shapes":[
    {"id":"sw","shapeType":"polygon","points":[{"x":0,"y":0},{"x":20,"y":0},{"x":20,"y":20}]},
    {"id":"comp","shapeType":"ellipse","x":100,"y":0,"width":30,"height":30},
    {"id":"capital","shapeType":"ellipse","x":200,"y":0,"width":10,"height":10},
    {"id":"untyped","shapeType":"ellipse","x":300,"y":0,"width":10,"height":10},
    {"id":"nores","shapeType":"ellipse","x":400,"y":0,"width":10,"height":10},
    {"id":"w1","shapeType":"polyline","points":[{"x":20,"y":10},{"x":100,"y":10}]},
    {"id":"w2","shapeType":"polyline","points":[{"x":20,"y":50},{"x":100,"y":50}]},
    {"id":"title","shapeType":"text","text":"Analog","x":0,"y":60}],
  "components":[
    {"id":"SW1","componentType":"switch","shapeID":["sw"],"resource":["sw1"]},
    {"id":"C1","componentType":"block","shapeID":["comp"],"resource":["comp1"]},
    {"id":"C2","componentType":"Switch","shapeID":["capital"],"resource":["comp2"]},
    {"id":"C3","shapeID":["untyped"],"resource":["comp3"]},
    {"id":"C4","componentType":"switch","shapeID":["nores"],"resource":[]}],
  "wires":[{"id":"W1","shapeID":["w1"],"effectiveName":"B[7:0]"},
           {"id":"W2","shapeID":["w2"],"effectiveName":"R[0:7]"}]})";

// One style, st, whose four pairs have distinct brush and pen colours, so a test can tell from a
// colour which pair a pass applied: normal, error, selected or selectable.
const QByteArray kStyles = R"([
    {"id":"st","styleNormal":{"brush":{"color":"010101"},"pen":{"color":"020202","width":1}},
               "styleError":{"brush":{"color":"111111"},"pen":{"color":"121212","width":1}},
               "styleSelected":{"brush":{"color":"212121"},"pen":{"color":"222222","width":1}},
               "styleSelectable":{"brush":{"color":"313131"},"pen":{"color":"323232","width":1}}}])";

// Members are declared in the order elements, scene, diagram, so the diagram is built after the
// map and scene it is handed; construction runs buildScene at once.
struct DiagramFixture
{
    DiagramFixture() : diagram(&elements, &scene, kDiagram, kStyles) { diagram.buildScene(); }

    // Identifies a group by the shape id carried on its first child; returns null when no group
    // holds that shape.
    QGraphicsItemGroup *groupOf(const char *shapeId) const
    {
        for (QGraphicsItemGroup *group : diagram.groups()) {
            if (group->childItems().first()->data(256).toString() == QLatin1String(shapeId))
                return group;
        }
        return nullptr;
    }
    QAbstractGraphicsShapeItem *shape(const char *shapeId) const
    {
        return dynamic_cast<QAbstractGraphicsShapeItem *>(groupOf(shapeId)->childItems().first());
    }
    // Maps every shape id of kDiagram, the loose title included, to st.
    static KvShapeStyleMap allStyled()
    {
        KvShapeStyleMap map;
        for (const char *id : {"sw", "comp", "capital", "untyped", "nores", "w1", "w2", "title"})
            map.emplace(QString::fromLatin1(id), QStringLiteral("st"));
        return map;
    }

    KvEditorElementMap elements;
    KvEditorGraphicsScene scene;
    KvEditorJsonDiagram diagram;
};

TEST(KvEditorJsonDiagramTest, BuildingRecordsGroupsLooseShapesAndOneElementPerComponentAndWire)
{
    DiagramFixture f;
    ASSERT_FALSE(f.diagram.isNull());
    // Seven groups, one for each of the five components and two wires; only the text that no
    // component or wire names is loose.
    EXPECT_EQ(f.diagram.groups().size(), 7);
    ASSERT_EQ(f.diagram.looseItems().size(), 1);
    EXPECT_EQ(f.diagram.looseItems().first()->data(256).toString(), QStringLiteral("title"));

    struct Case
    {
        const char *id;
        KvEditorElementKind kind;
        bool bus;
    };
    // C2's type "Switch" and C3's missing type both make components; only the lowercase "switch"
    // makes a Switch. C4 has no resource and is stored under the empty key. Wires are keyed by
    // effectiveName, with a bus range parsed from it.
    const Case cases[] = {
        {"sw1", KvEditorElementKind::Switch, false},   {"comp1", KvEditorElementKind::Component, false},
        {"comp2", KvEditorElementKind::Component, false}, {"comp3", KvEditorElementKind::Component, false},
        {"", KvEditorElementKind::Switch, false},      {"B[7:0]", KvEditorElementKind::Wire, true},
        {"R[0:7]", KvEditorElementKind::Wire, true},
    };
    // Exactly one element per component and wire, with none extra.
    EXPECT_EQ(f.elements.size(), qsizetype(std::size(cases)));
    for (const Case &c : cases) {
        const auto it = f.elements.entries().constFind(QString::fromLatin1(c.id));
        ASSERT_NE(it, f.elements.entries().cend()) << c.id;
        EXPECT_EQ(it.value()->kind, c.kind) << c.id;
        EXPECT_EQ(it.value()->busRange.has_value(), c.bus) << c.id;
        EXPECT_EQ(it.value()->inRoute, 0);
    }
    // Nothing is selectable until the route state is drawn.
    for (QGraphicsItemGroup *group : f.diagram.groups())
        EXPECT_FALSE(group->flags().testFlag(QGraphicsItem::ItemIsSelectable));
}

// Read from the rows: in mode 0 a group is selectable exactly when its element is in a route, and
// grey otherwise. In mode 1 only switches are selectable. A switch stays selectable unless it is
// locked with inRoute 1 while outside the selected net, and anything unselectable outside the
// selected net is grey. The one mode 2 row, a locked switch in a route outside the net, is
// unselectable and grey.
TEST(KvEditorJsonDiagramTest, SelectabilityAndGreyTintFollowTheRouteState)
{
    struct Row
    {
        int editMode;
        bool inSelectedNet;
        int inRoute;
        bool isSwitch;
        bool locked;
        bool selectable;
        bool grey;
    };
    // Both values of every "any" column are run.
    const Row rows[] = {
        {0, false, 0, true, false, false, true},  {0, true, 0, false, true, false, true},
        {0, false, 1, true, true, true, false},   {0, true, 2, false, false, true, false},
        {1, true, 0, true, false, true, false},   {1, true, 1, true, true, true, false},
        {1, true, 1, false, true, false, false},  {1, true, 0, false, false, false, false},
        {1, false, 0, true, true, true, false},   {1, false, 2, true, false, true, false},
        {1, false, 0, false, false, false, true}, {1, false, 2, false, true, false, true},
        {1, false, 1, true, false, true, false},  {1, false, 1, true, true, false, true},
        {1, false, 1, false, false, false, true}, {1, false, 1, false, true, false, true},
        {2, false, 1, true, true, false, true},
    };
    for (const Row &row : rows) {
        DiagramFixture f;
        f.scene.editMode = row.editMode;
        const char *shapeId = row.isSwitch ? "sw" : "comp";
        const KvEditorElementPtr e = f.elements.element(row.isSwitch ? QStringLiteral("sw1") : QStringLiteral("comp1"));
        e->inSelectedNet = row.inSelectedNet;
        e->inRoute = row.inRoute;
        e->locked = row.locked;
        f.diagram.applyEditorStyles({}, DiagramFixture::allStyled());
        QGraphicsItemGroup *group = f.groupOf(shapeId);
        const std::string name = "mode " + std::to_string(row.editMode) + " net " + std::to_string(row.inSelectedNet)
                                 + " route " + std::to_string(row.inRoute) + " switch " + std::to_string(row.isSwitch)
                                 + " locked " + std::to_string(row.locked);
        EXPECT_EQ(group->flags().testFlag(QGraphicsItem::ItemIsSelectable), row.selectable) << name;
        auto *effect = qobject_cast<QGraphicsColorizeEffect *>(group->graphicsEffect());
        ASSERT_TRUE(effect) << name;
        // Every row gets a gray colorize effect; the pass only turns it on or off, and the group
        // itself stays enabled.
        EXPECT_EQ(effect->color(), QColor(Qt::gray)) << name;
        EXPECT_EQ(effect->isEnabled(), row.grey) << name;
        EXPECT_TRUE(group->isEnabled()) << name;
    }
}

// A switch in a route is filled solid with a colour chosen by its lock and selected-net flags, the
// same in modes 0 and 1. Its pen still comes from the normal or the selected pair.
// closedSwitchColor returns the same fill.
TEST(KvEditorJsonDiagramTest, ClosedSwitchesAreFilledByLockAndSelectedNet)
{
    struct Case
    {
        bool locked;
        bool inSelectedNet;
        const char *fill;
        const char *pen; // the pair's pen stays
    };
    const Case cases[] = {
        {false, false, "#72ed72", "#020202"},
        {false, true, "#3399ff", "#222222"},
        {true, false, "#339933", "#020202"},
        {true, true, "#3333ff", "#222222"},
    };
    for (const int editMode : {0, 1}) {
        for (const Case &c : cases) {
            DiagramFixture f;
            f.scene.editMode = editMode;
            const KvEditorElementPtr e = f.elements.element(QStringLiteral("sw1"));
            e->inRoute = 1;
            e->locked = c.locked;
            e->inSelectedNet = c.inSelectedNet;
            f.diagram.applyEditorStyles({}, DiagramFixture::allStyled());
            QAbstractGraphicsShapeItem *shape = f.shape("sw");
            EXPECT_EQ(shape->brush().style(), Qt::SolidPattern);
            EXPECT_EQ(shape->brush().color().name(), QLatin1String(c.fill)) << c.fill << " mode " << editMode;
            EXPECT_EQ(shape->pen().color().name(), QLatin1String(c.pen)) << c.fill << " mode " << editMode;
            EXPECT_EQ(KvEditorJsonDiagram::closedSwitchColor(c.locked, c.inSelectedNet).name(),
                      QLatin1String(c.fill));
        }
    }
}

// Precedence read from the cases: error beats selected net, selected net beats the selectable
// pair, and the selectable pair goes only to an open switch in mode 1. Both elements get the same
// flags, so the component follows the same order without the selectable step.
TEST(KvEditorJsonDiagramTest, PairsFollowErrorSelectedNetAndTheClickableOpenSwitch)
{
    struct Case
    {
        const char *name;
        int editMode;
        bool inSelectedNet;
        bool error;
        const char *brush;
    };
    const Case cases[] = {
        {"normal", 0, false, false, "#010101"},
        {"selected net", 0, true, false, "#212121"},
        {"error before selected net", 0, true, true, "#111111"},
        {"open switch in edit mode", 1, false, false, "#313131"},
        {"open switch of the edited net", 1, true, false, "#212121"},
    };
    for (const Case &c : cases) {
        DiagramFixture f;
        f.scene.editMode = c.editMode;
        f.elements.element(QStringLiteral("sw1"))->inSelectedNet = c.inSelectedNet;
        f.elements.element(QStringLiteral("comp1"))->inSelectedNet = c.inSelectedNet;
        // Errors are given as resource ids, not shape ids.
        const QStringList errors = c.error ? QStringList{QStringLiteral("sw1"), QStringLiteral("comp1")} : QStringList();
        f.diagram.applyEditorStyles(errors, DiagramFixture::allStyled());
        EXPECT_EQ(f.shape("sw")->brush().color().name(), QLatin1String(c.brush)) << c.name;
        // A component is never drawn as clickable.
        const char *component = c.error ? "#111111" : (c.inSelectedNet ? "#212121" : "#010101");
        EXPECT_EQ(f.shape("comp")->brush().color().name(), QLatin1String(component)) << c.name;
    }
    // Loose shapes take the normal pair.
    DiagramFixture f;
    f.diagram.applyEditorStyles({}, DiagramFixture::allStyled());
    auto *title = dynamic_cast<QAbstractGraphicsShapeItem *>(f.diagram.looseItems().first());
    ASSERT_TRUE(title);
    EXPECT_EQ(title->brush().color().name(), QLatin1String("#010101"));
}

// With no styles at all, the pass still clears the scene's selection but leaves flags, effects and
// brushes alone, even for a switch in a route that would otherwise be filled.
TEST(KvEditorJsonDiagramTest, AnEmptyStyleMapChangesNothingButTheSelection)
{
    DiagramFixture f;
    QGraphicsItemGroup *group = f.groupOf("sw");
    group->setFlag(QGraphicsItem::ItemIsSelectable);
    group->setSelected(true);
    const QBrush before = f.shape("sw")->brush();
    f.elements.element(QStringLiteral("sw1"))->inRoute = 1;
    f.diagram.applyEditorStyles({}, {});
    EXPECT_TRUE(f.scene.selectedItems().isEmpty());
    EXPECT_TRUE(group->flags().testFlag(QGraphicsItem::ItemIsSelectable));
    EXPECT_EQ(group->graphicsEffect(), nullptr);
    EXPECT_EQ(f.shape("sw")->brush(), before);
}

// A style id absent from the table leaves brush and pen as the earlier pass drew them.
TEST(KvEditorJsonDiagramTest, AStyleTheDiagramLacksLeavesTheShapeAsItWas)
{
    DiagramFixture f;
    f.diagram.applyEditorStyles({}, DiagramFixture::allStyled());
    const QBrush brush = f.shape("comp")->brush();
    const QPen pen = f.shape("comp")->pen();
    f.elements.element(QStringLiteral("sw1"))->inRoute = 1;
    KvShapeStyleMap unknown = DiagramFixture::allStyled();
    unknown[QStringLiteral("comp")] = QStringLiteral("missing");
    unknown[QStringLiteral("sw")] = QStringLiteral("missing");
    f.diagram.applyEditorStyles({}, unknown);
    EXPECT_EQ(f.shape("comp")->brush(), brush);
    EXPECT_EQ(f.shape("comp")->pen(), pen);
    // No fill of a closed switch either, and no entry is added to the style table.
    EXPECT_EQ(f.shape("sw")->brush().color().name(), QLatin1String("#010101"));
    // The look-up does not insert, so the table has no missing entry afterwards.
    EXPECT_EQ(f.diagram.styles.count(QStringLiteral("missing")), 0u);
    // Drawing one shape directly with the absent style changes nothing either.
    f.diagram.applyShapeStyle(f.shape("sw"), QStringLiteral("missing"), true, true);
    EXPECT_EQ(f.shape("sw")->brush().color().name(), QLatin1String("#010101"));
}

TEST(KvEditorJsonDiagramTest, PassesFollowAStyleMapChangedInPlaceAndAShapeDrawnInBetween)
{
    DiagramFixture f;
    KvShapeStyleMap map = DiagramFixture::allStyled();
    map[QStringLiteral("comp")] = QStringLiteral("missing");
    f.diagram.applyEditorStyles({}, map);
    // built is comp's brush straight from buildScene, because its style was missing in the first
    // pass.
    const QBrush built = f.shape("comp")->brush();
    EXPECT_NE(built.color().name(), QLatin1String("#010101"));

    // The same map object, its entry changed: the shape takes the style now named.
    map[QStringLiteral("comp")] = QStringLiteral("st");
    f.diagram.applyEditorStyles({}, map);
    EXPECT_EQ(f.shape("comp")->brush().color().name(), QLatin1String("#010101"));
    EXPECT_EQ(f.shape("comp")->pen().color().name(), QLatin1String("#020202"));

    // A shape drawn on its own gets its look from the next pass again.
    f.diagram.applyShapeStyle(f.shape("comp"), QStringLiteral("st"), true, false);
    EXPECT_EQ(f.shape("comp")->brush().color().name(), QLatin1String("#111111"));
    f.diagram.applyEditorStyles({}, map);
    EXPECT_EQ(f.shape("comp")->brush().color().name(), QLatin1String("#010101"));
    EXPECT_EQ(f.shape("comp")->pen().color().name(), QLatin1String("#020202"));

    // An entry taken out leaves the shape as the last pass drew it; a rebuilt scene is drawn anew.
    map.erase(QStringLiteral("sw"));
    f.elements.element(QStringLiteral("sw1"))->inSelectedNet = true;
    f.diagram.applyEditorStyles({}, map);
    EXPECT_EQ(f.shape("sw")->brush().color().name(), QLatin1String("#010101"));
    // After buildScene the shapes are new items. comp, still mapped, takes the selected brush; sw,
    // no longer mapped, keeps its fresh built brush, which equals comp's brush from before any
    // styling.
    f.diagram.buildScene();
    f.elements.element(QStringLiteral("comp1"))->inSelectedNet = true;
    f.diagram.applyEditorStyles({}, map);
    EXPECT_EQ(f.shape("comp")->brush().color().name(), QLatin1String("#212121"));
    EXPECT_EQ(f.shape("sw")->brush(), built);
}

TEST(KvEditorJsonDiagramTest, ClearSelectionClearsTheSceneAndEveryElementsSelectedNet)
{
    DiagramFixture f;
    QGraphicsItemGroup *group = f.groupOf("comp");
    group->setFlag(QGraphicsItem::ItemIsSelectable);
    group->setSelected(true);
    // A resource id and an id in bus form are both flagged; clearSelection must empty the scene's
    // selection and every element's selected-net flag.
    f.elements.setInSelectedNet(QStringLiteral("sw1"), true);
    f.elements.setInSelectedNet(QStringLiteral("B3"), true);
    f.diagram.clearSelection();
    EXPECT_TRUE(f.scene.selectedItems().isEmpty());
    EXPECT_TRUE(f.elements.selectedNetElements().isEmpty());
}

TEST(KvEditorJsonDiagramTest, ADiagramThatDidNotParseBuildsNothing)
{
    KvEditorElementMap elements;
    KvEditorGraphicsScene scene;
    // Malformed JSON leaves the diagram null with an error text, and the later building and
    // styling calls add no groups, elements or scene items.
    KvEditorJsonDiagram diagram(&elements, &scene, "{not json", "[]");
    EXPECT_TRUE(diagram.isNull());
    EXPECT_FALSE(diagram.errorString().isEmpty());
    diagram.buildScene();
    EXPECT_TRUE(diagram.groups().isEmpty());
    EXPECT_EQ(elements.size(), 0);
    diagram.applyEditorStyles({}, {});
    EXPECT_TRUE(scene.items().isEmpty());
}

} // namespace
