#include "toolkit/core/kvtoolkiticons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QSize>

#include <cmath>

// Outside the namespace: the resource initialiser has C linkage names.
static void initToolkitResourceTree()
{
    Q_INIT_RESOURCE(kvtoolkit_images);
}

namespace velden::config_toolkit {

void ensureToolkitResources()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    initToolkitResourceTree();
}

bool isDarkColorScheme()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    const QColor window = QGuiApplication::palette().color(QPalette::Active, QPalette::Window);
    return window.lightness() < 128;
}

QString themeImagesPrefix()
{
    return isDarkColorScheme() ? QStringLiteral(":/images/dark/") : QStringLiteral(":/images/");
}

QIcon fixedThemeIcon(const QString &themeName, const QString &imageName)
{
    ensureToolkitResources();
    return QIcon::fromTheme(themeName, QIcon(QStringLiteral(":/images/") + imageName));
}

QIcon schemeThemeIcon(const QString &themeName, const QString &imageName)
{
    ensureToolkitResources();
    return QIcon::fromTheme(themeName, QIcon(themeImagesPrefix() + imageName));
}

namespace {
QPixmap scaledPixmap(const QIcon &icon, const QSize &request, const QSize &target)
{
    return icon.pixmap(request, QIcon::Normal, QIcon::Off)
        .scaled(target, Qt::KeepAspectRatio, Qt::FastTransformation);
}

QSize scaledSize(const QSize &size, double factor)
{
    return QSize(int(std::lround(size.width() * factor)), int(std::lround(size.height() * factor)));
}
} // namespace

QIcon composeStateIcon(const QIcon &base, const QIcon &badge, const QIcon &overlay)
{
    static const QSize small(16, 16);
    static const QSize large = scaledSize(small, 2.0);

    QPixmap canvas(large);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        if (base.isNull()) {
            if (!badge.isNull())
                painter.drawPixmap(0, 0, scaledPixmap(badge, large, large));
        } else if (badge.isNull()) {
            painter.drawPixmap(0, 0, scaledPixmap(base, large, large));
        } else {
            painter.drawPixmap(0, 0, scaledPixmap(base, large, scaledSize(large, 0.75)));
            painter.drawPixmap(small.width(), small.height(), scaledPixmap(badge, small, small));
        }
        if (!overlay.isNull())
            painter.drawPixmap(0, 0, scaledPixmap(overlay, small, scaledSize(large, 0.35)));
    }
    return QIcon(canvas);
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
        painter.eraseRect(source.rect());
        painter.setOpacity(0.5);
        painter.drawPixmap(0, 0, source);
    }
    QIcon out;
    out.addPixmap(result, QIcon::Disabled, QIcon::On);
    return out;
}

const QIcon &errorIcon()
{
    static const QIcon icon = fixedThemeIcon(QStringLiteral("vrk-error"), QStringLiteral("error"));
    return icon;
}

const QIcon &warningIcon()
{
    static const QIcon icon = fixedThemeIcon(QStringLiteral("vrk-warning"), QStringLiteral("warning"));
    return icon;
}

const QIcon &infoIcon()
{
    static const QIcon icon = fixedThemeIcon(QStringLiteral("vrk-info"), QStringLiteral("info"));
    return icon;
}

QIcon deleteIcon()
{
    return schemeThemeIcon(QStringLiteral("vrk-delete-forever-bin"), QStringLiteral("delete"));
}

QIcon globeIcon()
{
    return schemeThemeIcon(QStringLiteral("vrk-globe"), QStringLiteral("globe"));
}

} // namespace velden::config_toolkit
