#pragma once

#include <QString>

namespace velden::config_toolkit {

/// The text as rich text: unchanged when empty or when it already looks like rich
/// text, otherwise HTML-escaped inside "<body>" and "</body>".
QString toRichText(const QString &text);

} // namespace velden::config_toolkit
