/*
 * Builds and caches the toolkit's icons. Each named icon comes from the desktop theme when the
 * theme has it, and otherwise from the program's embedded images, with a dark-scheme image folder
 * chosen from the palette for some of them. Resources are registered on first need, before any
 * fallback image is read. Fixed icons are cached in a hash keyed by both names and in function
 * statics, while scheme icons are made anew on each call so that they follow the current palette.
 * Helpers compose 32x32 state icons from a base, a badge and an overlay, mark corners, fade icons
 * and split text into laid-out lines.
 */
#include "toolkit/core/kvtoolkiticons.h"

#include "toolkit/core/zelparamchoiceentryview.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QSize>
#include <QTextLayout>

#include <cmath>

// Outside the namespace: the resource initialiser has C linkage names.
static void initToolkitResourceTree()
{
    Q_INIT_RESOURCE(kvtoolkit_images);
}

namespace velden::config_toolkit {

void ensureToolkitResources()
{
    // The flag is set before registering, so a second call returns at once and registration
    // happens at most once.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    initToolkitResourceTree();
}

bool isDarkColorScheme()
{
    // Without a GUI application there is no palette to ask, so the scheme counts as light.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    const QColor window = QGuiApplication::palette().color(QPalette::Active, QPalette::Window);
    // QColor lightness runs from 0 to 255, so a value below 128 puts the window colour in the
    // darker half; for example, lightness 53 selects the dark folder.
    return window.lightness() < 128;
}

QString themeImagesPrefix()
{
    return isDarkColorScheme() ? QStringLiteral(":/images/dark/") : QStringLiteral(":/images/");
}

namespace {
// The icon of a toolkit image. QIcon of a file name without extension looks its type up in the
// MIME database by content (about a million instructions); a PNG image is known by its signature.
QIcon imageIcon(const QString &path)
{
    // One of the program's own resources.
    QFile file(path);
    // When the file cannot be opened or does not start with the signature, QIcon(path) does the
    // usual look-up by content.
    if (file.open(QIODevice::ReadOnly) && file.read(8) == QByteArrayLiteral("\x89PNG\r\n\x1a\n"))
        return QIcon(QPixmap(path, "PNG"));
    return QIcon(path);
}
} // namespace

QIcon fixedThemeIcon(const QString &themeName, const QString &imageName)
{
    // The theme's look-up is costly and the program never switches the theme.
    static QHash<QPair<QString, QString>, QIcon> made;
    const QPair<QString, QString> key(themeName, imageName);
    // A hit returns the icon made on the first call for this pair, even if the theme or palette
    // has changed since.
    if (const auto found = made.constFind(key); found != made.constEnd())
        return found.value();
    // Resources must be registered before the fallback image below is read.
    ensureToolkitResources();
    // QIcon::fromTheme(name, fallback), with the fallback made only when the theme lacks the icon.
    QIcon icon = QIcon::fromTheme(themeName);
    // A theme entry with no available sizes counts as missing, so the embedded image is used
    // instead; it always comes from the light folder.
    if (icon.isNull() || icon.availableSizes().isEmpty())
        icon = imageIcon(QStringLiteral(":/images/") + imageName);
    made.insert(key, icon);
    return icon;
}

QIcon schemeThemeIcon(const QString &themeName, const QString &imageName)
{
    ensureToolkitResources();
    // Not cached: the prefix is read from the palette on every call, so the fallback follows a
    // scheme change.
    return QIcon::fromTheme(themeName, QIcon(themeImagesPrefix() + imageName));
}

QIcon exportIcon()
{
    return schemeThemeIcon(QStringLiteral("vrk-export"), QStringLiteral("export"));
}

namespace {
QPixmap scaledPixmap(const QIcon &icon, const QSize &request, const QSize &target)
{
    // The icon is rendered at the request size, then fitted into the target keeping its aspect
    // ratio, without smoothing; a 32x32 request into a 24x24 target gives 24x24.
    return icon.pixmap(request, QIcon::Normal, QIcon::Off)
        .scaled(target, Qt::KeepAspectRatio, Qt::FastTransformation);
}

QSize scaledSize(const QSize &size, double factor)
{
    // Each side is rounded half away from zero: 32 times 0.75 gives 24, and 32 times 0.35 gives
    // 11.2, so 11.
    return QSize(int(std::lround(size.width() * factor)), int(std::lround(size.height() * factor)));
}

const QSize &smallIconSize()
{
    static const QSize size(16, 16);
    return size;
}

const QSize &largeIconSize()
{
    // Twice the small size, so 32x32; drawing a 16x16 badge at (16,16) therefore fills exactly the
    // lower right quarter.
    static const QSize size = scaledSize(smallIconSize(), 2.0);
    return size;
}
} // namespace

QIcon composeStateIcon(const QIcon &base, const QIcon &badge, const QIcon &overlay)
{
    const QSize &small = smallIconSize();
    const QSize &large = largeIconSize();

    QPixmap canvas(large);
    canvas.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished with the canvas before the
        // canvas is copied into the icon.
        QPainter painter(&canvas);
        // With no base, the badge alone fills the canvas; with no badge, the base fills it; with
        // both, the base shrinks to 24x24 at the top left and the badge takes the 16x16 quarter at
        // (16,16).
        if (base.isNull()) {
            if (!badge.isNull())
                painter.drawPixmap(0, 0, scaledPixmap(badge, large, large));
        } else if (badge.isNull()) {
            painter.drawPixmap(0, 0, scaledPixmap(base, large, large));
        } else {
            painter.drawPixmap(0, 0, scaledPixmap(base, large, scaledSize(large, 0.75)));
            painter.drawPixmap(small.width(), small.height(), scaledPixmap(badge, small, small));
        }
        // The overlay is drawn last so it stays on top; it is rendered at 16x16 and shrunk to
        // 11x11 in the top-left corner.
        if (!overlay.isNull())
            painter.drawPixmap(0, 0, scaledPixmap(overlay, small, scaledSize(large, 0.35)));
    }
    return QIcon(canvas);
}

QIcon itemStateIcon(int guidance)
{
    // Each state icon is made on the first call and reused; all three are built even when the
    // guidance value asks for none.
    static const QIcon preferred = fixedThemeIcon(QStringLiteral("vrk-item-preferred"), QStringLiteral("preferred"));
    static const QIcon valid = fixedThemeIcon(QStringLiteral("vrk-item-valid"), QStringLiteral("valid"));
    static const QIcon constrained =
        fixedThemeIcon(QStringLiteral("vrk-item-constrained"), QStringLiteral("constrained"));
    switch (guidance) {
    case 1:
        return preferred;
    case 2:
        return valid;
    case 3:
        return constrained;
    default:
        return QIcon();
    }
}

QIcon choiceEntryStateIcon(const ZelParamChoiceEntryView &entry)
{
    return itemStateIcon(entry.guidance());
}

QIcon cornerMarkedIcon(const QIcon &icon, int side, const QColor &color)
{
    if (icon.isNull())
        return icon;
    const QSize &large = largeIconSize();
    QPixmap canvas(large);
    // A white background makes the marked icon opaque; the square of side by side pixels at (0,0)
    // is painted over the icon.
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.drawPixmap(0, 0, scaledPixmap(icon, large, large));
        painter.fillRect(0, 0, side, side, color);
    }
    return QIcon(canvas);
}

QIcon blankIcon()
{
    static QIcon icon;
    // A static QIcon starts out null, so the transparent pixmap is made on the first call and the
    // same icon is returned afterwards.
    if (icon.isNull()) {
        QPixmap pixmap(smallIconSize());
        pixmap.fill(Qt::transparent);
        icon = QIcon(pixmap);
    }
    return icon;
}

int scaledHeightForWidth(int width, const QSize &size)
{
    // A zero width would divide by zero, so it gives 0; width 40 with size 32x24 gives 40 / 32 *
    // 24 = 30.
    if (size.width() == 0)
        return 0;
    return int(std::lround(double(width) / size.width() * size.height()));
}

int scaledWidthForHeight(int height, const QSize &size)
{
    // A zero height gives 0; height 30 with size 32x24 gives 30 / 24 * 32 = 40.
    if (size.height() == 0)
        return 0;
    return int(std::lround(double(height) / size.height() * size.width()));
}

QStringList layoutTextLines(const QString &text, const QFont &font, int width)
{
    QStringList lines;
    if (text.isEmpty())
        return lines;
    QString breakable = text;
    // Underscores become spaces only in the copy that is laid out, so lines may break there;
    // lengths are unchanged, so the spans below cut the original text, underscores included.
    breakable.replace(QLatin1Char('_'), QLatin1Char(' '));
    QTextLayout layout(breakable, font);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Fixing the width ends this line, and its start and length then give its span in the
        // text.
        line.setLineWidth(width);
        lines.append(text.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return lines;
}

QIcon halfTransparentIcon(const QIcon &icon, const QSize &size)
{
    const QPixmap source = icon.pixmap(size, QIcon::Normal, QIcon::Off);
    if (source.isNull())
        return QIcon();
    QPixmap result(source.size());
    result.fill(Qt::transparent);
    {
        QPainter painter(&result);
        painter.setBackgroundMode(Qt::TransparentMode);
        painter.setBackground(QBrush(Qt::transparent, Qt::SolidPattern));
        // The rect is erased to the transparent background first, so only the half-opaque source
        // shows in the result.
        painter.eraseRect(source.rect());
        painter.setOpacity(0.5);
        painter.drawPixmap(0, 0, source);
    }
    QIcon out;
    // The pixmap is stored only under the Disabled mode and the On state.
    out.addPixmap(result, QIcon::Disabled, QIcon::On);
    return out;
}

const QIcon &errorIcon()
{
    // Made on first use through the cached fixedThemeIcon and returned by reference, so every
    // caller shares one object.
    static const QIcon icon = fixedThemeIcon(QStringLiteral("vrk-error"), QStringLiteral("error"));
    return icon;
}

const QIcon &warningIcon()
{
    static const QIcon icon = fixedThemeIcon(QStringLiteral("vrk-warning"), QStringLiteral("warning"));
    return icon;
}

const QIcon &editIcon()
{
    static const QIcon icon = fixedThemeIcon(QStringLiteral("vrk-edit"), QStringLiteral("edit"));
    return icon;
}

const QIcon &addIcon()
{
    static const QIcon icon = fixedThemeIcon(QStringLiteral("vrk-add"), QStringLiteral("add"));
    return icon;
}

const QIcon &arrowUpIcon()
{
    static const QIcon icon = fixedThemeIcon(QStringLiteral("vrk-arrow-up"), QStringLiteral("arrowup"));
    return icon;
}

const QIcon &arrowDownIcon()
{
    static const QIcon icon = fixedThemeIcon(QStringLiteral("vrk-arrow-down"), QStringLiteral("arrowdown"));
    return icon;
}

const QIcon &chevronDownIcon()
{
    static const QIcon icon = [] {
        // No theme look-up here; resources are registered before the embedded image is read.
        ensureToolkitResources();
        return QIcon(QStringLiteral(":/images/chevron-down"));
    }();
    return icon;
}

const QIcon &infoIcon()
{
    static const QIcon icon = fixedThemeIcon(QStringLiteral("vrk-info"), QStringLiteral("info"));
    return icon;
}

QIcon deleteIcon()
{
    // Like exportIcon, made on each call so its fallback follows the colour scheme.
    return schemeThemeIcon(QStringLiteral("vrk-delete-forever-bin"), QStringLiteral("delete"));
}

QIcon globeIcon()
{
    return schemeThemeIcon(QStringLiteral("vrk-globe"), QStringLiteral("globe"));
}

} // namespace velden::config_toolkit
