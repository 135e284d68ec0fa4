#pragma once

#include <QString>
#include <QStringList>

namespace velden::config_toolkit::codegen {

/// Greedy word wrap: the last blank before a line grows past the width becomes the line break.
/// A word longer than the width stays whole; existing line feeds restart the count.
QString wrapText(const QString &text, int width, const QString &lineBreak);
/// Every non-empty entry as prefix, entry and a line feed, all joined.
QString prefixLines(const QStringList &lines, const QString &prefix);
QString headerFileName(const QString &baseName);
QString sourceFileName(const QString &baseName);
/// "first_second".
QString joinWithUnderscore(const QString &first, const QString &second);

} // namespace velden::config_toolkit::codegen
