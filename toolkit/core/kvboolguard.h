#pragma once

namespace velden::config_toolkit {

/// Re-entry flag for one scope: an armed guard clears the flag when it ends.
class KvBoolGuard
{
public:
    /// Armed: sets the flag to true.
    KvBoolGuard(bool &flag, bool arm);
    /// Armed only when the flag is false, so only the outermost guard owns it.
    explicit KvBoolGuard(bool &flag);
    ~KvBoolGuard();

    KvBoolGuard(const KvBoolGuard &) = delete;
    KvBoolGuard &operator=(const KvBoolGuard &) = delete;

    bool isArmed() const { return m_armed; }

private:
    bool *m_flag;
    bool m_armed;
};

} // namespace velden::config_toolkit
