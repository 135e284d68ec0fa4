/*
 * Keeps the full text apart from what QLabel shows. It re-elides the text to the contents width on
 * construction and on every resize, and shows the full text as tool tip only while it is
 * shortened.
 */
#include "toolkit/core/kvellipsislabel.h"

#include <QFontMetrics>

namespace velden::config_toolkit {

KvEllipsisLabel::KvEllipsisLabel(const QString &text, QWidget *parent)
    : QLabel(parent), m_fullText(text)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    updateElidedText();
}

KvEllipsisLabel::~KvEllipsisLabel() = default;

QSize KvEllipsisLabel::minimumSizeHint() const
{
    QSize hint = QLabel::minimumSizeHint();
    // Lets a layout shrink the label to just the ellipsis, because the elided text adapts to
    // whatever width remains.
    hint.setWidth(fontMetrics().horizontalAdvance(QStringLiteral("...")));
    return hint;
}

void KvEllipsisLabel::resizeEvent(QResizeEvent *)
{
    updateElidedText();
}

void KvEllipsisLabel::updateElidedText()
{
    const int m = margin();
    const QRect area = contentsRect().adjusted(m, m, -m, -m);
    const QString elided = QFontMetrics(font()).elidedText(m_fullText, Qt::ElideRight, area.width(), 0);
    QLabel::setText(elided);
    // An empty tool tip while the whole text fits, so no tip appears.
    setToolTip(elided == m_fullText ? QString() : m_fullText);
}

} // namespace velden::config_toolkit
