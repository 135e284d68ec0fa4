/*
 * Holds the undo and redo texts and icons, each made once, and the protocol of KvFileManager that
 * is not virtual. The undo stack is the only record of modification: a clean stack is unmodified,
 * and an undo limit of 1 means undo is off. Opening, creating and closing all run closeWithPrompt
 * first, then a derived hook, then resetUndoStack and setCurrentFile. Undo macros may nest; only
 * the outermost end checks for failure or emptiness and drops the macro from the stack.
 */
#include "toolkit/windows/kvfilemanager.h"

#include "toolkit/core/kvtoolkiticons.h"
#include "toolkit/windows/ikvfilemanageruserprompts.h"
#include "toolkit/windows/kvopennewfiledata.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QThread>
#include <QUndoStack>
#include <QWidget>

#include <utility>

namespace velden::config_toolkit {

namespace {

// A limit of 1 stands for undo off; undoEnabled tests for more than this.
constexpr int kUndoLimitOff = 1;
constexpr int kUndoLimitOn = 500;

// An open item editor commits its value when it loses the focus.
void commitFocusedEditor()
{
    // Moving the focus away and back makes an open editor commit, so the data is complete before a
    // save or close reads it.
    if (QWidget *focused = QApplication::focusWidget()) {
        focused->clearFocus();
        focused->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace

const QIcon &undoIcon()
{
    // Built on the first call and shared by every later call.
    static const QIcon icon = fixedThemeIcon(QStringLiteral("vrk-undo"), QStringLiteral("undo"));
    return icon;
}

const QIcon &redoIcon()
{
    static const QIcon icon = fixedThemeIcon(QStringLiteral("vrk-redo"), QStringLiteral("redo"));
    return icon;
}

const QString &undoActionText()
{
    static const QString text = QCoreApplication::translate("KvFileManager", "&Undo");
    return text;
}

const QString &redoActionText()
{
    static const QString text = QCoreApplication::translate("KvFileManager", "&Redo");
    return text;
}

const QString &undoActionStatusTip()
{
    static const QString text = QCoreApplication::translate("KvFileManager", "Undo action.");
    return text;
}

const QString &redoActionStatusTip()
{
    static const QString text = QCoreApplication::translate("KvFileManager", "Redo action.");
    return text;
}

KvFileManager::KvFileManager(IKvFileManagerUserPrompts *prompts, QUndoStack *undoStack, QObject *parent,
                             bool subclassSignalsModified)
    : QObject(parent)
    , m_prompts(prompts)
    , m_undoStack(undoStack)
    , m_subclassSignalsModified(subclassSignalsModified)
{
    // Prompts are optional: without them the save question counts as No and the open dialog as
    // cancelled.
    if (m_prompts)
        m_prompts->setParent(this);
    m_undoStack->setParent(this);
    // Undo stays off until enableUndo raises the limit.
    m_undoStack->setUndoLimit(kUndoLimitOff);
    connect(m_undoStack, &QUndoStack::cleanChanged, this, &KvFileManager::isFileModifiedChanged);
    // When the derived manager does not report modifications, every index change becomes
    // fileModified.
    if (!m_subclassSignalsModified)
        connectIndexChanged();
}

KvFileManager::~KvFileManager() = default;

QAction *KvFileManager::createUndoAction(QObject *parent)
{
    // The stack enables the action and builds its text from undoActionText and the next command's
    // text.
    QAction *action = m_undoStack->createUndoAction(parent, undoActionText());
    action->setIcon(undoIcon());
    action->setShortcuts(QKeySequence::Undo);
    action->setStatusTip(undoActionStatusTip());
    return action;
}

QAction *KvFileManager::createUndoAction()
{
    return createUndoAction(nullptr);
}

QAction *KvFileManager::createRedoAction(QObject *parent)
{
    QAction *action = m_undoStack->createRedoAction(parent, redoActionText());
    action->setIcon(redoIcon());
    action->setShortcuts(QKeySequence::Redo);
    action->setStatusTip(redoActionStatusTip());
    return action;
}

QAction *KvFileManager::createRedoAction()
{
    return createRedoAction(nullptr);
}

bool KvFileManager::closeWithPrompt(bool allowDiscard, bool skipPrompt, bool *cancelled)
{
    // Reset first so every early return leaves a defined value.
    if (cancelled)
        *cancelled = false;
    // With no document open there is nothing to close.
    if (m_fileName.isEmpty())
        return true;
    commitFocusedEditor();
    // The question is asked only for a modified document; with no prompts the answer is No and the
    // changes are discarded.
    if (!skipPrompt && isModified()) {
        const QMessageBox::StandardButton answer =
            m_prompts ? m_prompts->askSaveModified(allowDiscard) : QMessageBox::No;
        if (answer == QMessageBox::Yes) {
            // A failed save keeps the document open and returns false, with cancelled still false.
            if (!save(true))
                return false;
        } else if (answer == QMessageBox::Cancel) {
            if (cancelled)
                *cancelled = true;
            return false;
        }
    }
    // Sent after the prompt and before close(), while the document is still open.
    emit aboutToClose();
    if (!close())
        return false;
    // The stack and file name are reset only after close() succeeds.
    resetUndoStack();
    setCurrentFile(QString());
    return true;
}

bool KvFileManager::save(bool force)
{
    commitFocusedEditor();
    // Calls the pure virtual save with code generation on; only a successful save marks the stack
    // clean, which turns isModified false.
    const bool saved = save(true, force);
    if (saved)
        m_undoStack->setClean();
    return saved;
}

bool KvFileManager::undoEnabled() const
{
    // 1 gives false, 500 gives true.
    return m_undoStack->undoLimit() > kUndoLimitOff;
}

void KvFileManager::enableUndo()
{
    m_undoStack->setUndoLimit(kUndoLimitOn);
}

bool KvFileManager::isModified() const
{
    return !m_undoStack->isClean();
}

void KvFileManager::beginUndoMacro(const QString &text)
{
    // The failure flag is reset only when the outermost macro opens, so a failure in an inner
    // macro reaches the outer end.
    if (m_macroDepth++ == 0)
        m_macroFailed = false;
    m_undoStack->beginMacro(text);
}

void KvFileManager::endUndoMacro()
{
    // An end without a begin is ignored.
    if (m_macroDepth == 0)
        return;
    m_undoStack->endMacro();
    // Inner ends close the stack's nested macro but leave the failure check to the outermost end.
    if (--m_macroDepth > 0)
        return;
    // Reads and clears the flag in one step, so the next macro starts clean.
    const bool failed = std::exchange(m_macroFailed, false);
    const int index = m_undoStack->index();
    // Index 0 leaves no command below the index to inspect.
    if (index == 0)
        return;
    // The macro just closed is the command just below the index.
    auto *macro = const_cast<QUndoCommand *>(m_undoStack->command(index - 1));
    // A macro that succeeded and holds changes stays as one undo step.
    if (!failed && macro->childCount() > 0)
        return;
    // An obsolete step is deleted by the stack's undo() without being undone itself.
    if (failed)
        macro->undo();
    macro->setObsolete(true);
    // With the macro obsolete, undo() removes it, so the index goes back to where it was before
    // beginUndoMacro.
    m_undoStack->undo();
}

void KvFileManager::markUndoMacroFailed()
{
    // Outside a macro a failure is not recorded.
    if (m_macroDepth > 0)
        m_macroFailed = true;
}

bool KvFileManager::openFile(QString filename)
{
    const QString previous = m_fileName;
    // Closes even when the same path is reopened; the pause for that case comes before the close
    // result is checked.
    const bool closed = closeWithPrompt(true, false, nullptr);
    if (filename == previous)
        pauseBeforeReopen();
    if (!closed)
        return false;

    bool opened = false;
    // An existing file goes to the derived open; a missing one asks for new-file data, and only
    // dialogResult 1 goes on to create.
    if (QFileInfo::exists(filename)) {
        opened = openExistingFile(filename);
    } else {
        std::unique_ptr<KvOpenNewFileData> request = promptNewFileData(filename);
        if (request && request->dialogResult == 1) {
            // The created path may differ from the requested one; the returned path becomes the
            // current file.
            filename = createNewFile(std::move(request));
            opened = !filename.isEmpty();
        }
    }
    // On failure the previous document is already closed and nothing replaces it.
    if (opened) {
        resetUndoStack();
        setCurrentFile(filename);
    }
    return opened;
}

void KvFileManager::pauseBeforeReopen()
{
    QThread::msleep(10);
}

bool KvFileManager::openWithDialog(const std::function<void(const QString &)> &beforeOpen)
{
    // A cancelled or missing prompt returns false before the open document is closed.
    const QString path = m_prompts ? m_prompts->askOpenFileName() : QString();
    if (path.isEmpty())
        return false;
    if (beforeOpen)
        beforeOpen(path);
    return openFile(path);
}

bool KvFileManager::createNewFile(const std::function<void(const QString &)> &beforeCreate)
{
    // Asks first, so cancelling leaves the open document untouched.
    std::unique_ptr<KvOpenNewFileData> request = promptNewFileData(QString());
    if (!request || request->dialogResult != 1)
        return false;
    if (beforeCreate)
        beforeCreate(request->path);
    // If the open document stays open, the request is dropped and nothing is created.
    if (!closeWithPrompt(true, false, nullptr))
        return false;
    const QString path = createNewFile(std::move(request));
    if (path.isEmpty())
        return false;
    resetUndoStack();
    setCurrentFile(path);
    return true;
}

void KvFileManager::resetUndoStack()
{
    // Disconnecting first keeps clear() from being reported as fileModified.
    if (!m_subclassSignalsModified)
        disconnect(m_indexConnection);
    m_undoStack->clear();
    if (!m_subclassSignalsModified)
        connectIndexChanged();
}

void KvFileManager::setCurrentFile(const QString &path)
{
    m_fileName = path;
    if (!path.isEmpty()) {
        // A file path treated as a folder: cdUp on "/d/x.velden" gives "/d", which becomes the
        // current folder; if that fails the current folder stays.
        QDir folder(path);
        if (folder.cdUp())
            QDir::setCurrent(folder.path());
    }
    // Also sent with an empty name after a close.
    emit filenameChanged(m_fileName);
}

void KvFileManager::connectIndexChanged()
{
    // Kept so resetUndoStack can disconnect exactly this connection.
    m_indexConnection = connect(m_undoStack, &QUndoStack::indexChanged, this, &KvFileManager::fileModified);
}

} // namespace velden::config_toolkit
