/*
 * Collects errors in insertion order, dropping repeats by QueryAPIError's equality (severity and
 * message) unless duplicates are allowed, and counts entries by exact severity.
 */
#include "query/api/queryapierrorlist.h"

namespace tessaly::zel::zelqueryapi {

void QueryAPIErrorList::add(const QueryAPIError &error, bool allowDuplicate)
{
    if (!allowDuplicate && contains(error))
        return;
    append(error);
}

void QueryAPIErrorList::addAll(const QueryAPIErrorList &other, bool allowDuplicate)
{
    // Copy first: the other list may be this one.
    const QueryAPIErrorList source = other;
    for (const QueryAPIError &error : source)
        add(error, allowDuplicate);
}

int QueryAPIErrorList::countOfType(int severity) const
{
    int count = 0;
    for (const QueryAPIError &error : *this) {
        if (error.severity() == severity)
            ++count;
    }
    return count;
}

int QueryAPIErrorList::errorCount() const
{
    // Only the exact severities 4 and 5 count; a value above 5 counts nowhere.
    return countOfType(4) + countOfType(5);
}

} // namespace tessaly::zel::zelqueryapi
