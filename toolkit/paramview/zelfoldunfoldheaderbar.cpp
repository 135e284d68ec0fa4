/*
 * Draws the fold arrow and builds the header bar, whose checkable action is the only holder of the
 * fold state: checked means folded. A press on the glyph, or a fold or expand request, goes
 * through toggle, which sets the arrow and then flips the action. The action's toggled signal is
 * forwarded as toggleFold with the new folded state, and the owner hides its content in response.
 */
#include "toolkit/paramview/zelfoldunfoldheaderbar.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace velden::config_toolkit {

ZelToggleFoldGlyph::ZelToggleFoldGlyph(QWidget *parent) : QLabel(parent) {}

ZelToggleFoldGlyph::~ZelToggleFoldGlyph() = default;

void ZelToggleFoldGlyph::setExpanded(bool value)
{
    expanded = value;
    update();
}

QSize ZelToggleFoldGlyph::sizeHint() const
{
    return QSize(16, 16);
}

void ZelToggleFoldGlyph::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    QPainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = rect();
    // State_Children makes the style draw a branch arrow, and State_Open turns it to the open
    // direction.
    option.state = QStyle::State_Item | QStyle::State_Children;
    if (expanded)
        option.state |= QStyle::State_Open;
    style()->drawPrimitive(QStyle::PE_IndicatorBranch, &option, &painter, this);
}

ZelFoldUnfoldHeaderBar::ZelFoldUnfoldHeaderBar(const QString &title, int height, QWidget *parent)
    : QWidget(parent)
    , m_barHeight(height)
    , m_glyph(new ZelToggleFoldGlyph(this))
    , m_titleLabel(new QLabel(this))
    , m_foldAction(new QAction(this))
{
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setText(title);
    m_foldAction->setCheckable(true);
    m_foldAction->setChecked(false);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 2, 2, 2);
    layout->setSpacing(10);
    layout->addWidget(m_glyph);
    layout->addWidget(m_titleLabel);
    layout->addStretch(1);

    QSizePolicy policy = sizePolicy();
    policy.setVerticalPolicy(QSizePolicy::Fixed);
    setSizePolicy(policy);

    connect(m_foldAction, &QAction::toggled, this, &ZelFoldUnfoldHeaderBar::toggleFold);
    m_glyph->installEventFilter(this);
}

ZelFoldUnfoldHeaderBar::~ZelFoldUnfoldHeaderBar() = default;

bool ZelFoldUnfoldHeaderBar::isFolded() const
{
    return m_foldAction->isChecked();
}

void ZelFoldUnfoldHeaderBar::toggle()
{
    // The glyph is set before the flip, so the old folded state becomes the new expanded state: a
    // checked (folded) bar turns expanded.
    m_glyph->setExpanded(m_foldAction->isChecked());
    m_foldAction->toggle();
}

bool ZelFoldUnfoldHeaderBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_glyph && event->type() == QEvent::MouseButtonPress)
        toggle();
    // Returning false lets the press still reach the glyph.
    return false;
}

QSize ZelFoldUnfoldHeaderBar::sizeHint() const
{
    QSize hint = QWidget::sizeHint();
    hint.setHeight(m_barHeight);
    return hint;
}

void ZelFoldUnfoldHeaderBar::onFoldRequested()
{
    // Toggles only when the state differs, so a repeated request emits no extra toggleFold.
    if (!m_foldAction->isChecked())
        toggle();
}

void ZelFoldUnfoldHeaderBar::onExpandRequested()
{
    if (m_foldAction->isChecked())
        toggle();
}

} // namespace velden::config_toolkit
