/*
 * Stores the requested MCU, coprocessor and explicit MPNs; allMpns prefers a non-empty explicit
 * list over MCU plus coprocessors.
 */
#include "toolkit/windows/kvmpncheckrequest.h"

#include <utility>

namespace velden::config_toolkit {

KvMpnCheckRequest::KvMpnCheckRequest(QString mcuMpn, QStringList coprocessorMpns, QStringList mpnList)
    : m_mcuMpn(std::move(mcuMpn))
    , m_coprocessorMpns(std::move(coprocessorMpns))
    , m_mpnList(std::move(mpnList))
{
}

QStringList KvMpnCheckRequest::allMpns() const
{
    if (!m_mpnList.isEmpty())
        return m_mpnList;
    QStringList mpns;
    // An empty MCU is skipped, but coprocessor entries are appended unfiltered.
    if (!m_mcuMpn.isEmpty())
        mpns.append(m_mcuMpn);
    mpns.append(m_coprocessorMpns);
    return mpns;
}

} // namespace velden::config_toolkit
