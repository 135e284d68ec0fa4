#include "toolkit/paramview/kvcombobox.h"

#include <QAbstractItemView>

namespace velden::config_toolkit {

KvComboBox::KvComboBox(QWidget *parent) : QComboBox(parent)
{
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setFocusPolicy(Qt::StrongFocus);
}

KvComboBox::~KvComboBox() = default;

void KvComboBox::wheelEvent(QWheelEvent *event)
{
    // A wheel turned while scrolling past the box must not change its value.
    if (ignoreWheel || !hasFocus())
        return;
    QComboBox::wheelEvent(event);
}

void KvComboBox::showPopup()
{
    emit showingPopup();
    view()->setMinimumWidth(view()->sizeHintForColumn(0));
    QComboBox::showPopup();
}

void KvComboBox::hidePopup()
{
    emit hidingPopup();
    clearFocus();
    QComboBox::hidePopup();
}

} // namespace velden::config_toolkit
