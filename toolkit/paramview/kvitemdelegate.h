#pragma once

#include <QStyledItemDelegate>

namespace velden::config_toolkit::paramview {

/// The parameter tree's delegate: draws and edits as QStyledItemDelegate; its type tells
/// the size-hint pass that value texts may wrap.
class KvItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit KvItemDelegate(QObject *parent = nullptr);
    ~KvItemDelegate() override;

    /// The size QStyledItemDelegate::sizeHint gives the cell when it holds no size hint of
    /// its own, whether or not it holds one.
    QSize contentsSizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const;
};

} // namespace velden::config_toolkit::paramview
