#include "toolkit/codegen/ikvcodewriter.h"

namespace velden::config_toolkit::codegen {

IKvCodeWriter::~IKvCodeWriter() = default;

QString IKvCodeWriter::headerText(const int &) const
{
    return QString();
}

QString IKvCodeWriter::sourceText(const int &) const
{
    return QString();
}

QString IKvCodeWriter::combinedText(const int &level) const
{
    return sourceText(level);
}

QString indentedLine(const int &level, const QString &text, bool newline)
{
    QString line(4 * qMax(level, 0), QLatin1Char(' '));
    line += text;
    if (newline)
        line += QLatin1Char('\n');
    return line;
}

QString attributeSuffix(const std::optional<QString> &value)
{
    if (value && !value->isEmpty())
        return QLatin1Char(' ') + *value;
    return QString();
}

QString variableQualifiers(bool exported, bool isConst)
{
    QString qualifiers;
    if (!exported)
        qualifiers += QLatin1String("static ");
    if (isConst)
        qualifiers += QLatin1String("const ");
    return qualifiers;
}

QString externDeclaration(bool isConst, const QString &type, const QString &rest)
{
    return (isConst ? QLatin1String("extern const ") : QLatin1String("extern ")) + type + QLatin1Char(' ') + rest
        + QLatin1Char(';');
}

namespace {

/// The length of a line splice at the position: a backslash (or its trigraph "??/"), blanks,
/// and a line end, which the compiler removes before it looks for the end of a comment.
qsizetype spliceLength(const QString &text, qsizetype at)
{
    qsizetype next = at;
    if (text.at(at) == QLatin1Char('\\'))
        next += 1;
    else if (QStringView(text).mid(at, 3) == QLatin1String("?\?/"))
        next += 3;
    else
        return 0;
    while (next < text.size() && (text.at(next) == QLatin1Char(' ') || text.at(next) == QLatin1Char('\t')
                                  || text.at(next) == QLatin1Char('\f') || text.at(next) == QLatin1Char('\v')))
        ++next;
    if (next < text.size() && text.at(next) == QLatin1Char('\r')) {
        ++next;
        if (next < text.size() && text.at(next) == QLatin1Char('\n'))
            ++next;
        return next - at;
    }
    if (next < text.size() && text.at(next) == QLatin1Char('\n'))
        return next + 1 - at;
    return 0;
}

} // namespace

QString commentSafeText(const QString &text)
{
    // A blank goes before every '/' that the compiler would read right after a '*', also
    // across line splices.
    QString result;
    result.reserve(text.size());
    bool afterStar = false;
    for (qsizetype i = 0; i < text.size();) {
        if (const qsizetype splice = spliceLength(text, i)) {
            result += QStringView(text).mid(i, splice);
            i += splice;
            continue;
        }
        const QChar c = text.at(i);
        if (c == QLatin1Char('/') && afterStar)
            result += QLatin1Char(' ');
        result += c;
        afterStar = c == QLatin1Char('*');
        ++i;
    }
    return result;
}

} // namespace velden::config_toolkit::codegen
