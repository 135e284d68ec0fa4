#pragma once

#include "toolkit/design/kvdesignfileundocommand.h"
#include "toolkit/notices/kvfixitbatch.h"

namespace velden::config_toolkit {

/// Applies a batch of fix-its in one back-end call; the batch's description is the undo text.
class KvFixitUndoCommand : public KvDesignFileUndoCommand
{
public:
    KvFixitUndoCommand(KvDesignFileManager *manager, std::unique_ptr<KvLocation> location, const KvFixitBatch &batch);
    ~KvFixitUndoCommand() override;

    void applyChange() override;
    /// Sends the batch's fix-its; a batch holding a fix-it of an unknown kind is refused
    /// without a call.
    void applyFixit();

    const KvFixitBatch &batch() const { return m_batch; }

private:
    KvFixitBatch m_batch;
};

} // namespace velden::config_toolkit
