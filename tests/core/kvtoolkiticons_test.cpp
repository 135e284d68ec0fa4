/*
 * Checks the icon helpers: the image folder follows the palette's window colour, fixed and theme
 * icons are built once from the expected resource images, composeStateIcon lays a base, badge and
 * overlay onto one canvas, and halfTransparentIcon halves alpha. Every icon is rendered at one
 * size and converted to one format before comparison, so the tests compare drawn pixels.
 */
#include "toolkit/core/kvtoolkiticons.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPalette>
#include <QPixmap>

#include <gtest/gtest.h>

using namespace velden::config_toolkit;

namespace {

// Converting to ARGB32 gives both sides of a comparison the same format, so QImage equality
// compares pixels only.
QImage imageOf(const QIcon &icon, int side = 16)
{
    return icon.pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32);
}

QIcon solidIcon(const QColor &color, int side)
{
    QPixmap pixmap(side, side);
    pixmap.fill(color);
    return QIcon(pixmap);
}

// Switches the application palette for one test and restores it afterwards.
class PaletteScope
{
public:
    // The palette is saved before it is changed so the destructor can restore it even when an
    // expectation fails partway through a test.
    explicit PaletteScope(const QColor &window) : m_saved(QApplication::palette())
    {
        QPalette palette = m_saved;
        palette.setColor(QPalette::Window, window);
        QApplication::setPalette(palette);
    }
    ~PaletteScope() { QApplication::setPalette(m_saved); }

private:
    QPalette m_saved;
};

} // namespace

TEST(KvToolkitIcons, SchemeFollowsPaletteWindowColour)
{
    struct Case { QColor window; const char *prefix; };
    // A light window colour selects the plain folder and a dark one the dark folder; the prefix is
    // read again under each palette.
    const Case cases[] = {
        {QColor(240, 240, 240), ":/images/"},
        {QColor(30, 30, 30), ":/images/dark/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.prefix);
        PaletteScope scope(c.window);
        EXPECT_EQ(themeImagesPrefix(), QString::fromLatin1(c.prefix));
        const QString image = QString::fromLatin1(c.prefix);
        EXPECT_EQ(imageOf(deleteIcon()), imageOf(QIcon(image + QStringLiteral("delete"))));
        EXPECT_EQ(imageOf(globeIcon()), imageOf(QIcon(image + QStringLiteral("globe"))));
    }
    // This guards the loop above: if the light and dark images were identical, the loop would pass
    // without the scheme mattering.
    EXPECT_NE(imageOf(QIcon(QStringLiteral(":/images/delete"))),
              imageOf(QIcon(QStringLiteral(":/images/dark/delete"))));
}

TEST(KvToolkitIcons, FixedIconsAreMadeOnceFromTheirImages)
{
    struct Case { const QIcon &(*icon)(); const char *image; };
    const Case cases[] = {
        {&errorIcon, ":/images/error"},
        {&warningIcon, ":/images/warning"},
        {&infoIcon, ":/images/info"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.image);
        // The same address on two calls shows that each fixed icon is one stored object.
        EXPECT_EQ(&c.icon(), &c.icon());
        EXPECT_EQ(imageOf(c.icon()), imageOf(QIcon(QString::fromLatin1(c.image))));
    }
}

// A pair of names is looked up once: later calls give the same icon; another fallback image
// is another icon.
TEST(KvToolkitIcons, FixedThemeIconIsMadeOncePerPairOfNames)
{
    const QIcon first = fixedThemeIcon(QStringLiteral("vrk-test-missing"), QStringLiteral("error"));
    const QIcon again = fixedThemeIcon(QStringLiteral("vrk-test-missing"), QStringLiteral("error"));
    const QIcon other = fixedThemeIcon(QStringLiteral("vrk-test-missing"), QStringLiteral("warning"));
    // A matching cacheKey shows the icon was reused, and a different fallback name produces a
    // separate icon.
    EXPECT_EQ(first.cacheKey(), again.cacheKey());
    EXPECT_NE(first.cacheKey(), other.cacheKey());
    EXPECT_EQ(imageOf(first), imageOf(QIcon(QStringLiteral(":/images/error"))));
    EXPECT_EQ(imageOf(other), imageOf(QIcon(QStringLiteral(":/images/warning"))));
}

TEST(KvToolkitIcons, ComposeStateIconPlacesOverlayInCorner)
{
    // Rendered at 32, the overlay alone fills the top-left 11×11 square, so pixel 10,10 is red and
    // 11,11 is transparent.
    const QImage onlyOverlay = imageOf(composeStateIcon(QIcon(), QIcon(), solidIcon(Qt::red, 16)), 32);
    ASSERT_EQ(onlyOverlay.size(), QSize(32, 32));
    EXPECT_EQ(onlyOverlay.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(onlyOverlay.pixelColor(10, 10), QColor(Qt::red));
    EXPECT_EQ(onlyOverlay.pixelColor(11, 11).alpha(), 0);
    EXPECT_EQ(onlyOverlay.pixelColor(31, 31).alpha(), 0);

    const QImage empty = imageOf(composeStateIcon(QIcon(), QIcon(), QIcon()), 32);
    for (const QPoint p : {QPoint(0, 0), QPoint(16, 16), QPoint(31, 31)})
        EXPECT_EQ(empty.pixelColor(p).alpha(), 0);

    // Base and badge: base shrunk to 24x24 at the origin, badge in the lower right quarter.
    const QImage both = imageOf(composeStateIcon(solidIcon(Qt::blue, 32), solidIcon(Qt::green, 16), QIcon()), 32);
    EXPECT_EQ(both.pixelColor(2, 2), QColor(Qt::blue));
    // Pixel 25,5 lies right of the 24-wide base and above the badge, so nothing is drawn there.
    EXPECT_EQ(both.pixelColor(25, 5).alpha(), 0);
    EXPECT_EQ(both.pixelColor(28, 28), QColor(Qt::green));
}

TEST(KvToolkitIcons, HalfTransparentIconHalvesAlpha)
{
    const QImage image = imageOf(halfTransparentIcon(solidIcon(Qt::black, 16), QSize(16, 16)));
    ASSERT_EQ(image.size(), QSize(16, 16));
    // Full alpha 255 halved is about 128; the tolerance of 2 allows for rounding.
    EXPECT_NEAR(image.pixelColor(8, 8).alpha(), 128, 2);
    EXPECT_TRUE(halfTransparentIcon(QIcon(), QSize(16, 16)).isNull());
}
