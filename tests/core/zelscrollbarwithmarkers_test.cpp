/*
 * Tests a vertical scroll bar that paints markers at relative positions along its track. The
 * fixture sets up a 20x200 bar with range 0..100, grabs it to an image, and works out the track
 * rows from the style's arrow-button rectangles, so pixel checks land at fractions of the track
 * whatever the style. Markers are expected in green and the highlighted index in red, with
 * positions past the ends drawn at the ends and NaN left out.
 */
#include "toolkit/core/zelscrollbarwithmarkers.h"

#include <QColor>
#include <QImage>
#include <QStyle>
#include <QStyleOptionSlider>

#include <cmath>

#include <gtest/gtest.h>

using velden::config_toolkit::ZelScrollBarWithMarkers;

namespace {

const QColor kGreen(0, 128, 0);
const QColor kRed(255, 0, 0);

class MarkerScrollBar : public ::testing::Test
{
protected:
    MarkerScrollBar() : bar(Qt::Vertical)
    {
        bar.resize(20, 200);
        bar.setRange(0, 100);
    }

    QImage paint() { return bar.grab().toImage(); }

    // The first and last rows of the track, between the arrow buttons.
    std::pair<int, int> track()
    {
        QStyleOptionSlider option;
        option.initFrom(&bar);
        option.orientation = Qt::Vertical;
        option.minimum = bar.minimum();
        option.maximum = bar.maximum();
        option.sliderPosition = bar.sliderPosition();
        option.sliderValue = bar.value();
        option.pageStep = bar.pageStep();
        option.singleStep = bar.singleStep();
        option.subControls = QStyle::SC_All;
        const QRect upper = bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSubLine, &bar);
        const QRect lower = bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, &bar);
        // If the style has no arrow buttons, their rectangles are invalid and the whole height is
        // taken as the track.
        return {upper.isValid() ? upper.bottom() + 1 : 0, lower.isValid() ? lower.top() : bar.height()};
    }

    ZelScrollBarWithMarkers bar;
};

} // namespace

TEST_F(MarkerScrollBar, NoMarkersPaintsLikeAPlainScrollBar)
{
    QScrollBar plain(Qt::Vertical);
    plain.resize(bar.size());
    plain.setRange(0, 100);
    // With no markers, the image must match a plain QScrollBar pixel for pixel.
    EXPECT_EQ(paint(), plain.grab().toImage());
}

TEST_F(MarkerScrollBar, DrawsMarkersAcrossTheTrackAndTheHighlightedOneInRed)
{
    const auto [top, bottom] = track();
    const int span = bottom - top;
    const int x = bar.width() / 2;
    // Positions 0, 0.5 and 1 land on the top row, the middle and the bottom row. The middle marker
    // is checked at both edges to show it spans the full width.
    bar.setMarkers({0.0, 0.5, 1.0});

    QImage image = paint();
    EXPECT_EQ(image.pixelColor(x, top), kGreen);
    EXPECT_EQ(image.pixelColor(0, top + span / 2), kGreen);
    EXPECT_EQ(image.pixelColor(bar.width() - 1, top + span / 2), kGreen);
    EXPECT_EQ(image.pixelColor(x, bottom), kGreen);

    // Index 1 is the marker at 0.5.
    bar.setHighlightedMarker(1);
    image = paint();
    EXPECT_EQ(image.pixelColor(x, top + span / 2), kRed);
    EXPECT_EQ(image.pixelColor(x, top), kGreen);

    // Positions past the ends are drawn at the ends; NaN is left out.
    bar.setHighlightedMarker(-1);
    bar.setMarkers({-0.5, std::nan(""), 1.5});
    image = paint();
    EXPECT_EQ(image.pixelColor(x, top), kGreen);
    EXPECT_EQ(image.pixelColor(x, bottom), kGreen);
    // The middle must not be green, because the NaN entry draws nothing there.
    EXPECT_NE(image.pixelColor(x, top + span / 2), kGreen);
    bar.setMarkers({0.0, 0.5, 1.0});

    // -1 and an index past the list highlight nothing.
    for (int index : {-1, 3}) {
        // Both values leave the middle marker green, the same as with no highlight.
        bar.setHighlightedMarker(index);
        image = paint();
        EXPECT_EQ(image.pixelColor(x, top + span / 2), kGreen) << index;
    }
}
