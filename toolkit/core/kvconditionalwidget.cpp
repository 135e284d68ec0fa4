/*
 * Implements the label-or-widget switch: setUpPages builds a QStackedLayout with the message label
 * at index 0 and the wrapped widget, when given, at index 1. setConditionMet flips between the
 * pages, and the message methods keep the stored message apart from the text the label shows.
 * Every method but the constructor and destructor dereferences m_label or m_layout, so setUpPages
 * must have run first.
 */
#include "toolkit/core/kvconditionalwidget.h"

#include <QLabel>
#include <QStackedLayout>

#include <utility>

namespace velden::config_toolkit {

KvConditionalWidgetBase::KvConditionalWidgetBase(QString message, QWidget *parent)
    : QWidget(parent), m_message(std::move(message))
{
}

KvConditionalWidgetBase::~KvConditionalWidgetBase() = default;

void KvConditionalWidgetBase::setUpPages(QWidget *wrapped)
{
    m_label = new QLabel(m_message);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setFrameStyle(QFrame::StyledPanel);
    m_label->setOpenExternalLinks(false);
    connect(m_label, &QLabel::linkActivated, this, &KvConditionalWidgetBase::linkActivated);

    m_layout = new QStackedLayout(this);
    m_layout->addWidget(m_label);
    if (wrapped)
        m_layout->addWidget(wrapped);
    m_layout->setCurrentIndex(0);
}

void KvConditionalWidgetBase::setConditionMet(bool met)
{
    // Without a wrapped widget there is no page 1, so a met condition leaves the label showing.
    if (met && m_layout->count() < 2)
        return;
    m_layout->setCurrentIndex(met ? 1 : 0);
}

bool KvConditionalWidgetBase::isWidgetShown() const
{
    return m_layout->currentIndex() == 1;
}

void KvConditionalWidgetBase::setMessage(const QString &message)
{
    const QString previous = std::exchange(m_message, message);
    // After setLabelText("busy"), a new message is stored but "busy" stays until restoreText.
    if (m_label->text() == previous)
        m_label->setText(m_message);
}

void KvConditionalWidgetBase::setLabelText(const QString &text)
{
    m_label->setText(text);
}

void KvConditionalWidgetBase::restoreText()
{
    m_label->setText(m_message);
}

QString KvConditionalWidgetBase::labelText() const
{
    return m_label->text();
}

} // namespace velden::config_toolkit
