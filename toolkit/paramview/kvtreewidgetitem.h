#pragma once

#include <QString>
#include <QTreeWidgetItem>

namespace velden::config_toolkit {
class ZelParamView;
}

namespace velden::config_toolkit::paramview {

/// A row of the parameter tree, ordered naturally by the text of its tree's sort column.
class KvTreeWidgetItem : public QTreeWidgetItem
{
public:
    KvTreeWidgetItem();
    ~KvTreeWidgetItem() override;

    /// Natural order: digit runs as numbers, letters without regard to case.
    bool operator<(const QTreeWidgetItem &other) const override;
};

/// The prefix of a group row's id.
QString groupIdPrefix();

/// The record stored on every column of a group row.
ZelParamView makeGroupRecord(const QString &groupName);

/// A group row for the group name, with its id and record on the first columnCount columns.
KvTreeWidgetItem *makeGroupItem(const QString &groupName, int columnCount);

} // namespace velden::config_toolkit::paramview
