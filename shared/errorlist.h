#pragma once

#include <QString>
#include <QStringList>

#include <exception>

namespace tessaly::zel::zelqueryapi {
class QueryAPIErrorList;
}

namespace tessaly::zel::shared_toolkit {

using zelqueryapi::QueryAPIErrorList;

/// Every display line of every error (QueryAPIError::toStringList), each ended by a line feed.
QString errorListText(const QueryAPIErrorList &errors);

/// An indented JSON array of {"type": level word, "what": message}, in list order.
QString errorListToJson(const QueryAPIErrorList &errors);

/// Replaces the list's entries with those of a JSON array written by errorListToJson.
/// Text that is not JSON gives false and leaves the list untouched.
bool errorListFromJson(const QString &json, QueryAPIErrorList &errors);

/// The non-blank lines of the exception's text, untrimmed.
QStringList exceptionLines(const std::exception &exception);

} // namespace tessaly::zel::shared_toolkit
