/*
 * Groups fix-its under one description for a single back-end call and converts the group to and
 * from the RPC batch record. Each fix-it goes through fixitFromRpc or fixitToRpc, and their order
 * is kept both ways.
 */
#include "toolkit/notices/kvfixitbatch.h"

#include "rpc/gen/configurator_types.h"

namespace velden::config_toolkit {

namespace rpc = velden::config_hw::rpcapi;

KvFixitBatch::KvFixitBatch(const QString &description, const std::vector<KvFixit> &fixits)
    : m_description(description)
    , m_fixits(fixits)
{
}

KvFixitBatch::KvFixitBatch(const KvFixit &fixit)
    : m_description(fixit.description())
    , m_fixits{fixit}
{
}

KvFixitBatch::KvFixitBatch(const rpc::FixitBatch &batch)
    : m_description(QString::fromStdString(batch.description))
{
    m_fixits.reserve(batch.fixits.size());
    for (const rpc::Fixit &fixit : batch.fixits)
        m_fixits.push_back(fixitFromRpc(fixit));
}

bool KvFixitBatch::operator==(const KvFixitBatch &other) const
{
    // Order counts: the same fix-its in another order make unequal batches.
    return m_description == other.m_description && m_fixits == other.m_fixits;
}

rpc::FixitBatch fixitBatchToRpc(const KvFixitBatch &batch)
{
    rpc::FixitBatch record;
    record.__set_description(batch.description().toStdString());
    std::vector<rpc::Fixit> fixits;
    fixits.reserve(batch.fixits().size());
    for (const KvFixit &fixit : batch.fixits())
        fixits.push_back(fixitToRpc(fixit));
    // The list is built in full and then set in one call, so an empty batch still sends a set,
    // empty fixits list.
    record.__set_fixits(fixits);
    return record;
}

} // namespace velden::config_toolkit
