#pragma once

#include "toolkit/notices/kvfixit.h"

#include <QString>

#include <vector>

namespace velden::config_hw::rpcapi {
class FixitBatch;
} // namespace velden::config_hw::rpcapi

namespace velden::config_toolkit {

/// Fix-its applied together in one back-end call; the description is the undo text.
class KvFixitBatch
{
public:
    KvFixitBatch(const QString &description, const std::vector<KvFixit> &fixits);
    /// A batch of the one fix-it, described as the fix-it.
    explicit KvFixitBatch(const KvFixit &fixit);
    explicit KvFixitBatch(const velden::config_hw::rpcapi::FixitBatch &batch);

    const QString &description() const { return m_description; }
    const std::vector<KvFixit> &fixits() const { return m_fixits; }

    bool operator==(const KvFixitBatch &other) const;
    bool operator!=(const KvFixitBatch &other) const { return !(*this == other); }

private:
    QString m_description;
    std::vector<KvFixit> m_fixits;
};

/// The back end's batch: the description and every fix-it through fixitToRpc, in order.
velden::config_hw::rpcapi::FixitBatch fixitBatchToRpc(const KvFixitBatch &batch);

} // namespace velden::config_toolkit
