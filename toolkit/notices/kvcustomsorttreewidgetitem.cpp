#include "toolkit/notices/kvcustomsorttreewidgetitem.h"

#include "toolkit/core/kvnaturalcompare.h"
#include "toolkit/notices/kvnoticeset.h"

namespace velden::config_toolkit {

KvCustomSortTreeWidgetItem::KvCustomSortTreeWidgetItem(const KvNoticeSet *noticeSet, QTreeWidget *parent)
    : QTreeWidgetItem(parent, 0)
    , m_noticeSet(noticeSet)
{
}

KvCustomSortTreeWidgetItem::~KvCustomSortTreeWidgetItem() = default;

bool KvCustomSortTreeWidgetItem::operator<(const QTreeWidgetItem &other) const
{
    const QTreeWidget *tree = treeWidget();
    const int column = tree ? tree->sortColumn() : 0;
    const int index = data(column, Qt::UserRole).toInt();
    const int otherIndex = other.data(column, Qt::UserRole).toInt();
    if (m_noticeSet) {
        const QString key = m_noticeSet->data(index, column, Qt::UserRole).toString();
        const QString otherKey = m_noticeSet->data(otherIndex, column, Qt::UserRole).toString();
        const int order = naturalCompare(key, otherKey);
        if (order != 0)
            return order < 0;
    }
    return index < otherIndex;
}

} // namespace velden::config_toolkit
