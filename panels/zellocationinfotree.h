#pragma once

#include "panels/kvlocationinfodisplaymode.h"

#include <QProxyStyle>
#include <QTreeWidget>

namespace velden::base_configurator {

/// Data roles of the location tree's rows (column 0 unless stated).
enum ZelLocationInfoRole : int {
    LocationIdRole = Qt::UserRole,           // empty on group rows
    PersonalityChoicesRole = Qt::UserRole + 1,
    FilterTextRole = Qt::UserRole + 3,       // per column
    ItemPathRole = Qt::UserRole + 4,
    DisplayModeRole = Qt::UserRole + 5,
    ItemNameRole = Qt::UserRole + 6,
};

/// The resources of a device: group rows, location rows with their enable check box,
/// aliases and personality.
class ZelLocationInfoTree : public QTreeWidget
{
public:
    /// Draws the "add" image for the check box of a dynamic location that is not enabled.
    class KvCheckboxStyle : public QProxyStyle
    {
    public:
        ~KvCheckboxStyle() override;
        void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                           const QWidget *widget) const override;
    };

    ZelLocationInfoTree();
    ~ZelLocationInfoTree() override;
};

/// The columns, headers and sizes the panel gives its tree.
void setUpLocationInfoTree(QTreeWidget *tree);

} // namespace velden::base_configurator
