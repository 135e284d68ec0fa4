#pragma once

#include <QStyledItemDelegate>

namespace velden::base_configurator {

/// Draws rows whose check box the user may not toggle as disabled.
class ZelDisabledCheckboxItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    ~ZelDisabledCheckboxItemDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace velden::base_configurator
