#include "panels/kvgraphvizsvgreader.h"
#include "tests/common/qtprinters.h"
#include "tests/panels/kvsvgdiagramtestsupport.h"
#include "tests/paramview/imagetestsupport.h"

#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace velden::base_configurator;
using paramviewtest::CategoryLogCapture;
using svgdiagramtest::diagramFixture;

namespace {

QStringList list(std::initializer_list<const char *> texts)
{
    QStringList result;
    for (const char *text : texts)
        result.append(QString::fromUtf8(text));
    return result;
}

struct Expected
{
    const char *id;
    const char *title;
    QStringList tooltips;
    QStringList locationIds;
    QStringList texts;
    QStringList endpoints;
};

void expectElements(const std::vector<KvSvgDiagramElement> &elements, const std::vector<Expected> &expected)
{
    ASSERT_EQ(elements.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(elements[i].id, QLatin1String(expected[i].id));
        EXPECT_EQ(elements[i].title, QString::fromUtf8(expected[i].title));
        EXPECT_EQ(elements[i].tooltips, expected[i].tooltips);
        EXPECT_EQ(elements[i].locationIds, expected[i].locationIds);
        EXPECT_EQ(elements[i].texts, expected[i].texts);
        EXPECT_EQ(elements[i].endpoints, expected[i].endpoints);
    }
}

} // namespace

TEST(KvGraphvizSvgReader, DocumentsTable)
{
    const struct Case
    {
        const char *fixture;
        std::vector<Expected> expected;
    } cases[] = {
        // Names, classes, "NONE" and the link prefix match whatever their letter case.
        {"reader-letter-case.svg",
         {{"node1", "PA0", list({"Pin PA0"}), list({"port[0].pin[0]"}), list({"PA0"}), {}},
          {"edge1", "PA0:E->PA1:W", {}, {}, {}, list({"PA0:E->PA1:W", "PA0", "PA1"})}}},
        {"reader-first-child-not-graph.svg", {}},
        // No id, another class, a near-miss class, a non-group and a cluster's insides are skipped.
        {"reader-skipped-groups.svg",
         {{"node1", "kept", {}, {}, list({"PA0"}), {}},
          {"edge1", "kept->kept", {}, {}, {}, list({"kept->kept", "kept->kept"})}}},
        // A doubled prefix goes twice, a link without it adds nothing, an empty title counts,
        // "none" does not, the last title wins; all in document order.
        {"reader-links.svg",
         {{"node1", "last title", list({"UART 0 <tx>", ""}), list({"uart[0]", "port[0].pin[1]"}),
           list({"UART0", "PA1", "help"}), {}}}},
        // Ports give the two node names; no title gives no endpoints; no ports give the title twice;
        // an edge reads no links.
        {"reader-edges.svg",
         {{"edge1", "uart0:e->pa0:w", {}, {}, {}, list({"uart0:e->pa0:w", "uart0", "pa0"})},
          {"edge2", "", {}, {}, {}, {}},
          {"edge3", "uart0->pa1", {}, {}, {}, list({"uart0->pa1", "uart0->pa1"})},
          {"edge4", "SPI0:E->PB0:W", {}, {}, {}, list({"SPI0:E->PB0:W", "SPI0", "PB0"})}}},
        // Of several titles the last one names the nodes; the earlier ones join nothing.
        {"reader-edge-titles.svg",
         {{"edge1", "spi0:e->pb0:w", {}, {}, {}, list({"spi0:e->pb0:w", "spi0", "pb0"})},
          {"edge2", "", {}, {}, {}, list({""})}}},
        {"sample-device-pins.svg",
         {{"node1", "uart0", list({"UART 0"}), list({"uart[0]"}), list({"UART0"}), {}},
          {"node2", "pa0", list({"Pin PA0"}), list({"port[0].pin[0]"}), list({"PA0"}), {}},
          {"node3", "pa1", list({"Pin PA1", "UART 0 RX"}), list({"port[0].pin[1]", "uart[0]"}), list({"PA1", "RX"}),
           {}},
          {"node4", "pb0", list({"Pin PB0"}), list({"port[1].pin[0]"}), list({"PB0"}), {}},
          {"edge1", "uart0:e->pa0:w", {}, {}, {}, list({"uart0:e->pa0:w", "uart0", "pa0"})},
          {"edge2", "uart0:e->pa1:w", {}, {}, {}, list({"uart0:e->pa1:w", "uart0", "pa1"})}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string document = diagramFixture(c.fixture);
        ASSERT_FALSE(document.empty());
        expectElements(readGraphvizSvg(document), c.expected);
    }
}

TEST(KvGraphvizSvgReader, TooltipJoinsWithNewLines)
{
    KvSvgDiagramElement element;
    EXPECT_EQ(element.tooltip(), QString());
    element.tooltips = list({"a", "", "b"});
    EXPECT_EQ(element.tooltip(), QStringLiteral("a\n\nb"));
}

// A reader error ends every loop; what was read before it is the result.
TEST(KvGraphvizSvgReader, BrokenDocumentsEndWithWhatWasRead)
{
    const struct Case
    {
        const char *fixture;
        QStringList firstTexts;
    } cases[] = {{"reader-truncated.svg", list({"PA0"})}, {"reader-unclosed-group.svg", {}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::vector<KvSvgDiagramElement> elements = readGraphvizSvg(diagramFixture(c.fixture));
        // The complete node, then at most the one the error cut.
        ASSERT_GE(elements.size(), 1u);
        EXPECT_LE(elements.size(), 2u);
        EXPECT_EQ(elements.front().title, QStringLiteral("complete"));
        EXPECT_EQ(elements.front().texts, c.firstTexts);
    }
    for (const char *text : {"", "not xml at all", "<svg>", "<svg><g class='graph'>", "<html><g class='graph'/></html>"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(readGraphvizSvg(text).empty());
    }
}

TEST(KvGraphvizSvgReader, NodeAndEdgeLoopsStopAtAReaderError)
{
    const struct Case
    {
        const char *text;
        const char *title;
    } cases[] = {{"<g id='n' class='node'><title>t</title><a href='x'", "t"}, {"<g id='n' class='node'><g></h>", ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QXmlStreamReader reader(QString::fromUtf8(c.text));
        ASSERT_TRUE(reader.readNextStartElement());
        const KvSvgDiagramElement node = readGraphvizSvgNode(reader);
        EXPECT_EQ(node.id, QStringLiteral("n"));
        EXPECT_EQ(node.title, QString::fromUtf8(c.title));
        EXPECT_TRUE(reader.hasError());
        QXmlStreamReader edgeReader(QString::fromUtf8(c.text));
        ASSERT_TRUE(edgeReader.readNextStartElement());
        const KvSvgDiagramElement edge = readGraphvizSvgEdge(edgeReader);
        EXPECT_EQ(edge.title, QString::fromUtf8(c.title));
        EXPECT_TRUE(edgeReader.hasError());
    }
}

// Entities, outside pictures and oversized documents are refused with one warning; the
// external document type that the layout tools write is only a name and stays allowed.
TEST(KvGraphvizSvgReader, RefusedDocumentsTable)
{
    const std::string small = diagramFixture("reader-skipped-groups.svg");
    std::string oversized = small;
    oversized.insert(oversized.rfind("</svg>"), "<!--" + std::string(kSvgDiagramSizeLimit, ' ') + "-->");
    std::string atLimit = small;
    atLimit.insert(atLimit.rfind("</svg>"), "<!--" + std::string(kSvgDiagramSizeLimit - small.size() - 7, ' ') + "-->");
    ASSERT_EQ(atLimit.size(), kSvgDiagramSizeLimit);
    const std::string undeclared = "<svg><g class='graph'><g id='n' class='node'><title>&x;</title></g></g></svg>";

    const struct Case
    {
        const char *name;
        std::string document;
        bool accepted;
    } cases[] = {
        {"entities", diagramFixture("reader-doctype-entities.svg"), false},
        {"outside picture", diagramFixture("reader-outside-picture.svg"), false},
        {"over the limit", oversized, false},
        {"at the limit", atLimit, true},
        {"external document type", diagramFixture("sample-device-pins.svg"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.document.empty());
        CategoryLogCapture log("LOCAL");
        EXPECT_EQ(isAcceptableSvgDiagram(c.document), c.accepted);
        EXPECT_EQ(log.lines().size(), c.accepted ? 0 : 1) << log.text().toStdString();
        const std::vector<KvSvgDiagramElement> elements = readGraphvizSvg(c.document);
        EXPECT_EQ(elements.empty(), !c.accepted);
        EXPECT_EQ(log.lines().size(), c.accepted ? 0 : 2);
    }
    // An undeclared entity is an XML error: nothing is read past it.
    const std::vector<KvSvgDiagramElement> elements = readGraphvizSvg(undeclared);
    EXPECT_TRUE(elements.empty() || elements.front().title.isEmpty());
}
