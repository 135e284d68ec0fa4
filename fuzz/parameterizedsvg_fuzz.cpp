// A parameterized SVG file and its substitutions, both taken from the input: the input up to
// the first NUL byte is the substitution list ("name=value" lines), the rest the file. Reading,
// checking and drawing must end without crash, and the replacement text stays within its cap.
#include "fuzz/fuzzscratchfile.h"
#include "toolkit/paramview/zelparameterizedsvg.h"
#include "toolkit/paramview/zelsvgwidget.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>

using namespace velden::config_toolkit;

namespace {

void quietMessages(QtMsgType, const QMessageLogContext &, const QString &) {}

QApplication &application()
{
    static QApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler(&quietMessages);
        static int argc = 1;
        static char name[] = "parameterizedsvg_fuzz";
        static char *argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

std::map<QString, QString> substitutionsFrom(const QByteArray &bytes)
{
    std::map<QString, QString> result;
    for (const QByteArray &line : bytes.split('\n')) {
        const int equals = line.indexOf('=');
        if (equals > 0)
            result[QString::fromUtf8(line.left(equals))] = QString::fromUtf8(line.mid(equals + 1));
    }
    return result;
}

} // namespace

// Fontconfig keeps caches of the fonts the first text of a drawing looks up; they are the
// system's, not ours.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    application();
    const auto *begin = reinterpret_cast<const char *>(data);
    const auto *separator = static_cast<const char *>(std::memchr(begin, '\0', size));
    const size_t listSize = separator ? size_t(separator - begin) : 0;
    const size_t fileOffset = separator ? listSize + 1 : 0;
    const std::map<QString, QString> substitutions = substitutionsFrom(QByteArray(begin, qsizetype(listSize)));
    const QString path = kvfuzz::writeScratchFile(QStringLiteral("picture.svg"), data + fileOffset, size - fileOffset);

    const KvResultOrError<ZelParameterizedSvg> svg = readParameterizedSvg(path);
    if (svg.isError() == svg.hasValue())
        std::abort();
    checkParameterizedSvg(path, substitutions, QStringLiteral("fuzz"));

    ZelSvgWidget widget(path, substitutions, nullptr);
    const QSize defaultSize = svgDefaultSize(&widget);
    if (defaultSize.width() < 0 || defaultSize.height() < 0)
        std::abort();
    widget.resize(64, 64);
    if (widget.sizeHint().height() < 0)
        std::abort();
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    widget.renderer()->render(&painter, QRectF(0, 0, 32, 32));
    return 0;
}
