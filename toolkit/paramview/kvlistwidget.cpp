/*
 * Sizes the dialog lists to their widest entry and builds the layout that the goto and
 * parameter-choice dialogs share.
 */
#include "toolkit/paramview/kvlistwidget.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QVBoxLayout>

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
    // A negative difference means the viewport is still wider than the widget, so only the frame's
    // two edges are counted.
    if (chrome < 0)
        chrome = 2 * frameWidth();
    // For example, a widest entry of 180 pixels plus 20 pixels of frame and scroll bar gives 200.
    // The height stays the scroll area's.
    hint.setWidth(sizeHintForColumn(0) + chrome);
    return hint;
}

void layOutListDialog(QDialog *dialog, QWidget *label, QWidget *filterBox, KvListWidget *list)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);

    auto *layout = new QVBoxLayout;
    layout->addWidget(label);
    layout->addWidget(filterBox);
    layout->addWidget(list);
    layout->addWidget(buttons);
    dialog->setLayout(layout);
}

} // namespace velden::config_toolkit::paramview::impl
