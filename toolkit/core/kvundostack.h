#pragma once

#include <QByteArray>
#include <QUndoStack>

#include <memory>

class QIcon;

namespace velden::config_toolkit {

class KvNoticeType;
class KvUndoCommand;

/// Opaque state record that the stack's client keeps beside a serialized state.
class KvUndoSnapshot
{
public:
    virtual ~KvUndoSnapshot();
};
using KvUndoSnapshotPtr = std::shared_ptr<KvUndoSnapshot>;

/// What the undo stack asks of the object whose state it records.
class KvUndoStackClient
{
public:
    virtual ~KvUndoStackClient();
    /// The whole current state; may throw std::runtime_error.
    virtual QByteArray serializedState() const = 0;
    virtual KvUndoSnapshotPtr currentSnapshot() const = 0;
    /// Whether the two snapshots denote the same state.
    virtual bool isSameSnapshot(const KvUndoSnapshotPtr &a, const KvUndoSnapshotPtr &b) const = 0;
    virtual KvNoticeType mostSevereNoticeType() const = 0;
};

/// Undo stack that records whole serialized states of its client as commands.
class KvUndoStack : public QUndoStack
{
    Q_OBJECT
public:
    explicit KvUndoStack(KvUndoStackClient *client = nullptr, QObject *parent = nullptr);
    ~KvUndoStack() override;

    /// The most recently constructed stack; null once it is destroyed.
    static KvUndoStack *instance();

    KvUndoStackClient *client() const { return m_client; }
    void setClient(KvUndoStackClient *client) { m_client = client; }

    /// The client's serialized state; empty without a client or when it throws.
    QByteArray currentState() const;

    /// Records one edit: merges it into the command below the index when that accepts it,
    /// else pushes a new command. Id -1 and an empty state record nothing.
    virtual void recordConfigurationState(const QString &description, int id);

    /// Whether two owner records denote the same owner (the client decides; without one,
    /// only the same record does).
    bool isSameOwner(const KvUndoSnapshotPtr &a, const KvUndoSnapshotPtr &b) const;

    /// The command's action icon with the notice type's icon as a small overlay.
    static QIcon commandIcon(const KvUndoCommand *command, bool redo, const KvNoticeType &noticeType);

signals:
    void newUndoCommandCreated(velden::config_toolkit::KvUndoCommand *command);

private:
    KvUndoStackClient *m_client = nullptr;
};

} // namespace velden::config_toolkit
