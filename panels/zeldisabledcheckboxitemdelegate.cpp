/*
 * Paints each cell through the styled delegate, but with the enabled state cleared wherever the
 * index has no model or is not user-checkable.
 */
#include "panels/zeldisabledcheckboxitemdelegate.h"

namespace velden::base_configurator {

ZelDisabledCheckboxItemDelegate::~ZelDisabledCheckboxItemDelegate() = default;

void ZelDisabledCheckboxItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                            const QModelIndex &index) const
{
    QStyleOptionViewItem copy(option);
    if (!index.model() || !(index.flags() & Qt::ItemIsUserCheckable))
        copy.state &= ~QStyle::State_Enabled;
    QStyledItemDelegate::paint(painter, copy, index);
}

} // namespace velden::base_configurator
