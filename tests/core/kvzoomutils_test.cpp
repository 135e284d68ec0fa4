/*
 * Tests zoom helpers built on powers of 1.2. fitZoomStep takes the current width relative to the
 * natural width, snaps it to the nearest power and steps one power up or down. fitsWithinTolerance
 * decides whether a scaled size is acceptable, and the widget and QGraphicsView variants apply or
 * test these steps. Further tests cover a deferred zoom-to-fit that runs from the event loop, the
 * zoom toolbar's actions and tooltip, and rich-text escaping checked against Qt's own
 * toHtmlEscaped and mightBeRichText.
 */
#include "toolkit/core/kvrichtext.h"
#include "toolkit/core/kvzoomutils.h"

#include <QAction>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QKeySequence>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QToolBar>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::zoomutils;

TEST(KvZoomUtils, FitZoomStepTable)
{
    // expected is the new scale relative to the natural size.
    struct Case { QSize current; QSize natural; bool up; double expected; };
    // A width ratio of 1.1 is about 1.2^0.52, so it rounds to power 1: up gives 1.2^2 = 1.44 and
    // down gives 1.2^0 = 1. A zero in either dimension of either size returns 1.0.
    const Case cases[] = {
        {{100, 50}, {100, 50}, true, 1.2},
        {{100, 50}, {100, 50}, false, 1.0 / 1.2},
        {{110, 55}, {100, 50}, true, 1.44},   // 1.1 is nearest to 1.2^1
        {{110, 55}, {100, 50}, false, 1.0},
        {{144, 1}, {100, 50}, true, std::pow(1.2, 3)},  // heights only guard against zero
        {{0, 50}, {100, 50}, true, 1.0},
        {{100, 0}, {100, 50}, false, 1.0},
        {{100, 50}, {0, 50}, true, 1.0},
        {{100, 50}, {100, 0}, true, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.current.width() << "x" << c.current.height() << " up " << c.up);
        EXPECT_NEAR(fitZoomStep(c.current, c.natural, c.up), c.expected, 1e-12);
    }
}

TEST(KvZoomUtils, ToleranceTable)
{
    struct Case { int power; QSize size; bool fits; };
    // The result is not monotonic in the power: -6 and -10 fit while -7 to -9 do not, so the fit
    // depends on the scaled pixel sizes noted beside each row.
    const Case cases[] = {
        {0, {200, 100}, true},
        {-6, {100, 50}, true},    // 33.49 x 16.74
        {-7, {100, 50}, false},   // 27.91 x 13.95
        {-8, {100, 50}, false},
        {-9, {100, 50}, false},
        {-10, {100, 50}, true},   // 16.15 x 8.08
        {0, {0, 50}, false},
        {3, {100, 0}, false},
        {-30, {100, 50}, false},  // below one pixel
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "1.2^" << c.power << " of " << c.size.width() << "x" << c.size.height());
        EXPECT_EQ(fitsWithinTolerance(std::pow(1.2, c.power), c.size), c.fits);
    }
    // 10.2 fits and 10.9 does not, so how far the scaled size lies from a whole pixel matters.
    EXPECT_TRUE(fitsWithinTolerance(1.02, QSize(10, 10)));   // 10.2
    EXPECT_FALSE(fitsWithinTolerance(1.09, QSize(10, 10)));  // 10.9
}

TEST(KvZoomUtils, WidgetZoomSnapsToGridAndKeepsRatioWhenRefused)
{
    const QSize natural(100, 50);
    QWidget widget;
    // A width of 110 against a natural 100 is power 1, so the zoom steps to 1.44 and resizes the
    // widget to 144x72.
    widget.setFixedSize(110, 55);
    EXPECT_NEAR(zoomWidgetToFit(&widget, natural), 1.44, 1e-12);
    EXPECT_EQ(widget.size(), QSize(144, 72));

    widget.setFixedSize(110, 55);
    // From the same size, scaleWidgetToFit returns 1.0 and restores the natural size.
    EXPECT_NEAR(scaleWidgetToFit(&widget, natural), 1.0, 1e-12);
    EXPECT_EQ(widget.size(), natural);

    // From 1.2^-6 the next step down is refused: the width ratio stays, the height follows it.
    widget.setFixedSize(33, 20);
    EXPECT_FALSE(widgetFitsWithinTolerance(&widget, natural));
    EXPECT_TRUE(isWidgetZoomedToFit(&widget, natural));
    // The refused step keeps the width ratio 33/100 = 0.33, and the height becomes 50 × 0.33 =
    // 16.5, which ends up as 17.
    EXPECT_NEAR(scaleWidgetToFit(&widget, natural), 0.33, 1e-12);
    EXPECT_EQ(widget.size(), QSize(33, 17));

    // A null widget gives scale 1.0 and false from both tests.
    EXPECT_EQ(zoomWidgetToFit(nullptr, natural), 1.0);
    EXPECT_EQ(scaleWidgetToFit(nullptr, natural), 1.0);
    EXPECT_FALSE(isWidgetZoomedToFit(nullptr, natural));
    EXPECT_FALSE(widgetFitsWithinTolerance(nullptr, natural));
}

TEST(KvZoomUtils, ViewZoomStepsAndTests)
{
    QGraphicsScene scene(0, 0, 100, 50);
    QGraphicsView view(&scene);
    // Three steps in multiply both axes by 1.2^3 = 1.728. One step out divides by 1.2 to give
    // 1.44, which maps the 100x50 scene to 144x72.
    for (int i = 0; i < 3; ++i)
        zoomViewIn(&view);
    EXPECT_NEAR(view.transform().m11(), 1.728, 1e-9);
    EXPECT_NEAR(view.transform().m22(), 1.728, 1e-9);
    zoomViewOut(&view);
    EXPECT_NEAR(view.transform().m11(), 1.44, 1e-9);
    EXPECT_EQ(mappedSceneSize(&view), QSize(144, 72));
    zoomViewIn(nullptr);
    zoomViewOut(nullptr);

    view.resetTransform();
    // After resetTransform the view is at scale 1, which counts as zoomed to fit for the scene's
    // own size.
    EXPECT_TRUE(isViewZoomedToFit(&view, QSize(100, 50)));
    view.scale(std::pow(1.2, -6), std::pow(1.2, -6));
    EXPECT_FALSE(viewFitsWithinTolerance(&view, QSize(100, 50)));
    EXPECT_FALSE(isViewZoomedToFit(nullptr, QSize(100, 50)));
    EXPECT_FALSE(viewFitsWithinTolerance(nullptr, QSize(100, 50)));
}

TEST(KvZoomUtils, DeferredFitKeepsScrollBarPolicies)
{
    struct Case { Qt::ScrollBarPolicy policy; };
    for (const Case c : {Case{Qt::ScrollBarAsNeeded}, Case{Qt::ScrollBarAlwaysOn}}) {
        SCOPED_TRACE(int(c.policy));
        QGraphicsScene scene(0, 0, 400, 200);
        QGraphicsView view(&scene);
        // The scene is larger than the view, so fitting must shrink the transform below 1.
        view.resize(220, 160);
        view.setHorizontalScrollBarPolicy(c.policy);
        view.setVerticalScrollBarPolicy(c.policy);
        view.show();
        const QTransform before = view.transform();
        deferZoomToFit(&view);
        EXPECT_EQ(view.transform(), before);  // nothing until the event loop turns
        // QTRY_VERIFY_WITH_TIMEOUT keeps processing events and polling for up to 5000 ms until the
        // deferred fit has run.
        QTRY_VERIFY_WITH_TIMEOUT(view.transform() != before, 5000);
        EXPECT_EQ(view.horizontalScrollBarPolicy(), c.policy);
        EXPECT_EQ(view.verticalScrollBarPolicy(), c.policy);
        EXPECT_LT(view.transform().m11(), 1.0);
    }

    // A view gone before the timer fires is not touched.
    auto *gone = new QGraphicsView(new QGraphicsScene(0, 0, 10, 10));
    deferZoomToFit(gone);
    delete gone->scene();
    delete gone;
    // qWait(1) lets pending timers run, so the deferred call meets a view that has already been
    // deleted.
    QTest::qWait(1);
    deferZoomToFit(nullptr);
}

TEST(KvZoomUtils, ActionsToolBarAndToolTip)
{
    QWidget parent;
    QGraphicsScene scene(0, 0, 100, 50);
    QGraphicsView view(&scene);
    // The toolbar is parented to parent, while its actions act on view.
    QToolBar *bar = createZoomToolBar(&parent, &view);
    EXPECT_EQ(bar->parentWidget(), &parent);
    EXPECT_EQ(bar->iconSize(), QSize(16, 16));
    EXPECT_EQ(bar->focusPolicy(), Qt::StrongFocus);
    const QList<QAction *> actions = bar->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions.at(0)->text(), QStringLiteral("Zoom &In"));
    EXPECT_EQ(actions.at(1)->text(), QStringLiteral("Zoom &Out"));
    EXPECT_EQ(actions.at(2)->text(), QStringLiteral("Zoom To &Fit"));
    EXPECT_EQ(actions.at(2)->statusTip(), QStringLiteral("Zoom to fit the diagram into the current view."));
    EXPECT_FALSE(actions.at(0)->icon().isNull());
    // Zoom In followed by Zoom Out returns to scale 1.0, so the two actions are inverse steps.
    actions.at(0)->trigger();
    EXPECT_NEAR(view.transform().m11(), 1.2, 1e-12);
    actions.at(1)->trigger();
    EXPECT_NEAR(view.transform().m11(), 1.0, 1e-12);

    // The modifier names come from the platform's native key text with '+' removed, so the
    // expected tooltip matches on any platform.
    const QString ctrl = QKeySequence(Qt::ControlModifier).toString(QKeySequence::NativeText).remove(QLatin1Char('+'));
    const QString alt = QKeySequence(Qt::AltModifier).toString(QKeySequence::NativeText).remove(QLatin1Char('+'));
    EXPECT_EQ(actions.at(0)->toolTip(),
              QStringLiteral("Zoom In<br><br>You can also press and hold the [<b>%1</b>] key and use the mouse scroll "
                             "wheel to zoom in and out.<br><br>If you zoom the image larger than the frame area, you "
                             "can also press and hold the [<b>%2</b>] key with the mouse button to use the pan tool.")
                  .arg(ctrl, alt));
    EXPECT_FALSE(ctrl.isEmpty());
}

TEST(KvRichText, EscapesPlainTextOnly)
{
    // A null string stays null, text that mightBeRichText passes through untouched, and plain text
    // is escaped and wrapped in body tags.
    EXPECT_EQ(toRichText(QString()), QString());
    EXPECT_EQ(toRichText(QStringLiteral("<b>bold</b>")), QStringLiteral("<b>bold</b>"));
    EXPECT_EQ(toRichText(QStringLiteral("a & b")), QStringLiteral("<body>a &amp; b</body>"));
}

// The escape gives what Qt's does for every character it replaces, alone, mixed and absent.
TEST(KvRichText, HtmlEscapedMatchesQt)
{
    const QString cases[] = {QString(),
                             QStringLiteral(""),
                             QStringLiteral("Switch 12 (on)"),
                             QStringLiteral("<"),
                             QStringLiteral(">"),
                             QStringLiteral("&"),
                             QStringLiteral("\""),
                             QStringLiteral("it's \u00e9t\u00e9"),
                             QStringLiteral("a <b> & \"c\" &amp; d>"),
                             QStringLiteral("<img src='/etc/hostname'>")};
    for (const QString &text : cases) {
        EXPECT_EQ(htmlEscaped(text), text.toHtmlEscaped()) << text.toStdString();
        // The body-wrapped form is expected only for non-empty texts that Qt does not take for
        // rich text.
        if (!text.isEmpty() && !Qt::mightBeRichText(text))
            EXPECT_EQ(toRichText(text), QStringLiteral("<body>") + text.toHtmlEscaped() + QStringLiteral("</body>"))
                << text.toStdString();
    }
}
