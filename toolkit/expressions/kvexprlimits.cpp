/*
 * Enforces the width ceiling for padding and formatting functions by throwing a translated
 * KvExprException.
 */
#include "toolkit/expressions/kvexprlimits.h"

#include "toolkit/expressions/kvexprexception.h"

#include <QObject>

namespace velden::config_toolkit::expressions {

void checkExprWidth(const QString &function, qint64 width)
{
    // A width equal to the limit passes: 65536 is accepted and 65537 throws.
    if (width > kExprMaxWidth)
        throw KvExprException(QObject::tr("%1: the width %2 is above the limit of %3")
                                  .arg(function, QString::number(width), QString::number(kExprMaxWidth)));
}

} // namespace velden::config_toolkit::expressions
