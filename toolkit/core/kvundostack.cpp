/*
 * An undo stack that records configuration states taken from its client and folds each new state
 * into the newest command when it can. The last stack constructed becomes the process-wide
 * instance that KvUndoDescription reports to; destroying it clears that instance and any current
 * description. The client supplies the state, the notice type, the snapshot and snapshot equality.
 */
#include "toolkit/core/kvundostack.h"

#include "toolkit/core/kvnoticetype.h"
#include "toolkit/core/kvtoolkiticons.h"
#include "toolkit/core/kvundocommand.h"
#include "toolkit/core/kvundodescription.h"
#include "toolkit/core/logcategories.h"

#include <QIcon>

#include <stdexcept>

namespace velden::config_toolkit {

namespace {
KvUndoStack *s_instance = nullptr;
} // namespace

KvUndoSnapshot::~KvUndoSnapshot() = default;
KvUndoStackClient::~KvUndoStackClient() = default;

KvUndoStack::KvUndoStack(KvUndoStackClient *client, QObject *parent) : QUndoStack(parent), m_client(client)
{
    // A later stack replaces an earlier one as the instance; the earlier one's destructor then
    // leaves the instance alone.
    s_instance = this;
}

KvUndoStack::~KvUndoStack()
{
    KvUndoDescription::releaseCurrent();
    if (s_instance == this)
        s_instance = nullptr;
}

KvUndoStack *KvUndoStack::instance()
{
    return s_instance;
}

QByteArray KvUndoStack::currentState() const
{
    if (!m_client)
        return {};
    try {
        // Only runtime_error is caught; the empty array then makes recordConfigurationState skip
        // the step.
        return m_client->serializedState();
    } catch (const std::runtime_error &e) {
        qCDebug(lcLocal) << "Undo state not available:" << e.what();
        return {};
    }
}

void KvUndoStack::recordConfigurationState(const QString &description, int id)
{
    if (id == -1)
        return;
    const QByteArray state = currentState();
    if (state.isEmpty())
        return;
    // m_client is not null here, because currentState returned data.
    const KvNoticeType noticeType = m_client->mostSevereNoticeType();
    const KvUndoSnapshotPtr snapshot = m_client->currentSnapshot();

    // Merging is tried only with the command just below the current index, the one that undo would
    // revert next.
    if (index() > 0) {
        // The stack owns its commands; command() only hands them out as const.
        auto *last = dynamic_cast<KvUndoCommand *>(const_cast<QUndoCommand *>(command(index() - 1)));
        if (last && last->mergeEdit(description, state, id, noticeType, snapshot))
            return;
    }
    auto *created = new KvUndoCommand(this, description, state, snapshot, id, noticeType);
    push(created);
    emit newUndoCommandCreated(created);
}

bool KvUndoStack::isSameOwner(const KvUndoSnapshotPtr &a, const KvUndoSnapshotPtr &b) const
{
    if (m_client)
        return m_client->isSameSnapshot(a, b);
    return a == b;
}

QIcon KvUndoStack::commandIcon(const KvUndoCommand *command, bool redo, const KvNoticeType &noticeType)
{
    const int editId = command ? command->editId() : -1;
    return composeStateIcon(QIcon(), themedActionIcon(redo, editId), noticeType.icon());
}

} // namespace velden::config_toolkit
