/*
 * Recognises and reshapes console lines. classifyConsoleLine reads a level word at the line start
 * with one anchored pattern, classifyConsoleLineAnywhere falls back to a looser pattern that finds
 * the word mid-line, and the is*Line helpers compare the strict result. Git job suffixes are cut
 * off and rewritten as prefixes line by line. Short HTML is flattened into console text, with link
 * targets highlighted in ANSI only when TERM names an xterm. The patterns are built once as
 * function statics.
 */
#include "shared/consoletext.h"

#include "shared/logginglevels.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>

namespace tessaly::zel::shared_toolkit {

namespace {

const QRegularExpression &strictLinePattern()
{
    // Example: "git#2> warning: disk low" matches case-insensitively with the warning group set
    // and textWoPrefix "disk low"; FATAL fills the error group and INFO fills neither named group.
    static const QRegularExpression pattern(
        QStringLiteral("^(?:Git#\\d+>\\s*)?\\s*((?<error>(%1|%2))|(?<warning>%3)|%4)\\s*:\\s*(?<textWoPrefix>.*)")
            .arg(QStringLiteral("ERROR"), QStringLiteral("FATAL"), QStringLiteral("WARNING"),
                 QStringLiteral("INFO")),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression &loosePattern()
{
    // The word must follow whitespace, a period, comma, colon or semicolon, so a level word glued
    // to a preceding letter is not found.
    static const QRegularExpression pattern(
        QCoreApplication::translate("shared_toolkit", "(\\s+|\\.|,|:|;)((?<error>(%1|%2))|%3)\\s*:")
            .arg(QStringLiteral("ERROR"), QStringLiteral("FATAL"), QStringLiteral("WARNING")),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

bool captured(const QRegularExpressionMatch &match, const QString &group)
{
    return !match.captured(group).isEmpty();
}

} // namespace

std::optional<int> classifyConsoleLine(const QString &line, QString *text)
{
    const QRegularExpressionMatch match = strictLinePattern().match(line);
    if (!match.hasMatch()) {
        if (text)
            *text = line;
        return std::nullopt;
    }
    if (text)
        *text = match.captured(QStringLiteral("textWoPrefix"));
    if (captured(match, QStringLiteral("error")))
        return ERROR;
    if (captured(match, QStringLiteral("warning")))
        return WARNING;
    // The line matched but neither named group is set, so the INFO alternative matched.
    return INFO;
}

std::optional<int> classifyConsoleLineAnywhere(const QString &line, QString *text)
{
    const std::optional<int> strict = classifyConsoleLine(line, text);
    // text already holds the strict result and the loose match below does not change it. Example:
    // "step 3, error: no file" fails the strict pattern, so text is the whole line, and ", error:"
    // makes it ERROR.
    if (strict == ERROR || strict == WARNING)
        return strict;
    const QRegularExpressionMatch match = loosePattern().match(line);
    if (!match.hasMatch())
        return std::nullopt;
    return captured(match, QStringLiteral("error")) ? ERROR : WARNING;
}

bool isErrorLine(const QString &line, QString *text)
{
    return classifyConsoleLine(line, text) == ERROR;
}

bool isWarningLine(const QString &line, QString *text)
{
    return classifyConsoleLine(line, text) == WARNING;
}

bool isInfoLine(const QString &line, QString *text)
{
    return classifyConsoleLine(line, text) == INFO;
}

bool takeGitJobSuffix(QString &line, int &number)
{
    static const QRegularExpression pattern(QStringLiteral(" \\(\\s*Git#(\\d+)\\s*\\)$"));
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch())
        return false;
    // Example: "done (Git#12)" gives number 12 and leaves "done"; the space before the parenthesis
    // is required.
    number = match.captured(1).toInt(nullptr, 10);
    // Cut at the match: "$" may also match before a final line feed.
    line.truncate(match.capturedStart());
    return true;
}

bool moveGitJobSuffixes(QString &text)
{
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n]+"));
    // A line without breaks stays one element. "[\r\n]+" turns a CRLF, or several breaks in a row,
    // into a single break, so empty lines between text vanish.
    QStringList lines = text.contains(breaks) ? text.split(breaks) : QStringList{text};
    bool changed = false;
    for (QString &line : lines) {
        int number = 0;
        if (takeGitJobSuffix(line, number)) {
            line = QStringLiteral("Git#%1>").arg(number) + line;
            changed = true;
        }
    }
    text = lines.size() == 1 ? lines.first() : lines.join(QLatin1Char('\n'));
    return changed;
}

QString htmlToConsoleText(const QString &html)
{
    static const QRegularExpression listItem(QStringLiteral("<li>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression blockTag(QStringLiteral("</?(div|br|p|h[1-6]|hr)[^>]*>"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression linkTag(QStringLiteral("<a[^>]*href\\s*=\\s*\"([^\"]+)\"[^>]*>"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression anyTag(QStringLiteral("<[^>]+>"));
    static const QRegularExpression lineBreak(QStringLiteral("\\s*\\n\\s*"),
                                              QRegularExpression::CaseInsensitiveOption);

    QString text = html;
    text.replace(listItem, QStringLiteral("\n- "));
    text.replace(blockTag, QStringLiteral("\n"));

    const bool ansi = terminalSupportsAnsi();
    QString linked;
    qsizetype last = 0;
    auto it = linkTag.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString target = match.captured(1);
        linked += text.mid(last, match.capturedStart() - last);
        linked += QLatin1Char('[') + (ansi ? ansiHighlight(target) : target) + QLatin1Char(']');
        last = match.capturedEnd();
    }
    linked += text.mid(last);

    // Tags are stripped only after links were rewritten, since otherwise the href would be lost;
    // the inserted ANSI sequences contain no '<', so they survive. Example: "<p>See <a
    // href="x">docs</a></p>" becomes "\nSee [x]docs\n".
    linked.remove(anyTag);
    linked.replace(lineBreak, QStringLiteral("\n"));
    return linked;
}

QString ansiHighlight(const QString &text)
{
    return QStringLiteral("\033[1;4;97m%1\033[0m").arg(text);
}

bool terminalSupportsAnsi()
{
    static const bool supported = [] {
        const QString term = qEnvironmentVariable("TERM");
        return term.compare(QLatin1String("xterm"), Qt::CaseInsensitive) == 0
            || term.compare(QLatin1String("xterm-256color"), Qt::CaseInsensitive) == 0;
    }();
    return supported;
}

} // namespace tessaly::zel::shared_toolkit
