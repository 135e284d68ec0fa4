#include "toolkit/core/kvrichtext.h"

#include <QTextDocument>

namespace velden::config_toolkit {

QString toRichText(const QString &text)
{
    if (text.isEmpty() || Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<body>") + text.toHtmlEscaped() + QStringLiteral("</body>");
}

QString plainToolTip(const QString &text)
{
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text) : text;
}

} // namespace velden::config_toolkit
