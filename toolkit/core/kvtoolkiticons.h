#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

class QColor;
class QFont;
class QSize;


namespace velden::config_toolkit {

class ZelParamChoiceEntryView;

/// Registers the toolkit's resource tree (images and their dark variants) once per process.
void ensureToolkitResources();

/// True when the application palette has a dark window colour.
bool isDarkColorScheme();

/// ":/images/dark/" in a dark colour scheme, else ":/images/"; evaluated on every call.
QString themeImagesPrefix();

/// The theme icon with a ":/images/" fallback; made once per pair of names.
QIcon fixedThemeIcon(const QString &themeName, const QString &imageName);

/// The theme icon with the fallback from the current colour scheme's image folder; made anew.
QIcon schemeThemeIcon(const QString &themeName, const QString &imageName);

/// The icon of export actions ("vrk-export", colour-scheme fallback); made anew on each call.
QIcon exportIcon();

/// A 32x32 icon: the base (or the badge alone) with the badge in the lower right quarter
/// and the overlay small in the top-left corner.
QIcon composeStateIcon(const QIcon &base, const QIcon &badge, const QIcon &overlay);

/// The state icon of a choice entry's guidance: 1 preferred, 2 valid, 3 constrained;
/// a null icon for any other value. Made once per state.
QIcon itemStateIcon(int guidance);
/// itemStateIcon of the entry's guidance value.
QIcon choiceEntryStateIcon(const ZelParamChoiceEntryView &entry);

/// The icon at 32x32 on white with a filled square of the colour in its top-left corner;
/// a null icon stays null.
QIcon cornerMarkedIcon(const QIcon &icon, int side, const QColor &color);

/// A fully transparent 16x16 icon.
QIcon blankIcon();

/// width / size.width * size.height, rounded half away from zero.
int scaledHeightForWidth(int width, const QSize &size);
/// height / size.height * size.width, rounded half away from zero.
int scaledWidthForHeight(int height, const QSize &size);

/// The lines in which the text is laid out within the width; lines may also break at
/// underscores, which the returned lines keep.
QStringList layoutTextLines(const QString &text, const QFont &font, int width);

/// The icon's pixmap at the size drawn at opacity 0.5 on a transparent pixmap.
QIcon halfTransparentIcon(const QIcon &icon, const QSize &size);

/// "vrk-error" with ":/images/error"; made once.
const QIcon &errorIcon();
/// "vrk-warning" with ":/images/warning"; made once.
const QIcon &warningIcon();
/// "vrk-edit" with ":/images/edit"; made once.
const QIcon &editIcon();
/// "vrk-add" with ":/images/add"; made once.
const QIcon &addIcon();
/// "vrk-arrow-up" with ":/images/arrowup"; made once.
const QIcon &arrowUpIcon();
/// "vrk-arrow-down" with ":/images/arrowdown"; made once.
const QIcon &arrowDownIcon();
/// The image ":/images/chevron-down" alone; made once.
const QIcon &chevronDownIcon();
/// "vrk-info" with ":/images/info"; made once.
const QIcon &infoIcon();
/// "vrk-delete-forever-bin" with the scheme's "delete" image; made on every call.
QIcon deleteIcon();
/// "vrk-globe" with the scheme's "globe" image; made on every call.
QIcon globeIcon();

} // namespace velden::config_toolkit
