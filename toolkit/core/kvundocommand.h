#pragma once

#include "toolkit/core/kvnoticetype.h"

#include <QByteArray>
#include <QIcon>
#include <QString>
#include <QUndoCommand>

#include <memory>

class QDataStream;
class QUndoStack;

namespace velden::config_toolkit {

class KvUndoSnapshot;

/// One recorded edit: its text, the serialized state it restores, the owner of that
/// state, the edit id and the kind of change. The stack restores states itself.
class KvUndoCommand : public QUndoCommand
{
public:
    /// An empty command to be filled by load().
    explicit KvUndoCommand(QUndoStack *stack);
    KvUndoCommand(QUndoStack *stack, const QString &text, const QByteArray &data,
                  std::shared_ptr<KvUndoSnapshot> owner, int id, const KvNoticeType &noticeType);
    ~KvUndoCommand() override;

    void undo() override;
    void redo() override;
    /// 0 for every command, so QUndoStack never merges on its own.
    int id() const override;
    bool mergeWith(const QUndoCommand *other) override;

    /// The edit id, -1 when unset (not the value of id()).
    int editId() const { return m_id; }
    const QByteArray &data() const { return m_data; }
    /// Replaces the stored state (the stack refreshes it after restoring a loaded state).
    void setData(const QByteArray &data) { m_data = data; }
    const std::shared_ptr<KvUndoSnapshot> &owner() const { return m_owner; }
    const KvNoticeType &noticeType() const { return m_noticeType; }
    QUndoStack *stack() const { return m_stack; }

    /// Writes text, data, id and notice code; true when the stream is still Ok.
    bool save(QDataStream &stream) const;
    /// Reads what save() wrote; false for id -1 or a stream error.
    bool load(QDataStream &stream);

    /// Folds a following edit into this command; false when it must become a command of its own.
    bool mergeEdit(const QString &text, const QByteArray &data, int id, const KvNoticeType &noticeType,
                   const std::shared_ptr<KvUndoSnapshot> &owner);

private:
    int m_id = -1;
    QByteArray m_data;
    std::shared_ptr<KvUndoSnapshot> m_owner;
    KvNoticeType m_noticeType;
    QUndoStack *m_stack = nullptr;
};

/// The action icon of an edit id: paste, new, save, open, import, else redo or undo.
QIcon themedActionIcon(bool redo, int editId);

} // namespace velden::config_toolkit
