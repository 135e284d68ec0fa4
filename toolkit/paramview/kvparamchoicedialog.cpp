/*
 * Lets the user pick parameter choice entries from a filterable list, either several by checking
 * them or one as the current item. Only enabled entries with a non-empty id are listed, and each
 * item keeps its id in Qt::UserRole. mergedValue turns the checked ids back into a value that
 * keeps the ids the dialog could not show.
 */
#include "toolkit/paramview/kvparamchoicedialog.h"

#include "toolkit/core/kvfilterbox.h"
#include "toolkit/core/kvtoolkiticons.h"
#include "toolkit/paramview/kvlistwidget.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QSet>

namespace velden::config_toolkit::paramview {

KvParamChoiceDialog::KvParamChoiceDialog(QWidget *parent) : QDialog(parent)
{
    m_label = new QLabel;
    m_label->setWordWrap(true);
    // Plain text, so the prompt is never read as rich text.
    m_label->setTextFormat(Qt::PlainText);

    m_filterBox = new KvFilterBox;
    connect(m_filterBox, &KvFilterBox::filterTextChanged, this, &KvParamChoiceDialog::setFilter);

    m_list = new impl::KvListWidget;
    m_list->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    m_list->setObjectName(QStringLiteral("TEST_LIST"));

    impl::layOutListDialog(this, m_label, m_filterBox, m_list);
}

KvParamChoiceDialog::~KvParamChoiceDialog() = default;

bool KvParamChoiceDialog::listsEntry(const ZelParamChoiceEntryView &entry)
{
    // The list and mergedValue share this test, so an id counts as listed exactly when it could
    // appear as an item.
    return !entry.id().isEmpty() && entry.isEnabled();
}

void KvParamChoiceDialog::fillList(const QList<ZelParamChoiceEntryView> &entries,
                                   const std::function<void(QListWidgetItem *, const ZelParamChoiceEntryView &)> &finish)
{
    // Clears first, so each call replaces all items; finish then adds the mode's own state.
    m_list->clear();
    for (const ZelParamChoiceEntryView &entry : entries) {
        if (!listsEntry(entry))
            continue;
        auto *item = new QListWidgetItem(entry.displayName(), m_list);
        item->setData(Qt::UserRole, entry.id());
        finish(item, entry);
    }
}

void KvParamChoiceDialog::setChoices(const QList<ZelParamChoiceEntryView> &entries, const QStringList &selected)
{
    fillList(entries, [&selected](QListWidgetItem *item, const ZelParamChoiceEntryView &entry) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Selected ids that match no listed entry get no item, but mergedValue keeps them.
        item->setCheckState(selected.contains(entry.id()) ? Qt::Checked : Qt::Unchecked);
        item->setIcon(choiceEntryStateIcon(entry));
    });
}

QStringList KvParamChoiceDialog::selectedValues() const
{
    QStringList values;
    for (int row = 0; row < m_list->count(); ++row) {
        const QListWidgetItem *item = m_list->item(row);
        if (item->checkState() == Qt::Checked)
            values.append(item->data(Qt::UserRole).toString());
    }
    return values;
}

void KvParamChoiceDialog::setSingleChoice(const QList<ZelParamChoiceEntryView> &entries, const QString &current)
{
    fillList(entries, [this, &current](QListWidgetItem *item, const ZelParamChoiceEntryView &entry) {
        // When no id matches, no item becomes current and currentValue returns an empty string.
        if (entry.id() == current)
            m_list->setCurrentItem(item);
    });
}

QString KvParamChoiceDialog::currentValue() const
{
    const QListWidgetItem *item = m_list->currentItem();
    return item ? item->data(Qt::UserRole).toString() : QString();
}

void KvParamChoiceDialog::setFilter(QString)
{
    const QString filter = m_filterBox->lineEdit()->text();
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem *item = m_list->item(row);
        const bool shown = filter.isEmpty() || item->text().contains(filter, Qt::CaseInsensitive)
                           || item->checkState() == Qt::Checked;
        item->setHidden(!shown);
    }
}

QStringList KvParamChoiceDialog::mergedValue(const QStringList &oldValue, const QStringList &checked,
                                             const QList<ZelParamChoiceEntryView> &entries)
{
    QSet<QString> listed;
    for (const ZelParamChoiceEntryView &entry : entries) {
        if (listsEntry(entry))
            listed.insert(entry.id());
    }
    const QSet<QString> checkedSet(checked.cbegin(), checked.cend());
    QStringList result;
    for (const QString &id : oldValue) {
        // Empty ids in the old value are dropped.
        if (id.isEmpty())
            continue;
        // Keeps old ids the dialog did not list, and listed ones that are still checked, in their
        // old order. Listed ids that are now unchecked drop out.
        if (!listed.contains(id) || checkedSet.contains(id))
            result.append(id);
    }
    // Newly checked ids follow in list order. For example, old [x, a, b] with x unlisted, and
    // checked [b, c], gives [x, b, c].
    for (const QString &id : checked) {
        if (!result.contains(id))
            result.append(id);
    }
    return result;
}

} // namespace velden::config_toolkit::paramview
