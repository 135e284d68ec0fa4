/*
 * Checks how KvJsonDiagram reads a diagram JSON text and a style JSON array into a document, a map
 * of styles keyed by id, an error text and a selectable flag. Table tests cover which inputs give
 * a null diagram or null document, how repeated or non-object styles are stored, and how colour
 * strings and numbers are read. Further tests cover the free helpers parseDiagramColor and
 * diagramNumber, the style lookup for graphics items through a shape-to-style map, the order of
 * the resources listed by components, and that copy and move carry every field.
 */
#include "panels/kvjsondiagram.h"
#include "tests/common/qtprinters.h"

#include <QGraphicsEllipseItem>
#include <QGraphicsItemGroup>
#include <QGraphicsPathItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsSimpleTextItem>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velden::base_configurator;

namespace {

// A style array of one style whose normal pair has the colour on brush and pen.
QByteArray oneColourStyle(const char *color)
{
    // The colour is pasted in as raw JSON, so callers pass quotes for a string or a bare number:
    // oneColourStyle("\"FF\"") gives
    // [{"id":"s","styleNormal":{"brush":{"color":"FF"},"pen":{"color":"FF","width":2}}}].
    return QByteArray(R"([{"id":"s","styleNormal":{"brush":{"color":)") + color + R"(},"pen":{"color":)" + color +
           R"(,"width":2}}}])";
}

} // namespace

TEST(KvJsonDiagram, ParseOutcomeTable)
{
    // null is the expected isNull(), styles the expected style count, documentNull the expected
    // document.isNull(); a diagram can be null while its document is not, as when only the style
    // text fails to parse.
    struct Case { const char *diagram; const char *style; bool null; size_t styles; bool documentNull; };
    const Case cases[] = {
        {"{}", "[]", false, 0, false},            // what the modifier gives when it has nothing
        {"", "[{\"id\":\"a\"}]", true, 0, true},  // the style text is not looked at
        {"{}", "{}", false, 0, false},            // an object is no null document, but holds no styles
        {"{}", "7", true, 0, false},              // a bare scalar is no JSON document
        {"{}", "[{\"id\":\"a\"},{\"id\":\"b\"}]", false, 2, false},
        {"{}", "[{\"id\":\"a\"", true, 0, false},
        {"{}", "", true, 0, false},
        {"[1]", "[]", false, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.diagram << " / " << c.style);
        const KvJsonDiagram diagram(true, c.diagram, c.style);
        EXPECT_EQ(diagram.isNull(), c.null);
        EXPECT_EQ(diagram.styles.size(), c.styles);
        EXPECT_EQ(diagram.document.isNull(), c.documentNull);
        // Even a successful parse leaves a text, since QJsonParseError reports a message for
        // NoError too.
        EXPECT_FALSE(diagram.errorString().isEmpty());
        // The first constructor argument sets selectable; ErrorTextIsThatOfTheLastParse shows
        // false giving false.
        EXPECT_TRUE(diagram.selectable);
    }
}

// The diagram text is parsed first and the style text only if that succeeds, so the error is that
// of whichever parse ran last; empty text gives the same error in either place.
TEST(KvJsonDiagram, ErrorTextIsThatOfTheLastParse)
{
    QJsonParseError bad;
    QJsonDocument::fromJson("", &bad);
    QJsonParseError good;
    QJsonDocument::fromJson("{}", &good);

    EXPECT_EQ(KvJsonDiagram(false, "", "[]").errorString(), bad.errorString());
    EXPECT_EQ(KvJsonDiagram(false, "{}", "").errorString(), bad.errorString());
    EXPECT_EQ(KvJsonDiagram(false, "{}", "[]").errorString(), good.errorString());
    EXPECT_FALSE(KvJsonDiagram(false, "{}", "[]").selectable);
}

// A later style with an id already seen replaces the earlier one whole rather than merging: the
// second "s" has no styleNormal, so the first one's red brush is gone.
TEST(KvJsonDiagram, RepeatedStyleIdKeepsTheLaterStyle)
{
    const KvJsonDiagram diagram(true, "{}", R"([
        {"id":"s","styleNormal":{"brush":{"color":"FF0000"}}},
        "not an object",
        {"id":"s","styleError":{"brush":{"color":"00FF00"}}}])");
    // A non-object array entry is still stored, under the empty id, so it counts toward the size.
    ASSERT_EQ(diagram.styles.size(), 2u); // "s" and the empty id of the non-object
    const KvDiagramStyle &style = diagram.styles.at(QStringLiteral("s"));
    EXPECT_EQ(style.normal.brush.style(), Qt::NoBrush);
    EXPECT_EQ(style.error.brush.color(), QColor(0, 255, 0));
    EXPECT_EQ(diagram.styles.count(QString()), 1u);
}

// Colours are hex strings read as ARGB; values up to six digits get alpha 255, e.g. "80FF0000"
// gives alpha 0x80 = 128 and red 255, while anything unreadable, over 32 bits or not a string
// gives opaque black.
TEST(KvJsonDiagram, ColourTable)
{
    struct Case { const char *json; QColor expected; };
    const Case cases[] = {
        {"\"FF0000\"", QColor(255, 0, 0, 255)},
        {"\"80FF0000\"", QColor(255, 0, 0, 128)},
        {"\"00FF0000\"", QColor(255, 0, 0, 255)},  // values up to FFFFFF are always opaque
        {"\"#FF0000\"", QColor(0, 0, 0, 255)},
        {"\"garbage\"", QColor(0, 0, 0, 255)},
        {"\"1FFFFFFFF\"", QColor(0, 0, 0, 255)},   // beyond 32 bits
        {"16711680", QColor(0, 0, 0, 255)},        // a number, not a string
        {"\"ff\"", QColor(0, 0, 255, 255)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const KvJsonDiagram diagram(true, "{}", oneColourStyle(c.json));
        const KvDiagramPenBrush &normal = diagram.styles.at(QStringLiteral("s")).normal;
        EXPECT_EQ(normal.brush.color().rgba(), c.expected.rgba());
        EXPECT_EQ(normal.brush.style(), Qt::SolidPattern);
        EXPECT_EQ(normal.pen.color().rgba(), c.expected.rgba());
        EXPECT_EQ(normal.pen.style(), Qt::SolidLine);
        EXPECT_EQ(normal.pen.widthF(), 2.0);
        // Every parsed pen gets a round join and a solid style whatever the JSON holds.
        EXPECT_EQ(normal.pen.joinStyle(), Qt::RoundJoin);
    }
    // Full 16-bit channels: each 8-bit channel times 257.
    EXPECT_EQ(parseDiagramColor(QStringLiteral("80FF0000")).rgba64(), QRgba64::fromRgba64(65535, 0, 0, 32896));
}

// A state entry that is missing or not an object draws nothing, and a pen or brush entry that is
// not an object is treated the same.
TEST(KvJsonDiagram, MissingOrMalformedStatesAreInvisible)
{
    const KvJsonDiagram diagram(true, "{}", R"([{"id":"s",
        "styleError":{"pen":{"color":"FF"}},
        "styleSelected":"red",
        "styleSelectable":{"pen":{"color":"FF","width":1e300},"brush":"blue"}}])");
    const KvDiagramStyle &style = diagram.styles.at(QStringLiteral("s"));
    // No "styleNormal": nothing drawn.
    EXPECT_EQ(style.normal.brush.style(), Qt::NoBrush);
    EXPECT_EQ(style.normal.pen.style(), Qt::NoPen);
    // A pen without "width" is cosmetic.
    EXPECT_EQ(style.error.pen.widthF(), 0.0);
    EXPECT_TRUE(style.error.pen.isCosmetic());
    EXPECT_EQ(style.error.brush.style(), Qt::NoBrush);
    EXPECT_EQ(style.selected.pen.style(), Qt::NoPen);
    EXPECT_EQ(style.selected.brush.style(), Qt::NoBrush);
    // A huge width reads as missing.
    EXPECT_EQ(style.selectable.pen.widthF(), 0.0);
    EXPECT_EQ(style.selectable.brush.style(), Qt::NoBrush);

    // A default-constructed style draws nothing in any state; the loop relies on Error through
    // Selectable being consecutive ascending values.
    const KvDiagramStyle empty;
    for (int state = KvDiagramStyle::Error; state <= KvDiagramStyle::Selectable; ++state) {
        EXPECT_EQ(empty.forState(state).brush.style(), Qt::NoBrush);
        EXPECT_EQ(empty.forState(state).pen.style(), Qt::NoPen);
    }
    // forState returns a reference to the member itself, not a copy, so edits through it change
    // the style.
    EXPECT_EQ(&style.forState(KvDiagramStyle::Error), &style.error);
    EXPECT_EQ(&style.forState(KvDiagramStyle::Normal), &style.normal);
    EXPECT_EQ(&style.forState(KvDiagramStyle::Selected), &style.selected);
    EXPECT_EQ(&style.forState(KvDiagramStyle::Selectable), &style.selectable);
}

// The shape id is read from item data key 256 and looked up in the map; only path, ellipse,
// polygon and simple-text items get a name, and an id missing from the map gives an empty name.
TEST(KvJsonDiagram, StyleNameOnlyForShapeItems)
{
    const KvShapeStyleMap map{{QStringLiteral("a"), QStringLiteral("styleA")}};
    const KvJsonDiagram diagram(true, "{}", "[]");
    QGraphicsPathItem path;
    QGraphicsEllipseItem ellipse;
    QGraphicsPolygonItem polygon;
    QGraphicsSimpleTextItem text;
    QGraphicsPixmapItem pixmap;
    QGraphicsItemGroup group;
    QGraphicsRectItem rect;
    struct Case { QGraphicsItem *item; const char *expected; };
    const Case cases[] = {{&path, "styleA"}, {&ellipse, "styleA"}, {&polygon, "styleA"}, {&text, "styleA"},
                          {&pixmap, ""},     {&group, ""},         {&rect, ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item->type());
        c.item->setData(256, QStringLiteral("a"));
        EXPECT_EQ(diagram.styleNameForItem(c.item, map), QString::fromLatin1(c.expected));
        c.item->setData(256, QStringLiteral("b"));
        EXPECT_EQ(diagram.styleNameForItem(c.item, map), QString());
    }
    EXPECT_EQ(diagram.styleNameForItem(nullptr, map), QString());
}

// Only string entries of a component's "resource" array count; non-object components, a plain
// string resource and non-string entries are skipped, and duplicates keep their first position:
// p0, p1, p2.
TEST(KvJsonDiagram, ResourcesInOrderOnce)
{
    const KvJsonDiagram diagram(true, R"({"components":[
        {"resource":["p0","p1"]}, "x", {"resource":"p9"}, {"resource":["p1",3,"p2","p0"]}]})", "[]");
    EXPECT_EQ(diagram.resources(), QStringList({"p0", "p1", "p2"}));
    // A diagram whose text does not parse has no components and so lists nothing.
    EXPECT_TRUE(KvJsonDiagram(true, "", "").resources().isEmpty());
}

TEST(KvJsonDiagram, CopyAndMoveCarryEveryField)
{
    KvJsonDiagram source(true, R"({"shapes":[]})", R"([{"id":"s"}])");
    source.imageFolders = QStringList{QStringLiteral("/lib")};
    const KvJsonDiagram copy(source);
    EXPECT_EQ(copy.document, source.document);
    EXPECT_EQ(copy.styles.size(), 1u);
    EXPECT_TRUE(copy.selectable);
    EXPECT_EQ(copy.errorString(), source.errorString());
    EXPECT_EQ(copy.imageFolders, source.imageFolders);

    // A null target shows the move assignment replaces its state rather than leaving the old null
    // document.
    KvJsonDiagram target(false, "", "");
    ASSERT_TRUE(target.isNull());
    target = std::move(source);
    EXPECT_FALSE(target.isNull());
    EXPECT_TRUE(target.selectable);
    EXPECT_EQ(target.styles.count(QStringLiteral("s")), 1u);
    EXPECT_EQ(target.errorString(), copy.errorString());
}

// diagramNumber gives 0 for anything but a finite number within a magnitude limit; 1e6 passes and
// -1e7 and 1e300 do not, so the limit lies between them.
TEST(KvJsonDiagram, NumbersBeyondTheLimitReadAsMissing)
{
    struct Case { const char *json; double expected; };
    const Case cases[] = {
        {R"({"v":12.5})", 12.5}, {R"({"v":-3})", -3},  {R"({"v":1e300})", 0}, {R"({"v":-1e7})", 0},
        {R"({"v":"5"})", 0},     {R"({"v":null})", 0}, {R"({})", 0},           {R"({"v":1000000})", 1e6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const QJsonObject object = QJsonDocument::fromJson(c.json).object();
        EXPECT_EQ(diagramNumber(object, QLatin1String("v")), c.expected);
    }
    // Infinity and NaN are inserted through the API because JSON text cannot spell them.
    QJsonObject infinite;
    infinite.insert(QStringLiteral("v"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(diagramNumber(infinite, QLatin1String("v")), 0);
    QJsonObject nan;
    nan.insert(QStringLiteral("v"), std::nan(""));
    EXPECT_EQ(diagramNumber(nan, QLatin1String("v")), 0);
}
