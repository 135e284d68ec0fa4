/*
 * Puts a borderless line edit and an auto-raised tool button in one styled frame so that they look
 * like a single field.
 */
#include "toolkit/core/kvlineeditwithbutton.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace velden::config_toolkit {

KvLineEditWithButton::KvLineEditWithButton(QWidget *parent)
    : QFrame(parent), m_lineEdit(new QLineEdit), m_button(new QToolButton)
{
    m_lineEdit->setFrame(false);
    m_button->setAutoRaise(true);
    // Both widgets start without a parent; setLayout makes the frame their parent and owner.
    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_lineEdit);
    layout->addWidget(m_button);
    setLayout(layout);
    setFrameStyle(QFrame::StyledPanel);
    // Taking the line edit's background role and filling it paints the button's strip in the
    // field's colour.
    setBackgroundRole(m_lineEdit->backgroundRole());
    setAutoFillBackground(true);
}

KvLineEditWithButton::~KvLineEditWithButton() = default;

void KvLineEditWithButton::setText(const QString &text)
{
    m_lineEdit->setText(text);
}

} // namespace velden::config_toolkit
