#pragma once

#include <QTreeWidgetItem>

namespace velden::config_toolkit {

class KvNoticeSet;

/// A row of the notice list. Rows keep their notice's index under Qt::UserRole and sort
/// by the notice set's sort keys in natural order, ties by list order.
class KvCustomSortTreeWidgetItem : public QTreeWidgetItem
{
public:
    /// The set is not owned and must outlive the item.
    KvCustomSortTreeWidgetItem(const KvNoticeSet *noticeSet, QTreeWidget *parent);
    ~KvCustomSortTreeWidgetItem() override;

    bool operator<(const QTreeWidgetItem &other) const override;

private:
    const KvNoticeSet *m_noticeSet;
};

} // namespace velden::config_toolkit
