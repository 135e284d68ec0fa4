/*
 * A combo box that signals before its popup opens and closes, widens the popup to its widest
 * entry, and hands wheel events on while unfocused.
 */
#include "shared/widgets/zelcombobox.h"

#include <QAbstractItemView>
#include <QWheelEvent>

namespace tessaly::zel::shared_toolkit {

ZelComboBox::ZelComboBox(QWidget *parent) : QComboBox(parent) {}

ZelComboBox::~ZelComboBox() = default;

void ZelComboBox::showPopup()
{
    emit showingPopup();
    if (QAbstractItemView *popup = view())
        popup->setMinimumWidth(popup->sizeHintForColumn(0));
    QComboBox::showPopup();
}

void ZelComboBox::hidePopup()
{
    emit hidingPopup();
    // Dropping focus here lets a later wheel over the closed box scroll the view instead of
    // changing the choice.
    clearFocus();
    QComboBox::hidePopup();
}

void ZelComboBox::wheelEvent(QWheelEvent *event)
{
    if (hasFocus())
        QComboBox::wheelEvent(event);
    else
        event->ignore();
}

} // namespace tessaly::zel::shared_toolkit
