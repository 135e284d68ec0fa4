/*
 * Keeps an undo history of the whole serialised configuration. Each change signal from the
 * configuration or the file manager records the manager's current state as a KvUndoCommand, or
 * merges it into the command below when that command agrees. Each index change restores the state
 * and snapshot of the new index through the window; index 0 stands for the baseline fields and
 * index n for command n-1's data. The m_busy flag is set during pushes, clears, resets and
 * restores, so the index changes they cause only refresh the controls and the changes they cause
 * are not recorded. Tool buttons with history menus are rebuilt after each change, and the stack
 * can be written to and read back from an undo storage file.
 */
#include "toolkit/windows/kvconfigundostack.h"

#include "toolkit/core/kvboolguard.h"
#include "toolkit/core/kvcheckedwriter.h"
#include "toolkit/core/kvtoolkiticons.h"
#include "toolkit/core/kvundocommand.h"
#include "toolkit/core/kvundodescription.h"
#include "toolkit/core/logcategories.h"
#include "toolkit/windows/ikvconfigfilemanager.h"
#include "toolkit/windows/kvconfigurationbase.h"
#include "toolkit/windows/kvmainwindowext.h"

#include <QAction>
#include <QBuffer>
#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QMenu>
#include <QStandardPaths>
#include <QToolBar>
#include <QToolButton>

#include <exception>

namespace velden::config_toolkit {

namespace {
// These markers frame the storage file; readStorage rejects a file whose first or last string
// differs.
const QString kBeginMarker = QStringLiteral("UndoStorageBegin");
const QString kEndMarker = QStringLiteral("UndoStorageEnd");
// Written to the storage file and logged on reading, but not checked there.
constexpr qint32 kFormatVersion = 1;
// recordState resets the stack for this id instead of pushing a command.
constexpr int kResetId = -400;
// With storage disabled, onConfigFileChanged resets the stack for this id and for kNewFileId
// instead of recording.
constexpr int kFileOpenedId = -810;
constexpr int kNewFileId = -840;
// The id that onConfigModifiedChanged records with.
constexpr int kModifiedId = -9000;

struct SharedTexts
{
    QString undoTitle = KvConfigUndoStack::tr("&Undo");
    QString redoTitle = KvConfigUndoStack::tr("&Redo");
    QString undo = KvConfigUndoStack::tr("Undo");
    QString redo = KvConfigUndoStack::tr("Redo");
    QString undoAction = KvConfigUndoStack::tr("Undo action.");
    QString redoAction = KvConfigUndoStack::tr("Redo action.");
};

// Built once on first use, so the texts carry the translation installed at that moment.
const SharedTexts &texts()
{
    static const SharedTexts shared;
    return shared;
}

// Each icon is looked up once and then shared by every control.
QIcon controlIcon(bool redo)
{
    static const QIcon undoIcon = fixedThemeIcon(QStringLiteral("vrk-undo"), QStringLiteral("undo"));
    static const QIcon redoIcon = fixedThemeIcon(QStringLiteral("vrk-redo"), QStringLiteral("redo"));
    return redo ? redoIcon : undoIcon;
}
} // namespace

/// Answers the core stack's questions through the window and the manager.
class KvConfigUndoStack::Client : public KvUndoStackClient
{
public:
    Client(KvMainWindowExt *window, IKvConfigFileManager *fileManager) : m_window(window), m_fileManager(fileManager) {}

    // A manager error becomes a std::runtime_error carrying its message; the slots below catch
    // std::exception around recording, resetting and restoring.
    QByteArray serializedState() const override
    {
        const KvResultOrError<QByteArray> state = m_fileManager->serializedState();
        if (!state)
            throw std::runtime_error(state.error().message().toStdString());
        return state.value();
    }
    KvUndoSnapshotPtr currentSnapshot() const override { return m_window->configurationSnapshot(); }
    bool isSameSnapshot(const KvUndoSnapshotPtr &a, const KvUndoSnapshotPtr &b) const override
    {
        return m_fileManager->isSameSnapshot(a, b);
    }
    KvNoticeType mostSevereNoticeType() const override { return m_window->mostSevereNoticeType(); }

private:
    KvMainWindowExt *m_window;
    IKvConfigFileManager *m_fileManager;
};

// Hooks the configuration's and the manager's change signals to recording, and keeps the index
// connection so the destructor can cut it. The controls are built once here and only refreshed
// later.
KvConfigUndoStack::KvConfigUndoStack(KvMainWindowExt *window, IKvConfigFileManager *fileManager,
                                     KvConfigurationBase *configuration)
    : KvUndoStack(nullptr, nullptr), m_window(window), m_fileManager(fileManager), m_configuration(configuration),
      m_client(std::make_unique<Client>(window, fileManager))
{
    setClient(m_client.get());
    // At most 100 commands; recordState moves the state of a dropped oldest command into the
    // baseline.
    setUndoLimit(undoLimitCount);

    connect(configuration, &KvConfigurationBase::modifiedChanged, this, &KvConfigUndoStack::onConfigModifiedChanged);
    connect(configuration, &KvConfigurationBase::configurationChanged, this,
            &KvConfigUndoStack::onConfigurationChanged);
    connect(fileManager, &IKvConfigFileManager::configFileChanged, this, &KvConfigUndoStack::onConfigFileChanged);
    m_indexConnection = connect(this, &QUndoStack::indexChanged, this, &KvConfigUndoStack::onIndexChanged);

    clear();
    buildControls(m_undoControls, false);
    buildControls(m_redoControls, true);
    updateActions();
}

KvConfigUndoStack::~KvConfigUndoStack()
{
    // Cut first, so that an index change emitted while the base stack is torn down no longer
    // reaches onIndexChanged, whose members are already gone.
    disconnect(m_indexConnection);
    for (KvUndoHistoryButton *controls : {&m_undoControls, &m_redoControls}) {
        for (QAction *entry : std::as_const(controls->stepActions))
            delete entry;
        controls->stepActions.clear();
    }
    // A tool button placed into a tool bar belongs to it; one never placed is ours.
    delete m_undoButton.data();
    // A QPointer reads null once its tool bar has destroyed the button, and deleting null does
    // nothing.
    delete m_redoButton.data();
}

// Each side gets a stack action added to the window for its shortcut, a parentless tool button
// whose click runs that action and whose arrow opens the history menu, and the menu's title and
// icon.
void KvConfigUndoStack::buildControls(KvUndoHistoryButton &controls, bool redo)
{
    const SharedTexts &t = texts();
    const QIcon icon = controlIcon(redo);
    const QKeySequence keys(redo ? QKeySequence::Redo : QKeySequence::Undo);
    const QString tip = redo ? t.redoAction : t.undoAction;

    controls.stack = this;
    controls.action = redo ? createRedoAction(this, QString()) : createUndoAction(this, QString());
    controls.action->setIcon(icon);
    controls.action->setShortcut(keys);
    controls.action->setStatusTip(tip);
    if (m_window)
        m_window->addAction(controls.action);

    auto *button = new QToolButton();
    button->setIcon(icon);
    button->setPopupMode(QToolButton::MenuButtonPopup);
    button->setShortcut(keys);
    button->setStatusTip(tip);
    button->setMenu(&controls.menu);
    // With a default action, the button follows that action's enabled state and text, which
    // updateControls sets.
    button->setDefaultAction(controls.action);
    controls.toolButton = button;
    (redo ? m_redoButton : m_undoButton) = button;

    controls.menu.setTitle(redo ? t.redoTitle : t.undoTitle);
    controls.menu.setIcon(icon);
}

// Null for an index out of range and for a command that is not a KvUndoCommand.
KvUndoCommand *KvConfigUndoStack::commandAt(int index) const
{
    // The stack owns its commands; command() only hands them out as const.
    return dynamic_cast<KvUndoCommand *>(const_cast<QUndoCommand *>(command(index)));
}

// Stack index n means n commands are applied, so it maps to command n-1, while index 0 and below
// map to the baseline. For example, index 2 gives command 1's data; a missing command gives an
// empty array.
QByteArray KvConfigUndoStack::stateAt(int index) const
{
    if (index <= 0)
        return m_baselineState;
    const KvUndoCommand *c = commandAt(index - 1);
    return c ? c->data() : QByteArray();
}

// Same index mapping as stateAt.
KvUndoSnapshotPtr KvConfigUndoStack::snapshotAt(int index) const
{
    if (index <= 0)
        return m_baselineSnapshot;
    const KvUndoCommand *c = commandAt(index - 1);
    return c ? c->owner() : KvUndoSnapshotPtr();
}

// Same index mapping as stateAt.
KvNoticeType KvConfigUndoStack::noticeTypeAt(int index) const
{
    if (index <= 0)
        return m_baselineNoticeType;
    const KvUndoCommand *c = commandAt(index - 1);
    return c ? c->noticeType() : KvNoticeType();
}

void KvConfigUndoStack::recordConfigurationState(const QString &description, int id)
{
    recordState(description, currentState(), id);
}

// Nothing is recorded while undo is suspended, while the configuration loads, for id -1 or while
// busy, so a restore or reset that changes the configuration does not record itself.
void KvConfigUndoStack::recordState(const QString &description, const QByteArray &state, int id)
{
    if ((m_window && m_window->isUndoSuspended()) || m_configuration->loading || id == -1 || m_busy)
        return;
    // With kResetId, or with no file open, the current state becomes a fresh baseline instead of a
    // command.
    if (id == kResetId || !m_fileManager->isOpen()) {
        resetToCurrentState();
        return;
    }
    if (state.isEmpty())
        return;

    KvNoticeType noticeType = m_window ? m_window->mostSevereNoticeType() : KvNoticeType();
    // An info notice is stored as the default notice type.
    if (noticeType == KvNoticeType::info())
        noticeType = KvNoticeType();
    const KvUndoSnapshotPtr snapshot = m_window ? m_window->configurationSnapshot() : m_fileManager->currentSnapshot();

    // At index 0, a state and snapshot equal to the baseline add nothing.
    if (index() == 0 && state == m_baselineState && m_fileManager->isSameSnapshot(m_baselineSnapshot, snapshot)) {
        updateActions();
        return;
    }
    // The command just below the index may absorb the edit (mergeEdit decides); if it does, no
    // command is pushed.
    if (index() > 0) {
        KvUndoCommand *below = commandAt(index() - 1);
        if (below && below->mergeEdit(description, state, id, noticeType, snapshot)) {
            updateActions();
            return;
        }
    }

    // Busy through the push: the indexChanged it emits reaches onIndexChanged, which then only
    // refreshes the controls instead of restoring the state just recorded.
    KvBoolGuard guard(m_busy, true);
    QByteArray oldestState;
    KvUndoSnapshotPtr oldestSnapshot;
    KvNoticeType oldestNoticeType;
    // The oldest command's data is copied before the push, since the push may delete that command.
    if (count() > 0 && index() > 0) {
        const KvUndoCommand *oldest = commandAt(0);
        oldestState = oldest->data();
        oldestSnapshot = oldest->owner();
        oldestNoticeType = oldest->noticeType();
    }
    // The push drops the oldest command when the commands up to the index exceed the limit.
    const bool dropsOldest = undoLimit() > 0 && index() + 1 > undoLimit();
    auto *created = new KvUndoCommand(this, description, state, snapshot, id, noticeType);
    push(created);
    // The dropped command's state becomes the baseline, so undoing to index 0 still gives the
    // state after that step. For example, with limit 100 at index 100 the push makes 101 commands,
    // and command 0 goes while its data becomes the baseline.
    if (dropsOldest) {
        m_baselineState = oldestState;
        m_baselineSnapshot = oldestSnapshot;
        m_baselineNoticeType = oldestNoticeType;
    }
    emit newUndoCommandCreated(created);
}

// For slots: a failure while reading the state is logged instead of leaving the slot.
void KvConfigUndoStack::guardedReset()
{
    try {
        resetToCurrentState();
    } catch (const std::exception &e) {
        qCWarning(lcLocal) << "Undo stack not reset:" << e.what();
    }
}

void KvConfigUndoStack::resetToCurrentState()
{
    // Does nothing while busy, so a reset asked for during a restore, a push or a load is dropped.
    if (m_busy)
        return;
    KvBoolGuard guard(m_busy, true);
    // Cleared first; the index change this emits only refreshes the controls because m_busy is
    // set.
    clear();
    m_baselineState = currentState();
    m_baselineSnapshot = m_window ? m_window->configurationSnapshot() : m_fileManager->currentSnapshot();
    m_baselineNoticeType = m_window ? m_window->mostSevereNoticeType() : KvNoticeType();
    m_lastIndex = 0;
}

void KvConfigUndoStack::onConfigurationChanged(QString description, int id)
{
    // While a KvUndoDescription scope is current, the description and id go to that scope and
    // nothing is recorded here.
    if (KvUndoDescription *scope = KvUndoDescription::current()) {
        scope->mergeCommandId(description, id);
        return;
    }
    // A slot: a throwing manager must not take the event loop down.
    try {
        recordConfigurationState(description, id);
    } catch (const std::exception &e) {
        qCWarning(lcLocal) << "Undo state not recorded:" << e.what();
    }
}

void KvConfigUndoStack::onConfigModifiedChanged()
{
    onConfigurationChanged(QString(), kModifiedId);
}

void KvConfigUndoStack::onConfigFileChanged(QString description, int id)
{
    // With storage disabled, opening or creating a file resets the stack; with storage on, those
    // ids are recorded like any other change.
    if (m_storageEnabled || (id != kFileOpenedId && id != kNewFileId))
        onConfigurationChanged(description, id);
    else
        guardedReset();
}

void KvConfigUndoStack::onIndexChanged(int idx)
{
    // Listeners hear the old and new index before the restore.
    emit undoStackIndexChanging(m_lastIndex, idx);
    m_lastIndex = idx;
    // Index changes caused by a push, a clear or storage loading arrive while busy and only
    // refresh the controls.
    if (m_busy) {
        updateActions();
        return;
    }
    try {
        KvBoolGuard guard(m_busy, true);
        // Busy during the restore, so the configuration changes it causes are not recorded.
        if (m_window)
            m_window->restoreConfigurationData(stateAt(idx), snapshotAt(idx));
        // With storage on, the state re-read after restoring replaces the stored one for this
        // index, so the entry holds what the restored configuration serialises to.
        if (m_storageEnabled) {
            const QByteArray restored = currentState();
            if (idx <= 0)
                m_baselineState = restored;
            else if (KvUndoCommand *c = commandAt(idx - 1))
                c->setData(restored);
        }
    } catch (const std::exception &e) {
        qCWarning(lcLocal) << "Undo state not restored:" << e.what();
    }
    updateActions();
}

// The stack actions lose their shortcuts here and leave the key sequences to the first history
// entries, which updateControls gives them as application shortcuts; Qt triggers neither of two
// active actions that hold the same sequence.
void KvConfigUndoStack::placeUndoRedoControls(QToolBar *toolBar, QMenu *menu)
{
    if (toolBar) {
        toolBar->addWidget(m_undoControls.toolButton);
        toolBar->addWidget(m_redoControls.toolButton);
    }
    if (menu) {
        menu->addMenu(&m_undoControls.menu);
        menu->addMenu(&m_redoControls.menu);
    }
    m_undoControls.action->setShortcut(QKeySequence());
    m_redoControls.action->setShortcut(QKeySequence());
}

// setIndex restores through onIndexChanged before it returns, so the message shows during the
// restore and is cleared after it.
void KvConfigUndoStack::setIndexFromMenu(int index, const QString &description)
{
    if (m_window)
        m_window->showStatusMessage(description);
    setIndex(index);
    if (m_window)
        m_window->clearStatusMessage();
}

void KvConfigUndoStack::updateActions()
{
    updateControls(m_undoControls, false);
    updateControls(m_redoControls, true);
}

// Rebuilds one history menu from scratch, with at most maxHistoryEntries entries and the nearest
// step first. Each entry jumps to the index reached by undoing or redoing up to its step. For
// example, with 5 commands at index 3, the undo entries for commands 2, 1 and 0 target indices 2,
// 1 and 0, and the redo entries for commands 3 and 4 target indices 4 and 5.
void KvConfigUndoStack::updateControls(KvUndoHistoryButton &controls, bool redo)
{
    const SharedTexts &t = texts();
    // Entries go later: this may run from inside an entry's own triggered signal.
    for (QAction *entry : std::as_const(controls.stepActions)) {
        controls.menu.removeAction(entry);
        entry->deleteLater();
    }
    controls.stepActions.clear();
    controls.menu.clear();

    const bool suspended = m_window && m_window->isUndoSuspended();
    // Suspension disables both sides even when the stack could move.
    const bool enabled = !suspended && (redo ? canRedo() : canUndo());
    const QString word = redo ? t.redo : t.undo;
    controls.action->setEnabled(enabled);
    controls.action->setStatusTip(word);
    controls.action->setToolTip(word);
    controls.action->setText(word);

    if (enabled) {
        const int current = index();
        const int entries = std::min(maxHistoryEntries, redo ? count() - current : current);
        for (int k = 0; k < entries; ++k) {
            const int commandIndex = redo ? current + k : current - 1 - k;
            const int target = redo ? commandIndex + 1 : commandIndex;
            const KvUndoCommand *c = commandAt(commandIndex);
            if (!c)
                continue;
            const QString text = c->text().isEmpty() ? word : c->text();
            // The first entry names its command; entry k counts k+1 changes, so the third reads
            // "Undo 3 changes".
            const QString statusTip = k == 0 ? tr("%1: %2").arg(word, c->text())
                                             : tr("%1 %2 changes").arg(word, QString::number(k + 1));
            const QString actionWord = redo ? t.redoAction : t.undoAction;
            // This longer text is the status message setIndexFromMenu shows while jumping.
            const QString description = k == 0 ? tr("%1: %2").arg(actionWord, c->text())
                                               : tr("%1 %2 changes").arg(actionWord, QString::number(k + 1));
            // The icon reflects the notice type of the state the entry leads to.
            auto *entry = new QAction(commandIcon(c, redo, noticeTypeAt(target)), text, &controls.menu);
            controls.menu.addAction(entry);
            controls.stepActions.append(entry);
            connect(entry, &QAction::triggered, this,
                    [this, target, description] { setIndexFromMenu(target, description); });
            // Only the nearest entry carries the Undo or Redo keys, application-wide, and lends
            // its text to the stack action and through it to the tool button.
            if (k == 0) {
                entry->setShortcut(QKeySequence(redo ? QKeySequence::Redo : QKeySequence::Undo));
                entry->setShortcutContext(Qt::ApplicationShortcut);
                entry->setShortcutVisibleInContextMenu(true);
                controls.action->setStatusTip(statusTip);
                controls.action->setToolTip(statusTip);
                controls.action->setText(statusTip);
            }
            entry->setStatusTip(statusTip);
            QFont font = entry->font();
            // Italic marks a target state or snapshot that the manager does not accept.
            font.setItalic(!m_fileManager->acceptsState(stateAt(target), snapshotAt(target)));
            font.setWeight(QFont::Normal);
            entry->setFont(font);
            // The capture points at a member whose menu owns the entry, so it lives as long as the
            // entry.
            KvUndoHistoryButton *holder = &controls;
            connect(entry, &QAction::hovered, this, [holder, k] { emphasizeMenuActionsUpTo(*holder, k); });
        }
    }
    controls.menu.menuAction()->setEnabled(enabled);
    if (controls.toolButton)
        controls.toolButton->setEnabled(enabled);
}

QString KvConfigUndoStack::configurationType()
{
    // For example, an executable named Editor.exe gives "editor"; completeBaseName keeps all but
    // the last suffix.
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().toLower();
}

QString KvConfigUndoStack::configuratorIdentifier()
{
    QString name = QCoreApplication::applicationName();
    // Strips the characters Windows forbids in file names; for example, name "A/B" with version
    // "2.1" gives "AB 2.1".
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    for (const QChar c : forbidden)
        name.remove(c);
    return name + QLatin1Char(' ') + QCoreApplication::applicationVersion();
}

QString KvConfigUndoStack::undoStorageFilePath()
{
    // Computed once: the first call fixes the folder, which depends on the application and
    // organization names set at that time.
    static const QString path = [] {
        const QString p = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QLatin1Char('/')
                          + configurationType() + QStringLiteral("_stack.txt");
        qCDebug(lcLocal) << "stackFilePath=" << p;
        return p;
    }();
    return path;
}

// Does nothing and succeeds until loadUndoStorage has enabled storage. The whole file is built in
// memory in the order readStorage reads it, so a failing command leaves the old file untouched.
bool KvConfigUndoStack::saveUndoStorage()
{
    if (!m_storageEnabled)
        return true;
    const QString path = undoStorageFilePath();
    const QString folder = QFileInfo(path).absolutePath();
    QDir().mkpath(folder);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QDataStream stream(&buffer);
    stream << kBeginMarker << configuratorIdentifier() << configurationType() << kFormatVersion
           << QDateTime::currentDateTime() << qint32(count()) << qint32(index()) << m_baselineState
           << qint32(m_baselineNoticeType.code());
    for (int i = 0; i < count(); ++i) {
        const KvUndoCommand *c = commandAt(i);
        if (!c || !c->save(stream))
            return false;
    }
    stream << kEndMarker;
    if (stream.status() != QDataStream::Ok)
        return false;
    // The checked writer replaces the old history only once every byte is on the disk (a full
    // disk or a file-size limit keeps the good one), and never writes through a link there.
    const KvErrorInfo written = writeCheckedFile(folder, path, bytes);
    if (written.isError())
        qCWarning(lcLocal).noquote() << written.message();
    return written.isSuccess();
}

// Reads the layout that saveUndoStorage writes. A stream error, a wrong marker, another
// configuration type or an index outside 0 to count rejects the file; the identifier and version
// are only logged. Snapshots are not stored, so the baseline snapshot is reset.
bool KvConfigUndoStack::readStorage(QDataStream &stream, int &storedIndex, int &storedCount)
{
    QString begin, identifier, type;
    qint32 version = 0;
    QDateTime dateTime;
    qint32 numberOfCommands = 0;
    qint32 currentIndex = 0;
    QByteArray baseline;
    qint32 baselineCode = -1;
    stream >> begin;
    if (stream.status() != QDataStream::Ok || begin != kBeginMarker)
        return false;
    stream >> identifier >> type;
    if (stream.status() != QDataStream::Ok || type != configurationType())
        return false;
    stream >> version >> dateTime >> numberOfCommands >> currentIndex >> baseline >> baselineCode;
    if (stream.status() != QDataStream::Ok || numberOfCommands < currentIndex || currentIndex < 0)
        return false;
    m_baselineState = baseline;
    m_baselineSnapshot.reset();
    m_baselineNoticeType = noticeTypeInfo(baselineCode);
    // Each loaded command is pushed; a count that does not grow by one rejects the file, as when a
    // merge happens or the undo limit drops a command, such as a 101st stored one.
    for (qint32 i = 0; i < numberOfCommands; ++i) {
        auto command = std::make_unique<KvUndoCommand>(this);
        if (!command->load(stream))
            return false;
        push(command.release());
        if (count() != i + 1)
            return false;
    }
    QString end;
    stream >> end;
    if (stream.status() != QDataStream::Ok || end != kEndMarker)
        return false;
    // The outputs are written only on success; after the pushes the index equals the stored count.
    storedIndex = currentIndex;
    storedCount = numberOfCommands;
    qCDebug(lcLocal).noquote() << "UndoStack loaded. DateTime:" << dateTime.toString(Qt::TextDate)
                               << " ConfiguratorIdentifier:" << identifier << " Type:" << type
                               << " Version:" << version << " count:" << numberOfCommands
                               << " index:" << currentIndex;
    return true;
}

bool KvConfigUndoStack::loadUndoStorage()
{
    // Storage is enabled first, and the current state becomes the baseline, which is also what
    // remains when the file is missing.
    m_storageEnabled = true;
    resetToCurrentState();
    QFile file(undoStorageFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QDataStream stream(&file);
    int storedIndex = 0;
    int storedCount = 0;
    // Busy while reading, so the pushes neither restore states nor record them.
    bool ok = false;
    {
        KvBoolGuard guard(m_busy, true);
        ok = readStorage(stream, storedIndex, storedCount);
    }
    // readStorage may already have replaced the baseline and pushed some commands, so the stack is
    // reset again.
    if (!ok) {
        resetToCurrentState();
        updateActions();
        return false;
    }
    // The pushes left the index at the stored count, and setIndex emits nothing for an equal
    // index, so that state is restored by calling onIndexChanged directly. For example, 5 commands
    // with stored index 3 take setIndex(3), which undoes two and restores through the signal.
    if (storedIndex == storedCount)
        onIndexChanged(storedIndex);
    else
        setIndex(storedIndex);
    return true;
}

} // namespace velden::config_toolkit
