/*
 * Presents a KvProperties collection as a tree: an invisible root, one category node per group
 * holding the group's header property, and the visible properties below it. Each index's internal
 * pointer is its KvPropertyNode. Roles are dispatched to per-role helpers that answer only for
 * nodes with a property. Bool values are shown as a check state rather than as text. Every
 * accepted setData hands the value to the property and broadcasts a dataChanged over invalid
 * indexes.
 */
#include "toolkit/paramview/kvpropertymodel.h"

#include "toolkit/core/kvproperties.h"
#include "toolkit/core/kvproperty.h"
#include "toolkit/core/kvpropertystring.h"
#include "toolkit/core/kvtoolkiticons.h"
#include "toolkit/paramview/kvparamrowdisplay.h"
#include "toolkit/paramview/kvpropertynode.h"

#include <QColor>
#include <QIcon>

namespace velden::config_toolkit {

namespace {

using paramview::helpIcon;
using paramview::lockIcon;

bool holdsBool(const KvProperty *p)
{
    return p->value().typeId() == QMetaType::Bool;
}

} // namespace

KvPropertyModel::KvPropertyModel(QObject *parent) : QAbstractItemModel(parent)
{
    // Starting from an empty root means index, rowCount and parent never meet a null root.
    rebuildTree(nullptr);
}

KvPropertyModel::~KvPropertyModel() = default;

void KvPropertyModel::rebuildTree(KvProperties *collection)
{
    // The new tree is built completely before the reset, so the old one stays valid while views
    // still read it.
    auto newRoot = std::make_unique<KvPropertyNode>();
    if (collection) {
        for (KvProperties *group : collection->children()) {
            if (!group)
                continue;
            // The category node's property is the group's header, so category rows display and
            // decorate like property rows.
            auto category = std::make_unique<KvPropertyNode>(group->header());
            for (KvProperty *p : group->properties()) {
                // Null entries and properties whose isVisible is false get no row.
                if (p && p->isVisible())
                    category->appendChild(std::make_unique<KvPropertyNode>(p));
            }
            // A group without visible properties gets no category row.
            if (!category->children.empty())
                newRoot->appendChild(std::move(category));
        }
    }
    beginResetModel();
    std::swap(root, newRoot);
    endResetModel();
    // newRoot, now the old tree, goes here, after the views let go of it.
}

KvPropertyNode *KvPropertyModel::nodeOf(const QModelIndex &index)
{
    // An invalid index maps to null, never to the root.
    return index.isValid() ? static_cast<KvPropertyNode *>(index.internalPointer()) : nullptr;
}

KvProperty *KvPropertyModel::propertyOf(const QModelIndex &index)
{
    // An index of another model carries an internal pointer that is not a node, so it is rejected
    // before nodeOf is called.
    if (!qobject_cast<const KvPropertyModel *>(index.model()))
        return nullptr;
    const KvPropertyNode *node = nodeOf(index);
    return node ? node->property : nullptr;
}

bool KvPropertyModel::isCategory(const QModelIndex &index)
{
    const KvPropertyNode *node = nodeOf(index);
    // A category is a direct child of the root: it has a parent, and that parent has none.
    return node && node->parent && !node->parent->parent;
}

QModelIndex KvPropertyModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    // hasIndex has already checked row and column against rowCount and columnCount, so at() stays
    // in range.
    const KvPropertyNode *parentNode = parent.isValid() ? nodeOf(parent) : root.get();
    return createIndex(row, column, parentNode->children.at(static_cast<size_t>(row)).get());
}

QModelIndex KvPropertyModel::parent(const QModelIndex &index) const
{
    const KvPropertyNode *node = nodeOf(index);
    // Children of the root report an invalid parent, as Qt requires for top-level rows.
    if (!node || !node->parent || node->parent == root.get())
        return QModelIndex();
    // Parent indexes always use column 0 and the row that appendChild stored.
    return createIndex(node->parent->row, 0, node->parent);
}

int KvPropertyModel::rowCount(const QModelIndex &parent) const
{
    // Only column 0 cells have children.
    if (parent.column() > 0)
        return 0;
    const KvPropertyNode *node = parent.isValid() ? nodeOf(parent) : root.get();
    return static_cast<int>(node->children.size());
}

int KvPropertyModel::columnCount(const QModelIndex &) const
{
    return 2;
}

QVariant KvPropertyModel::data(const QModelIndex &index, int role) const
{
    const KvPropertyNode *node = nodeOf(index);
    // The root, or any node without a property, answers no role.
    if (!node || !node->property)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return displayData(index);
    case Qt::DecorationRole:
        return decorationData(index);
    case Qt::EditRole:
        return editData(index);
    case Qt::ToolTipRole:
        return toolTipData(index);
    case Qt::BackgroundRole:
        return backgroundData(index);
    case Qt::ForegroundRole:
        return foregroundData(index);
    case Qt::CheckStateRole:
        return checkStateData(index);
    default:
        return QVariant();
    }
}

QVariant KvPropertyModel::displayData(const QModelIndex &index) const
{
    const KvProperty *p = nodeOf(index)->property;
    if (index.column() == 0)
        return p->name();
    if (index.column() != 1)
        return QVariant();
    // A read-only value shows readOnlyText when it is non-empty, and its valueText otherwise.
    if (!p->isEditable())
        return p->readOnlyText().isEmpty() ? p->valueText() : p->readOnlyText();
    // Editable Bool values show no text; checkStateData draws them as a check box instead.
    if (holdsBool(p))
        return QVariant();
    return p->valueText();
}

QVariant KvPropertyModel::decorationData(const QModelIndex &index) const
{
    const KvProperty *p = nodeOf(index)->property;
    if (index.column() == 0 && !p->description().isEmpty())
        return helpIcon();
    // The lock icon marks read-only value cells of property rows; categories never get it.
    if (index.column() == 1 && !isCategory(index) && !p->isEditable())
        return lockIcon();
    return QVariant();
}

QVariant KvPropertyModel::editData(const QModelIndex &index) const
{
    // The edit role returns the raw variant, which the base editor works from.
    return index.column() == 1 ? nodeOf(index)->property->value() : QVariant();
}

QVariant KvPropertyModel::toolTipData(const QModelIndex &index) const
{
    const KvProperty *p = nodeOf(index)->property;
    if (index.column() == 0 && !p->description().isEmpty())
        return p->description();
    return QVariant();
}

QVariant KvPropertyModel::backgroundData(const QModelIndex &index) const
{
    // Categories are shaded light gray in both columns.
    return isCategory(index) ? QVariant(QColor(Qt::lightGray)) : QVariant();
}

QVariant KvPropertyModel::foregroundData(const QModelIndex &index) const
{
    if (!isCategory(index) && !nodeOf(index)->property->isEditable())
        return QColor(Qt::darkGray);
    return QVariant();
}

QVariant KvPropertyModel::checkStateData(const QModelIndex &index) const
{
    const KvProperty *p = nodeOf(index)->property;
    // Only editable Bool properties in column 1 report a check state, returned as an int.
    if (index.column() != 1 || !p->isEditable() || !holdsBool(p))
        return QVariant();
    return static_cast<int>(p->value().toBool() ? Qt::Checked : Qt::Unchecked);
}

bool KvPropertyModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    KvPropertyNode *node = nodeOf(index);
    // Only edit and check-state values are accepted. The result of setFromVariant is not looked
    // at, so an accepted role always returns true.
    if (!node || !node->property || (role != Qt::EditRole && role != Qt::CheckStateRole))
        return false;
    node->property->setFromVariant(value);
    emitAllDataChanged();
    return true;
}

QVariant KvPropertyModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    if (section == 0)
        return tr("Name");
    if (section == 1)
        return tr("Value");
    return QVariant();
}

Qt::ItemFlags KvPropertyModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags result = QAbstractItemModel::flags(index);
    const KvPropertyNode *node = nodeOf(index);
    if (index.column() != 1 || !node || !node->property)
        return result;
    // Bool properties are toggled through the check box, so they never get ItemIsEditable.
    if (holdsBool(node->property))
        result |= Qt::ItemIsUserCheckable;
    else if (node->property->isEditable())
        result |= Qt::ItemIsEditable;
    return result;
}

void KvPropertyModel::emitAllDataChanged()
{
    // Two invalid indexes are used instead of a real range, so every cell is treated as changed.
    emit dataChanged(QModelIndex(), QModelIndex(), {});
}

} // namespace velden::config_toolkit
