#pragma once

#include <QStyledItemDelegate>

namespace velden::config_toolkit {

/// Draws grid lines: under every cell, and right of every cell but the last column's.
class KvBaseDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit KvBaseDelegate(QObject *parent = nullptr);
    ~KvBaseDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

/// Has the delegate commit the editor (when it is a widget) and then close it without hint.
void commitAndCloseEditor(QAbstractItemDelegate *delegate, QObject *editor);

} // namespace velden::config_toolkit
