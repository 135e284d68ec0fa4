/*
 * Helpers that prepare texts for Qt's rich-text display, wrapping and escaping plain text or
 * converting it so markup-like characters show literally.
 */
#include "toolkit/core/kvrichtext.h"

#include <QStringBuilder>
#include <QTextDocument>

#include <algorithm>

namespace velden::config_toolkit {

QString toRichText(const QString &text)
{
    if (text.isEmpty() || Qt::mightBeRichText(text))
        return text;
    // E.g. "5 & 6" becomes "<body>5 &amp; 6</body>".
    return QLatin1String("<body>") % htmlEscaped(text) % QLatin1String("</body>");
}

QString htmlEscaped(const QString &text)
{
    // The characters toHtmlEscaped replaces.
    const auto special = [](QChar c) {
        return c == u'<' || c == u'>' || c == u'&' || c == u'"';
    };
    // Returning the same QString shares its data instead of building a copy.
    return std::any_of(text.cbegin(), text.cend(), special) ? text.toHtmlEscaped() : text;
}

QString plainToolTip(const QString &text)
{
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text) : text;
}

} // namespace velden::config_toolkit
