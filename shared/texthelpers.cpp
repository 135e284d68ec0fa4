/*
 * Text utilities: thin pass-throughs to the config toolkit's core helpers, plus number formatting,
 * C identifier building and a case-insensitive filter. FilterPattern compiles the pattern once and
 * then decides each text in a fixed order: first the match-everything case, then the empty-text
 * answer fixed at construction. After those it uses a substring search for plain patterns and the
 * regular expression otherwise. matchesFilter builds one FilterPattern for a single test.
 */
#include "shared/texthelpers.h"

#include "toolkit/core/kvstringutils.h"

#include <QRegularExpression>

#include <algorithm>

namespace core = velden::config_toolkit;

namespace tessaly::zel::shared_toolkit {

const QString &boolToString(bool value)
{
    // Static, so every call returns a reference to the same two strings.
    static const QString texts[2] = {QStringLiteral("false"), QStringLiteral("true")};
    return texts[value ? 1 : 0];
}

bool parseBool(const QString &text)
{
    return core::parseBool(text);
}

void escapeToCharacterReferences(QString &text)
{
    core::escapeToCharacterReferences(text);
}

QString readTextFile(const QString &path)
{
    return core::readTextFile(path);
}

bool isDecimalNumber(const QString &text)
{
    return core::isDecimalNumber(text);
}

bool isFloatNumber(const QString &text)
{
    return core::isFloatNumber(text);
}

bool isHexNumber(const QString &text)
{
    return core::isHexNumber(text);
}

void replaceMarker(const char *name, const QString &value, QString &text)
{
    core::replaceMarker(name, value, text);
}

void replaceMarkers(const QList<std::pair<const char *, QString>> &markers, QString &text)
{
    core::replaceMarkers(markers, text);
}

QString formatNumberWithRadix(std::uint32_t value, int radix, int fieldWidth)
{
    // QString::arg knows the radixes 2 to 36 only, and a negative width would pad on the right.
    if (radix < 2 || radix > 36)
        radix = 10;
    fieldWidth = qMax(0, fieldWidth);
    QString prefix;
    if (radix == 8)
        prefix = QStringLiteral("0");
    else if (radix == 16)
        prefix = QStringLiteral("0x");
    // Only the digits are upper-cased, so the prefix keeps its lower-case x: value 255, radix 16,
    // width 4 gives "0x00FF"; value 8, radix 8, width 0 gives "010".
    return prefix + QStringLiteral("%1").arg(uint(value), fieldWidth, radix, QLatin1Char('0')).toUpper();
}

QString toCIdentifier(const QString &text)
{
    // A leading digit or an empty text starts with a pending '_', so the result never begins with
    // a digit.
    bool pendingUnderscore = text.isEmpty() || text.at(0).isDigit();
    QString result;
    result.reserve(text.size() + 1);
    // Each run of other characters sets one pending '_', written only before the next letter or
    // digit, so trailing runs are dropped: "3d-model" gives "_3d_model", "a!!b!" gives "a_b".
    // Letters and digits are tested by QChar's Unicode rules.
    for (const QChar c : text) {
        if (c.isLetterOrNumber()) {
            if (pendingUnderscore)
                result += QLatin1Char('_');
            result += c;
            pendingUnderscore = false;
        } else {
            pendingUnderscore = true;
        }
    }
    // Text with no letters or digits, including empty text, becomes "_".
    if (result.isEmpty())
        result = QStringLiteral("_");
    return result;
}

bool matchesFilter(const QString &pattern, const QString &text)
{
    return FilterPattern(pattern).matches(text);
}

FilterPattern::FilterPattern(const QString &pattern)
    : m_expression(pattern, QRegularExpression::CaseInsensitiveOption), m_matchesAll(pattern.isEmpty())
{
    // Letters, digits, blanks and a few signs mean themselves in an expression.
    const bool literal = std::all_of(pattern.cbegin(), pattern.cend(), [](QChar c) {
        // Any other character, such as '.', '*' or a non-ASCII letter, leaves m_literal empty so
        // that the expression decides.
        return c.unicode() < 0x80 && (c.isLetterOrNumber() || c == u' ' || c == u'_' || c == u'-' || c == u',' ||
                                      c == u':' || c == u'/');
    });
    if (literal)
        m_literal = pattern;
    // Decided once here: "a*" matches empty text, "abc" does not, and an invalid expression never
    // does.
    m_matchesEmpty = m_matchesAll || (m_expression.isValid() && m_expression.match(QString()).hasMatch());
}

bool FilterPattern::matches(const QString &text) const
{
    if (m_matchesAll)
        return true;
    if (text.isEmpty())
        return m_matchesEmpty;
    // Example: "gpio pin" is plain and matches "GPIO PIN 3" by substring search; "gpio.*" goes
    // through the expression instead.
    if (!m_literal.isEmpty())
        return text.contains(m_literal, Qt::CaseInsensitive);
    // An invalid expression, such as "(", matches nothing.
    return m_expression.isValid() && m_expression.match(text).hasMatch();
}

} // namespace tessaly::zel::shared_toolkit
