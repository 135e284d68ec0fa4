/*
 * Edits a custom-tool parameter through a single button. Pressing the button first reports user
 * interaction, then sets the launch flag, which is the user property, and emits editingFinished
 * for the owner to read. Focus entering the button is reported as well.
 */
#include "toolkit/paramview/kvparamcustomwidget.h"

#include "toolkit/paramview/kveditbutton.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>

namespace velden::config_toolkit::paramview {

KvParamCustomWidget::KvParamCustomWidget(const QString &text, QWidget *parent) : QWidget(parent)
{
    m_button = new KvEditButton(text, this);
    m_button->setObjectName(QStringLiteral("TEST_CUSTOM_BUTTON"));
    m_button->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    // The button's events are filtered so that eventFilter can report focus entering it.
    m_button->installEventFilter(this);
    connect(m_button, &QPushButton::pressed, this, &KvParamCustomWidget::raiseLaunchCustomTool);

    auto *layout = new QHBoxLayout;
    layout->setAlignment(Qt::AlignRight);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_button);
    setLayout(layout);
}

KvParamCustomWidget::~KvParamCustomWidget() = default;

bool KvParamCustomWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn)
        emit userInteractionDetected();
    return QWidget::eventFilter(watched, event);
}

void KvParamCustomWidget::raiseLaunchCustomTool()
{
    // Guarded because a handler of userInteractionDetected may delete this widget. The flag is set
    // and reported only if the widget survives.
    const QPointer<KvParamCustomWidget> self(this);
    emit userInteractionDetected();
    if (!self)
        return;
    m_launch = true;
    emit editingFinished();
}

} // namespace velden::config_toolkit::paramview
