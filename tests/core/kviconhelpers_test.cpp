/*
 * Checks the icon helpers against fixed pixel expectations. Icons are rendered to 16 or 32 pixel
 * images in one pixel format and compared pixel by pixel or as whole images. The state icons are
 * checked against the resource images, and the resource tree is checked for its images and two
 * theme folders. The corner-mark, blank-icon, aspect-ratio and text-layout helpers are each tested
 * on their edge cases: null or empty input, a zero mark, and rounding at exactly one half.
 */
#include "toolkit/core/kvtoolkiticons.h"
#include "toolkit/core/zelparamchoiceentryview.h"

#include <QDirIterator>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

using namespace velden::config_toolkit;

namespace {

// Converts to ARGB32 so that images from a resource, a filled pixmap or a helper are all compared
// in the same pixel layout, and so that pixelColor reads alpha.
QImage imageOf(const QIcon &icon, int side)
{
    return icon.pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Builds an icon of one colour, so any pixel that differs from that colour must have been drawn by
// the helper under test.
QIcon solidIcon(const QColor &color, int side)
{
    QPixmap pixmap(side, side);
    pixmap.fill(color);
    return QIcon(pixmap);
}

} // namespace

TEST(KvIconHelpers, ItemStateIconsFollowGuidance)
{
    struct Case { int guidance; const char *image; };
    // Guidance 1 to 3 map to resource images; 0, 4 and -1 sit on both sides of that range and must
    // give a null icon.
    const Case cases[] = {{0, nullptr}, {1, ":/images/preferred"}, {2, ":/images/valid"},
                          {3, ":/images/constrained"}, {4, nullptr}, {-1, nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.guidance);
        const QIcon icon = itemStateIcon(c.guidance);
        if (!c.image) {
            EXPECT_TRUE(icon.isNull());
            continue;
        }
        EXPECT_EQ(imageOf(icon, 16), imageOf(QIcon(QString::fromLatin1(c.image)), 16));
        // The entry is built with the same guidance value in the fourth argument, so its state
        // icon must render exactly like the plain guidance icon.
        const ZelParamChoiceEntryView entry(QStringLiteral("id"), QStringLiteral("name"), true, c.guidance, QString(), QString());
        EXPECT_EQ(imageOf(choiceEntryStateIcon(entry), 16), imageOf(icon, 16));
    }
}

TEST(KvIconHelpers, ResourceTreeHoldsImagesDarkVariantsAndThemes)
{
    // The lookups below expect these resources to be loadable once this call has run.
    ensureToolkitResources();
    for (const char *name : {"accept", "chevron-down", "chevron-up", "lock", "search", "zoomin", "zoomout",
                             "zoomtofit", "config", "dark/ellipsis", "dark/export", "dark/fix", "dark/link"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(QIcon(QStringLiteral(":/images/") + QString::fromLatin1(name)).pixmap(16, 16).isNull());
    }
    for (const char *theme : {"vrk-theme-light", "vrk-theme-dark"}) {
        const QString base = QStringLiteral(":/images/vrk-theme/") + QString::fromLatin1(theme);
        // Each theme folder must hold its index plus a fixed-size PNG entry and scalable SVG
        // entries.
        EXPECT_TRUE(QFile::exists(base + QStringLiteral("/index.theme")));
        EXPECT_TRUE(QFile::exists(base + QStringLiteral("/16x16/vrk-warning.png")));
        EXPECT_TRUE(QFile::exists(base + QStringLiteral("/scalable/vrk-zoom-to-fit.svg")));
        EXPECT_TRUE(QFile::exists(base + QStringLiteral("/scalable/application-exit.svg")));
    }
}

TEST(KvIconHelpers, CornerMarkedIconDrawsSquareOnWhite)
{
    // A null icon stays null instead of gaining a mark.
    EXPECT_TRUE(cornerMarkedIcon(QIcon(), 8, Qt::red).isNull());

    QPixmap transparent(32, 32);
    transparent.fill(Qt::transparent);
    // An 8 pixel mark covers pixels 0 through 7, so (7,7) is red and (8,8) is the first unmarked
    // pixel. That pixel is white although the source was transparent, so the helper paints a white
    // background.
    const QImage marked = imageOf(cornerMarkedIcon(QIcon(transparent), 8, Qt::red), 32);
    ASSERT_EQ(marked.size(), QSize(32, 32));
    EXPECT_EQ(marked.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(marked.pixelColor(7, 7), QColor(Qt::red));
    EXPECT_EQ(marked.pixelColor(8, 8), QColor(Qt::white));

    // A mark size of 0 draws nothing, so the blue source shows through at the corner.
    const QImage unmarked = imageOf(cornerMarkedIcon(solidIcon(Qt::blue, 32), 0, Qt::red), 32);
    EXPECT_EQ(unmarked.pixelColor(0, 0), QColor(Qt::blue));
}

TEST(KvIconHelpers, BlankIconIsTransparent16)
{
    const QIcon icon = blankIcon();
    EXPECT_EQ(icon.availableSizes().value(0), QSize(16, 16));
    const QImage image = imageOf(icon, 16);
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(image.pixelColor(15, 15).alpha(), 0);
    // A second call must render identically, so every call yields the same transparent image.
    EXPECT_EQ(imageOf(blankIcon(), 16), image);
}

TEST(KvIconHelpers, ScaledSidesKeepAspectRatio)
{
    // Height = 50 * 30 / 100 = 15.
    EXPECT_EQ(scaledHeightForWidth(50, QSize(100, 30)), 15);
    EXPECT_EQ(scaledHeightForWidth(5, QSize(2, 1)), 3);  // 2.5 rounds away from zero
    EXPECT_EQ(scaledWidthForHeight(15, QSize(100, 30)), 50);
    // Width = 1 * 5 / 2 = 2.5, which rounds up to 3, like the height case above.
    EXPECT_EQ(scaledWidthForHeight(1, QSize(5, 2)), 3);
    // A zero-width source gives 0 instead of dividing by zero.
    EXPECT_EQ(scaledHeightForWidth(10, QSize(0, 5)), 0);
}

TEST(KvIconHelpers, LayoutTextLinesBreaksAtUnderscores)
{
    EXPECT_TRUE(layoutTextLines(QString(), QFont(), 100).isEmpty());

    QFont font;
    const QString name = QStringLiteral("PERIPHERAL_CLOCK_SOURCE_SELECT");
    // The width fits only up to the second underscore, so the full name must wrap onto at least
    // two lines.
    const int width = QFontMetrics(font).horizontalAdvance(QStringLiteral("PERIPHERAL_CLOCK_"));
    const QStringList lines = layoutTextLines(name, font, width);
    ASSERT_GE(lines.size(), 2);
    // Joining the lines must give back the name exactly, so breaking neither drops nor adds
    // characters.
    EXPECT_EQ(lines.join(QString()), name);
    for (int i = 0; i + 1 < lines.size(); ++i)
        EXPECT_TRUE(lines.at(i).endsWith(QLatin1Char('_'))) << lines.at(i).toStdString();

    // Without blanks or underscores the layout finds no break: the text stays whole.
    const QString solid = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    const int narrow = QFontMetrics(font).horizontalAdvance(QStringLiteral("ABCDE"));
    // The single line is wider than the allowed width; with no break point the text is never cut
    // mid-word.
    EXPECT_EQ(layoutTextLines(solid, font, narrow), QStringList{solid});
}
