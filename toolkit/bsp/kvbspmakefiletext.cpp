#include "toolkit/bsp/kvbspmakefiletext.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cstring>

namespace velden::config_toolkit {

namespace {

const QByteArray &utf8Bom()
{
    static const QByteArray bom("\xEF\xBB\xBF");
    return bom;
}

const QRegularExpression &assignmentExpression()
{
    static const QRegularExpression expression(
        QStringLiteral("\\A([A-Za-z][A-Za-z0-9_-]*)(\\s*::=|:=|\\+=|\\?=\\s*)(.*)\\z"));
    return expression;
}

bool isAsciiSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || (u >= '\t' && u <= '\r');
}

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

bool isNameCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return isAsciiLetter(c) || (u >= '0' && u <= '9') || u == '_' || u == '-';
}

/// A character that the expression's "." may refuse as a line break.
bool mayBreakLine(QChar c)
{
    const char16_t u = c.unicode();
    return u == '\r' || u == 0x0b || u == 0x0c || u == 0x85 || u == 0x2028 || u == 0x2029;
}

/// The values of an assignment: the text split at runs of ASCII whitespace, empty parts kept
/// (what splitting at "\s+" gives).
QList<QString> splitValues(QStringView text)
{
    const qsizetype size = text.size();
    // The parts are counted first, so that the list is made once at its size.
    qsizetype parts = 1;
    for (qsizetype i = 0; i < size;) {
        if (!isAsciiSpace(text.at(i))) {
            ++i;
            continue;
        }
        ++parts;
        while (i < size && isAsciiSpace(text.at(i)))
            ++i;
    }
    QList<QString> values;
    values.reserve(parts);
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < size) {
        if (!isAsciiSpace(text.at(i))) {
            ++i;
            continue;
        }
        values.append(text.sliced(start, i - start).toString());
        while (i < size && isAsciiSpace(text.at(i)))
            ++i;
        start = i;
    }
    values.append(text.sliced(start).toString());
    return values;
}

/// Matches the assignment expression by hand for the common line; a line whose value holds a
/// character the expression's "." might refuse goes to the expression itself. The name is the
/// start of the line.
bool matchAssignment(const QString &line, QStringView &name, QString &op, QStringView &rest)
{
    const qsizetype size = line.size();
    if (size == 0 || !isAsciiLetter(line.at(0)))
        return false;
    qsizetype end = 1;
    while (end < size && isNameCharacter(line.at(end)))
        ++end;
    qsizetype blank = end;
    while (blank < size && isAsciiSpace(line.at(blank)))
        ++blank;
    const QStringView after = QStringView(line).sliced(end);
    qsizetype valueStart = -1;
    if (QStringView(line).sliced(blank).startsWith(u"::=")) {
        valueStart = blank + 3;
    } else if (after.startsWith(u":=") || after.startsWith(u"+=")) {
        valueStart = end + 2;
    } else if (after.startsWith(u"?=")) {
        valueStart = end + 2;
        while (valueStart < size && isAsciiSpace(line.at(valueStart)))
            ++valueStart;
    } else {
        return false;
    }
    rest = QStringView(line).sliced(valueStart);
    for (const QChar c : rest) {
        if (mayBreakLine(c)) {
            const QRegularExpressionMatch match = assignmentExpression().match(line);
            if (!match.hasMatch())
                return false;
            name = QStringView(line).left(match.capturedLength(1));
            op = match.captured(2);
            rest = match.capturedView(3);
            return true;
        }
    }
    name = QStringView(line).left(end);
    // The usual operators share one text each instead of a copy per line.
    static const QString assign = QStringLiteral(":=");
    static const QString append = QStringLiteral("+=");
    const QStringView matched = QStringView(line).sliced(end, valueStart - end);
    op = matched == assign ? assign : matched == append ? append : matched.toString();
    return true;
}

bool startsConditional(QStringView trimmed)
{
    for (const char *keyword : {"ifeq", "ifneq", "ifdef", "ifndef"}) {
        if (trimmed.startsWith(QLatin1String(keyword)))
            return true;
    }
    return false;
}

} // namespace

KvMakefileText splitMakefileBytes(const QByteArray &bytes)
{
    KvMakefileText text;
    QByteArray body = bytes;
    QString decoded;
    // ConvertInitialBom: a byte-order mark after the one taken off stays text.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    if (body.startsWith(utf8Bom())) {
        decoded = utf8(QByteArrayView(body).sliced(utf8Bom().size()));
        text.byteOrderMark = !utf8.hasError();
    } else {
        decoded = utf8(body);
    }
    if (utf8.hasError()) {
        // Read byte for byte, so that writing back gives the same bytes.
        text.utf8 = false;
        decoded = QString::fromLatin1(body);
    }

    // Counted on the bytes: a line feed is one byte in UTF-8 and in Latin-1 alike.
    qsizetype lineCount = 1;
    for (const char *feed = body.constData(), *end = feed + body.size();
         (feed = static_cast<const char *>(std::memchr(feed, '\n', std::size_t(end - feed)))); ++feed)
        ++lineCount;
    text.lines.reserve(lineCount);
    text.lineEnds.reserve(lineCount);
    qsizetype start = 0;
    while (start < decoded.size()) {
        const qsizetype feed = decoded.indexOf(QLatin1Char('\n'), start);
        if (feed < 0) {
            text.lines.append(decoded.mid(start));
            text.lineEnds.append(QString());
            break;
        }
        const bool crlf = feed > start && decoded.at(feed - 1) == QLatin1Char('\r');
        const QString end = crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
        text.lines.append(decoded.mid(start, feed - start - (crlf ? 1 : 0)));
        text.lineEnds.append(end);
        if (text.lineBreak.isEmpty())
            text.lineBreak = end;
        start = feed + 1;
    }
    return text;
}

QByteArray joinMakefileLines(const KvMakefileText &text)
{
    QString joined;
    const qsizetype count = text.lines.size();
    for (qsizetype i = 0; i < count; ++i) {
        joined += text.lines.at(i);
        const QString own = text.lineEnds.value(i);
        if (!own.isEmpty())
            joined += own;
        else if (!text.lineBreak.isEmpty())
            joined += text.lineBreak;
        else if (i + 1 < count)
            joined += QLatin1Char('\n');
    }
    if (!text.utf8) {
        bool representable = true;
        for (const QChar c : std::as_const(joined)) {
            if (c.unicode() > 0xff) {
                representable = false;
                break;
            }
        }
        if (representable)
            return joined.toLatin1();
    }
    QByteArray bytes = text.byteOrderMark ? utf8Bom() : QByteArray();
    bytes += joined.toUtf8();
    return bytes;
}

void scanMakefileAssignments(const QList<QString> &lines, int firstLine, QMap<QString, QList<MakefileAssignment>> &variables,
                             int &depth)
{
    // Each variable's list is looked up in the map once: later assignments to the same name find
    // it here by a view of their line, without a copy of the name. The map is not shared while
    // it is filled, so its lists stay where they are.
    QHash<QStringView, QList<MakefileAssignment> *> lists;
    lists.reserve(lines.size() + variables.size());
    // A name the index does not hold is then new to the map too, and goes in with one search.
    for (auto it = variables.begin(); it != variables.end(); ++it)
        lists.insert(it.key(), &it.value());
    int index = firstLine;
    for (const QString &line : lines) {
        const QStringView trimmed = QStringView(line).trimmed();
        const char16_t first = trimmed.isEmpty() ? u'\0' : trimmed.front().unicode();
        if (first == u'i' && startsConditional(trimmed)) {
            ++depth;
        } else if (first == u'e' && trimmed.startsWith(QLatin1String("endif"))) {
            --depth;
        } else {
            QStringView name;
            QString op;
            QStringView rest;
            if (matchAssignment(line, name, op, rest)) {
                MakefileAssignment assignment;
                assignment.line = index;
                assignment.inConditional = depth > 0;
                assignment.op = std::move(op);
                assignment.values = splitValues(rest);
                QList<MakefileAssignment> *&list = lists[name];
                if (!list)
                    list = &variables.insert(name.toString(), QList<MakefileAssignment>()).value();
                list->append(std::move(assignment));
            }
        }
        ++index;
    }
}

QString makefileAssignmentLine(const QString &name, const MakefileAssignment &assignment)
{
    return name + assignment.op + assignment.values.join(QLatin1Char(' '));
}

} // namespace velden::config_toolkit
