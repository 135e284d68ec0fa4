/*
 * Stores the outcome of one personality migration and compares two outcomes field by field.
 */
#include "toolkit/design/kvmigrationresult.h"

namespace velden::config_toolkit {

KvMigrationResult::KvMigrationResult(const QString &displayName, const QString &message, int status)
    : m_displayName(displayName)
    , m_message(message)
    , m_status(status)
{
}

bool KvMigrationResult::operator==(const KvMigrationResult &other) const
{
    // The status compares as a plain int, so values outside Status compare too.
    return m_displayName == other.m_displayName && m_message == other.m_message && m_status == other.m_status;
}

} // namespace velden::config_toolkit
