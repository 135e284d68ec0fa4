// Diagram JSON and style JSON from the input (split at the first NUL byte; without one the
// style text is "[]"), parsed into a diagram record and built into the diagram view's scene,
// then painted small. Nothing may throw or crash; every shape item is either reported loose
// or sits in exactly one group, and the scene rectangle covers the items.
#include "fuzz/kvfuzzrecord.h"
#include "panels/kvdiagramscenebuilder.h"
#include "panels/kvgraphicsview.h"
#include "panels/kvjsondiagram.h"

#include <QApplication>
#include <QGraphicsItemGroup>
#include <QImage>
#include <QJsonObject>
#include <QPainter>
#include <QSet>

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace velden::base_configurator;

namespace {

void quietMessages(QtMsgType, const QMessageLogContext &, const QString &) {}

KvGraphicsView &view()
{
    static KvGraphicsView *v = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler(&quietMessages);
        static int argc = 1;
        static char name[] = "diagramscene_fuzz";
        static char *argv[] = {name, nullptr};
        new QApplication(argc, argv);
        return new KvGraphicsView;
    }();
    return *v;
}

} // namespace

// Fontconfig keeps caches of the fonts the first text of a drawing looks up; they are the
// system's, not ours.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    KvGraphicsView &v = view();
    const auto *begin = reinterpret_cast<const char *>(data);
    const auto *separator = static_cast<const char *>(std::memchr(begin, '\0', size));
    const QByteArray diagramJson(begin, separator ? qsizetype(separator - begin) : qsizetype(size));
    const QByteArray styleJson = separator ? QByteArray(separator + 1, qsizetype(size - (separator + 1 - begin)))
                                           : QByteArrayLiteral("[]");
    const KvJsonDiagram diagram(size % 2 == 0, diagramJson, styleJson);
    kvfuzz::check(!diagram.errorString().isEmpty());
    kvfuzz::check(diagram.styles.empty() || !diagram.isNull());

    QGraphicsScene *scene = v.scene();
    QSet<QGraphicsItem *> loose;
    int groups = 0;
    populateDiagramScene(
        diagram, scene, {{QStringLiteral("P0"), QStringLiteral("<p>locked</p>")}}, {{QStringLiteral("s0"), QString()}},
        [&](QGraphicsItem *item) {
            kvfuzz::check(item && item->scene() == scene && !item->group());
            loose.insert(item);
        },
        [&](QJsonObject &, QGraphicsItemGroup *group, QList<QString> &) {
            kvfuzz::check(group && !group->childItems().isEmpty());
            ++groups;
        },
        [&](QJsonObject &, QGraphicsItemGroup *group, QString &) {
            kvfuzz::check(group && !group->childItems().isEmpty());
            kvfuzz::check(!group->flags().testFlag(QGraphicsItem::ItemIsSelectable));
            ++groups;
        });

    int topLevelGroups = 0;
    for (QGraphicsItem *item : scene->items()) {
        if (item->type() == QGraphicsItemGroup::Type) {
            ++topLevelGroups;
            continue;
        }
        // A shape is loose, or belongs to one group (directly or under its body).
        kvfuzz::check(loose.contains(item) != bool(item->group()));
        diagram.styleNameForItem(item, {});
    }
    kvfuzz::check(topLevelGroups == groups);
    // An item without extent (an image that did not load) has nothing to cover.
    const QRectF bounds = scene->itemsBoundingRect();
    kvfuzz::check(bounds.isEmpty() || scene->sceneRect().contains(bounds));

    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    scene->render(&painter);
    return 0;
}
