#include "toolkit/core/kvlineeditwithbutton.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace velden::config_toolkit {

KvLineEditWithButton::KvLineEditWithButton(QWidget *parent)
    : QFrame(parent), m_lineEdit(new QLineEdit), m_button(new QToolButton)
{
    setFrameShape(QFrame::StyledPanel);
    m_lineEdit->setFrame(false);
    m_button->setAutoRaise(true);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_lineEdit);
    layout->addWidget(m_button);
    setBackgroundRole(m_lineEdit->backgroundRole());
    setAutoFillBackground(true);
}

KvLineEditWithButton::~KvLineEditWithButton() = default;

} // namespace velden::config_toolkit
