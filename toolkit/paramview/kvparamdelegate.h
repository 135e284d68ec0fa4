#pragma once

#include <QStyledItemDelegate>

namespace velden::config_toolkit::paramview {

/// An item delegate that draws light grid lines below each cell and right of every cell
/// but the last column's.
class KvParamDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit KvParamDelegate(QObject *parent = nullptr);
    ~KvParamDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace velden::config_toolkit::paramview
