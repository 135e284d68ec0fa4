#include "toolkit/paramview/kvcombobox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QHash>

namespace velden::config_toolkit {

KvComboBox::KvComboBox(QWidget *parent) : QComboBox(parent)
{
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setFocusPolicy(Qt::StrongFocus);
}

KvComboBox::KvComboBox(MinimumContentsWithIcon, QWidget *parent) : QComboBox(parent), m_policyDeferred(true)
{
    setFocusPolicy(Qt::StrongFocus);
    // A style of its own (a style sheet) may size a box otherwise than the shared one.
    if (style() != QApplication::style())
        applyDeferredPolicy();
}

KvComboBox::~KvComboBox() = default;

void KvComboBox::applyDeferredPolicy()
{
    if (!m_policyDeferred)
        return;
    m_policyDeferred = false;
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
}

std::pair<QSize, QSize> KvComboBox::deferredHints() const
{
    // With this policy the hints depend on the font, icon size, style and editing, not on
    // the items: one sample box per kind answers for every box.
    const QString key = font().key() + QLatin1Char('|') + style()->name() + QLatin1Char('|')
                        + QString::number(quintptr(style())) + QLatin1Char('|')
                        + QString::number(iconSize().width()) + QLatin1Char('x')
                        + QString::number(iconSize().height()) + QLatin1Char('|') + QString::number(int(isEditable()))
                        + QString::number(int(layoutDirection())) + QLatin1Char('|')
                        + QString::number(minimumContentsLength());
    static QHash<QString, std::pair<QSize, QSize>> hints;
    const auto it = hints.constFind(key);
    if (it != hints.constEnd())
        return it.value();
    QComboBox sample;
    sample.setFont(font());
    sample.setIconSize(iconSize());
    sample.setEditable(isEditable());
    sample.setLayoutDirection(layoutDirection());
    sample.setMinimumContentsLength(minimumContentsLength());
    sample.setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    const std::pair<QSize, QSize> result(sample.sizeHint(), sample.minimumSizeHint());
    hints.insert(key, result);
    return result;
}

QSize KvComboBox::sizeHint() const
{
    return m_policyDeferred ? deferredHints().first : QComboBox::sizeHint();
}

QSize KvComboBox::minimumSizeHint() const
{
    return m_policyDeferred ? deferredHints().second : QComboBox::minimumSizeHint();
}

void KvComboBox::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::StyleChange && style() != QApplication::style())
        applyDeferredPolicy();
    QComboBox::changeEvent(event);
}

void KvComboBox::wheelEvent(QWheelEvent *event)
{
    // A wheel turned while scrolling past the box must not change its value.
    if (ignoreWheel || !hasFocus())
        return;
    QComboBox::wheelEvent(event);
}

void KvComboBox::showPopup()
{
    emit showingPopup();
    applyDeferredPolicy();
    view()->setMinimumWidth(view()->sizeHintForColumn(0));
    QComboBox::showPopup();
}

void KvComboBox::hidePopup()
{
    emit hidingPopup();
    clearFocus();
    QComboBox::hidePopup();
}

} // namespace velden::config_toolkit
