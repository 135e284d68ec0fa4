#pragma once

#include <QObject>
#include <QString>

#include <boost/noncopyable.hpp>

#include <functional>
#include <memory>

class QAction;
class QIcon;
class QUndoStack;

namespace velden::config_toolkit {

class IKvFileManagerUserPrompts;
class KvOpenNewFileData;

/// "&Undo" and "&Redo", made once.
const QString &undoActionText();
const QString &redoActionText();
/// "Undo action." and "Redo action.", made once.
const QString &undoActionStatusTip();
const QString &redoActionStatusTip();
/// The undo and redo action icons (theme first, then the toolkit image), made once.
const QIcon &undoIcon();
const QIcon &redoIcon();

/// Base of the toolkit's file managers: owns the document's undo stack and user
/// prompts, and runs the protocol every document shares (save prompt before a
/// close, commit of the focused editor before closing or saving, undo stack reset
/// after an open). The document itself is handled by the pure virtual operations.
class KvFileManager : public QObject, private boost::noncopyable
{
    Q_OBJECT
public:
    /// Takes the prompts and the undo stack as Qt children and sets the undo limit to 1.
    /// With subclassSignalsModified false every index change of the stack is reported
    /// as fileModified; otherwise the derived manager reports modifications itself.
    KvFileManager(IKvFileManagerUserPrompts *prompts, QUndoStack *undoStack, QObject *parent,
                  bool subclassSignalsModified);
    ~KvFileManager() override;

    virtual QAction *createUndoAction(QObject *parent);
    virtual QAction *createUndoAction();
    virtual QAction *createRedoAction(QObject *parent);
    virtual QAction *createRedoAction();

    /// Opens an existing document.
    virtual bool openExistingFile(const QString &path) = 0;
    /// The data of a new document, proposing the path (empty for none).
    virtual std::unique_ptr<KvOpenNewFileData> promptNewFileData(const QString &path) = 0;
    /// Creates the document the request describes; its path, empty on failure.
    virtual QString createNewFile(std::unique_ptr<KvOpenNewFileData> request) = 0;
    /// Closes the open document; false when it stays open.
    virtual bool close() = 0;
    /// Writes the document, with its derived output when generateCode is set.
    virtual bool save(bool generateCode, bool force) = 0;

    /// Closes the open document, asking first whether to save it when it is modified.
    bool closeWithPrompt(bool allowDiscard = true, bool skipPrompt = false, bool *cancelled = nullptr);
    /// Opens the document the prompts ask for; beforeOpen sees the chosen path first.
    bool openWithDialog(const std::function<void(const QString &)> &beforeOpen);
    /// Asks for a new document, calls beforeCreate with its path, closes the open one
    /// (with the save prompt) and creates it.
    bool createNewFile(const std::function<void(const QString &)> &beforeCreate);
    /// Commits the focused editor, saves with code generation and marks the stack clean.
    bool save(bool force);

    /// Undo commands are recorded only while the undo limit is greater than 1.
    bool undoEnabled() const;
    /// Raises the undo limit to 500; the stack must still be empty.
    void enableUndo();
    bool isModified() const;

    /// Opens an undo macro on the stack: the changes pushed until endUndoMacro form one step.
    void beginUndoMacro(const QString &text);
    /// Closes the macro. The outermost one is dropped again when a change inside it failed
    /// (after undoing the others) or when it holds none, so the document and the stack stay
    /// as they were before it.
    void endUndoMacro();
    /// Whether a macro is open; the stack refuses undo() until it closes.
    bool inUndoMacro() const { return m_macroDepth > 0; }
    /// Records that a change inside the open macro failed (and was taken back by itself).
    void markUndoMacroFailed();

    const QString &fileName() const { return m_fileName; }
    IKvFileManagerUserPrompts *prompts() const { return m_prompts; }
    QUndoStack *undoStack() const { return m_undoStack; }

public slots:
    /// Closes the current document (with the save prompt), then opens the path, or
    /// offers to create a document there when no file exists.
    bool openFile(QString filename);

signals:
    void fileModified();
    void filenameChanged(QString fileName);
    void isFileModifiedChanged();
    /// The open document is about to be closed (after the save prompt); it is still open.
    void aboutToClose();

protected:
    /// The pause between closing and reopening the same document (10 ms).
    virtual void pauseBeforeReopen();
    /// Clears the undo stack without reporting the clearing as a modification.
    void resetUndoStack();
    /// Records the open document, moves the current folder to it and tells the views.
    void setCurrentFile(const QString &path);

private:
    void connectIndexChanged();

    IKvFileManagerUserPrompts *m_prompts = nullptr;
    QUndoStack *m_undoStack = nullptr;
    QString m_fileName;
    bool m_subclassSignalsModified = false;
    QMetaObject::Connection m_indexConnection;
    int m_macroDepth = 0;
    bool m_macroFailed = false;
};

} // namespace velden::config_toolkit
