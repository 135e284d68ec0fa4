#pragma once

#include <QIcon>

class QColor;

namespace tessaly::zel::shared_toolkit {

/// Registers the shared toolkit's image tree (":/images/...") once per process.
void ensureSharedWidgetResources();
/// Registers and unregisters the image tree.
void initSharedWidgetResources();
void cleanupSharedWidgetResources();

/// The icon at 32x32 on white with a filled square of the colour in its top-left corner;
/// a null icon stays null.
QIcon colorSquareIcon(const QIcon &base, int squareSize, const QColor &color);
/// A 16x16 check box as the application style draws it in the state (QStyle::State bits).
QIcon checkBoxIcon(int styleState);
/// A 32x32 icon: the base (or the badge alone) with the badge in the lower right quarter and
/// the overlay small in the top-left corner.
QIcon composeIcon(const QIcon &base, const QIcon &badge, const QIcon &overlay);
/// A fully transparent 16x16 icon.
QIcon emptyIcon();

} // namespace tessaly::zel::shared_toolkit
