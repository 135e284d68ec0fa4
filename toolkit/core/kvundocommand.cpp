/*
 * Records one undoable edit as the serialized state it restores, and decides whether a following
 * edit folds into it. The command's own undo and redo only call the base class, and callers read
 * the state through data(). save and load write and read the text, the state, the edit id and the
 * notice code in that order. mergeEdit compares state and owner, then picks which description and
 * edit id the merged step keeps. themedActionIcon maps edit ids to action icons.
 */
#include "toolkit/core/kvundocommand.h"

#include "toolkit/core/kvtoolkiticons.h"
#include "toolkit/core/kvundostack.h"

#include <QDataStream>

namespace velden::config_toolkit {

namespace {
constexpr int kMergeStateId = -530;
constexpr int kReplaceTextId = -520;

// Computed in 64 bits so that the magnitude of the smallest int does not overflow.
qint64 magnitude(int value)
{
    return value < 0 ? -qint64(value) : qint64(value);
}

bool sameSign(int a, int b)
{
    // Zero has no sign, so any pair containing 0 is never the same sign.
    return (a < 0 && b < 0) || (a > 0 && b > 0);
}
} // namespace

KvUndoCommand::KvUndoCommand(QUndoStack *stack) : m_stack(stack) {}

KvUndoCommand::KvUndoCommand(QUndoStack *stack, const QString &text, const QByteArray &data,
                             std::shared_ptr<KvUndoSnapshot> owner, int id, const KvNoticeType &noticeType)
    : QUndoCommand(text), m_id(id), m_data(data), m_owner(std::move(owner)), m_noticeType(noticeType), m_stack(stack)
{
}

KvUndoCommand::~KvUndoCommand() = default;

void KvUndoCommand::undo()
{
    QUndoCommand::undo();
}

void KvUndoCommand::redo()
{
    QUndoCommand::redo();
}

int KvUndoCommand::id() const
{
    return 0;
}

bool KvUndoCommand::mergeWith(const QUndoCommand *other)
{
    // The base returns false, so a push never merges, even though every command reports id 0;
    // folding happens only through mergeEdit.
    return QUndoCommand::mergeWith(other);
}

bool KvUndoCommand::save(QDataStream &stream) const
{
    // The order must match load(): text, data, id, then notice code, with both numbers written as
    // 32-bit.
    stream << text() << m_data << qint32(m_id) << qint32(m_noticeType.code());
    return stream.status() == QDataStream::Ok;
}

bool KvUndoCommand::load(QDataStream &stream)
{
    QString text;
    QByteArray data;
    qint32 id = -1;
    qint32 code = -1;
    stream >> text >> data >> id >> code;
    setText(text);
    m_data = data;
    m_id = id;
    m_noticeType = noticeTypeInfo(code);
    // A stream error catches a short read; an id of -1, the value of an unset command, is refused
    // as well.
    return id != -1 && stream.status() == QDataStream::Ok;
}

bool KvUndoCommand::mergeEdit(const QString &text, const QByteArray &data, int id, const KvNoticeType &noticeType,
                              const std::shared_ptr<KvUndoSnapshot> &owner)
{
    // The merge-state id takes the newer state and owner; any other id merges only when the state
    // equals the stored one and the owner is the same.
    if (id == kMergeStateId) {
        m_data = data;
        m_owner = owner;
    } else {
        if (data != m_data)
            return false;
        const auto *undoStack = qobject_cast<const KvUndoStack *>(m_stack);
        // A KvUndoStack lets its client judge ownership; for any other stack, both shared pointers
        // must point at the same object.
        const bool sameOwner = undoStack ? undoStack->isSameOwner(m_owner, owner) : m_owner == owner;
        if (!sameOwner)
            return false;
    }
    m_noticeType = noticeType;

    // The replace-text id takes the new text but keeps the stored edit id.
    if (id == kReplaceTextId) {
        setText(text);
        return true;
    }

    const QString current = QUndoCommand::text();
    bool replace = false;
    // An empty text gives way to a non-empty one. When both are empty or both are non-empty, the
    // new text wins only for a nonzero id of smaller magnitude and the same sign: with -900
    // stored, -520 replaces it, but 520 does not.
    if (current.isEmpty() && !text.isEmpty())
        replace = true;
    else if (current.isEmpty() == text.isEmpty())
        replace = id != 0 && magnitude(id) < magnitude(m_id) && sameSign(id, m_id);
    if (replace) {
        setText(text);
        // The merge-state id may change the text, but it never becomes the stored edit id.
        if (id != kMergeStateId)
            m_id = id;
    }
    // True even when nothing was replaced, since the state already matched or was taken over.
    return true;
}

QIcon themedActionIcon(bool redo, int editId)
{
    ensureToolkitResources();
    // Listed ids get their icon whatever the direction; -820 and -830 share the save icon, and
    // -800 follows the colour scheme and is made anew on each call.
    switch (editId) {
    case -850: {
        static const QIcon icon = fixedThemeIcon(QStringLiteral("vrk-paste"), QStringLiteral("paste"));
        return icon;
    }
    case -840: {
        static const QIcon icon = fixedThemeIcon(QStringLiteral("vrk-new"), QStringLiteral("new"));
        return icon;
    }
    case -830:
    case -820: {
        static const QIcon icon = fixedThemeIcon(QStringLiteral("vrk-save"), QStringLiteral("save"));
        return icon;
    }
    case -810: {
        static const QIcon icon = fixedThemeIcon(QStringLiteral("vrk-open"), QStringLiteral("open"));
        return icon;
    }
    case -800:
        return schemeThemeIcon(QStringLiteral("vrk-import"), QStringLiteral("import"));
    default:
        break;
    }
    // Any other id, including -1, gets the plain redo or undo icon.
    if (redo) {
        static const QIcon icon = fixedThemeIcon(QStringLiteral("vrk-redo"), QStringLiteral("redo"));
        return icon;
    }
    static const QIcon icon = fixedThemeIcon(QStringLiteral("vrk-undo"), QStringLiteral("undo"));
    return icon;
}

} // namespace velden::config_toolkit
