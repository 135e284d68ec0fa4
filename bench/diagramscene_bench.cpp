// A generated diagram of 2,000 shapes (components with a body, wires, texts): parsed, built
// into the diagram view's scene and painted, and mouse moves over it; baselines: a bare
// QGraphicsScene given the same Qt items directly, painted by a plain QGraphicsView of the same
// size, transform and render hints, and the same moves over it, in the same run. Its state
// (hidden shapes, texts, looks by error notice) switched between two sets; baseline: a bare
// loop that gives the same items the same pens, brushes, visibility and texts.
#include "bench/kvbenchtiming.h"
#include "panels/kvdiagramscenebuilder.h"
#include "panels/kvgraphicsview.h"
#include "panels/kvjsondiagram.h"
#include "panels/kvjsondiagramwidget.h"
#include "tests/panels/kvmemorydesignmanager.h"
#include "panels/kvlocationinfomodel.h"
#include "toolkit/core/kvnoticetype.h"
#include "toolkit/notices/kvgenericlocation.h"

#include <QApplication>
#include <QFont>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainterPath>
#include <QtGlobal>

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

using namespace velden::base_configurator;
using namespace velden::config_toolkit;

namespace {

// Benchmarks a generated diagram of 2,000 shapes: 200 components of five shapes, 250 wires of two
// polylines and 500 texts. generate lays out Shape records and writes the JSON diagram from the
// same loop, so the bare QGraphicsScene built by fillBareScene and the scene built from
// KvJsonDiagram hold the same geometry. Each pair (build and paint, hover, state switching,
// loading) times only its measured part with a kvbench::Stopwatch and records it under a name
// together with its baseline's name. main prints the ratio of each pair from those records.
// BM_BareStateLoop replays item looks captured after applyState, so both state benchmarks reach
// identical end states.
constexpr int kComponents = 200;  // five shapes each
constexpr int kWires = 250;       // two polylines each
constexpr int kTexts = 500;
constexpr int kMoves = 200;
// Both scenes are painted and hovered in views of this size.
const QSize kViewSize(1000, 800);

// One shape as the generator lays it out; both scenes are made from these.
struct Shape
{
    // The kind decides which fields below are used, as noted on each field.
    enum Kind { Ellipse, Arc, Polygon, Polyline, Text } kind;
    QString id;
    QRectF rect;               // ellipse and arc
    // Angles are in sixteenths of a degree, as QGraphicsEllipseItem takes them. The JSON gets
    // degrees, so 180*16 = 2880 becomes 180.
    int start = 0, span = 0;   // arc, sixteenths
    QList<QPointF> points;     // polygon and polyline
    QString text;              // text at rect.topLeft()
    int fontSize = 0;
    // Either "TOP_DOWN" or "LEFT_RIGHT". fillBareScene rotates only "TOP_DOWN".
    QString orientation;
};

// The shapes and the JSON come from one generate call, so they describe the same diagram.
struct Generated
{
    std::vector<Shape> shapes;
    QByteArray json;
};

QJsonArray pointsJson(const QList<QPointF> &points)
{
    QJsonArray array;
    for (const QPointF &p : points)
        array.append(QJsonObject{{"x", p.x()}, {"y", p.y()}});
    return array;
}

// For text only rect's top-left is written. Width and height stay unused.
QJsonObject shapeJson(const Shape &s)
{
    QJsonObject o{{"id", s.id}};
    switch (s.kind) {
    case Shape::Ellipse:
    case Shape::Arc:
        o.insert("shapeType", s.kind == Shape::Arc ? "arc" : "ellipse");
        o.insert("x", s.rect.x());
        o.insert("y", s.rect.y());
        o.insert("width", s.rect.width());
        o.insert("height", s.rect.height());
        if (s.kind == Shape::Arc) {
            // Integer division truncates spans that are not whole degrees. The generated arcs use
            // 180 degrees exactly.
            o.insert("startAngle", s.start / 16);
            o.insert("spanAngle", s.span / 16);
        }
        break;
    case Shape::Polygon:
    case Shape::Polyline:
        o.insert("shapeType", s.kind == Shape::Polygon ? "polygon" : "polyline");
        o.insert("points", pointsJson(s.points));
        break;
    case Shape::Text:
        o.insert("shapeType", "text");
        o.insert("x", s.rect.x());
        o.insert("y", s.rect.y());
        o.insert("text", s.text);
        o.insert("fontSize", s.fontSize);
        o.insert("orientation", s.orientation);
        break;
    }
    return o;
}

// Components in a 20-column grid of 100-unit cells, a wire between neighbours, texts below.
Generated generate()
{
    Generated g;
    QJsonArray components;
    QJsonArray wires;
    // add stores the shape and returns its id, so a component's or wire's shapeID array lists
    // exactly the shapes it owns.
    auto add = [&](Shape s) {
        g.shapes.push_back(std::move(s));
        return g.shapes.back().id;
    };
    for (int c = 0; c < kComponents; ++c) {
        // Components fill a 20-column grid of 100-unit cells: c = 47 sits at x = 700, y = 200. The
        // 200 components take ten rows, y 0 to 900.
        const double x = (c % 20) * 100.0;
        const double y = (c / 20) * 100.0;
        QJsonArray ids;
        // The body is a 60 by 40 rectangle. The two 8 by 8 ellipses are centred on its left and
        // right edges at y + 20.
        ids.append(add({Shape::Polygon, QStringLiteral("c%1.body").arg(c), {}, 0, 0,
                        {{x, y}, {x + 60, y}, {x + 60, y + 40}, {x, y + 40}}, {}, 0, {}}));
        ids.append(add({Shape::Ellipse, QStringLiteral("c%1.a").arg(c), {x - 4, y + 16, 8, 8}, 0, 0, {}, {}, 0, {}}));
        ids.append(add({Shape::Ellipse, QStringLiteral("c%1.b").arg(c), {x + 56, y + 16, 8, 8}, 0, 0, {}, {}, 0, {}}));
        // A half circle of diameter 20 inside the body.
        ids.append(add({Shape::Arc, QStringLiteral("c%1.arc").arg(c), {x + 20, y + 10, 20, 20}, 0, 180 * 16, {}, {}, 0,
                        {}}));
        ids.append(add({Shape::Text, QStringLiteral("c%1.label").arg(c), {x + 5, y + 5, 0, 0}, 0, 0, {},
                        QStringLiteral("SW%1").arg(c), 10, QStringLiteral("LEFT_RIGHT")}));
        // The resource "switch[c]" ties the component to the notices of makeStates and the
        // locations of memoryManager. bodyID names the shape those later style and select.
        components.append(QJsonObject{{"id", QStringLiteral("c%1").arg(c)},
                                      {"shapeID", ids},
                                      {"bodyID", QStringLiteral("c%1.body").arg(c)},
                                      {"resource", QJsonArray{QStringLiteral("switch[%1]").arg(c)}},
                                      {"tooltip", QStringLiteral("Switch %1").arg(c)},
                                      {"componentType", "switch"}});
    }
    for (int w = 0; w < kWires; ++w) {
        // With 250 wires over 200 components, wires 200 to 249 wrap to components 0 to 49 and sit
        // 10 units lower. Wire 205 uses component 5 at x = 564, y = 30.
        const int c = w % kComponents;
        const double x = (c % 20) * 100.0 + 64;
        const double y = (c / 20) * 100.0 + 20 + (w / kComponents) * 10;
        QJsonArray ids;
        // Each wire starts 4 units right of the body's right pin and goes right, down 50 and right
        // again. The second polyline comes back up, and the two meet at (x + 16, y + 50).
        ids.append(add({Shape::Polyline, QStringLiteral("w%1.a").arg(w), {}, 0, 0, {{x, y}, {x + 16, y}, {x + 16, y + 50}},
                        {}, 0, {}}));
        ids.append(add({Shape::Polyline, QStringLiteral("w%1.b").arg(w), {}, 0, 0,
                        {{x + 16, y + 50}, {x + 32, y + 50}, {x + 32, y}}, {}, 0, {}}));
        wires.append(QJsonObject{{"id", QStringLiteral("w%1").arg(w)},
                                 {"shapeID", ids},
                                 {"effectiveName", QStringLiteral("NET%1").arg(w)},
                                 {"tooltip", QStringLiteral("Net %1").arg(w)}});
    }
    // Texts take 25 columns of 80 units and 20 rows of 30 below the components, from y = 1000 to
    // 1570. Every fifth is TOP_DOWN.
    for (int t = 0; t < kTexts; ++t) {
        const double x = (t % 25) * 80.0;
        const double y = 1000 + (t / 25) * 30.0;
        add({Shape::Text, QStringLiteral("t%1").arg(t), {x, y, 0, 0}, 0, 0, {}, QStringLiteral("Label %1").arg(t), 9,
             t % 5 == 0 ? QStringLiteral("TOP_DOWN") : QStringLiteral("LEFT_RIGHT")});
    }
    QJsonArray shapes;
    // Shapes are serialised in generation order, the same order fillBareScene uses for z values.
    for (const Shape &s : g.shapes)
        shapes.append(shapeJson(s));
    g.json = QJsonDocument(QJsonObject{{"shapes", shapes}, {"components", components}, {"wires", wires}})
                 .toJson(QJsonDocument::Compact);
    return g;
}

// The function-local static generates the diagram once, on first use, during setup rather than
// inside a timed loop.
const Generated &generated()
{
    static const Generated g = generate();
    return g;
}

// The same Qt items straight into the scene, in shape order.
void fillBareScene(QGraphicsScene &scene, const std::vector<Shape> &shapes)
{
    // Clearing deletes the previous items, so each iteration builds from an empty scene.
    scene.clear();
    // z rises in shape order, so later shapes paint over earlier ones. The last text gets z 1999.
    double z = 0;
    for (const Shape &s : shapes) {
        QGraphicsItem *item = nullptr;
        switch (s.kind) {
        case Shape::Ellipse:
            item = scene.addEllipse(s.rect);
            break;
        case Shape::Arc: {
            auto *arc = scene.addEllipse(s.rect);
            arc->setStartAngle(s.start);
            arc->setSpanAngle(s.span);
            item = arc;
            break;
        }
        case Shape::Polygon:
            item = scene.addPolygon(QPolygonF(s.points));
            break;
        case Shape::Polyline: {
            // A polyline becomes an open QPainterPath, so it gets no closing edge as a polygon
            // would. first() needs at least one point, and every generated polyline has three.
            QPainterPath path(s.points.first());
            for (qsizetype i = 1; i < s.points.size(); ++i)
                path.lineTo(s.points.at(i));
            item = scene.addPath(path);
            break;
        }
        case Shape::Text: {
            QFont font;
            font.setPixelSize(s.fontSize);
            auto *text = scene.addSimpleText(s.text, font);
            // A TOP_DOWN text is rotated 90 degrees about its origin, and that origin is placed
            // one text width above the given point.
            const QRectF own = text->boundingRect();
            if (s.orientation == QLatin1String("TOP_DOWN")) {
                text->setRotation(90);
                text->setPos(s.rect.x(), s.rect.y() - own.width());
            } else {
                text->setPos(s.rect.topLeft());
            }
            item = text;
            break;
        }
        }
        item->setZValue(z++);
    }
    // The scene rect is fitted to all items, so fitInView frames the whole diagram.
    scene.setSceneRect(scene.itemsBoundingRect());
}

void prepareView(QGraphicsView &view)
{
    // Both sides use the same render hints, size and shown state, so paints are comparable.
    view.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    view.resize(kViewSize);
    view.show();
}

void buildDiagram(KvGraphicsView &view)
{
    // The JSON is parsed again on every call, so the diagram's build time includes parsing.
    const KvJsonDiagram diagram(true, generated().json, "[]");
    buildDiagramScene(diagram, view.scene(), {}, {});
}

void BM_BareSceneBuildAndPaint(benchmark::State &state)
{
    QGraphicsScene scene;
    QGraphicsView view(&scene);
    prepareView(view);
    fillBareScene(scene, generated().shapes);
    // The view is fitted once, before timing. Every rebuild yields the same scene rect, so the
    // transform stays valid.
    view.fitInView(scene.sceneRect(), Qt::KeepAspectRatio);
    // The Stopwatch covers only the rebuild and grab. record files the time under "bare_build"
    // with no baseline.
    kvbench::Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        fillBareScene(scene, generated().shapes);
        // grab renders the view into a pixmap, forcing a full paint of the fresh scene.
        benchmark::DoNotOptimize(view.grab());
        watch.stop();
    }
    state.counters["items"] = double(scene.items().size());
    kvbench::record(state, "bare_build", std::string(), watch);
}
BENCHMARK(BM_BareSceneBuildAndPaint)->Unit(benchmark::kMillisecond);

void BM_DiagramBuildAndPaint(benchmark::State &state)
{
    KvGraphicsView view;
    prepareView(view);
    buildDiagram(view);
    view.fitInView(view.sceneRect(), Qt::KeepAspectRatio);
    kvbench::Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        buildDiagram(view);
        benchmark::DoNotOptimize(view.grab());
        watch.stop();
    }
    state.counters["items"] = double(view.scene()->items().size());
    // Recorded with "bare_build" as its baseline, which main reads back through kvbench::ratio.
    kvbench::record(state, "diagram_build", "bare_build", watch);
}
BENCHMARK(BM_DiagramBuildAndPaint)->Unit(benchmark::kMillisecond);

// kMoves mouse moves without buttons along a diagonal zigzag over the viewport.
void hover(QGraphicsView &view)
{
    QWidget *viewport = view.viewport();
    for (int i = 0; i < kMoves; ++i) {
        // Positions wrap inside the viewport: i = 30 gives x = 1110 modulo the viewport width and
        // y = 690 modulo its height.
        const QPointF position((i * 37) % viewport->width(), (i * 23) % viewport->height());
        QMouseEvent move(QEvent::MouseMove, position, viewport->mapToGlobal(position), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        // sendEvent delivers each move synchronously, so all moves are handled inside the timed
        // span.
        QApplication::sendEvent(viewport, &move);
    }
}

void BM_BareSceneHover(benchmark::State &state)
{
    QGraphicsScene scene;
    QGraphicsView view(&scene);
    prepareView(view);
    view.setMouseTracking(true);
    fillBareScene(scene, generated().shapes);
    view.fitInView(scene.sceneRect(), Qt::KeepAspectRatio);
    kvbench::Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        hover(view);
        watch.stop();
    }
    kvbench::record(state, "bare_hover", std::string(), watch);
}
BENCHMARK(BM_BareSceneHover)->Unit(benchmark::kMicrosecond);

void BM_DiagramHover(benchmark::State &state)
{
    KvGraphicsView view;
    prepareView(view);
    buildDiagram(view);
    view.fitInView(view.sceneRect(), Qt::KeepAspectRatio);
    kvbench::Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        hover(view);
        watch.stop();
    }
    kvbench::record(state, "diagram_hover", "bare_hover", watch);
}
BENCHMARK(BM_DiagramHover)->Unit(benchmark::kMicrosecond);

// Two states of the diagram: errors at the even or the odd switches, the arcs of the even or
// the odd components hidden, every other label with a new text.
struct DiagramState
{
    // The model carries the notices that decide which shapes take their error look.
    std::unique_ptr<KvLocationInfoModel> locations;
    // Ids of the shapes to hide. In each state these are the arcs of half of the components.
    std::set<QString> hidden;
    KvDiagramTextMap texts;
    KvDiagramTextMap tooltips;
};

// Two styles, "body" and "line", each with an error and a normal brush or pen. stateStyles decides
// which shape uses which.
const QByteArray kStateStyles = R"([
    {"id":"body","styleError":{"brush":{"color":"FF8080"},"pen":{"color":"800000","width":2}},
                 "styleNormal":{"brush":{"color":"80FF80"},"pen":{"color":"008000","width":1}}},
    {"id":"line","styleError":{"pen":{"color":"FF0000","width":2}},"styleNormal":{"pen":{"color":"000000","width":1}}}])";

const KvShapeStyleMap &stateStyles()
{
    // Built once. Polylines map to "line" and every other shape, texts included, maps to "body".
    static const KvShapeStyleMap map = [] {
        KvShapeStyleMap m;
        for (const Shape &s : generated().shapes)
            m.emplace(s.id, s.kind == Shape::Polyline ? QStringLiteral("line") : QStringLiteral("body"));
        return m;
    }();
    return map;
}

std::array<DiagramState, 2> makeStates()
{
    std::array<DiagramState, 2> states;
    // One location object is shared by every notice of both states.
    auto where = std::make_shared<KvGenericLocation>(QStringLiteral("x"), QStringList());
    for (int parity = 0; parity < 2; ++parity) {
        DiagramState &state = states[parity];
        QHash<QString, KvNotices> notices;
        // Parity 0 marks the even components and parity 1 the odd ones: 100 error notices and 100
        // hidden arcs per state.
        for (int c = parity; c < kComponents; c += 2) {
            notices[QStringLiteral("switch[%1]").arg(c)] = {
                KvNotice(KvNoticeType::error(), where, QStringLiteral("e"), {})};
            state.hidden.insert(QStringLiteral("c%1.arc").arg(c));
        }
        // The model is built with empty device info and location tables. Only the notices set next
        // are given to it.
        state.locations = std::make_unique<KvLocationInfoModel>(KvDeviceInfo(), std::unordered_set<std::string>(),
                                                                 KvLocationInfoModel::LocationsByCategory());
        state.locations->setNotices(notices);
        for (int c = 0; c < kComponents; ++c) {
            // State 0 keeps every label as "SW<c>". State 1 changes the 100 odd labels to "SW<c>
            // on", so each switch rewrites half the labels.
            state.texts.emplace(QStringLiteral("c%1.label").arg(c),
                                parity && c % 2 ? QStringLiteral("SW%1 on").arg(c) : QStringLiteral("SW%1").arg(c));
            // Tooltips differ between states only by the parity in brackets.
            state.tooltips.emplace(QStringLiteral("c%1.body").arg(c), QStringLiteral("Switch %1 (%2)").arg(c).arg(parity));
        }
    }
    return states;
}

// The diagram's state as the diagram widget applies it.
Q_NEVER_INLINE void applyState(const KvJsonDiagram &diagram, KvGraphicsView &view, const DiagramState &state)
{
    diagram.applyState(&view, state.hidden, state.texts, state.tooltips, state.locations.get(), stateStyles());
}

// One item's look in a state, as the operations left it.
struct ItemLook
{
    // A raw pointer into the scene. It stays valid only while the scene is not rebuilt, which
    // holds between recordLooks and applyLooks in BM_BareStateLoop.
    QAbstractGraphicsShapeItem *item;
    QBrush brush;
    QPen pen;
    bool visible;
    // A null string marks a non-text item, and applyLooks calls setText only when it is not null.
    QString text; // text items only
};

std::vector<ItemLook> recordLooks(QGraphicsScene &scene)
{
    std::vector<ItemLook> looks;
    // Only QAbstractGraphicsShapeItem items are kept, which includes simple text items. Groups and
    // other items are left out.
    for (QGraphicsItem *item : scene.items()) {
        auto *shape = dynamic_cast<QAbstractGraphicsShapeItem *>(item);
        if (!shape)
            continue;
        auto *text = dynamic_cast<QGraphicsSimpleTextItem *>(item);
        looks.push_back({shape, shape->brush(), shape->pen(), shape->isVisible(), text ? text->text() : QString()});
    }
    return looks;
}

// The bare loop: a function of its own, so that a profiler can count one switch alone.
Q_NEVER_INLINE void applyLooks(const std::vector<ItemLook> &looks)
{
    for (const ItemLook &look : looks) {
        look.item->setVisible(look.visible);
        look.item->setBrush(look.brush);
        look.item->setPen(look.pen);
        // Only text items were recorded with a non-null text, which makes the static_cast valid.
        if (!look.text.isNull())
            static_cast<QGraphicsSimpleTextItem *>(look.item)->setText(look.text);
    }
}

void BM_BareStateLoop(benchmark::State &state)
{
    KvGraphicsView view;
    prepareView(view);
    const KvJsonDiagram diagram(true, generated().json, kStateStyles);
    buildDiagramScene(diagram, view.scene(), {}, {});
    const std::array<DiagramState, 2> states = makeStates();
    std::array<std::vector<ItemLook>, 2> looks;
    // Each state is applied to the real diagram before its looks are captured, so the bare loop
    // replays exactly the values applyState produced.
    for (int parity = 0; parity < 2; ++parity) {
        applyState(diagram, view, states[parity]);
        looks[parity] = recordLooks(*view.scene());
    }
    kvbench::Stopwatch watch;
    int parity = 0;
    // Parity alternates, so every timed call switches to the other state, as in BM_DiagramState.
    // Reapplying the current state would change nothing.
    for (auto _ : state) {
        watch.start();
        applyLooks(looks[parity]);
        watch.stop();
        parity = 1 - parity;
    }
    // The number of shape items each bare switch touches.
    state.counters["shapes"] = double(looks[0].size());
    kvbench::record(state, "bare_state", std::string(), watch);
}
BENCHMARK(BM_BareStateLoop)->Unit(benchmark::kMillisecond);

void BM_DiagramState(benchmark::State &state)
{
    KvGraphicsView view;
    prepareView(view);
    const KvJsonDiagram diagram(true, generated().json, kStateStyles);
    buildDiagramScene(diagram, view.scene(), {}, {});
    const std::array<DiagramState, 2> states = makeStates();
    kvbench::Stopwatch watch;
    int parity = 0;
    for (auto _ : state) {
        watch.start();
        applyState(diagram, view, states[parity]);
        watch.stop();
        parity = 1 - parity;
    }
    kvbench::record(state, "diagram_state", "bare_state", watch);
}
BENCHMARK(BM_DiagramState)->Unit(benchmark::kMillisecond);

// ---- loading through the diagram widget ----

// The device of the generated diagram: one location per switch, every tenth locked enabled;
// the diagram's tables make every switch body selectable.
std::unique_ptr<kvtest::MemoryDesignManager> memoryManager()
{
    // An in-memory design manager for device "dev0" stands in for a real design, so loading needs
    // no server.
    auto manager = std::make_unique<kvtest::MemoryDesignManager>(
        KvDeviceInfo(QStringLiteral("MX10"), QStringLiteral("dev0"), QStringLiteral("MX10"), QStringLiteral("MCU")));
    auto data = std::make_shared<KvDiagramShapeData>();
    for (int c = 0; c < kComponents; ++c) {
        const QString id = QStringLiteral("switch[%1]").arg(c);
        // One location per switch, with idx c and maxIdx 199, matching the components' "switch[c]"
        // resources.
        manager->locations.emplace_back(id, id, std::vector<KvLocationInfo>(), id, c, kComponents - 1,
                                        QStringLiteral("switch"), QStringLiteral("Analog"), 0);
        // Every tenth switch is locked: c = 0, 10, …, 190, which is 20 locations.
        if (c % 10 == 0)
            manager->lockReasons.insert(id, {{1, {QStringLiteral("Reserved <%1>").arg(c)}}});
        // Maps each switch body to its location. This table makes the bodies selectable.
        data->parameterMap.emplace(QStringLiteral("c%1.body").arg(c), id);
    }
    // Diagram, styles and shape data are all registered under "generated", the name BM_WidgetLoad
    // asks for.
    manager->diagrams.insert(QStringLiteral("generated"), generated().json);
    manager->diagramStyles.insert(QStringLiteral("generated"), kStateStyles);
    manager->shapeData.insert(QStringLiteral("generated"), data);
    return manager;
}

void BM_SceneLoad(benchmark::State &state)
{
    KvGraphicsView view;
    // The callbacks do nothing, so this side times only parsing and building the scene.
    const KvLooseShapeCallback loose = [](QGraphicsItem *) {};
    const KvComponentCallback component = [](QJsonObject &, QGraphicsItemGroup *, QList<QString> &) {};
    const KvWireCallback wire = [](QJsonObject &, QGraphicsItemGroup *, QString &) {};
    kvbench::Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        // The diagram is parsed inside the timed span, as the widget must also parse it.
        const KvJsonDiagram diagram(true, generated().json, kStateStyles);
        populateDiagramScene(diagram, view.scene(), {}, {}, loose, component, wire);
        watch.stop();
    }
    state.counters["items"] = double(view.scene()->items().size());
    kvbench::record(state, "scene_load", std::string(), watch);
}
BENCHMARK(BM_SceneLoad)->Unit(benchmark::kMillisecond);

void BM_WidgetLoad(benchmark::State &state)
{
    const auto manager = memoryManager();
    KvJsonDiagramWidget widget;
    kvbench::Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        // An empty message means the load succeeded. Any other message skips the run with that
        // text.
        const QString message =
            widget.loadDiagram(QStringLiteral("switch[0]"), QStringLiteral("generated"), manager.get(),
                               QStringLiteral("dev0"));
        watch.stop();
        if (!message.isEmpty())
            state.SkipWithError(message.toStdString().c_str());
    }
    state.counters["items"] = double(widget.scene()->items().size());
    // Recorded against "scene_load", so the ratio shows what the widget adds beyond parsing and
    // building.
    kvbench::record(state, "widget_load", "scene_load", watch);
}
BENCHMARK(BM_WidgetLoad)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Debug messages of the default category are filtered, so they are not printed during the
    // runs.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    // A false return from runBenchmarks ends the program with status 1.
    if (!kvbench::runBenchmarks(argc, argv))
        return 1;
    // Each ratio is printed only when it is positive.
    const double build = kvbench::ratio("diagram_build", "bare_build");
    if (build > 0)
        std::printf("Diagram of %zu shapes built and painted / bare scene: %.3f\n", generated().shapes.size(), build);
    const double hovering = kvbench::ratio("diagram_hover", "bare_hover");
    if (hovering > 0)
        std::printf("%d mouse moves over the diagram / over the bare scene: %.3f\n", kMoves, hovering);
    const double loaded = kvbench::ratio("widget_load", "scene_load");
    if (loaded > 0)
        std::printf("Diagram loaded through the JSON diagram widget / parsed and built alone: %.3f\n", loaded);
    const double applied = kvbench::ratio("diagram_state", "bare_state");
    if (applied > 0)
        std::printf("Hidden shapes, texts and looks applied to the diagram / the bare loop: %.3f\n", applied);
    // The exit status is 0 whenever the runs started, whatever the ratios show.
    return 0;
}
