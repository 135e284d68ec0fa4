#pragma once

#include <QIcon>
#include <QString>

class QSize;

namespace velden::config_toolkit {

/// Registers the toolkit's resource tree (images and their dark variants) once per process.
void ensureToolkitResources();

/// True when the application palette has a dark window colour.
bool isDarkColorScheme();

/// ":/images/dark/" in a dark colour scheme, else ":/images/"; evaluated on every call.
QString themeImagesPrefix();

/// The theme icon with a ":/images/" fallback; callers keep it when it is to be made once.
QIcon fixedThemeIcon(const QString &themeName, const QString &imageName);

/// The theme icon with the fallback from the current colour scheme's image folder; made anew.
QIcon schemeThemeIcon(const QString &themeName, const QString &imageName);

/// A 32x32 icon: the base (or the badge alone) with the badge in the lower right quarter
/// and the overlay small in the top-left corner.
QIcon composeStateIcon(const QIcon &base, const QIcon &badge, const QIcon &overlay);

/// The icon's pixmap at the size drawn at opacity 0.5 on a transparent pixmap.
QIcon halfTransparentIcon(const QIcon &icon, const QSize &size);

/// "vrk-error" with ":/images/error"; made once.
const QIcon &errorIcon();
/// "vrk-warning" with ":/images/warning"; made once.
const QIcon &warningIcon();
/// "vrk-info" with ":/images/info"; made once.
const QIcon &infoIcon();
/// "vrk-delete-forever-bin" with the scheme's "delete" image; made on every call.
QIcon deleteIcon();
/// "vrk-globe" with the scheme's "globe" image; made on every call.
QIcon globeIcon();

} // namespace velden::config_toolkit
