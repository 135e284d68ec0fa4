#pragma once

#include <QFlags>
#include <QMetaType>
#include <QStyledItemDelegate>

namespace velden::base_configurator {

/// The sides of a cell that get a dotted border (the gap rows of the regions trees).
enum class ZelBorderType {
    TopBorder = 1,
    RightBorder = 2,
    BottomBorder = 4,
    LeftBorder = 8,
};
Q_DECLARE_FLAGS(ZelBorderTypes, ZelBorderType)

/// The item data role that holds a cell's ZelBorderTypes.
constexpr int kBorderTypeRole = Qt::UserRole + 1;

/// Registers ZelBorderTypes with the meta-type system under its flags name.
void registerBorderTypeMetaType();

/// Paints each cell as QStyledItemDelegate does, then a dotted line on every side that the
/// cell's ZelBorderTypes (kBorderTypeRole) name, one pixel inside the cell, in the painter's
/// pen colour and one pixel wide at any scale.
class ZelMemoryRegionDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit ZelMemoryRegionDelegate(QObject *parent = nullptr);
    ~ZelMemoryRegionDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace velden::base_configurator

Q_DECLARE_OPERATORS_FOR_FLAGS(velden::base_configurator::ZelBorderTypes)
