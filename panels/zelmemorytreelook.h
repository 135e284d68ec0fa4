#pragma once

class QTreeWidget;
class QTreeWidgetItem;

namespace velden::base_configurator {

/// The look the regions and ranges trees share: the fixed-pitch font at the application
/// font's size, as tall as their rows, no vertical scroll bar or frame, header texts left and
/// top, no root decoration, single selection of whole rows, no editing in place.
void applyMemoryTreeLook(QTreeWidget *tree);

/// Greys the cell's text (the tree's disabled text colour) or gives it the active one.
void setTreeCellDimmed(const QTreeWidget *tree, QTreeWidgetItem *item, int column, bool dimmed);

} // namespace velden::base_configurator
