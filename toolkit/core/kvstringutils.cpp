/*
 * Free string helpers: parsing and formatting byte sizes in 1024-based units, numbers in other
 * radixes, unique numbered names, version suffixes, core entries, line filtering, character
 * references, marker substitution and escaped or std::string splitting. The only shared state is
 * function-local static tables and compiled regular expressions, built once on first use. Parse
 * failures come back as KvErrorInfo inside KvResultOrError.
 */
#include "toolkit/core/kvstringutils.h"

#include "toolkit/core/kvdccore.h"
#include "toolkit/core/kvinputfile.h"
#include "toolkit/core/kvnaturalcompare.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringConverter>
#include <QTextStream>

#include <climits>
#include <cmath>
#include <limits>
#include <optional>

namespace velden::config_toolkit {

namespace {

// Index i stands for 2 to the power 10*i bytes; parseByteSize looks up the unit's first letter
// here, so K gives shift 10 and Y gives 80.
const QStringList &sizeLetters()
{
    static const QStringList letters = {
        QStringLiteral("B"), QStringLiteral("K"), QStringLiteral("M"), QStringLiteral("G"), QStringLiteral("T"),
        QStringLiteral("P"), QStringLiteral("E"), QStringLiteral("Z"), QStringLiteral("Y"),
    };
    return letters;
}

// Same order as sizeLetters, read by formatByteSize for the unit name.
const QStringList &sizeUnits()
{
    static const QStringList units = {
        QStringLiteral("Bytes"), QStringLiteral("KB"), QStringLiteral("MB"), QStringLiteral("GB"), QStringLiteral("TB"),
        QStringLiteral("PB"), QStringLiteral("EB"), QStringLiteral("ZB"), QStringLiteral("YB"),
    };
    return units;
}

KvErrorInfo byteSizeFormatError(const QString &text)
{
    return makeErrorInfo(QCoreApplication::translate(
        "KvStringUtils",
        "Cannot parse '%1'. Invalid format. Data must be entered in one of the following formats:\n"
        "* A whole number in decimal with or without units (ex. 1, 10 kb, 12 MB, etc.).\n"
        "* A hexadecimal number with or without units (ex. 0x00, 0X00, 0x00 GB, etc.).")
                             .arg(text));
}

KvErrorInfo byteSizeRangeError(const QString &text)
{
    return makeErrorInfo(QCoreApplication::translate(
        "KvStringUtils", "Cannot parse '%1'. The size does not fit in 64 bits.").arg(text));
}

// count << shift, or nothing when the product does not fit in 64 bits.
std::optional<std::uint64_t> shiftedCount(std::uint64_t count, int shift)
{
    // Zero fits at any shift and returning early avoids shifting by 64 or more, which is
    // undefined; e.g. 3 at shift 20 gives 3145728.
    if (count == 0)
        return 0;
    if (shift >= 64 || count > (std::numeric_limits<std::uint64_t>::max() >> shift))
        return std::nullopt;
    return count << shift;
}

} // namespace

const QString &boolToString(bool value)
{
    static const QString texts[2] = {QStringLiteral("false"), QStringLiteral("true")};
    // The reference points to a static, so it stays valid for the whole program.
    return texts[value ? 1 : 0];
}

bool parseBool(const QString &text)
{
    static const QString trueText = QStringLiteral("true");
    // Only "true" in any letter case gives true; "1", "yes" and the empty text give false.
    return text.compare(trueText, Qt::CaseInsensitive) == 0;
}

QStringList splitAndTrim(const QString &text)
{
    // Empty parts are kept: " a, ,b" gives a, empty, b, and an empty text gives one empty item.
    QStringList parts = text.split(QLatin1Char(','), Qt::KeepEmptyParts);
    for (QString &part : parts)
        part = part.trimmed();
    return parts;
}

QString joinWithDash(const QString &first, const QString &second)
{
    // One multi-argument fill, so a '%' in the first text is not taken for a placeholder.
    return QStringLiteral("%1-%2").arg(first, second);
}

KvResultOrError<std::uint64_t> parseByteSize(const QString &text)
{
    // Anchored to the whole text, so a trailing line feed is refused as well.
    static const QRegularExpression decimalPattern(QRegularExpression::anchoredPattern(
        QStringLiteral("([0-9]+(\\.[0-9]+)?)\\s*([bB]|[bB][yY][tT][eE][sS]?|[kKmMgGtTpPeEzZyY][bB]?)?")));
    static const QRegularExpression hexPattern(QRegularExpression::anchoredPattern(
        QStringLiteral("(0[xX][0-9a-fA-F]+)\\s*([bB]|[bB][yY][tT][eE][sS]?|[kKmMgGtTpPeEzZyY][bB]?)?")));

    QString number;
    QString unit;
    bool hex = false;
    // The decimal pattern cannot match "0x..." since x is no unit letter, so hex texts reach the
    // second pattern; both are anchored, so blanks are allowed only between number and unit.
    if (const QRegularExpressionMatch m = decimalPattern.match(text); m.hasMatch()) {
        number = m.captured(1);
        unit = m.captured(3);
    } else if (const QRegularExpressionMatch h = hexPattern.match(text); h.hasMatch()) {
        number = h.captured(1);
        unit = h.captured(2);
        hex = true;
    } else {
        return byteSizeFormatError(text);
    }

    // No unit means bytes; only the first letter selects the scale, so "b", "bytes" and "B" give
    // index 0, and "kb" and "K" give 1.
    unit = unit.isEmpty() ? QStringLiteral("B") : unit.toUpper();
    const int index = sizeLetters().indexOf(unit.left(1));
    if (index < 0)
        return byteSizeFormatError(text);
    const int shift = 10 * index;

    // The whole part is exact in 64 bits; only a decimal fraction goes through a double,
    // and its share is below one unit, so it cannot lose whole bytes of a large count.
    const qsizetype point = number.indexOf(QLatin1Char('.'));
    bool ok = false;
    // left(-1) returns the whole text when there is no point; the pattern has already checked the
    // digits, so a failure here is reported as a range error.
    const std::uint64_t whole = hex ? number.toULongLong(&ok, 16) : number.left(point).toULongLong(&ok, 10);
    if (!ok)
        return byteSizeRangeError(text);
    const std::optional<std::uint64_t> wholeBytes = shiftedCount(whole, shift);
    if (!wholeBytes)
        return byteSizeRangeError(text);
    std::uint64_t count = *wholeBytes;

    if (!hex && point >= 0) {
        // For "1.5 KB": whole 1 shifted by 10 gives 1024, the fraction "0.5" scaled by 2^10 gives
        // 512, total 1536.
        const double fraction = (QStringLiteral("0") + number.mid(point)).toDouble();
        const double fractionBytes = std::floor(std::ldexp(fraction, shift));
        // With Y the fraction can reach 2^80 bytes, so it is checked before the cast, which is
        // undefined at or beyond 2^64.
        if (fractionBytes >= std::ldexp(1.0, 64))
            return byteSizeRangeError(text);
        const auto extra = static_cast<std::uint64_t>(fractionBytes);
        if (extra > std::numeric_limits<std::uint64_t>::max() - count)
            return byteSizeRangeError(text);
        count += extra;
    }
    return KvResultOrError<std::uint64_t>(KvErrorInfo::success(), count);
}

QString formatByteSize(std::uint64_t bytes)
{
    // Zero skips the logarithm, which is minus infinity there, and gives "0 Bytes".
    if (bytes == 0)
        return QStringLiteral("0 %1").arg(sizeUnits().at(0));
    const double count = static_cast<double>(bytes);
    // The unit index is the whole part of log base 1024: 1536 gives index 1 and 1.5, printed as
    // "1.5 KB" since 'g' drops the zeros of "1.50"; 1024 gives "1 KB".
    int index = static_cast<int>(std::floor(std::log(count) / std::log(1024.0)));
    index = qBound(0, index, int(sizeUnits().size()) - 1);
    const double value = count / std::pow(1024.0, index);
    const double rounded = QString::number(value, 'f', 2).toDouble();
    return QStringLiteral("%1 %2").arg(QString::number(rounded, 'g', 6), sizeUnits().at(index));
}

QString formatNumberWithRadix(std::uint64_t value, int radix, int fieldWidth)
{
    // QString::arg knows the radixes 2 to 36 only, and a negative width would pad on the right.
    if (radix < 2 || radix > 36)
        radix = 10;
    fieldWidth = qMax(0, fieldWidth);
    QString prefix;
    if (radix == 2)
        prefix = QStringLiteral("0b");
    else if (radix == 8)
        prefix = QStringLiteral("0");
    else if (radix == 16)
        prefix = QStringLiteral("0x");
    // The width counts digits only: 255 at radix 16 and width 4 gives "0x00FF"; at radix 8 and
    // width 0 it gives "0377".
    return prefix
        + QStringLiteral("%1").arg(qulonglong(value), fieldWidth, radix, QLatin1Char('0')).toUpper();
}

QString uniqueName(const std::set<QString> &usedNames, const QString &wantedName)
{
    static const QRegularExpression numbered(QStringLiteral("^(.*_)([0-9]+)$"));
    QString candidate = wantedName;
    // With "sig" taken the result is "sig_1"; with "sig_1" also taken the trailing number is
    // raised to "sig_2"; "sig_007" becomes "sig_8".
    while (usedNames.count(candidate) != 0) {
        const QRegularExpressionMatch m = numbered.match(candidate);
        if (m.hasMatch()) {
            // A run too long for an int reads as 0; the increment itself cannot overflow.
            const qint64 next = qint64(m.captured(2).toInt(nullptr, 10)) + 1;
            candidate = m.captured(1) + QString::number(next);
        } else {
            candidate = QStringLiteral("%1_1").arg(candidate);
        }
    }
    return candidate;
}

QString readTextFile(const QString &path)
{
    // A file that cannot be opened gives an empty string, the same as an empty file.
    KvInputFile file(path, kvinputbound::kProperties);
    if (!file.isOpen())
        return {};
    // Text mode turns CRLF into LF while reading; the stream decodes UTF-8.
    file.device().setTextModeEnabled(true);
    QTextStream stream(&file.device());
    stream.setEncoding(QStringConverter::Utf8);
    return stream.readAll();
}

KvResultOrError<std::pair<QString, KvVersion>> parseVersionSuffix(const QString &text)
{
    // Splits at the last dash: "core-x-1.2" gives name "core-x" and passes "1.2" to parseVersion.
    const qsizetype dash = text.lastIndexOf(QLatin1Char('-'));
    if (dash < 0)
        return makeErrorInfo(QStringLiteral("At least 1 dash must be in the string."));
    KvResultOrError<KvVersion> version = parseVersion(text.mid(dash + 1));
    if (version.isError() || !version.hasValue())
        return version.error();
    return KvResultOrError<std::pair<QString, KvVersion>>(KvErrorInfo::success(),
                                                           {text.left(dash), version.value()});
}

KvDcCore coreEntryFromDefinition(const KvDcCoreDefinition &entry)
{
    KvDcCore core;
    core.define = entry.define;
    // The define serves as name too, so coreShortName and compareNamesNaturally work on the define
    // text.
    core.name = entry.define;
    core.displayName = entry.displayName;
    core.type = entry.type;
    core.index = entry.coreIndex();
    core.secure = 0;
    return core;
}

int compareNamesNaturally(const KvDcCore &a, const KvDcCore &b)
{
    return naturalCompare(a.name, b.name);
}

QString coreShortName(const KvDcCore &core)
{
    static const QString prefix = QStringLiteral("CORE_NAME_");
    // "CORE_NAME_CPU0" gives "CPU0"; other names, including a lower-case prefix, come back whole.
    if (core.name.startsWith(prefix, Qt::CaseSensitive))
        return core.name.mid(prefix.size());
    return core.name;
}

QString stripCommentLines(const QString &text)
{
    // Drops lines whose first non-blank character is '#'.
    return removeLinesMatching(text, QStringLiteral("\\s*#"));
}

QString removeLinesMatching(const QString &text, const QString &pattern)
{
    // Prepending '^' limits matches to the line start. Lines split on '\n' only, so a '\r' stays
    // in its line, and a trailing line feed survives unless the pattern matches an empty line.
    const QRegularExpression expression(pattern.startsWith(QLatin1Char('^')) ? pattern
                                                                              : QLatin1Char('^') + pattern);
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    QStringList kept;
    kept.reserve(lines.size());
    for (const QString &line : lines) {
        if (!expression.match(line).hasMatch())
            kept.append(line);
    }
    return kept.join(QLatin1Char('\n'));
}

void escapeToCharacterReferences(QString &text)
{
    // '*' goes first; its ASCII replacement passes the loop unchanged. Each UTF-16 unit above 127
    // becomes a hex reference, e.g. é gives "&#xE9;".
    text.replace(QLatin1Char('*'), QStringLiteral("&#x2A;"));
    QString result;
    result.reserve(text.size());
    for (const QChar c : std::as_const(text)) {
        if (c.unicode() > 127)
            result += QStringLiteral("&#x") + QString::number(c.unicode(), 16).toUpper() + QLatin1Char(';');
        else
            result += c;
    }
    text = result;
}

bool isDecimalNumber(const QString &text)
{
    // Digits only: no sign, blank or empty text.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+")));
    return pattern.match(text).hasMatch();
}

bool isFloatNumber(const QString &text)
{
    // "5", "1.5" and ".5" match; "5." and "-1" do not.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("([0-9]*[.])?[0-9]+")));
    return pattern.match(text).hasMatch();
}

bool isHexNumber(const QString &text)
{
    // The 0x or 0X prefix is required; bare hex digits fail.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("0[xX][0-9a-fA-F]+")));
    return pattern.match(text).hasMatch();
}

void replaceMarker(const char *name, const QString &value, QString &text)
{
    // Name "Title" gives the marker "${KvMarkTitle}"; a null name gives "${KvMark}".
    const QString marker = QStringLiteral("${KvMark%1}").arg(QString::fromUtf8(name ? name : ""));
    text.replace(marker, value, Qt::CaseSensitive);
}

void replaceMarkers(const QList<std::pair<const char *, QString>> &markers, QString &text)
{
    // Applied in list order, so a marker inside an earlier value is replaced by a later entry.
    for (const auto &marker : markers)
        replaceMarker(marker.first, marker.second, text);
}

bool isSingleChar(const QString &text, QChar c)
{
    return text.size() == 1 && text.at(0) == c;
}

QStringList splitEscaped(const QString &text, QChar separator)
{
    QStringList parts;
    if (text.isEmpty())
        return parts;
    QString current;
    qsizetype i = 0;
    // A separator run adds half its length as literal separators and ends the part when odd: with
    // ',', "a,,b,c" gives "a,b" and "c", "a,,,b" gives "a," and "b", "a," gives "a" and an empty
    // part.
    while (i < text.size()) {
        if (text.at(i) != separator) {
            current += text.at(i);
            ++i;
            continue;
        }
        qsizetype run = 0;
        while (i < text.size() && text.at(i) == separator) {
            ++run;
            ++i;
        }
        current += QString(run / 2, separator);
        if (run % 2 != 0) {
            parts.append(current);
            current.clear();
        }
    }
    parts.append(current);
    return parts;
}

std::vector<std::string> splitStdString(const std::string &text, const std::string &delimiter, bool trim)
{
    static const char blanks[] = " \t\n\r\f\v";
    std::vector<std::string> pieces;
    const auto addPiece = [&](std::string piece) {
        // Emptiness is tested before trimming: with delimiter "," and trim set, "a, ,b" gives a,
        // an empty string, b, while "a,,b" gives only a and b.
        if (piece.empty())
            return;
        pieces.push_back(trim ? trimStdString(piece, blanks) : std::move(piece));
    };
    if (delimiter.empty()) {
        // Nothing to split at: the text is one piece.
        addPiece(text);
        return pieces;
    }
    std::string::size_type start = 0;
    while (true) {
        const std::string::size_type found = text.find(delimiter, start);
        if (found == std::string::npos) {
            addPiece(text.substr(start));
            break;
        }
        addPiece(text.substr(start, found - start));
        // Searching resumes after the whole delimiter, so matches never overlap.
        start = found + delimiter.size();
    }
    return pieces;
}

std::string trimStdString(const std::string &text, const char *characters)
{
    // A null set returns the text unchanged; a text made only of those characters gives an empty
    // string.
    if (!characters)
        return text;
    const std::string::size_type first = text.find_first_not_of(characters);
    if (first == std::string::npos)
        return {};
    const std::string::size_type last = text.find_last_not_of(characters);
    return text.substr(first, last - first + 1);
}

} // namespace velden::config_toolkit
