#include "panels/zelmemoryusedtree.h"

#include <QHeaderView>

namespace velden::base_configurator {

ZelMemoryUsedTree::ZelMemoryUsedTree(QWidget *parent) : QTreeWidget(parent)
{
    setSelectionMode(QAbstractItemView::NoSelection);
    setColumnCount(1);
    setHeaderHidden(true);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
}

ZelMemoryUsedTree::~ZelMemoryUsedTree() = default;

} // namespace velden::base_configurator
