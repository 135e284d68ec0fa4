#include "toolkit/paramview/kvlistwidget.h"

namespace velden::config_toolkit::paramview::impl {

KvListWidget::KvListWidget(QWidget *parent) : QListWidget(parent)
{
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
}

KvListWidget::~KvListWidget() = default;

QSize KvListWidget::sizeHint() const
{
    QSize hint = QAbstractScrollArea::sizeHint();
    // Frame and scroll bar; before the first layout the viewport keeps its initial size.
    int chrome = width() - viewport()->width();
    if (chrome < 0)
        chrome = 2 * frameWidth();
    hint.setWidth(sizeHintForColumn(0) + chrome);
    return hint;
}

} // namespace velden::config_toolkit::paramview::impl
