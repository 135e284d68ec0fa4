#pragma once

#include <QString>

namespace velden::config_toolkit {

/// The text as rich text: unchanged when empty or when it already looks like rich
/// text, otherwise HTML-escaped inside "<body>" and "</body>".
QString toRichText(const QString &text);
/// text.toHtmlEscaped(), sharing the text itself when it holds nothing to escape.
QString htmlEscaped(const QString &text);
/// A plain text for a tool tip: unchanged unless Qt would take it for rich text, then
/// converted so it shows as written.
QString plainToolTip(const QString &text);

} // namespace velden::config_toolkit
