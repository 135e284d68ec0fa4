/*
 * Gives the regions and ranges trees one shared look, and greys or restores the text of single
 * cells.
 */
#include "panels/zelmemorytreelook.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHeaderView>
#include <QTreeWidget>

namespace velden::base_configurator {

void applyMemoryTreeLook(QTreeWidget *tree)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The system fixed-pitch family is used at the application font's point size, so the trees
    // match the surrounding text in size.
    font.setPointSizeF(QApplication::font().pointSizeF());
    tree->setFont(font);
    tree->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tree->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignTop);
    tree->setFrameShape(QFrame::NoFrame);
    tree->setRootIsDecorated(false);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void setTreeCellDimmed(const QTreeWidget *tree, QTreeWidgetItem *item, int column, bool dimmed)
{
    // The brush comes from the tree's own palette, Disabled or Active group, so undimming sets the
    // tree's normal text colour again.
    item->setForeground(column, tree->palette().brush(dimmed ? QPalette::Disabled : QPalette::Active, QPalette::Text));
}

} // namespace velden::base_configurator
