/*
 * Implements an undo command that sends a whole fix-it batch to the back end in one call, after
 * checking every fix-it's action locally. The batch is copied at construction, and its description
 * becomes the command's text.
 */
#include "toolkit/design/kvfixitundocommand.h"

#include "rpc/gen/ConfiguratorServerThrift.h"
#include "toolkit/notices/kvlocation.h"

#include <QCoreApplication>

namespace velden::config_toolkit {

namespace rpc = velden::config_hw::rpcapi;

KvFixitUndoCommand::KvFixitUndoCommand(KvDesignFileManager *manager, std::unique_ptr<KvLocation> location,
                                       const KvFixitBatch &batch)
    : KvDesignFileUndoCommand(manager, std::move(location))
    , m_batch(batch)
{
    setText(m_batch.description());
}

KvFixitUndoCommand::~KvFixitUndoCommand() = default;

void KvFixitUndoCommand::applyChange()
{
    applyFixit();
}

void KvFixitUndoCommand::applyFixit()
{
    // Every action is checked before any request is built, so a single unknown action stops the
    // whole batch and nothing is sent.
    for (const KvFixit &fixit : m_batch.fixits()) {
        if (!isKnownFixitAction(fixit.action())) {
            setResult(makeErrorInfo(QCoreApplication::translate("KvFixitUndoCommand", "Unknown fix-it action %1.")
                                        .arg(int(fixit.action()))));
            return;
        }
    }
    const rpc::FixitBatch request = fixitBatchToRpc(m_batch);
    callBackEnd("applyFixit", [&request](rpc::ConfiguratorServerThriftIf &server, rpc::Response &response) {
        server.applyFixits(response, request.fixits);
    });
}

} // namespace velden::config_toolkit
