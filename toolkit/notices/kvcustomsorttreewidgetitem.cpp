/*
 * Orders notice-list rows by the notice set's sort key for the sorted column. Two non-negative
 * integer keys compare as numbers, any other pair compares by naturalCompare on their texts, and
 * the notice index stored in the row breaks ties.
 */
#include "toolkit/notices/kvcustomsorttreewidgetitem.h"

#include "toolkit/core/kvnaturalcompare.h"
#include "toolkit/notices/kvnoticeset.h"

#include <QVariant>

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
    // An item not yet in a tree sorts by column 0.
    const int column = tree ? tree->sortColumn() : 0;
    const int index = data(column, Qt::UserRole).toInt();
    const int otherIndex = other.data(column, Qt::UserRole).toInt();
    if (m_noticeSet) {
        const QVariant key = m_noticeSet->data(index, column, Qt::UserRole);
        const QVariant otherKey = m_noticeSet->data(otherIndex, column, Qt::UserRole);
        // Type codes are not negative: as numbers they order as their decimal texts do.
        const bool codes = key.typeId() == QMetaType::Int && otherKey.typeId() == QMetaType::Int && key.toInt() >= 0
                           && otherKey.toInt() >= 0;
        // The two comparisons give -1, 0 or 1 without subtracting, so keys far apart cannot
        // overflow.
        const int order = codes ? (key.toInt() > otherKey.toInt()) - (key.toInt() < otherKey.toInt())
                                : naturalCompare(key.toString(), otherKey.toString());
        if (order != 0)
            return order < 0;
    }
    // Equal keys, or a missing notice set, order by notice index, so ties keep list order.
    return index < otherIndex;
}

} // namespace velden::config_toolkit
