/*
 * Builds the two widgets that stand in for an image parameter's editor: a raster picture scaled to
 * the label's width and height, and a word-wrapped message label.
 */
#include "toolkit/paramview/zelparamimagewidget.h"

#include "toolkit/core/kvdiagrambackground.h"
#include "toolkit/core/kvtoolkiticons.h"

namespace velden::config_toolkit::paramview {

ZelParamImageWidget::ZelParamImageWidget(const QString &filePath)
{
    setDiagramBackground(this);
    m_pixmap = QPixmap(filePath);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The contents stretch to the label, and the maximum size equal to the pixmap keeps it from
    // growing past its natural size; an undecodable file gives an empty size.
    setScaledContents(true);
    setMaximumSize(m_pixmap.size());
    setPixmap(m_pixmap);
}

ZelParamImageWidget::~ZelParamImageWidget() = default;

QSize ZelParamImageWidget::sizeHint() const
{
    // The hint follows the current width, and its height comes from scaledHeightForWidth with the
    // picture's natural size.
    return QSize(width(), heightForWidth(width()));
}

QSize ZelParamImageWidget::minimumSizeHint() const
{
    return QSize(16, heightForWidth(16));
}

int ZelParamImageWidget::heightForWidth(int width) const
{
    return scaledHeightForWidth(width, imageSize());
}

bool ZelParamImageWidget::hasHeightForWidth() const
{
    return true;
}

ZelParamLabelWidget::ZelParamLabelWidget(const QString &message) : m_message(message)
{
    // The path in the message comes from the back end.
    setTextFormat(Qt::PlainText);
    setText(message);
    setWordWrap(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setScaledContents(true);
    // The fixed 16 and 12 are added to the label's own hinted width, taken after word wrap has
    // been enabled.
    setMinimumWidth(QLabel::sizeHint().width() + 16 + 12);
}

ZelParamLabelWidget::~ZelParamLabelWidget() = default;

void setMinimumWidthToHint(QWidget *widget)
{
    widget->setMinimumWidth(widget->minimumSizeHint().width());
}

} // namespace velden::config_toolkit::paramview
