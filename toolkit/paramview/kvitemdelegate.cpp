/*
 * Gives the parameter tree a delegate that can measure a cell's contents directly with the style.
 */
#include "toolkit/paramview/kvitemdelegate.h"

#include <QApplication>
#include <QStyle>
#include <QWidget>

namespace velden::config_toolkit::paramview {

KvItemDelegate::KvItemDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

KvItemDelegate::~KvItemDelegate() = default;

QSize KvItemDelegate::contentsSizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    // initStyleOption fills in the text, font and icon from the model, so the style measures the
    // real contents. The widget's own style takes precedence over the application's.
    initStyleOption(&opt, index);
    QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    return style->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), option.widget);
}

} // namespace velden::config_toolkit::paramview
