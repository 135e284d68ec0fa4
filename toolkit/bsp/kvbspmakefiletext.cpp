#include "toolkit/bsp/kvbspmakefiletext.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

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

const QRegularExpression &whitespaceRun()
{
    static const QRegularExpression expression(QStringLiteral("\\s+"));
    return expression;
}

bool startsConditional(const QString &trimmed)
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
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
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
    int index = firstLine;
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (startsConditional(trimmed)) {
            ++depth;
        } else if (trimmed.startsWith(QLatin1String("endif"))) {
            --depth;
        } else {
            const QRegularExpressionMatch match = assignmentExpression().match(line);
            if (match.hasMatch()) {
                MakefileAssignment assignment;
                assignment.line = index;
                assignment.inConditional = depth > 0;
                assignment.op = match.captured(2);
                assignment.values = match.captured(3).split(whitespaceRun(), Qt::KeepEmptyParts);
                variables[match.captured(1)].append(assignment);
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
