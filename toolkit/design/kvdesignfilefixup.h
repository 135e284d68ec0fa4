#pragma once

#include "rpc/gen/configurator_types.h"
#include "toolkit/notices/kvnoticefixup.h"

namespace velden::config_toolkit {

class KvDesignFileManager;

/// The fix a back-end notice offers: one fix-it batch, sent to the back end as one
/// undoable command of the design.
class KvDesignFileFixup : public KvNoticeFixup
{
public:
    /// A batch of the one fix-it, described as the fix-it.
    KvDesignFileFixup(KvDesignFileManager *manager, const velden::config_hw::rpcapi::Fixit &fixit);
    KvDesignFileFixup(KvDesignFileManager *manager, const velden::config_hw::rpcapi::FixitBatch &batch);
    ~KvDesignFileFixup() override;

    void apply(std::unique_ptr<KvLocation> location) override;
    /// The batch's description, or "[No Description Provided]".
    QString description() const override;
    /// Equal batch descriptions and pairwise equal fix-its (the fields the user sees;
    /// not the location's mode and indexes, the template's file or the arm id).
    bool equals(const KvNoticeFixup &other) const override;

    const velden::config_hw::rpcapi::FixitBatch &batch() const { return m_batch; }

private:
    KvDesignFileManager *m_manager;
    velden::config_hw::rpcapi::FixitBatch m_batch;
};

} // namespace velden::config_toolkit
