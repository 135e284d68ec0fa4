/*
 * Exposes the styled delegate's protected initStyleOption through initOption, so a tree can read
 * the exact option a row is painted with.
 */
#include "app/kvitemdelegate.h"

namespace velden::base_configurator {

KvItemDelegate::KvItemDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

KvItemDelegate::~KvItemDelegate() = default;

void KvItemDelegate::initOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    initStyleOption(option, index);
}

} // namespace velden::base_configurator
