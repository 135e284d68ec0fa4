/*
 * Attaches to a spin box as its child and event filter. The Insert key toggles the display between
 * base 16 and base 10, dropping the prefix in decimal and restoring it in hexadecimal. Each switch
 * can refresh a status tip with the valid range in the current base.
 */
#include "toolkit/core/zelspinboxbaseswitcher.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QSpinBox>
#include <QStatusTipEvent>

namespace velden::config_toolkit {

ZelSpinBoxBaseSwitcher::ZelSpinBoxBaseSwitcher(QSpinBox *spinBox, bool showStatusTip)
    : QObject(spinBox), m_spinBox(spinBox)
{
    // Nothing is set up unless the box already shows base 16, so the saved prefix is always the
    // hexadecimal one.
    if (!m_spinBox || m_spinBox->displayIntegerBase() != 16)
        return;
    m_hexPrefix = m_spinBox->prefix();
    m_showStatusTip = showStatusTip;
    updateStatusTip();
    m_spinBox->installEventFilter(this);
}

ZelSpinBoxBaseSwitcher::~ZelSpinBoxBaseSwitcher()
{
    // When status tips were on, an empty status tip is sent so the shown range text does not
    // outlive the switcher.
    if (!m_showStatusTip || !m_spinBox)
        return;
    m_spinBox->removeEventFilter(this);
    QStatusTipEvent clear{QString()};
    QCoreApplication::sendEvent(m_spinBox, &clear);
}

bool ZelSpinBoxBaseSwitcher::eventFilter(QObject *watched, QEvent *event)
{
    // Both press and release of Insert are consumed, so the spin box never sees that key; only the
    // press toggles the base.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Insert) {
            if (event->type() == QEvent::KeyPress)
                toggleBase();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ZelSpinBoxBaseSwitcher::toggleBase()
{
    if (m_spinBox->displayIntegerBase() == 16) {
        m_spinBox->setPrefix(QString());
        m_spinBox->setDisplayIntegerBase(10);
    } else {
        m_spinBox->setDisplayIntegerBase(16);
        m_spinBox->setPrefix(m_hexPrefix);
    }
    // Selects the text again after the base change, so the user can type a new value at once.
    m_spinBox->selectAll();
    updateStatusTip();
}

void ZelSpinBoxBaseSwitcher::updateStatusTip()
{
    if (!m_showStatusTip)
        return;
    QString tip;
    if (m_spinBox->displayIntegerBase() == 16) {
        // Both bounds are padded to the hexadecimal digit count of the maximum. For example, range
        // 0..4095 gives width 3 and the tip 0x000 to 0xFFF.
        const int width = int(QString::number(m_spinBox->maximum(), 16).size());
        const QString low = QStringLiteral("%1").arg(m_spinBox->minimum(), width, 16, QLatin1Char('0')).toUpper();
        const QString high = QStringLiteral("%1").arg(m_spinBox->maximum(), width, 16, QLatin1Char('0')).toUpper();
        tip = tr("Enter value between 0x%1 and 0x%2. To change display base to decimal press Insert").arg(low, high);
    } else {
        tip = tr("Enter value between %1 and %2. To change display base to hexadecimal press Insert")
                  .arg(QString::number(m_spinBox->minimum()), QString::number(m_spinBox->maximum()));
    }
    m_spinBox->setStatusTip(tip);
    QStatusTipEvent event(tip);
    QCoreApplication::sendEvent(m_spinBox, &event);
}

} // namespace velden::config_toolkit
