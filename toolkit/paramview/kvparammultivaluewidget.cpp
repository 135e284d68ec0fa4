/*
 * Keeps a list of ids that is edited in a modal choice dialog. setValue stores the ids, the
 * entries and the display name and shows the items on the button. Pressing the button runs
 * editValue, which opens the dialog on a copy of that state. When the dialog is accepted, the
 * checked ids are merged into the old list, which is stored and reported as valueChanged, then
 * editingFinished. The two subclasses supply only the dialog's title and prompt.
 */
#include "toolkit/paramview/kvparammultivaluewidget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

namespace velden::config_toolkit::paramview {

KvParamMultiValueWidget::KvParamMultiValueWidget(const QString &context, QWidget *parent)
    : QWidget(parent), m_context(context)
{
    m_button = new KvEditButton(QString(), this);
    m_button->setObjectName(QStringLiteral("TEST_EDIT"));
    m_button->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    // The button's events are filtered so that eventFilter can report focus entering it.
    m_button->installEventFilter(this);
    connect(m_button, &QPushButton::pressed, this, &KvParamMultiValueWidget::editValue);

    auto *layout = new QHBoxLayout;
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_button);
    setLayout(layout);
}

KvParamMultiValueWidget::~KvParamMultiValueWidget() = default;

bool KvParamMultiValueWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn)
        emit userInteractionDetected();
    return QWidget::eventFilter(watched, event);
}

void KvParamMultiValueWidget::setValue(const KvEditButtonItems &items, const QString &displayName,
                                       const QStringList &value, const QList<ZelParamChoiceEntryView> &choices)
{
    m_value = value;
    m_choices = choices;
    m_displayName = displayName;
    m_button->setItems(items);
}

KvParamChoiceDialogResult KvParamMultiValueWidget::runChoiceDialog(const QString &displayName,
                                                                   const QList<ZelParamChoiceEntryView> &choices,
                                                                   const QStringList &selected)
{
    // On the heap and guarded: when the owner rebuilds its rows while the dialog runs, this
    // editor and the dialog, its child, are deleted; the run then counts as cancelled.
    const QPointer<KvParamChoiceDialog> dialog = new KvParamChoiceDialog(this);
    dialog->setWindowTitle(dialogTitle());
    dialog->label()->setText(dialogPrompt().arg(displayName));
    dialog->setChoices(choices, selected);
    KvParamChoiceDialogResult result;
    // exec runs a nested event loop, so anything may be deleted before it returns.
    const int code = dialog->exec();
    if (dialog) {
        // When the dialog was deleted, result keeps its default of 0, and editValue treats that as
        // not accepted.
        result.result = code;
        result.values = dialog->selectedValues();
        // Deleted here rather than left to its parent, so repeated runs do not pile up hidden
        // dialogs under this widget.
        delete dialog.data();
    }
    return result;
}

void KvParamMultiValueWidget::editValue()
{
    // The dialog spins an event loop: the owner may rebuild its rows and delete this editor.
    const QPointer<KvParamMultiValueWidget> self(this);
    emit userInteractionDetected();
    if (!self)
        return;
    // Copied before the dialog runs, so the merge works on the state the dialog was opened with
    // even if setValue is called during the dialog.
    const QStringList oldValue = m_value;
    const QList<ZelParamChoiceEntryView> choices = m_choices;
    const KvParamChoiceDialogResult r = runChoiceDialog(m_displayName, choices, oldValue);
    // A cancelled run, or one whose dialog or editor went away, leaves the value unchanged and
    // emits nothing.
    if (!self || r.result != QDialog::Accepted)
        return;
    // Ids the dialog could not show stay: accepting never drops them unseen.
    m_value = KvParamChoiceDialog::mergedValue(oldValue, r.values, choices);
    emit valueChanged(m_value);
    // A valueChanged handler can delete this widget as well, so the second signal is guarded
    // again.
    if (!self)
        return;
    emit editingFinished();
}

KvParamMultiChoiceWidget::KvParamMultiChoiceWidget(const QString &context, QWidget *parent)
    : KvParamMultiValueWidget(context, parent)
{
}

KvParamMultiChoiceWidget::~KvParamMultiChoiceWidget() = default;

QString KvParamMultiChoiceWidget::dialogTitle() const
{
    return tr("Select values(s)");
}

QString KvParamMultiChoiceWidget::dialogPrompt() const
{
    return tr("Select any value(s) to use for '%1'.");
}

KvParamMultiSignalWidget::KvParamMultiSignalWidget(const QString &context, QWidget *parent)
    : KvParamMultiValueWidget(context, parent)
{
}

KvParamMultiSignalWidget::~KvParamMultiSignalWidget() = default;

QString KvParamMultiSignalWidget::dialogTitle() const
{
    return tr("Select signal(s)");
}

QString KvParamMultiSignalWidget::dialogPrompt() const
{
    return tr("Select any signal(s) to connect to '%1'.");
}

} // namespace velden::config_toolkit::paramview
