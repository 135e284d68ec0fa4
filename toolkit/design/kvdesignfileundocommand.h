#pragma once

#include "toolkit/core/kverrorinfo.h"

#include <QString>
#include <QUndoCommand>

#include <functional>
#include <memory>

namespace velden::config_hw::rpcapi {
class ConfiguratorServerThriftIf;
class LocationInfo;
class Response;
} // namespace velden::config_hw::rpcapi

namespace velden::config_toolkit {

class KvDesignFileManager;
class KvLocation;

/// Code 0 for an OK response; any other type is a failure with the response's message.
KvErrorInfo resultFromResponse(const velden::config_hw::rpcapi::Response &response);

/// Base of the design's undo commands. The back end keeps the design, so a command
/// takes a back-end snapshot when it is made, sends its change in redo and returns the
/// back end to the snapshot in undo.
class KvDesignFileUndoCommand : public QUndoCommand
{
public:
    /// What the caller of a push learns of a command that the stack may already have deleted.
    struct Outcome
    {
        KvErrorInfo result = KvErrorInfo::success();
        bool alive = true;
    };

    /// Takes a snapshot of the design as it is now.
    KvDesignFileUndoCommand(KvDesignFileManager *manager, std::unique_ptr<KvLocation> location);
    ~KvDesignFileUndoCommand() override;

    /// Restores the snapshot; an obsolete command does nothing.
    void undo() override;
    /// Sends the change again, except right after an undo that failed: the back end
    /// still holds the change then, and only the stack's index is put back.
    void redo() final;

    /// The change alone, without showing the navigation target: the body that redo runs,
    /// also run directly while undo recording is off.
    virtual void applyChange() = 0;

    /// Shows the navigation target through the manager's gotoLocation.
    void announceLocation();

    /// The outcome of the last redo or direct run.
    const KvErrorInfo &result() const { return m_result; }
    const QString &snapshotId() const { return m_snapshotId; }
    KvLocation *location() const { return m_location.get(); }

    /// True when the last undo could not restore the snapshot.
    bool undoFailed() const { return m_undoFailed; }
    /// Makes the next redo only move the stack's index (after a failed undo).
    void skipNextRedo() { m_skipNextRedo = true; }

    /// Reports every later outcome, and the command's deletion, to the record.
    void watch(const std::shared_ptr<Outcome> &outcome);

    /// Pushes the command (recording on) or runs its change directly (recording off), the
    /// way every edit of the design runs: a command whose first run failed is made obsolete
    /// and leaves no entry; with recording off a success leaves an empty command so that
    /// the design counts as modified. No poll of the back end is made here.
    static KvErrorInfo run(KvDesignFileManager *manager, std::unique_ptr<KvDesignFileUndoCommand> command);

protected:
    /// The change as redo runs it; by default the navigation target first, then the change.
    virtual void redoChange();

    KvDesignFileManager *manager() const { return m_manager; }
    void setResult(const KvErrorInfo &result);

    using ServiceCall = std::function<void(velden::config_hw::rpcapi::ConfiguratorServerThriftIf &,
                                           velden::config_hw::rpcapi::Response &)>;
    /// The common shape of an update body: under the wait cursor, the call's response (or
    /// "<body>: file not open" without a connection, or the text of a Thrift exception)
    /// becomes the result. The completion, when given, learns whether the response was OK
    /// before the wait cursor goes.
    void callBackEnd(const char *bodyName, const ServiceCall &call,
                     const std::function<void(bool)> &completion = {});
    /// "<body>: file not open".
    static KvErrorInfo fileNotOpen(const char *bodyName);
    /// The location a request names: device id, id and display name (set even when empty).
    static velden::config_hw::rpcapi::LocationInfo requestLocation(const QString &deviceId, const QString &locationId,
                                                                   const QString &displayText);

    /// Keeps the manager's wait cursor for its lifetime.
    class BusyScope
    {
    public:
        explicit BusyScope(KvDesignFileManager *manager);
        ~BusyScope();
        BusyScope(const BusyScope &) = delete;
        BusyScope &operator=(const BusyScope &) = delete;

    private:
        KvDesignFileManager *m_manager;
    };

private:
    KvDesignFileManager *m_manager;
    std::unique_ptr<KvLocation> m_location;
    QString m_snapshotId;
    KvErrorInfo m_result = KvErrorInfo::success();
    std::weak_ptr<Outcome> m_outcome;
    bool m_undoFailed = false;
    bool m_skipNextRedo = false;
};

} // namespace velden::config_toolkit
