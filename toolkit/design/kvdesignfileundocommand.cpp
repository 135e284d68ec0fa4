/*
 * Implements the base of undo commands whose state lives in the back end. The constructor records
 * a snapshot id from the manager, redo sends the subclass's change, and undo restores that
 * snapshot. run is the path every edit takes: it pushes the command, which makes the stack call
 * redo. It then reads the first result through a shared Outcome record, because the stack may
 * delete the command during the push. callBackEnd is the common body for subclasses: it turns a
 * response or exception into the result, and setResult copies that result to the record.
 */
#include "toolkit/design/kvdesignfileundocommand.h"

#include "rpc/gen/ConfiguratorServerThrift.h"
#include "toolkit/design/kvdesignfilemanager.h"
#include "toolkit/notices/kvlocation.h"

#include <QCoreApplication>
#include <QUndoStack>

#include <thrift/Thrift.h>

namespace velden::config_toolkit {

namespace rpc = velden::config_hw::rpcapi;

KvErrorInfo resultFromResponse(const rpc::Response &response)
{
    if (response.type == rpc::ResponseType::OK)
        return KvErrorInfo::success();
    return makeErrorInfo(QString::fromStdString(response.message));
}

KvDesignFileUndoCommand::KvDesignFileUndoCommand(KvDesignFileManager *manager, std::unique_ptr<KvLocation> location)
    : m_manager(manager)
    , m_location(std::move(location))
    , m_snapshotId(manager->takeSnapshot())
{
}

KvDesignFileUndoCommand::~KvDesignFileUndoCommand()
{
    // Marks the record dead, so that run leaves alone a command the stack deleted during the push.
    if (const auto outcome = m_outcome.lock())
        outcome->alive = false;
}

void KvDesignFileUndoCommand::undo()
{
    if (isObsolete())
        return;
    announceLocation();
    BusyScope busy(m_manager);
    // A failed restore leaves the back end still holding the change; the flag lets the caller call
    // skipNextRedo so that the next redo does not send it twice.
    m_undoFailed = m_manager->restoreState(m_snapshotId).isError();
}

void KvDesignFileUndoCommand::redo()
{
    // Every redo clears the failed-undo flag. When the skip flag is set, this redo only lets the
    // stack move its index and does not send the change again.
    m_undoFailed = false;
    if (m_skipNextRedo) {
        m_skipNextRedo = false;
        return;
    }
    redoChange();
}

void KvDesignFileUndoCommand::redoChange()
{
    announceLocation();
    applyChange();
}

void KvDesignFileUndoCommand::announceLocation()
{
    if (m_location)
        m_manager->emitGotoLocation(m_location.get(), false);
}

void KvDesignFileUndoCommand::watch(const std::shared_ptr<Outcome> &outcome)
{
    m_outcome = outcome;
}

void KvDesignFileUndoCommand::setResult(const KvErrorInfo &result)
{
    m_result = result;
    if (const auto outcome = m_outcome.lock())
        outcome->result = result;
}

KvErrorInfo KvDesignFileUndoCommand::run(KvDesignFileManager *manager,
                                         std::unique_ptr<KvDesignFileUndoCommand> command)
{
    QUndoStack *stack = manager->undoStack();
    if (!manager->undoEnabled()) {
        // With recording off, the change runs at once and the command is destroyed. A success then
        // pushes an empty QUndoCommand only so that the stack's index moves.
        command->applyChange();
        const KvErrorInfo result = command->result();
        command.reset();
        if (result.isSuccess())
            stack->push(new QUndoCommand);
        return result;
    }

    // The stack may delete the command during the push (a reset that the back end
    // refused makes itself obsolete), so its outcome is observed from outside.
    const auto outcome = std::make_shared<Outcome>();
    KvDesignFileUndoCommand *pushed = command.get();
    pushed->watch(outcome);
    stack->push(command.release());
    // Error and alive means the push ran redo, setResult stored a failure in the record, and the
    // stack still holds the command.
    if (outcome->result.isError() && outcome->alive) {
        if (manager->inUndoMacro()) {
            // The stack refuses undo() inside a macro: the command restores its snapshot
            // itself, and the macro's step is dropped when it closes.
            pushed->undo();
            pushed->setObsolete(true);
            manager->markUndoMacroFailed();
        } else {
            // The command is marked obsolete before the stack's undo, so the stack discards the
            // entry after calling undo, and this command's undo returns without a restore.
            pushed->setObsolete(true);
            stack->undo();
        }
    }
    return outcome->result;
}

void KvDesignFileUndoCommand::callBackEnd(const char *bodyName, const ServiceCall &call,
                                          const std::function<void(bool)> &completion)
{
    BusyScope busy(m_manager);
    rpc::Response response;
    KvErrorInfo result = KvErrorInfo::success();
    // A copy, so that the connection outlives the call whatever the manager does meanwhile.
    const KvDesignFileManager::ServerConnection connection = m_manager->serverConnection();
    if (!connection) {
        result = fileNotOpen(bodyName);
    } else {
        try {
            // Every Thrift exception becomes the result here; unlike the snapshot helpers, no
            // dialog is shown and there is no fatal handling.
            call(*connection, response);
            result = resultFromResponse(response);
        } catch (const apache::thrift::TException &exception) {
            result = makeErrorInfo(QString::fromUtf8(exception.what()));
        }
    }
    setResult(result);
    // Runs while busy is still held, because the BusyScope is only destroyed when the function
    // returns.
    if (completion)
        completion(response.type == rpc::ResponseType::OK);
}

KvErrorInfo KvDesignFileUndoCommand::fileNotOpen(const char *bodyName)
{
    return makeErrorInfo(
        QCoreApplication::translate("KvDesignFileUndoCommand", "%1: file not open").arg(QLatin1String(bodyName)));
}

rpc::LocationInfo KvDesignFileUndoCommand::requestLocation(const QString &deviceId, const QString &locationId,
                                                          const QString &displayText)
{
    rpc::LocationInfo location;
    location.__set_deviceId(deviceId.toStdString());
    location.__set_id(locationId.toStdString());
    location.__set_displayName(displayText.toStdString());
    return location;
}

KvDesignFileUndoCommand::BusyScope::BusyScope(KvDesignFileManager *manager)
    : m_manager(manager)
{
    // Each scope pairs one beginBusy with one endBusy, also when an exception unwinds, because the
    // destructor runs then.
    m_manager->beginBusy();
}

KvDesignFileUndoCommand::BusyScope::~BusyScope()
{
    m_manager->endBusy();
}

} // namespace velden::config_toolkit
