/*
 * Tests for KvSvgDiagram, which takes a list of SVG document strings, builds scene items for their
 * elements, places the documents side by side in a QGraphicsScene, and answers queries about the
 * items' locations, texts and connections. The helpers load fixture documents by name, find an
 * item by element id, list the selected element ids and count the QSvgRenderer children attached
 * to the scene. The tests cover layout with 20-unit gaps, the data and tooltips each item carries,
 * hiding unconnected items, selecting by location, the CANNOTGENERATE and NOREPLACE flag words,
 * and freeing the renderers of earlier rebuilds.
 */
#include "panels/kvsvgdiagram.h"
#include "tests/common/qtprinters.h"
#include "tests/panels/kvsvgdiagramtestsupport.h"

#include <QGraphicsScene>
#include <QGraphicsSvgItem>
#include <QGraphicsView>
#include <QPointer>
#include <QScrollBar>
#include <QSvgRenderer>

#include <gtest/gtest.h>

using namespace velden::base_configurator;
using svgdiagramtest::diagramFixture;

namespace {

// Keeps the given order, which the diagram uses to place documents from left to right.
std::vector<std::string> documents(std::initializer_list<const char *> fixtures)
{
    std::vector<std::string> result;
    for (const char *fixture : fixtures)
        result.push_back(diagramFixture(fixture));
    return result;
}

// Scenes passed here are filled only by rebuildScene, and every item is read as a
// QGraphicsSvgItem; returns the first match in scene.items() order, or null when no item has that
// id.
QGraphicsSvgItem *itemOf(const QGraphicsScene &scene, const char *elementId)
{
    for (QGraphicsItem *item : scene.items()) {
        auto *svg = static_cast<QGraphicsSvgItem *>(item);
        if (svg->elementId() == QLatin1String(elementId))
            return svg;
    }
    return nullptr;
}

// The order follows scene.selectedItems(), which Qt does not sort.
QStringList selectedIds(const QGraphicsScene &scene)
{
    QStringList ids;
    for (QGraphicsItem *item : scene.selectedItems())
        ids.append(static_cast<QGraphicsSvgItem *>(item)->elementId());
    return ids;
}

// findChildren searches recursively by default, so this counts every renderer parented anywhere
// under the scene, including ones added by other owners.
int rendererCount(const QGraphicsScene &scene)
{
    return int(scene.findChildren<QSvgRenderer *>().size());
}

// The exact message() text expected after a fetch flagged CANNOTGENERATE.
const QString kWarning =
    QStringLiteral("There are problems with your design preventing new diagrams from being generated.");

} // namespace

// Rectangles 100, 50 and 80 wide start at 0, 120 and 190; each keeps its inner layout and
// its top edge at 0.
TEST(KvSvgDiagram, DocumentsSideBySideWithTheirItems)
{
    // Layout worked through: the first document is 100 wide at x 0, a 20 gap puts the second (50
    // wide) at 120, and 120 + 50 + 20 = 190 places the third, which is 80 wide.
    KvSvgDiagram diagram(documents({"scene-first.svg", "scene-second.svg", "scene-third.svg"}));
    EXPECT_TRUE(diagram.message().isEmpty());
    QGraphicsScene scene;
    diagram.rebuildScene(&scene);
    const struct Case
    {
        const char *id;
        QRectF rect;
        bool connected;
        QStringList locations;
        QStringList texts;
        QString toolTip;
    } cases[] = {
        {"first_a", {0, 0, 50, 20}, true, {QStringLiteral("uart[0]")}, {QStringLiteral("UART0")},
         QStringLiteral("<body>UART 0</body>")},
        {"first_b", {70, 0, 30, 20}, true, {QStringLiteral("port[0].pin[0]")}, {}, QString()},
        {"first_ab", {50, 9, 20, 2}, true, {}, {}, QString()},
        // Named "A" like a connected node of the first document: edges join only their own document.
        {"second_a", {120, 0, 50, 20}, false, {QStringLiteral("port[0].pin[0]")}, {},
         QStringLiteral("<body>1 &lt; 2</body>")},
        {"second_c", {120, 30, 50, 10}, false, {}, {QStringLiteral("spare"), QStringLiteral("line two")}, QString()},
        {"third_d", {190, 0, 40, 20}, true, {}, {}, QString()},
        // Rich text in the document is shown as text, never as live markup.
        {"third_e", {240, 5, 30, 30}, true, {QStringLiteral("spi[0]")}, {},
         QStringLiteral("<body>&lt;b&gt;bold&lt;/b&gt;&lt;img src='/etc/hostname'&gt;</body>")},
        {"third_de", {230, 9, 10, 2}, true, {}, {}, QString()},
    };
    // Exactly one item per listed case, so any extra element item fails the test here.
    ASSERT_EQ(scene.items().size(), int(std::size(cases)));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        QGraphicsSvgItem *item = itemOf(scene, c.id);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->sceneBoundingRect(), c.rect);
        // Connected is stored in each item's data, and whether it is set depends on edges inside
        // the same document.
        EXPECT_EQ(item->data(KvSvgDiagramRole::Connected).toBool(), c.connected);
        EXPECT_EQ(KvSvgDiagram::itemLocations(item), c.locations);
        EXPECT_EQ(item->data(KvSvgDiagramRole::Locations).isValid(), !c.locations.isEmpty());
        // An item is selectable, and has Locations data at all, exactly when it holds at least one
        // location.
        EXPECT_EQ(item->flags().testFlag(QGraphicsItem::ItemIsSelectable), !c.locations.isEmpty());
        EXPECT_EQ(KvSvgDiagram::itemTexts(item), c.texts);
        // Tooltips are escaped text inside body tags, so second_a's &lt; stands for a literal
        // character of the document.
        EXPECT_EQ(item->toolTip(), c.toolTip);
    }
    // Width 270 is 190 + 80; height 40 is the lowest bottom edge, second_c's 30 + 10.
    EXPECT_EQ(scene.sceneRect(), QRectF(0, 0, 270, 40));
    // One renderer per document.
    EXPECT_EQ(rendererCount(scene), 3);
}

TEST(KvSvgDiagram, UnconnectedItemsHideAndShow)
{
    KvSvgDiagram diagram(documents({"scene-first.svg", "scene-second.svg", "sample-device-pins.svg"}));
    QGraphicsScene scene;
    diagram.rebuildScene(&scene);
    // 11 items: 3 from the first document, 2 from the second, 6 from the pins document.
    ASSERT_EQ(scene.items().size(), 11);
    // Hiding acts on Connected alone, so afterwards every item's visibility equals its Connected
    // flag.
    KvSvgDiagram::setUnconnectedItemsVisible(&scene, false);
    QStringList hidden;
    for (QGraphicsItem *item : scene.items()) {
        EXPECT_EQ(item->isVisible(), item->data(KvSvgDiagramRole::Connected).toBool());
        if (!item->isVisible())
            hidden.append(static_cast<QGraphicsSvgItem *>(item)->elementId());
    }
    hidden.sort();
    // node4 from the pins document and both items of the second document are the only unconnected
    // ones.
    EXPECT_EQ(hidden, (QStringList{QStringLiteral("node4"), QStringLiteral("second_a"), QStringLiteral("second_c")}));
    KvSvgDiagram::setUnconnectedItemsVisible(&scene, true);
    for (QGraphicsItem *item : scene.items())
        EXPECT_TRUE(item->isVisible());
}

TEST(KvSvgDiagram, SelectLocationTable)
{
    KvSvgDiagram diagram(documents({"scene-first.svg", "scene-second.svg", "sample-device-pins.svg"}));
    QGraphicsScene scene;
    // The 120 by 80 view is smaller than the scene, so the check at the end of each case needs
    // selectLocation to scroll.
    QGraphicsView view(&scene);
    view.resize(120, 80);
    view.show();
    diagram.rebuildScene(&scene);
    // Unconnected items are hidden first so the cases show that hidden holders of a location are
    // skipped.
    KvSvgDiagram::setUnconnectedItemsVisible(&scene, false);

    const struct Case
    {
        const char *location;
        bool found;
    } cases[] = {
        {"uart[0]", true},        // two nodes of the pins and one of the first document: the first is chosen
        {"port[0].pin[0]", true}, // a hidden node holds it too
        {"port[1].pin[0]", false}, // only on a hidden node
        {"PORT[0].PIN[0]", false}, // letter case counts
        {"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.location);
        // Whatever was selected before goes.
        itemOf(scene, "node2")->setSelected(true);
        EXPECT_EQ(KvSvgDiagram::selectLocation(&view, QString::fromUtf8(c.location)), c.found);
        const QList<QGraphicsItem *> selected = scene.selectedItems();
        ASSERT_EQ(selected.size(), c.found ? 1 : 0);
        if (!c.found)
            continue;
        QGraphicsItem *item = selected.first();
        EXPECT_TRUE(item->isVisible());
        EXPECT_TRUE(KvSvgDiagram::itemLocations(item).contains(QString::fromUtf8(c.location)));
        // Walking in descending stacking order up to the chosen item, no earlier item may be a
        // visible holder of the location, which fixes which of several matches is picked.
        for (QGraphicsItem *other : scene.items(Qt::DescendingOrder)) {
            if (other == item)
                break;
            EXPECT_FALSE(other->isVisible() && KvSvgDiagram::itemLocations(other).contains(QString::fromUtf8(c.location)));
        }
        // Scrolled into view.
        EXPECT_TRUE(view.viewport()->rect().intersects(view.mapFromScene(item->sceneBoundingRect()).boundingRect()));
    }
}

TEST(KvSvgDiagram, FlagWordsAndUpdatesTable)
{
    const std::vector<std::string> first = documents({"scene-first.svg"});
    // One document gives 3 items; second and third together give 2 + 3 = 5.
    const std::vector<std::string> secondAndThird = documents({"scene-second.svg", "scene-third.svg"});
    const struct Case
    {
        const char *name;
        std::vector<std::string> fetched;
        bool rebuilt;
        int itemsAfter;
        std::vector<std::string> documentsAfter;
        QString messageBefore;
        QString messageAfter;
    } cases[] = {
        {"no replace", {"NOREPLACE", secondAndThird.front()}, false, 3, first, kWarning, kWarning},
        {"cannot generate", {"CANNOTGENERATE", secondAndThird.front()}, false, 3, first, QString(), kWarning},
        {"empty", {}, true, 0, {}, kWarning, QString()},
        {"new documents", secondAndThird, true, 5, secondAndThird, kWarning, QString()},
        // Flag words count only whole and in upper case.
        {"lower-case word", {"noreplace"}, true, 0, {"noreplace"}, QString(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A record whose message is set comes from a fetch that could not generate.
        KvSvgDiagram diagram(first);
        QGraphicsScene scene;
        diagram.rebuildScene(&scene);
        // The warning state is set by an update carrying only the CANNOTGENERATE word, which
        // leaves the scene as built.
        if (!c.messageBefore.isEmpty())
            diagram.update(&scene, {"CANNOTGENERATE"});
        ASSERT_EQ(diagram.message(), c.messageBefore);
        const QList<QGraphicsItem *> before = scene.items();
        // When the fetch leads with a flag word, the scene and documents stay as they were and
        // only the message may change; otherwise the fetched list replaces the documents, the
        // scene is rebuilt and the message clears.
        diagram.update(&scene, c.fetched);
        EXPECT_EQ(diagram.documents(), c.documentsAfter);
        EXPECT_EQ(diagram.message(), c.messageAfter);
        EXPECT_EQ(scene.items().size(), c.itemsAfter);
        if (!c.rebuilt)
            EXPECT_EQ(scene.items(), before);
        // An unrebuilt scene keeps the single renderer of the first document; a rebuilt one has
        // one renderer per document in the new list, none for an empty list.
        EXPECT_EQ(rendererCount(scene), c.rebuilt ? int(c.documentsAfter.size()) : 1);
    }
}

TEST(KvSvgDiagram, ConstructedFromCannotGenerateKeepsTheWord)
{
    std::vector<std::string> fetched = documents({"scene-first.svg"});
    // The flag word goes ahead of the document, as in a fetched list.
    fetched.insert(fetched.begin(), "CANNOTGENERATE");
    KvSvgDiagram diagram(fetched);
    EXPECT_EQ(diagram.message(), kWarning);
    // The constructor keeps the word in documents() as well as setting the message.
    EXPECT_EQ(diagram.documents(), fetched);
    QGraphicsScene scene;
    diagram.rebuildScene(&scene);
    // The word reads as an empty document: the first diagram starts 20 further right.
    ASSERT_NE(itemOf(scene, "first_a"), nullptr);
    // The word takes no width of its own, but the 20-unit gap still follows it, so first_a starts
    // at 0 + 20.
    EXPECT_EQ(itemOf(scene, "first_a")->sceneBoundingRect(), QRectF(20, 0, 50, 20));
    EXPECT_EQ(KvSvgDiagram(documents({"scene-first.svg"})).message(), QString());
    // A lone NOREPLACE on construction leaves the message empty.
    EXPECT_EQ(KvSvgDiagram({"NOREPLACE"}).message(), QString());
}

// Every rebuild frees the renderers of the one before; a refused document gets none and
// only its 20 units of room.
TEST(KvSvgDiagram, RebuildsFreeTheirRenderers)
{
    // Of the three documents one is refused, so renderers exist for two and the 9 items are 3 from
    // the first plus 6 from the pins.
    KvSvgDiagram diagram(documents({"reader-doctype-entities.svg", "scene-first.svg", "sample-device-pins.svg"}));
    QGraphicsScene scene;
    // QPointer turns null when its renderer is deleted, which is how the check after the loop
    // proves the first round's renderer was freed.
    QPointer<QSvgRenderer> firstRenderer;
    // Twenty rounds show the counts stay at 2 and 9 instead of growing with each rebuild.
    for (int round = 0; round < 20; ++round) {
        diagram.rebuildScene(&scene);
        if (round == 0)
            firstRenderer = scene.findChildren<QSvgRenderer *>().value(0);
        ASSERT_EQ(rendererCount(scene), 2);
        ASSERT_EQ(scene.items().size(), 9);
    }
    EXPECT_TRUE(firstRenderer.isNull());
    EXPECT_EQ(itemOf(scene, "first_a")->sceneBoundingRect(), QRectF(20, 0, 50, 20));
    // Another owner's renderer in the scene is left alone.
    auto *foreign = new QSvgRenderer(&scene);
    diagram.update(&scene, {});
    EXPECT_EQ(scene.findChildren<QSvgRenderer *>(), QList<QSvgRenderer *>{foreign});
}
