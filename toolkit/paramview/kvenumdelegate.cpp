/*
 * Edits an enumerated cell through a combo box filled from the model's item list. The editor opens
 * its popup at once, and choosing an entry commits the value and closes the editor through
 * commitAndCloseEditor.
 */
#include "toolkit/paramview/kvenumdelegate.h"

#include "toolkit/core/kvenumitem.h"
#include "toolkit/paramview/kvbasedelegate.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace velden::config_toolkit {

KvEnumDelegate::KvEnumDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

KvEnumDelegate::~KvEnumDelegate() = default;

QWidget *KvEnumDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *combo = new QComboBox(parent);
    // Every text change triggers commit and close. That is why setEditorData blocks signals while
    // it fills the box.
    connect(combo, &QComboBox::currentTextChanged, this, &KvEnumDelegate::commitAndClose);
    return combo;
}

void KvEnumDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *combo = qobject_cast<QComboBox *>(editor);
    if (!combo)
        return;
    const QVariant value = index.data(Qt::EditRole);
    const QVariantList items = index.data(Qt::UserRole).toList();
    {
        // Filling the editor writes nothing back, also when the view refills an open one.
        const QSignalBlocker blocker(combo);
        combo->clear();
        for (const QVariant &element : items) {
            const KvEnumItem item = element.value<KvEnumItem>();
            combo->addItem(item.text, item.value);
        }
        // Items are matched by value, not by text. A value that is not among the items gives index
        // -1, leaving no entry current.
        combo->setCurrentIndex(combo->findData(value, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive));
    }
    // Opened after the blocker is gone, so the user's pick reaches the commit connection.
    combo->showPopup();
}

void KvEnumDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *combo = qobject_cast<QComboBox *>(editor))
        model->setData(index, combo->currentData(Qt::UserRole), Qt::EditRole);
}

void KvEnumDelegate::commitAndClose()
{
    commitAndCloseEditor(this, sender());
}

} // namespace velden::config_toolkit
