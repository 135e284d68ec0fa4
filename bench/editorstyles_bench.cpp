// The route editor's looks after a selection change: a generated routing diagram of 2,000
// shapes (300 switches and 200 components of two shapes each, 500 wires of two polylines)
// whose selected net alternates between two routes each round, drawn with
// applyEditorStyles in edit mode 0; baseline: a bare loop giving the same groups the same
// selectable flags and enabled tints and the same shapes the same brushes and pens, recorded
// from the editor's own two results, in the same run.
#include "bench/kvbenchtiming.h"
#include "panels/kveditorgraphicsview.h"
#include "panels/kveditorjsondiagram.h"

#include <QAbstractGraphicsShapeItem>
#include <QApplication>
#include <QGraphicsEffect>
#include <QGraphicsItemGroup>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

using namespace velden::base_configurator;

namespace {

// Component and wire counts. Each of the three kinds gets two shapes, so the diagram holds 2 ×
// (300 + 200 + 500) = 2,000 shapes. markRoute and the fixture step through the same ranges using
// these bounds.
constexpr int kSwitches = 300;
constexpr int kComponents = 200;
constexpr int kWires = 500;

// Holds the generated diagram as compact JSON, the style id of each shape id that
// applyEditorStyles receives, and the shape count that the counters and main report.
struct Generated
{
    QByteArray json;
    KvShapeStyleMap shapeStyles;
    int shapes = 0;
};

// Three points (x, y), (x + 12, y) and (x + 12, y + 8): a triangle 12 wide and 8 high with its
// corner at the given position.
QJsonObject polygonShape(const QString &id, double x, double y)
{
    QJsonArray points;
    for (const auto &[dx, dy] : {std::pair{0.0, 0.0}, std::pair{12.0, 0.0}, std::pair{12.0, 8.0}})
        points.append(QJsonObject{{QStringLiteral("x"), x + dx}, {QStringLiteral("y"), y + dy}});
    return {{QStringLiteral("id"), id}, {QStringLiteral("shapeType"), QStringLiteral("polygon")},
            {QStringLiteral("points"), points}};
}

QJsonObject ellipseShape(const QString &id, double x, double y)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("shapeType"), QStringLiteral("ellipse")},
            {QStringLiteral("x"), x}, {QStringLiteral("y"), y}, {QStringLiteral("width"), 6},
            {QStringLiteral("height"), 6}};
}

// Two points 30 apart on one horizontal line, starting at (x, y).
QJsonObject polylineShape(const QString &id, double x, double y)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("shapeType"), QStringLiteral("polyline")},
            {QStringLiteral("points"), QJsonArray{QJsonObject{{QStringLiteral("x"), x}, {QStringLiteral("y"), y}},
                                                  QJsonObject{{QStringLiteral("x"), x + 30}, {QStringLiteral("y"), y}}}}};
}

const Generated &generated()
{
    // Built once, on the first call, and shared by both benchmarks and main, so each benchmark's
    // fixture reads identical bytes and an identical style map.
    static const Generated g = [] {
        Generated out;
        QJsonArray shapes;
        QJsonArray components;
        QJsonArray wires;
        // Each component gets a polygon body id_a and an ellipse mark id_b placed 14 to its right,
        // and lists both in shapeID together with its resource name. Both shapes are mapped to the
        // body and mark styles, and only switches carry componentType switch.
        const auto component = [&](const QString &id, const QString &resource, bool isSwitch, double x, double y) {
            const QString a = id + QStringLiteral("_a");
            const QString b = id + QStringLiteral("_b");
            shapes.append(polygonShape(a, x, y));
            shapes.append(ellipseShape(b, x + 14, y));
            QJsonObject c{{QStringLiteral("id"), id}, {QStringLiteral("shapeID"), QJsonArray{a, b}},
                          {QStringLiteral("resource"), QJsonArray{resource}}};
            if (isSwitch)
                c.insert(QStringLiteral("componentType"), QStringLiteral("switch"));
            components.append(c);
            out.shapeStyles.emplace(a, QStringLiteral("body"));
            out.shapeStyles.emplace(b, QStringLiteral("mark"));
        };
        for (int i = 0; i < kSwitches; ++i)
            component(QStringLiteral("SW%1").arg(i), QStringLiteral("sw[%1]").arg(i), true, (i % 30) * 40, (i / 30) * 40);
        for (int i = 0; i < kComponents; ++i)
            component(QStringLiteral("C%1").arg(i), QStringLiteral("block[%1]").arg(i), false, (i % 20) * 60, 500 + (i / 20) * 40);
        for (int i = 0; i < kWires; ++i) {
            const QString a = QStringLiteral("w%1_a").arg(i);
            const QString b = QStringLiteral("w%1_b").arg(i);
            // A wire's two polylines lie 5 apart, with 25 wires per row 45 apart and rows 20 apart
            // from y = 1000. Its effectiveName netN is the name that markRoute looks up.
            shapes.append(polylineShape(a, (i % 25) * 45, 1000 + (i / 25) * 20));
            shapes.append(polylineShape(b, (i % 25) * 45, 1005 + (i / 25) * 20));
            wires.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("W%1").arg(i)},
                                     {QStringLiteral("shapeID"), QJsonArray{a, b}},
                                     {QStringLiteral("effectiveName"), QStringLiteral("net%1").arg(i)}});
            out.shapeStyles.emplace(a, QStringLiteral("wire"));
            out.shapeStyles.emplace(b, QStringLiteral("wire"));
        }
        // 2,000 here: 300 + 200 components and 500 wires, two shapes each.
        out.shapes = int(shapes.size());
        out.json = QJsonDocument(QJsonObject{{QStringLiteral("shapes"), shapes},
                                             {QStringLiteral("components"), components},
                                             {QStringLiteral("wires"), wires}})
                       .toJson(QJsonDocument::Compact);
        return out;
    }();
    return g;
}

// The style ids match the names put in shapeStyles. body defines four states, while mark and wire
// define only normal and selected.
const QByteArray kStyles = R"([
    {"id":"body","styleNormal":{"brush":{"color":"C0C0C0"},"pen":{"color":"000000","width":1}},
                 "styleSelected":{"brush":{"color":"A0A0FF"},"pen":{"color":"0000FF","width":2}},
                 "styleSelectable":{"brush":{"color":"FFE0A0"},"pen":{"color":"E07000","width":1}},
                 "styleError":{"brush":{"color":"FF0000"},"pen":{"color":"800000","width":1}}},
    {"id":"mark","styleNormal":{"brush":{"color":"404040"}},"styleSelected":{"brush":{"color":"0000FF"}}},
    {"id":"wire","styleNormal":{"pen":{"color":"303030","width":1}},"styleSelected":{"pen":{"color":"0000FF","width":2}}}])";

// A route: every tenth switch and component and every fifth wire from the offset on.
void markRoute(KvEditorElementMap &elements, int offset, bool selected)
{
    // Offset 0 or 1 picks one of two disjoint routes. Offset 1 covers switches 1, 11, …, 291 (30),
    // components 1, …, 191 (20) and wires 1, 6, …, 496 (100). Every name looked up must exist in
    // the map, since the result is dereferenced.
    for (int i = offset; i < kSwitches; i += 10)
        elements.element(QStringLiteral("sw[%1]").arg(i))->inSelectedNet = selected;
    for (int i = offset; i < kComponents; i += 10)
        elements.element(QStringLiteral("block[%1]").arg(i))->inSelectedNet = selected;
    for (int i = offset; i < kWires; i += 5)
        elements.element(QStringLiteral("net%1").arg(i))->inSelectedNet = selected;
}

struct EditorFixture
{
    // Members initialize in declaration order, so elements and view exist before diagram receives
    // the element map and the view's scene. The element state below is set after buildScene.
    EditorFixture() : diagram(&elements, view.editorScene(), generated().json, kStyles)
    {
        view.resize(1000, 800);
        diagram.buildScene();
        // Half the switches closed, every fourth of those locked; the components in route.
        for (int i = 0; i < kSwitches; i += 2) {
            const KvEditorElementPtr e = elements.element(QStringLiteral("sw[%1]").arg(i));
            e->inRoute = 1;
            e->locked = i % 8 == 0;
        }
        for (int i = 0; i < kComponents; ++i)
            elements.element(QStringLiteral("block[%1]").arg(i))->inRoute = 1;
    }
    // The selected net moves from one route to the other.
    void select(int parity)
    {
        // Clears the other parity's route before marking this one. The offsets differ by one and
        // the steps are 5 or 10, so the two routes share no element and a call leaves only this
        // route marked by markRoute.
        markRoute(elements, 1 - parity, false);
        markRoute(elements, parity, true);
    }

    KvEditorElementMap elements;
    KvEditorGraphicsView view;
    KvEditorJsonDiagram diagram;
};

// A group's selectable flag and the enabled state of its graphics effect, as applyEditorStyles
// left them for one parity.
struct GroupLook
{
    QGraphicsItemGroup *group;
    bool selectable;
    bool tinted;
};

// A child shape's brush and pen, as applyEditorStyles left them, kept by value for replay.
struct ShapeLook
{
    QAbstractGraphicsShapeItem *shape;
    QBrush brush;
    QPen pen;
};

void BM_BareLooks(benchmark::State &state)
{
    // Setup is untimed. For each parity the selection is applied and styled once, then each group
    // from groups() and each of its children is recorded, so the replay sets what the editor
    // produced.
    EditorFixture f;
    std::array<std::vector<GroupLook>, 2> groups;
    std::array<std::vector<ShapeLook>, 2> shapes;
    for (int parity = 0; parity < 2; ++parity) {
        f.select(parity);
        f.diagram.applyEditorStyles({}, generated().shapeStyles);
        for (QGraphicsItemGroup *group : f.diagram.groups()) {
            groups[parity].push_back({group, group->flags().testFlag(QGraphicsItem::ItemIsSelectable),
                                      group->graphicsEffect()->isEnabled()});
            for (QGraphicsItem *child : group->childItems()) {
                auto *shape = dynamic_cast<QAbstractGraphicsShapeItem *>(child);
                shapes[parity].push_back({shape, shape->brush(), shape->pen()});
            }
        }
    }
    kvbench::Stopwatch watch;
    int parity = 0;
    // Replays the two recorded looks alternately, as BM_EditorStyles alternates routes. Clearing
    // the scene's selection falls inside the timed span.
    for (auto _ : state) {
        watch.start();
        for (const GroupLook &look : groups[parity]) {
            look.group->setFlag(QGraphicsItem::ItemIsSelectable, look.selectable);
            look.group->graphicsEffect()->setEnabled(look.tinted);
        }
        for (const ShapeLook &look : shapes[parity]) {
            look.shape->setBrush(look.brush);
            look.shape->setPen(look.pen);
        }
        f.view.editorScene()->clearSelection();
        watch.stop();
        parity = 1 - parity;
    }
    // The number of shapes recorded for one parity, comparable with generated().shapes as reported
    // by the editor benchmark.
    state.counters["shapes"] = double(shapes[0].size());
    // Recorded with no reference, as the baseline that editor_styles is divided by.
    kvbench::record(state, "bare_looks", std::string(), watch);
}
BENCHMARK(BM_BareLooks)->Unit(benchmark::kMillisecond);

void BM_EditorStyles(benchmark::State &state)
{
    EditorFixture f;
    // One untimed styling pass runs first, so the first timed round restyles a scene that was
    // already styled.
    f.diagram.applyEditorStyles({}, generated().shapeStyles);
    kvbench::Stopwatch watch;
    int parity = 0;
    for (auto _ : state) {
        // Only applyEditorStyles is timed; moving the selected net between the two routes happens
        // before start.
        f.select(parity);
        watch.start();
        f.diagram.applyEditorStyles({}, generated().shapeStyles);
        watch.stop();
        parity = 1 - parity;
    }
    state.counters["shapes"] = double(generated().shapes);
    // Divided by bare_looks, which is recorded earlier because BM_BareLooks is registered first.
    kvbench::record(state, "editor_styles", "bare_looks", watch);
}
BENCHMARK(BM_EditorStyles)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform is used unless another is set, so the view and scene can be built
    // without a display. QApplication must exist before either fixture constructs its view.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Turns off debug messages in the default category so they do not print during timing.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    if (!kvbench::runBenchmarks(argc, argv))
        return 1;
    // Printed only when ratio returns a positive value.
    const double styles = kvbench::ratio("editor_styles", "bare_looks");
    if (styles > 0)
        std::printf("Route editor looks of %d shapes after a selection change / the bare loop: %.3f\n",
                    generated().shapes, styles);
    return 0;
}
