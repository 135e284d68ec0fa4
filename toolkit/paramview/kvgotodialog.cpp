/*
 * Shows the navigation targets in a filterable list. Each item stores its std::function in
 * Qt::UserRole, and the caller reads the current item's action through selectedAction. Typing in
 * the filter box hides the items whose text lacks the filter.
 */
#include "toolkit/paramview/kvgotodialog.h"

#include "toolkit/core/kvfilterbox.h"
#include "toolkit/paramview/kvlistwidget.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidgetItem>

namespace velden::config_toolkit::paramview {

using Action = std::function<void()>;

KvGotoDialog::KvGotoDialog(QWidget *parent) : QDialog(parent)
{
    // Registers the function type under its spelled name so it can travel as QVariant item data.
    // Each new dialog repeats the registration.
    qRegisterMetaType<Action>("std::function<void()>");
    setWindowTitle(tr("Select target"));

    m_label = new QLabel(tr("Which target would you like to go to?"));
    m_label->setWordWrap(true);
    m_filterBox = new KvFilterBox;
    m_list = new impl::KvListWidget;
    m_list->setObjectName(QStringLiteral("TEST_LIST"));

    connect(m_filterBox, &KvFilterBox::filterTextChanged, this, &KvGotoDialog::setFilter);
    impl::layOutListDialog(this, m_label, m_filterBox, m_list);
}

KvGotoDialog::~KvGotoDialog() = default;

void KvGotoDialog::addTarget(const QString &text, const Action &action)
{
    auto *item = new QListWidgetItem(text, m_list);
    item->setData(Qt::UserRole, QVariant::fromValue(action));
    if (m_list->count() == 1)
        m_list->setCurrentItem(item);
}

Action KvGotoDialog::selectedAction() const
{
    const QListWidgetItem *item = m_list->currentItem();
    if (!item)
        return Action();
    const QVariant data = item->data(Qt::UserRole);
    // Data of any other type, including the invalid QVariant of an item added without an action,
    // yields an empty action instead of a failed conversion.
    if (data.metaType() != QMetaType::fromType<Action>())
        return Action();
    return data.value<Action>();
}

void KvGotoDialog::setFilter(QString)
{
    // Reads the box's text rather than the signal argument. An empty filter shows every item, and
    // matching ignores case.
    const QString filter = m_filterBox->lineEdit()->text();
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem *item = m_list->item(row);
        item->setHidden(!filter.isEmpty() && !item->text().contains(filter, Qt::CaseInsensitive));
    }
}

} // namespace velden::config_toolkit::paramview
