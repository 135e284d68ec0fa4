#pragma once

#include "query/api/queryapierror.h"

#include <QList>
#include <QMetaType>

namespace tessaly::zel::zelqueryapi {

/// The list in which the query layer collects its errors, in insertion order.
class QueryAPIErrorList : public QList<QueryAPIError>
{
public:
    using QList<QueryAPIError>::QList;

    /// Appends the error unless an equal one is held; allowDuplicate appends anyway.
    void add(const QueryAPIError &error, bool allowDuplicate = false);
    /// add() of every error of the other list, in its order.
    void addAll(const QueryAPIErrorList &other, bool allowDuplicate = false);

    /// Entries whose severity equals the value exactly.
    int countOfType(int severity) const;
    /// Entries of severity ERROR (4) or FATAL (5).
    int errorCount() const;
};

} // namespace tessaly::zel::zelqueryapi

Q_DECLARE_METATYPE(tessaly::zel::zelqueryapi::QueryAPIError)
Q_DECLARE_METATYPE(tessaly::zel::zelqueryapi::QueryAPIErrorList)
