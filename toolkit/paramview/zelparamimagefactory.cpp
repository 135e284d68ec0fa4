/*
 * Chooses and builds the widget for an image parameter, once for the parameter tree and once for
 * display outside it. Both factories share imageKind, so the same parameter always gets the same
 * kind of widget: a message label when the path is empty or the file is absent, an SVG widget when
 * substitutions exist, otherwise a raster picture. Both give the result the same object name.
 */
#include "toolkit/paramview/zelparamimagefactory.h"

#include "toolkit/paramview/zeloutsetparamwidget.h"
#include "toolkit/paramview/zelparamview.h"

#include <QCoreApplication>
#include <QFile>

namespace velden::config_toolkit::paramview {

namespace {

const char *const kObjectName = "TEST_IMAGE_EDITOR";

enum class ImageKind { Message, Svg, Raster };

/// The kind of widget for the parameter, with the message for ImageKind::Message.
ImageKind imageKind(const ZelParamView &param, QString *message)
{
    // The empty check runs before the existence check, so an empty path gets its own message
    // rather than "Image not found".
    const QString path = param.value();
    if (path.isEmpty()) {
        *message = QCoreApplication::translate("ZelParamImage", "No image file specified in parameter default field");
        return ImageKind::Message;
    }
    if (!QFile::exists(path)) {
        *message = QCoreApplication::translate("ZelParamImage", "Image not found: %1").arg(path);
        return ImageKind::Message;
    }
    // An SVG file without any substitutions takes the raster branch, so the image info alone does
    // not select the SVG widget.
    if (param.imageInfo() && !param.imageInfo()->substitutions().empty())
        return ImageKind::Svg;
    return ImageKind::Raster;
}

} // namespace

QWidget *createImageParamEditor(const ZelParamView &param, QWidget *parent)
{
    QString message;
    QWidget *widget = nullptr;
    switch (imageKind(param, &message)) {
    case ImageKind::Message:
        widget = new ZelParamLabelWidget(message);
        break;
    case ImageKind::Svg:
        widget = new ZelSvgWidget(param.value(), param.imageInfo()->substitutions(), parent);
        break;
    case ImageKind::Raster:
        widget = new ZelParamImageWidget(param.value());
        // Only the raster picture has its minimum width pinned to its minimum size hint.
        setMinimumWidthToHint(widget);
        break;
    }
    widget->setObjectName(QLatin1String(kObjectName));
    return widget;
}

IZelOutsetParamWidget *createImageParamWidget(const ZelParamView &param, QWidget *parent)
{
    QString message;
    IZelOutsetParamWidget *result = nullptr;
    switch (imageKind(param, &message)) {
    case ImageKind::Message:
        result = new ZelOutsetParamLabelWidget(message);
        break;
    case ImageKind::Svg:
        result = new ZelOutsetParamSvgWidget(param.value(), param.imageInfo()->substitutions(), parent);
        break;
    case ImageKind::Raster: {
        auto *image = new ZelOutsetParamImageWidget(param.value());
        setMinimumWidthToHint(image);
        result = image;
        break;
    }
    }
    // The interface type need not be a widget, so the name is set only when the object really is
    // one.
    if (auto *widget = dynamic_cast<QWidget *>(result))
        widget->setObjectName(QLatin1String(kObjectName));
    return result;
}

} // namespace velden::config_toolkit::paramview
