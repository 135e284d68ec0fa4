#pragma once

#include <QString>
#include <QStringList>

namespace tessaly::zel::zelqueryapi {

/// Each argument as one bash word: words of letters, digits and "-_+,./:=" unchanged, any
/// other (also an empty one) in double quotes with "\", '"', "`" and "$" escaped.
QStringList quoteArguments(const QStringList &arguments);

/// The quoted arguments joined by single blanks: the text bash runs with "-c".
QString commandText(const QStringList &arguments);

/// commandText without the user names and passwords of the URLs in the arguments: the text
/// that is logged and reported.
QString displayCommandText(const QStringList &arguments);

/// The text with the user name and password of every "scheme://user:password@host" removed.
QString withoutUrlCredentials(const QString &text);

} // namespace tessaly::zel::zelqueryapi
