/*
 * Text helpers for generated files: greedy word wrapping, line prefixing, fixed .h and .c file
 * names, and an underscore join.
 */
#include "toolkit/codegen/kvcodewritertexthelpers.h"

namespace velden::config_toolkit::codegen {

QString wrapText(const QString &text, int width, const QString &lineBreak)
{
    QString result = text;
    // Positions below refer to the text; the result keeps them as long as the break is one
    // character, the only break the callers use.
    int column = 0;
    int candidate = -1;
    const int offsetPerBreak = int(lineBreak.size()) - 1;
    int shift = 0;
    for (int i = 0; i < int(text.size()); ++i) {
        // The test runs before each character. Example: "aa bb cc" with width 4: at i 5 the column
        // is 5, so the blank at 2 breaks and the column restarts at 2, giving "aa\nbb cc".
        if (column > width && candidate > 0) {
            result.replace(candidate + shift, 1, lineBreak);
            shift += offsetPerBreak;
            column = i - candidate - 1;
            candidate = -1;
        }
        const QChar c = text.at(i);
        if (c == QLatin1Char(' ')) {
            candidate = i;
            ++column;
        } else if (c == QLatin1Char('\n')) {
            column = 0;
            candidate = -1;
        } else {
            ++column;
        }
    }
    return result;
}

QString prefixLines(const QStringList &lines, const QString &prefix)
{
    QString result;
    for (const QString &line : lines) {
        // Empty entries are dropped rather than written as a bare prefix line.
        if (!line.isEmpty())
            result += prefix + line + QLatin1Char('\n');
    }
    return result;
}

QString headerFileName(const QString &baseName)
{
    return baseName + QLatin1String(".h");
}

QString sourceFileName(const QString &baseName)
{
    return baseName + QLatin1String(".c");
}

QString joinWithUnderscore(const QString &first, const QString &second)
{
    // The multi-argument arg fills both places in one pass, so a "%2" inside first stays as
    // written, e.g. ("a%2", "b") gives "a%2_b".
    return QStringLiteral("%1_%2").arg(first, second);
}

} // namespace velden::config_toolkit::codegen
