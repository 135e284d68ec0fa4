#pragma once

#include <QChar>
#include <QList>
#include <QRegularExpression>
#include <QString>

#include <cstdint>
#include <utility>

namespace tessaly::zel::shared_toolkit {

/// The shared "true" or "false" text (the same objects on every call).
const QString &boolToString(bool value);
/// True only for "true" in any letter case.
bool parseBool(const QString &text);

/// Writes '*' and every UTF-16 unit above 127 as a hexadecimal character reference.
void escapeToCharacterReferences(QString &text);
/// The whole UTF-8 text of the file; empty when it cannot be read.
QString readTextFile(const QString &path);

bool isDecimalNumber(const QString &text);
bool isFloatNumber(const QString &text);
bool isHexNumber(const QString &text);

/// Replaces every "${KvMark<name>}" in the text with the value.
void replaceMarker(const char *name, const QString &value, QString &text);
void replaceMarkers(const QList<std::pair<const char *, QString>> &markers, QString &text);

/// Zero-filled, upper-case digits with "0" or "0x" in front for radix 8 and 16.
QString formatNumberWithRadix(std::uint32_t value, int radix, int fieldWidth);

/// A C identifier made of the text's letters and digits, other runs becoming one '_'.
QString toCIdentifier(const QString &text);
/// Whether the case-insensitive pattern matches anywhere in the text; an empty pattern matches all.
bool matchesFilter(const QString &pattern, const QString &text);

/// matchesFilter with the expression compiled once, for testing many texts against one pattern.
class FilterPattern
{
public:
    explicit FilterPattern(const QString &pattern);

    /// An empty pattern matches every text, an invalid one none.
    bool matches(const QString &text) const;

private:
    QRegularExpression m_expression;
    /// The pattern when it is plain text, matched by a substring search instead of the expression.
    QString m_literal;
    bool m_matchesAll;
    bool m_matchesEmpty;
};

} // namespace tessaly::zel::shared_toolkit
