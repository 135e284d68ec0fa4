/*
 * Sets a flag for one scope and clears it at the end only when this guard armed it.
 */
#include "toolkit/core/kvboolguard.h"

namespace velden::config_toolkit {

KvBoolGuard::KvBoolGuard(bool &flag, bool arm) : m_flag(&flag), m_armed(arm)
{
    if (m_armed)
        *m_flag = true;
}

// Nested guards leave the outer one's flag alone.
KvBoolGuard::KvBoolGuard(bool &flag) : KvBoolGuard(flag, !flag) {}

KvBoolGuard::~KvBoolGuard()
{
    if (m_armed)
        *m_flag = false;
}

} // namespace velden::config_toolkit
