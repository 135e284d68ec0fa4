/*
 * Adds a non-empty error text to the error list and, when a logger is given, also logs it, with
 * the context as a prefix when one is set. The shorter overload passes no context.
 */
#include "query/core/queryerrors.h"

#include "query/api/queryapierrorlist.h"
#include "query/core/logger.h"

namespace tessaly::zel::zelqueryapi {

void addAndLog(QueryAPIErrorList &errors, Logger *logger, const QString &text, const QString &context,
               int severity, int messageType)
{
    if (text.isEmpty())
        return;
    errors.add(QueryAPIError(severity, text));
    if (logger)
        logger->logMessage(messageType, 0, context.isEmpty() ? text : context + QLatin1String(": ") + text);
}

void addAndLog(QueryAPIErrorList &errors, Logger *logger, const QString &text, int severity, int messageType)
{
    addAndLog(errors, logger, text, QString(), severity, messageType);
}

} // namespace tessaly::zel::zelqueryapi
