/*
 * Computes the size a combo box needs for a given text and optional icon: the text is measured
 * with the combo's font, widened and heightened for a non-null icon, and the style's
 * sizeFromContents then adds whatever it draws around that content.
 */
#include "toolkit/core/kvcomboboxsize.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QIcon>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>

namespace velden::config_toolkit {

QSize comboBoxSizeForText(QComboBox *combo, const QString &text, const QIcon &icon)
{
    if (!combo)
        return QSize();
    const QFontMetrics metrics(combo->font());
    QSize content(metrics.horizontalAdvance(text), metrics.height());
    if (!icon.isNull()) {
        content.rwidth() += combo->iconSize().width();
        content.setHeight(std::max(content.height(), combo->iconSize().height()));
    }
    // The option carries this text and icon rather than the combo's current item, so the style
    // sizes the content being asked about.
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.currentText = text;
    option.currentIcon = icon;
    option.iconSize = combo->iconSize();
    return combo->style()->sizeFromContents(QStyle::CT_ComboBox, &option, content, combo);
}

} // namespace velden::config_toolkit
