#include "query/core/content/gitcommandtext.h"

#include <QRegularExpression>

namespace tessaly::zel::zelqueryapi {

namespace {

QString quoteArgument(const QString &argument)
{
    // End of text, not "$": "$" also matches before a final line break, which would end the command.
    static const QRegularExpression safeWord(QStringLiteral("^([-a-z0-9_+,./:=])+\\z"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (safeWord.match(argument).hasMatch())
        return argument;
    QString quoted;
    quoted.reserve(argument.size() + 2);
    quoted += QLatin1Char('"');
    for (const QChar c : argument) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    return quoted;
}

} // namespace

QStringList quoteArguments(const QStringList &arguments)
{
    QStringList quoted;
    quoted.reserve(arguments.size());
    for (const QString &argument : arguments)
        quoted.append(quoteArgument(argument));
    return quoted;
}

QString commandText(const QStringList &arguments)
{
    return quoteArguments(arguments).join(QLatin1Char(' '));
}

QString displayCommandText(const QStringList &arguments)
{
    QStringList shown;
    shown.reserve(arguments.size());
    // One argument is one URL at most, blanks in its password included.
    static const QRegularExpression userInfo(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*://)[^/?#]*@"));
    for (const QString &argument : arguments)
        shown.append(withoutUrlCredentials(QString(argument).replace(userInfo, QStringLiteral("\\1"))));
    return commandText(shown);
}

QString withoutUrlCredentials(const QString &text)
{
    // The authority ends at the first "/", "?", "#" or blank; its user part at its last "@".
    static const QRegularExpression userInfo(QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://)[^/?#\\s]*@"));
    QString result = text;
    result.replace(userInfo, QStringLiteral("\\1"));
    return result;
}

} // namespace tessaly::zel::zelqueryapi
