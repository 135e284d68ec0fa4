/*
 * Implements the width bookkeeping and sizes of the three outset content widgets. Each stores the
 * width the frame grants through assignControlledWidth and answers sizeForWidth with that width
 * and a height for it. The image and the SVG get their height from scaledHeightForWidth with their
 * own natural size, and the label uses its heightForWidth.
 */
#include "toolkit/paramview/zeloutsetparamwidget.h"

#include "toolkit/core/kvtoolkiticons.h"

namespace velden::config_toolkit {

bool ZelWidthControlledWidget::assignControlledWidth(int width)
{
    if (m_controlledWidth == width)
        return false;
    m_controlledWidth = width;
    return true;
}

} // namespace velden::config_toolkit

namespace velden::config_toolkit::paramview {

ZelOutsetParamImageWidget::ZelOutsetParamImageWidget(const QString &filePath) : ZelParamImageWidget(filePath) {}

ZelOutsetParamImageWidget::~ZelOutsetParamImageWidget() = default;

void ZelOutsetParamImageWidget::setControlledWidth(int width)
{
    assignControlledWidth(width);
}

QSize ZelOutsetParamImageWidget::sizeForWidth(int width) const
{
    return QSize(width, scaledHeightForWidth(width, imageSize()));
}

QSize ZelOutsetParamImageWidget::sizeHint() const
{
    // Without a granted width, the current widget width is used.
    return sizeForWidth(controlledWidth().value_or(width()));
}

ZelOutsetParamLabelWidget::ZelOutsetParamLabelWidget(const QString &message) : ZelParamLabelWidget(message)
{
    setContentsMargins(4, 4, 4, 4);
}

ZelOutsetParamLabelWidget::~ZelOutsetParamLabelWidget() = default;

void ZelOutsetParamLabelWidget::setControlledWidth(int width)
{
    assignControlledWidth(width);
}

QSize ZelOutsetParamLabelWidget::sizeForWidth(int width) const
{
    return QSize(width, heightForWidth(width));
}

QSize ZelOutsetParamLabelWidget::sizeHint() const
{
    // Before a width is granted, the label falls back to QLabel's own size hint.
    if (controlledWidth())
        return sizeForWidth(*controlledWidth());
    return QLabel::sizeHint();
}

ZelOutsetParamSvgWidget::ZelOutsetParamSvgWidget(const QString &filePath,
                                                 const std::map<QString, QString> &substitutions, QWidget *parent)
    : ZelSvgWidget(filePath, substitutions, parent)
{
}

ZelOutsetParamSvgWidget::~ZelOutsetParamSvgWidget() = default;

void ZelOutsetParamSvgWidget::setControlledWidth(int width)
{
    assignControlledWidth(width);
}

QSize ZelOutsetParamSvgWidget::sizeForWidth(int width) const
{
    // The height comes from scaledHeightForWidth with the SVG's default size.
    return QSize(width, scaledHeightForWidth(width, svgDefaultSize(this)));
}

QSize ZelOutsetParamSvgWidget::sizeHint() const
{
    return sizeForWidth(controlledWidth().value_or(width()));
}

} // namespace velden::config_toolkit::paramview
