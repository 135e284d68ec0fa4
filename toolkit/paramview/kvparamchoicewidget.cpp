/*
 * Edits a parameter whose value is one id, through a combo box that lists the enabled entries by
 * name, each with its state icon. setChoices cuts the update connections, refills the box, selects
 * the value and reconnects, so filling never reports a choice. Once connected, an index change, or
 * a finished edit in the line edit when there is one, runs updateValue. updateValue maps the shown
 * text back to an id, stores it in m_value and emits valueChanged, then editingFinished. Focus
 * entering the combo, its popup opening and activated text are all reported as
 * userInteractionDetected.
 */
#include "toolkit/paramview/kvparamchoicewidget.h"

#include "toolkit/core/kvcomboboxsize.h"
#include "toolkit/core/kvtoolkiticons.h"
#include "toolkit/paramview/kvcombobox.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>

namespace velden::config_toolkit::paramview {

KvParamChoiceWidget::KvParamChoiceWidget(const QString &paramId, QWidget *parent)
    : QWidget(parent), m_combo(new KvComboBox(KvComboBox::MinimumContentsWithIcon())), m_paramId(paramId)
{
    m_combo->ignoreWheel = true;
    m_combo->setObjectName(QStringLiteral("TEST_COMBO"));
    m_combo->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    // The widget filters the combo's own events so that eventFilter can report focus entering the
    // combo.
    m_combo->installEventFilter(this);

    connect(m_combo, &KvComboBox::showingPopup, this, &KvParamChoiceWidget::userInteractionDetected);
    connect(m_combo, &QComboBox::textActivated, this, &KvParamChoiceWidget::userInteractionDetected);

    m_layout = new QHBoxLayout;
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_combo, 100, Qt::AlignVCenter);
    setLayout(m_layout);
}

KvParamChoiceWidget::~KvParamChoiceWidget() = default;

bool KvParamChoiceWidget::eventFilter(QObject *watched, QEvent *event)
{
    // Only focus is reported; the event still goes on to the base filter, so the combo handles it
    // as usual.
    if (event->type() == QEvent::FocusIn)
        emit userInteractionDetected();
    return QWidget::eventFilter(watched, event);
}

void KvParamChoiceWidget::connectUpdates(bool connected)
{
    // A combo has a line edit only when it is editable, as in KvParamSingleBlockWidget, so typed
    // text is taken on editingFinished only there.
    QLineEdit *edit = m_combo->lineEdit();
    if (connected) {
        if (edit)
            connect(edit, &QLineEdit::editingFinished, this, &KvParamChoiceWidget::updateValue);
        connect(m_combo, &QComboBox::currentIndexChanged, this, &KvParamChoiceWidget::updateValue);
    } else {
        if (edit)
            disconnect(edit, &QLineEdit::editingFinished, this, &KvParamChoiceWidget::updateValue);
        disconnect(m_combo, &QComboBox::currentIndexChanged, this, &KvParamChoiceWidget::updateValue);
    }
}

void KvParamChoiceWidget::setChoices(const QString &value, const QList<ZelParamChoiceEntryView> &entries)
{
    // Disconnected first: clearing and refilling the box moves the current index, and that must
    // not count as a user's choice.
    connectUpdates(false);
    m_value = value;
    m_combo->clear();

    QString fallbackText;
    bool foundUnselectable = false;
    bool anyIcon = false;
    // Stays -1 until an enabled entry with the value's id is added. For example, with entry A
    // enabled, entry B disabled and value "B", B is not added, fallbackText becomes B's name and
    // index stays -1.
    int index = -1;
    for (const ZelParamChoiceEntryView &entry : entries) {
        if (entry.isEnabled()) {
            m_combo->addItem(entry.displayName(), entry.id());
            const int row = m_combo->count() - 1;
            const QIcon icon = choiceEntryStateIcon(entry);
            m_combo->setItemIcon(row, icon);
            anyIcon = anyIcon || !icon.isNull();
            if (entry.id() == m_value)
                index = row;
        } else if (entry.id() == m_value) {
            fallbackText = entry.displayName();
            foundUnselectable = true;
        }
    }

    // The value is not among the items, so it goes in as row 0. Its name comes from a disabled
    // entry with that id if there is one, else from displayTextForValue. It gets the marker icon
    // only when some listed entry has an icon.
    if (index == -1) {
        if (!foundUnselectable)
            fallbackText = displayTextForValue(m_value);
        m_combo->insertItem(0, fallbackText, m_value);
        if (anyIcon)
            m_combo->setItemIcon(0, itemStateIcon(3));
        index = 0;
    }
    m_combo->setCurrentIndex(index);
    connectUpdates(true);
    // Measured after the selection, so the current item's text and icon set the minimum width.
    m_combo->setMinimumWidth(comboBoxSizeForText(m_combo, m_combo->currentText(), m_combo->itemIcon(index)).width());
}

// The provider is given the parameter id from the constructor; without a provider the raw value is
// shown.
QString KvParamChoiceWidget::displayTextForValue(const QString &value)
{
    if (displayNameProvider)
        return displayNameProvider(m_paramId, value);
    return value;
}

void KvParamChoiceWidget::updateValue()
{
    const QString text = m_combo->currentText();
    const int current = m_combo->currentIndex();
    // The current item wins when its text is the one shown, so two items of one name keep
    // the user's pick; otherwise the item whose text was typed, else the typed text itself.
    int row = current;
    if (current < 0 || m_combo->itemText(current) != text)
        row = m_combo->findData(text, Qt::DisplayRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A matched row's data is the id given to addItem or insertItem, so a shown name maps back to
    // its id.
    m_value = row < 0 ? text : m_combo->itemData(row).toString();
    emit valueChanged(m_value);
    emit editingFinished();
}

} // namespace velden::config_toolkit::paramview
