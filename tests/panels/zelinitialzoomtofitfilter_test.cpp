/*
 * Checks that the zoom-to-fit filter, installed on a graphics view, scales the view to fit its
 * scene after the first paint, then leaves later user zoom untouched and stays a child of the
 * view. It also checks that the filter never consumes an event. The fit runs through zero-delay
 * timers, so each test drains them with settle() before checking.
 */
#include "panels/zelinitialzoomtofitfilter.h"
#include "tests/app/kvmodalwatcher.h"

#include <QApplication>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using velden::config_toolkit::zoomutils::ZelInitialZoomToFitFilter;

namespace {

/// Runs the zero-delay timers, and those they start, a few rounds deep.
void settle()
{
    // Five rounds let a timer started by another zero-delay timer run too; a single round could
    // leave the fit pending.
    for (int i = 0; i < 5; ++i)
        kvtest::runPendingZeroTimers();
}

TEST(ZelInitialZoomToFitFilter, FitsAfterTheFirstPaintOnly)
{
    QGraphicsScene scene;
    scene.addRect(0, 0, 2000, 1000);
    QGraphicsView view(&scene);
    view.resize(300, 300);
    auto *filter = new ZelInitialZoomToFitFilter(&view);
    view.installEventFilter(filter);
    EXPECT_EQ(filter->parent(), &view);
    EXPECT_DOUBLE_EQ(view.transform().m11(), 1.0);

    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    settle();
    const double fitted = view.transform().m11();
    // A 2000 by 1000 scene in a 300-pixel-wide view needs a scale of at most 300/2000 = 0.15, so
    // any value under 0.2 shows the fit happened.
    EXPECT_LT(fitted, 0.2);

    // Later paints leave the user's zoom alone; the filter stays with the view.
    view.scale(2, 2);
    view.repaint();
    settle();
    // The scale must stay exactly doubled, which shows the second paint did not fit again.
    EXPECT_DOUBLE_EQ(view.transform().m11(), fitted * 2);
    EXPECT_EQ(view.findChildren<ZelInitialZoomToFitFilter *>().size(), 1);
}

TEST(ZelInitialZoomToFitFilter, LetsEveryEventThrough)
{
    QGraphicsView view;
    ZelInitialZoomToFitFilter filter(&view);
    QEvent paint(QEvent::Paint);
    QEvent other(QEvent::Show);
    EXPECT_FALSE(filter.eventFilter(&view, &other));
    EXPECT_FALSE(filter.eventFilter(&view, &paint));
    settle();
}

} // namespace
