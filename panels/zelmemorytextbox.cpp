/*
 * Memory text boxes add an inclusive start and end address to the custom text box, and every one
 * is built with a spacing of 3. The range box lays its content out turned a quarter. Its reported
 * height is the unturned content width, and its width is the unturned content height plus 10 for
 * the bracket. paint rotates the painter to match, so updateGeometry and paint must agree on this
 * swap.
 */
#include "panels/zelmemorytextbox.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace velden::base_configurator {

namespace {

constexpr double kBoxSpacing = 3.0;
constexpr double kBracketRoom = 10.0;

} // namespace

ZelMemoryTextBox::ZelMemoryTextBox(const QColor &fillColor, const QColor &textColor, quint64 startAddress,
                                   quint64 endAddress)
    : ZelCustomTextBox(fillColor, textColor, kBoxSpacing)
    , m_startAddress(startAddress)
    , m_endAddress(endAddress)
{
}

ZelMemoryTextBox::~ZelMemoryTextBox() = default;

ZelMemoryRegionTextBox::~ZelMemoryRegionTextBox() = default;

ZelMemoryRangeTextBox::~ZelMemoryRangeTextBox() = default;

double ZelMemoryRangeTextBox::contentHeight(double) const
{
    return boxContentWidth();
}

double ZelMemoryRangeTextBox::contentWidth() const
{
    return boxContentHeight(spacing()) + kBracketRoom;
}

void ZelMemoryRangeTextBox::updateGeometry()
{
    const double h = contentHeight(spacing());
    double w = contentWidth();
    if (const std::optional<double> fixed = fixedWidth()) {
        // With a fixed width, half the spare room is added to the spacing, floored at kBoxSpacing.
        // For example, fixed 40, natural 30 and spacing 3 give 8; a fixed width below the natural
        // one leaves the spacing at 3.
        setSpacing(std::max((*fixed - w) * 0.5 + spacing(), kBoxSpacing));
        w = *fixed;
    }
    const std::optional<double> fixedH = fixedHeight();
    setCurrentSize(w, fixedH ? *fixedH : h);
}

void ZelMemoryRangeTextBox::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    fillBackground(painter);
    painter->setPen(textColor());
    const double a = height();
    const double b = width();
    painter->save();
    // After the translate and rotate, a turned point (x, y) lands at (b - y, x). The bracket,
    // drawn at y from b - 2 to b - 10, therefore sits 2 to 10 pixels from the left edge and runs
    // the full height a.
    painter->translate(b, 0.0);
    painter->rotate(90.0);
    QPainterPath bracket(QPointF(0.0, b - 2.0));
    bracket.lineTo(0.0, b - kBracketRoom);
    bracket.lineTo(a, b - kBracketRoom);
    bracket.lineTo(a, b - 2.0);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(bracket);
    drawContents(painter, 0.0, a, b);
    painter->restore();
}

} // namespace velden::base_configurator
