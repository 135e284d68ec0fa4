// The route editor's diagram from the input: the text before the first NUL byte is the
// diagram JSON (the style JSON is a fixed table of two styles), built into an editor scene
// and drawn in both edit modes with every shape styled; the text after it is a list of ids,
// one a line, each parsed as bus notation and looked up in the element map, which then
// marks it in route, locked and in the selected net. Nothing may throw or crash; a look-up
// is never null, its entry stays found, and a bus range contains only indices within it.
#include "fuzz/kvfuzzrecord.h"
#include "panels/kveditorgraphicsview.h"
#include "panels/kveditorjsondiagram.h"

#include <QApplication>
#include <QGraphicsItem>

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace velden::base_configurator;

namespace {

void quietMessages(QtMsgType, const QMessageLogContext &, const QString &) {}

KvEditorGraphicsScene &scene()
{
    static KvEditorGraphicsScene *s = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler(&quietMessages);
        static int argc = 1;
        static char name[] = "editordiagram_fuzz";
        static char *argv[] = {name, nullptr};
        new QApplication(argc, argv);
        return new KvEditorGraphicsScene;
    }();
    return *s;
}

const QByteArray kStyles = R"([
    {"id":"a","styleNormal":{"brush":{"color":"010101"}},"styleSelectable":{"pen":{"color":"020202","width":1}}},
    {"id":"b","styleError":{"brush":{"color":"030303"}},"styleSelected":{"brush":{"color":"040404"}}}])";

} // namespace

extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    KvEditorGraphicsScene &s = scene();
    const auto *begin = reinterpret_cast<const char *>(data);
    const auto *separator = static_cast<const char *>(std::memchr(begin, '\0', size));
    const QByteArray diagramJson(begin, separator ? qsizetype(separator - begin) : qsizetype(size));
    const QString idText = separator ? QString::fromUtf8(separator + 1, qsizetype(size - (separator + 1 - begin)))
                                     : QString();

    KvEditorElementMap elements;
    KvEditorJsonDiagram diagram(&elements, &s, diagramJson, kStyles);
    diagram.buildScene();
    kvfuzz::check(elements.size() <= diagram.groups().size());

    KvShapeStyleMap styles;
    int n = 0;
    for (QGraphicsItem *item : s.items())
        styles.emplace(item->data(256).toString(), (n++ % 3 == 0) ? QStringLiteral("missing")
                                                   : (n % 2 ? QStringLiteral("a") : QStringLiteral("b")));

    for (const QString &id : idText.split(QLatin1Char('\n'))) {
        if (const auto range = parseBusRange(id)) {
            kvfuzz::check(!range->name.isEmpty());
            if (range->contains(id.mid(0, range->name.size()) + QStringLiteral("1")))
                kvfuzz::check(range->lower <= 1 && 1 <= range->upper);
        }
        const KvEditorElementPtr element = elements.element(id);
        kvfuzz::check(bool(element));
        kvfuzz::check(elements.element(id) == element);
        element->inRoute = id.size() % 2;
        element->locked = id.size() % 3 == 0;
        element->inSelectedNet = id.size() % 5 == 0;
    }
    for (const int mode : {0, 1}) {
        s.editMode = mode;
        diagram.applyEditorStyles(QStringList{idText.left(16)}, styles);
        kvfuzz::check(s.selectedItems().isEmpty());
    }
    diagram.clearSelection();
    kvfuzz::check(elements.selectedNetElements().isEmpty());
    return 0;
}
