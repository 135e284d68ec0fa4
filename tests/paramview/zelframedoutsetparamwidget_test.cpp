/*
 * Tests ZelFramedOutsetParamWidget, a titled panel that shows a picture or a message. Each test
 * gets a temporary 400 by 300 PNG and a file that is not an image. The tests cover folding the
 * panel down to its 30-pixel header, fitting the picture into an available height, zooming in
 * steps of 1.2, carrying fold and zoom state to a new panel, and filtering on the title. They also
 * check that panels keep working after a container that held them is destroyed.
 */
#include "toolkit/paramview/zelframedoutsetparamwidget.h"
#include "toolkit/paramview/zelembeddedscrollarea.h"
#include "toolkit/paramview/zelfoldunfoldheaderbar.h"
#include "toolkit/paramview/zeloutsetparamwidget.h"
#include "toolkit/paramview/zelverticalcontainerwidget.h"

#include "tests/paramview/imagetestsupport.h"

#include <QAction>
#include <QLineEdit>
#include "toolkit/core/kvfilterbox.h"
#include <QApplication>
#include <QPointer>
#include <QScrollBar>
#include <QToolBar>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::paramview;
using velden::base_configurator::ZelFramedOutsetParamWidget;

namespace {

// Sends a wheel event at point 5,5 with Control held. A positive delta turns the wheel up.
void ctrlWheel(QWidget *widget, int delta)
{
    QWheelEvent wheel(QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
}

} // namespace

class FramedOutsetPanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // If the temporary directory cannot be made, the test stops here before any file is
        // written.
        ASSERT_TRUE(dir.isValid());
        picture = dir.filePath(QStringLiteral("picture.png"));
        paramviewtest::writePng(picture, 400, 300);
        broken = dir.filePath(QStringLiteral("broken.png"));
        // The file holds text rather than image data, which gives a picture with no size.
        paramviewtest::writeBytes(broken, QByteArrayLiteral("no picture"));
    }

    /// A panel with a 400 x 300 picture, with a callback that counts resize requests.
    std::unique_ptr<ZelFramedOutsetParamWidget> imagePanel(const QString &title = QStringLiteral("Pinout"))
    {
        auto panel = std::make_unique<ZelFramedOutsetParamWidget>(title, new ZelOutsetParamImageWidget(picture));
        // The callback captures the fixture, so every panel must be destroyed before the fixture
        // is.
        panel->resizeRequestedCallback = [this] { ++resizeRequests; };
        return panel;
    }

    QTemporaryDir dir;
    QString picture;
    QString broken;
    int resizeRequests = 0;
};

TEST_F(FramedOutsetPanel, FoldedPanelIsOnlyItsHeader)
{
    auto panel = imagePanel();
    panel->resize(500, 400);
    panel->show();
    ASSERT_TRUE(panel->zoomToolBar());
    // 1.44 is two zoom steps of 1.2. Folding must give the 30-pixel header height at either zoom.
    for (const double zoom : {1.0, 1.44}) {
        SCOPED_TRACE(zoom);
        panel->setZoomFactor(zoom);
        resizeRequests = 0;
        panel->onFoldRequested();
        EXPECT_TRUE(panel->isFolded());
        EXPECT_EQ(resizeRequests, 1);
        EXPECT_EQ(panel->sizeHint().height(), 30);
        EXPECT_EQ(panel->sizeForWidth(300), QSize(300, 30));
        panel->onExpandRequested();
        EXPECT_FALSE(panel->isFolded());
        EXPECT_EQ(resizeRequests, 2); // the content frame's show event asks for a new layout
    }
}

TEST_F(FramedOutsetPanel, ContentShrinksToTheAvailableHeight)
{
    auto panel = imagePanel();
    ASSERT_EQ(panel->zoomToolBar()->height(), 30);
    // The granted width less the two frames (the box's line is 1 wide) leaves 400 for the picture.
    panel->resize(400 + 2 * (panel->scrollArea()->frameWidth() + 1), 600);
    // The header and zoom toolbar take 60 pixels, since each is 30 high. With 200 available, the
    // picture gets 140 of height and 400 × 140 / 300 ≈ 186.7 of width, which gives 187. With 360
    // or more, the full 400 by 300 fits. At 60 or less nothing is left, so the size is 0 by 0.
    const struct { int available; QSize base; } cases[] = {
        {1000, QSize(400, 300)}, {360, QSize(400, 300)}, {200, QSize(187, 140)}, {60, QSize(0, 0)}, {10, QSize(0, 0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.available);
        panel->setAvailableHeight(c.available);
        EXPECT_EQ(panel->baseContentSize(), c.base);
        const QSize size = panel->sizeForWidth(panel->width());
        EXPECT_EQ(size, QSize(panel->width(), c.base.height() + 60));
    }
}

TEST_F(FramedOutsetPanel, PictureOfZeroSizeGetsNoUndefinedSize)
{
    ZelFramedOutsetParamWidget panel(QStringLiteral("Broken"), new ZelOutsetParamImageWidget(broken));
    panel.resize(300, 200);
    panel.setAvailableHeight(10);
    panel.setControlledWidth(300);
    EXPECT_EQ(panel.baseContentSize().height(), 0);
    EXPECT_GE(panel.baseContentSize().width(), 0);
    // With no picture height, the hint is the granted width by the non-content height alone.
    EXPECT_EQ(panel.sizeHint(), QSize(300, panel.nonContentHeight()));
    panel.show();
    panel.zoomInAction()->trigger();
    panel.zoomOutAction()->trigger();
    // The test expects the factor to stay finite after zooming in and out on a picture with no
    // size.
    EXPECT_TRUE(std::isfinite(panel.zoomFactor()));
}

TEST_F(FramedOutsetPanel, ZoomsInStepsOfOnePointTwo)
{
    auto panel = imagePanel();
    panel->resize(500, 600);
    panel->setAvailableHeight(1000);
    panel->show();
    QApplication::processEvents();
    // With 1000 of height available, the picture fits at its own size. Zoom to fit therefore gives
    // 1.0 and disables itself at that factor.
    panel->zoomToFitAction()->trigger();
    EXPECT_DOUBLE_EQ(panel->zoomFactor(), 1.0);
    EXPECT_FALSE(panel->zoomToFitAction()->isEnabled());
    const int flatNonContent = panel->nonContentHeight();

    panel->zoomInAction()->trigger();
    EXPECT_NEAR(panel->zoomFactor(), 1.2, 1e-9);
    EXPECT_TRUE(panel->zoomToFitAction()->isEnabled());
    // The test expects 1.2 to make the picture overflow horizontally, so the scroll bar's height
    // adds to the non-content height.
    EXPECT_EQ(panel->nonContentHeight(),
              flatNonContent + panel->scrollArea()->horizontalScrollBar()->height());

    panel->zoomToFitAction()->trigger();
    EXPECT_DOUBLE_EQ(panel->zoomFactor(), 1.0);
    EXPECT_FALSE(panel->zoomToFitAction()->isEnabled());

    panel->zoomOutAction()->trigger();
    // Zooming out from 1.0 gives 1 / 1.2 ≈ 0.833. The picture fits again and the scroll bar's
    // height drops out.
    EXPECT_NEAR(panel->zoomFactor(), 1 / 1.2, 1e-9);
    EXPECT_EQ(panel->nonContentHeight(), flatNonContent);

    // Control with the wheel zooms as the actions do.
    panel->zoomToFitAction()->trigger();
    ctrlWheel(panel.get(), 120);
    EXPECT_NEAR(panel->zoomFactor(), 1.2, 1e-9);
    ctrlWheel(panel.get(), -120);
    EXPECT_NEAR(panel->zoomFactor(), 1.0, 1e-9);
}

TEST_F(FramedOutsetPanel, MessageLabelDoesNotZoom)
{
    // A message label gets no zoom toolbar or actions, so Control-wheel leaves the factor at 1.0.
    // Only the 30-pixel header counts as non-content height.
    ZelFramedOutsetParamWidget panel(QStringLiteral("Missing"), new ZelOutsetParamLabelWidget(QStringLiteral("Image not found: x")));
    EXPECT_EQ(panel.zoomToolBar(), nullptr);
    EXPECT_EQ(panel.zoomInAction(), nullptr);
    panel.resize(300, 200);
    panel.show();
    ctrlWheel(&panel, 120);
    EXPECT_DOUBLE_EQ(panel.zoomFactor(), 1.0);
    EXPECT_EQ(panel.nonContentHeight(), 30);
}

TEST_F(FramedOutsetPanel, DisplayStateCarriesToANewPanel)
{
    auto old = imagePanel();
    old->resize(500, 600);
    old->show();
    old->setZoomFactor(1.44);
    old->onFoldRequested();
    const auto state = old->displayState();

    auto fresh = imagePanel();
    fresh->resize(500, 600);
    fresh->show();
    resizeRequests = 0;
    fresh->restoreDisplayState(state);
    EXPECT_TRUE(fresh->isFolded());
    EXPECT_DOUBLE_EQ(fresh->zoomFactor(), 1.44);
    // Restoring asks for a new layout at least once.
    EXPECT_GE(resizeRequests, 1);

    // A state of another kind changes nothing.
    fresh->restoreDisplayState(std::make_shared<IZelVerticalContainerMemberWidget::DisplayState>());
    EXPECT_TRUE(fresh->isFolded());
}

TEST_F(FramedOutsetPanel, FilterMatchesTheTitleWithoutCase)
{
    auto panel = imagePanel(QStringLiteral("PINOUT Diagram"));
    // Matching is a case-insensitive substring test on the title.
    const struct { const char *text; bool matches; } cases[] = {{"pinout", true}, {"diag", true}, {"clock", false}};
    for (const auto &c : cases)
        EXPECT_EQ(panel->matchesFilterText(QString::fromUtf8(c.text)), c.matches) << c.text;
}

TEST_F(FramedOutsetPanel, PanelsFoldSafelyAfterTheirContainerWent)
{
    auto *shown = new ZelFramedOutsetParamWidget(QStringLiteral("shown"), new ZelOutsetParamImageWidget(picture));
    auto *hidden = new ZelFramedOutsetParamWidget(QStringLiteral("hidden"), new ZelOutsetParamImageWidget(picture));
    auto kept = imagePanel(QStringLiteral("kept"));
    QPointer<QWidget> shownGuard(shown);
    QPointer<QWidget> hiddenGuard(hidden);
    {
        ZelVerticalContainerWidget container({shown, hidden, kept.get()});
        container.resize(400, 300);
        container.show();
        QApplication::processEvents();
        container.filterBox()->lineEdit()->setText(QStringLiteral("shown"));
        hidden->onFoldRequested(); // filtered out, still laid out again through the container
        // The new member list leaves out kept, so the container gives kept up and clears its
        // parent, while shown and hidden stay owned.
        container.setMembers({{shown, nullptr}, {hidden, nullptr}});
        EXPECT_EQ(kept->parentWidget(), nullptr);
    }
    // Destroying the container deletes the members it still owns, which nulls both guards.
    EXPECT_TRUE(shownGuard.isNull());
    EXPECT_TRUE(hiddenGuard.isNull());
    // The kept panel must still fold, expand and zoom after its former container is gone.
    kept->onFoldRequested();
    kept->onExpandRequested();
    kept->setZoomFactor(1.2);
}
