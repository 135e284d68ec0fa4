/*
 * Picks and fills the value-column editor for each property: a combo box when the property has
 * choices, a ZelSpinBoxUpper for KvPropertyUInt, a QDoubleSpinBox for KvPropertyDouble, and the
 * base delegate's editor otherwise. A choice property counts as multi-choice only while its
 * selectedChoices list is non-empty. In that case its items are checkable and the checked texts
 * are committed joined by commas. Otherwise each item carries its value as data, and picking an
 * item commits and closes at once. setModelData writes through the property itself, not the
 * model's setData, and then announces the change with a dataChanged over invalid indexes.
 */
#include "toolkit/paramview/kvpropertydelegate.h"

#include "toolkit/core/kvproperty.h"
#include "toolkit/core/kvpropertydouble.h"
#include "toolkit/core/kvpropertyuint.h"
#include "toolkit/core/zelspinboxbaseswitcher.h"
#include "toolkit/core/zelspinboxupper.h"
#include "toolkit/paramview/kvpropertymodel.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSignalBlocker>
#include <QStandardItemModel>

#include <climits>

namespace velden::config_toolkit {

namespace {

// The test rests only on the current selection, so a choice property with nothing selected gets
// the single-choice editor.
bool isMultiChoice(const KvProperty *p)
{
    return !p->selectedChoices().isEmpty();
}

} // namespace

KvPropertyDelegate::KvPropertyDelegate(QObject *parent) : KvBaseDelegate(parent) {}

KvPropertyDelegate::~KvPropertyDelegate() = default;

QWidget *KvPropertyDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                          const QModelIndex &index) const
{
    KvProperty *p = KvPropertyModel::propertyOf(index);
    if (!p)
        return KvBaseDelegate::createEditor(parent, option, index);

    if (!p->choices().isEmpty()) {
        auto *combo = new QComboBox(parent);
        if (isMultiChoice(p)) {
            // Qt's combobox-popup set to 0 requests a list-style popup instead of the style's own
            // popup.
            combo->setStyleSheet(QStringLiteral("QComboBox {combobox-popup : 0; }"));
            for (const KvEnumItem &item : p->choices())
                combo->addItem(item.text);
            // QComboBox's default model is a QStandardItemModel; replacing the flags makes each
            // row checkable and enabled but not selectable.
            if (auto *items = qobject_cast<QStandardItemModel *>(combo->model())) {
                for (int row = 0; row < items->rowCount(); ++row)
                    items->item(row)->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
            }
        } else {
            for (const KvEnumItem &item : p->choices())
                combo->addItem(item.text, item.value);
            // A pick commits immediately; setEditorData blocks the combo's signals so that its own
            // filling does not trigger this.
            connect(combo, &QComboBox::currentTextChanged, this, &KvPropertyDelegate::commitAndClose);
        }
        return combo;
    }

    if (auto *u = qobject_cast<KvPropertyUInt *>(p)) {
        auto *spin = new ZelSpinBoxUpper(parent);
        spin->setFrame(false);
        spin->setAccelerated(true);
        spin->setRange(u->minimum, u->maximum);
        spin->setSingleStep(u->singleStep);
        // The cast assumes the property's stepType uses the same numbering as
        // QAbstractSpinBox::StepType.
        spin->setStepType(static_cast<QAbstractSpinBox::StepType>(u->stepType));
        spin->setSpecialValueText(u->specialValueText);
        spin->setPrefix(u->prefix);
        spin->setSuffix(u->suffix);
        spin->setDisplayIntegerBase(u->displayIntegerBase);
        new ZelSpinBoxBaseSwitcher(spin, true);
        return spin;
    }

    if (auto *d = qobject_cast<KvPropertyDouble *>(p)) {
        auto *spin = new QDoubleSpinBox(parent);
        spin->setFrame(false);
        spin->setAccelerated(true);
        spin->setRange(d->minimum(), d->maximum());
        spin->setSingleStep(d->singleStep());
        spin->setStepType(static_cast<QAbstractSpinBox::StepType>(d->stepType()));
        spin->setSpecialValueText(d->specialValueText());
        spin->setPrefix(d->prefix());
        spin->setSuffix(d->suffix());
        return spin;
    }

    return KvBaseDelegate::createEditor(parent, option, index);
}

void KvPropertyDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    KvProperty *p = KvPropertyModel::propertyOf(index);
    auto *combo = qobject_cast<QComboBox *>(editor);
    // Anything other than a combo editing a choice property goes to the fallback branch.
    if (!p || p->choices().isEmpty() || !combo) {
        auto *u = p ? qobject_cast<KvPropertyUInt *>(p) : nullptr;
        auto *spin = qobject_cast<QSpinBox *>(editor);
        // Unsigned values above INT_MAX are clamped for the int-based QSpinBox; for example,
        // 4294967295 is shown as 2147483647.
        if (u && spin)
            spin->setValue(static_cast<int>(qMin<unsigned int>(u->currentValue(), INT_MAX)));
        else
            KvBaseDelegate::setEditorData(editor, index);
        return;
    }

    {
        // Filling the editor writes nothing back, also when the view refills an open one.
        const QSignalBlocker blocker(combo);
        // Each row is checked exactly when its text appears in selectedChoices; index -1 leaves no
        // single current text shown.
        if (isMultiChoice(p)) {
            if (auto *items = qobject_cast<QStandardItemModel *>(combo->model())) {
                for (int row = 0; row < items->rowCount(); ++row) {
                    QStandardItem *item = items->item(row);
                    item->setCheckState(p->selectedChoices().contains(item->text()) ? Qt::Checked : Qt::Unchecked);
                }
            }
            combo->setCurrentIndex(-1);
        } else {
            const QString text = p->valueText();
            // The match is exact and case-sensitive. A value missing from the list is inserted at
            // the top with the text as its data, so committing it unchanged writes the same text
            // back.
            int current = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (current < 0) {
                combo->insertItem(0, text, text);
                current = 0;
            }
            combo->setCurrentIndex(current);
        }
    }
    // The popup opens outside the blocker's scope, each time the editor is filled.
    combo->showPopup();
}

void KvPropertyDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    KvProperty *p = KvPropertyModel::propertyOf(index);
    auto *combo = qobject_cast<QComboBox *>(editor);
    if (!p || p->choices().isEmpty() || !combo) {
        KvBaseDelegate::setModelData(editor, model, index);
        return;
    }

    if (isMultiChoice(p)) {
        QStringList checked;
        // The check state is read per row; for example, rows A, B and C with A and C checked
        // commit "A,C".
        for (int row = 0; row < combo->count(); ++row) {
            if (combo->itemData(row, Qt::CheckStateRole).toInt() == Qt::Checked)
                checked.append(combo->itemText(row));
        }
        p->setFromVariant(QVariant(checked.join(QLatin1Char(','))));
    } else {
        // This is the chosen item's value, or the text inserted by setEditorData.
        p->setFromVariant(combo->currentData(Qt::UserRole));
    }
    combo->close();
    // Because setData is bypassed, this is the only change notice that views and KvPropertyGrid
    // receive for combo edits.
    emit model->dataChanged(QModelIndex(), QModelIndex(), {});
}

void KvPropertyDelegate::commitAndClose()
{
    // sender() is the combo whose text changed; it is handed to the base class to commit and
    // close.
    commitAndCloseEditor(this, sender());
}

} // namespace velden::config_toolkit
