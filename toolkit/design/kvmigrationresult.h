#pragma once

#include <QString>

namespace velden::config_toolkit {

/// The outcome of updating one personality to its newest template.
class KvMigrationResult
{
public:
    /// The back end's migration states.
    enum Status : int { PREVIEW = 0, NOT_SUPPORTED = 1, NO_CHANGE_REQUIRED = 2, FAILED = 3, PARTIAL = 4, COMPLETE = 5 };

    KvMigrationResult(const QString &displayName, const QString &message, int status);

    const QString &displayName() const { return m_displayName; }
    const QString &message() const { return m_message; }
    int status() const { return m_status; }

    bool operator==(const KvMigrationResult &other) const;
    bool operator!=(const KvMigrationResult &other) const { return !(*this == other); }

private:
    QString m_displayName;
    QString m_message;
    int m_status;
};

} // namespace velden::config_toolkit
