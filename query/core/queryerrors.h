#pragma once

#include <QString>

namespace tessaly::zel::zelqueryapi {

class Logger;
class QueryAPIErrorList;

/// Reports into the list and the query log at once: an empty text does nothing; otherwise the
/// error is added unless an equal one is held, and logged as "<context>: <text>" (the text
/// alone without context) with the message type, whether added or not.
void addAndLog(QueryAPIErrorList &errors, Logger *logger, const QString &text, const QString &context,
               int severity, int messageType);
void addAndLog(QueryAPIErrorList &errors, Logger *logger, const QString &text, int severity, int messageType);

} // namespace tessaly::zel::zelqueryapi
