// The input as one SVG document: read by the node-and-edge reader, then drawn twice side by
// side into a scene by the SVG diagram record, its unconnected items hidden and a location of
// it selected. Nothing may hang, throw or crash; every accepted element becomes one item,
// and each rebuild leaves one renderer per accepted document.
#include "fuzz/kvfuzzrecord.h"
#include "panels/kvgraphvizsvgreader.h"
#include "panels/kvsvgdiagram.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QSvgRenderer>

#include <cstddef>
#include <cstdint>
#include <string>

using namespace velden::base_configurator;

namespace {

void quietMessages(QtMsgType, const QMessageLogContext &, const QString &) {}

QGraphicsView &view()
{
    static QGraphicsView *v = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler(&quietMessages);
        static int argc = 1;
        static char name[] = "svgdiagram_fuzz";
        static char *argv[] = {name, nullptr};
        new QApplication(argc, argv);
        return new QGraphicsView(new QGraphicsScene);
    }();
    return *v;
}

} // namespace

extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QGraphicsView &v = view();
    const std::string document(reinterpret_cast<const char *>(data), size);
    const bool accepted = isAcceptableSvgDiagram(document);
    const std::vector<KvSvgDiagramElement> elements = readGraphvizSvg(document);
    kvfuzz::check(accepted || elements.empty());
    for (const KvSvgDiagramElement &element : elements) {
        // An edge's endpoints begin with its title; a node has none.
        kvfuzz::check(element.endpoints.isEmpty() || element.endpoints.first() == element.title);
        kvfuzz::check(element.endpoints.isEmpty() || element.locationIds.isEmpty());
    }

    KvSvgDiagram diagram({document, document});
    QGraphicsScene *scene = v.scene();
    diagram.rebuildScene(scene);
    kvfuzz::check(scene->items().size() == qsizetype(2 * elements.size()));
    kvfuzz::check(scene->findChildren<QSvgRenderer *>().size() == (accepted ? 2 : 0));
    KvSvgDiagram::setUnconnectedItemsVisible(scene, false);
    if (!elements.empty() && !elements.front().locationIds.isEmpty())
        KvSvgDiagram::selectLocation(&v, elements.front().locationIds.first());
    KvSvgDiagram::setUnconnectedItemsVisible(scene, true);
    diagram.update(scene, {"NOREPLACE"});
    kvfuzz::check(scene->items().size() == qsizetype(2 * elements.size()));
    return 0;
}
