/*
 * Orders parameter rows by natural comparison of their tree's sort-column text, and builds the
 * rows that stand for a group of parameters. A group row stores the same id (prefix plus group
 * name) and the same record under fixed user roles on each of its first columnCount columns. Code
 * reading role data from any of those columns of a group row therefore sees one id and one record.
 */
#include "toolkit/paramview/kvtreewidgetitem.h"

#include "toolkit/core/kvnaturalcompare.h"
#include "toolkit/paramview/zelparamview.h"

#include <QTreeWidget>
#include <QVariant>

namespace velden::config_toolkit::paramview {

namespace {

QString sortText(const QTreeWidgetItem &item)
{
    // A row not yet in a tree uses column 0, and so does a tree whose sort column is negative (no
    // sorting set).
    const QTreeWidget *tree = item.treeWidget();
    const int column = tree ? tree->sortColumn() : 0;
    return item.text(column < 0 ? 0 : column);
}

} // namespace

KvTreeWidgetItem::KvTreeWidgetItem() : QTreeWidgetItem(QTreeWidgetItem::Type) {}

KvTreeWidgetItem::~KvTreeWidgetItem() = default;

bool KvTreeWidgetItem::operator<(const QTreeWidgetItem &other) const
{
    return naturalCompare(sortText(*this), sortText(other)) < 0;
}

QString groupIdPrefix()
{
    return QStringLiteral("GROUP: ");
}

ZelParamView makeGroupRecord(const QString &groupName)
{
    return ZelParamView(groupIdPrefix() + groupName, groupName, QStringList(), QString(), QString(), true, false,
                        ZelParamViewType::STRING, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                        std::nullopt, std::nullopt, {});
}

KvTreeWidgetItem *makeGroupItem(const QString &groupName, int columnCount)
{
    auto *item = new KvTreeWidgetItem;
    // Example: group "Camera" gets the id "GROUP: Camera", matching the record's id.
    const QString id = groupIdPrefix() + groupName;
    const QVariant record = QVariant::fromValue(makeGroupRecord(groupName));
    for (int column = 0; column < columnCount; ++column) {
        item->setData(column, Qt::UserRole, id);
        item->setData(column, Qt::UserRole + 1, record);
    }
    item->setText(0, groupName);
    item->setData(1, Qt::UserRole + 2, groupName);
    return item;
}

} // namespace velden::config_toolkit::paramview
