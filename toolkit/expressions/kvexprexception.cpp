/*
 * Builds the expression language's exception; toStdString gives what() the message as UTF-8.
 */
#include "toolkit/expressions/kvexprexception.h"

#include <QString>

namespace velden::config_toolkit::expressions {

KvExprException::KvExprException(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

} // namespace velden::config_toolkit::expressions
