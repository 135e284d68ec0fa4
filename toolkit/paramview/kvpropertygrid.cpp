/*
 * Shows a hint label (page 0) while no collection is set and a two-column tree (page 1) otherwise.
 * Column 0 is drawn by KvBaseDelegate and column 1 by KvPropertyDelegate over a KvPropertyModel.
 * Every dataChanged of the model, including those emitted by the delegate after combo edits, is
 * re-emitted as propertyValueChanged.
 */
#include "toolkit/paramview/kvpropertygrid.h"

#include "toolkit/paramview/kvbasedelegate.h"
#include "toolkit/paramview/kvpropertydelegate.h"
#include "toolkit/paramview/kvpropertymodel.h"

#include <QHeaderView>
#include <QLabel>
#include <QStackedLayout>
#include <QTreeView>
#include <QVBoxLayout>

namespace velden::config_toolkit {

KvPropertyGrid::KvPropertyGrid(QWidget *parent) : QWidget(parent)
{
    view = new QTreeView(this);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSortingEnabled(false);
    // Both delegates are parented to the grid, so they live as long as the grid does.
    view->setItemDelegateForColumn(0, new KvBaseDelegate(this));
    view->setItemDelegateForColumn(1, new KvPropertyDelegate(this));
    // Moving the current cell opens its editor at once; together with the delegate's showPopup,
    // choice lists drop down as soon as a value cell is reached.
    view->setEditTriggers(QAbstractItemView::CurrentChanged);

    model = new KvPropertyModel(this);
    view->setModel(model);
    view->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    view->header()->setSectionResizeMode(1, QHeaderView::Stretch);

    auto *treePage = new QWidget(this);
    auto *treeLayout = new QVBoxLayout;
    treeLayout->setSpacing(0);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    treeLayout->addWidget(view);
    treePage->setLayout(treeLayout);

    auto *hint = new QLabel(tr("Select a widget or electrode from the tree."));
    hint->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    hint->setFrameStyle(QFrame::StyledPanel);

    pages = new QStackedLayout;
    // The order of the two pages fixes indexes 0 and 1, which setProperties switches between.
    pages->addWidget(hint);
    pages->addWidget(treePage);
    setLayout(pages);

    connect(model, &QAbstractItemModel::dataChanged, this, &KvPropertyGrid::propertyValueChanged);
}

KvPropertyGrid::~KvPropertyGrid() = default;

void KvPropertyGrid::setProperties(KvProperties *collection)
{
    // The model is rebuilt for null as well, so the old collection's rows are dropped before the
    // hint page is shown.
    model->rebuildTree(collection);
    if (!collection) {
        pages->setCurrentIndex(0);
        return;
    }
    pages->setCurrentIndex(1);
    expandAll();
}

void KvPropertyGrid::collapseAll()
{
    view->collapseAll();
}

void KvPropertyGrid::expandAll()
{
    view->expandAll();
}

} // namespace velden::config_toolkit
