#pragma once

#include "toolkit/core/kvnoticetype.h"
#include "toolkit/core/kvundohistorybutton.h"
#include "toolkit/core/kvundostack.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <memory>

class QDataStream;
class QMenu;
class QToolBar;
class QToolButton;

namespace velden::config_toolkit {

class IKvConfigFileManager;
class KvConfigurationBase;
class KvMainWindowExt;

/// The undo stack of a configuration window: records the whole serialised configuration
/// after each change, restores the state of the new index through the window, offers undo
/// and redo tool buttons with history menus, and can keep the stack across runs in an undo
/// storage file.
class KvConfigUndoStack : public KvUndoStack
{
    Q_OBJECT
public:
    static constexpr int undoLimitCount = 100;
    static constexpr int maxHistoryEntries = 20;

    KvConfigUndoStack(KvMainWindowExt *window, IKvConfigFileManager *fileManager, KvConfigurationBase *configuration);
    ~KvConfigUndoStack() override;

    void recordConfigurationState(const QString &description, int id) override;
    /// Forgets all commands and makes the current state the baseline.
    void resetToCurrentState();
    /// Undo then redo tool button into the tool bar, both history menus into the menu;
    /// either may be null.
    void placeUndoRedoControls(QToolBar *toolBar, QMenu *menu);
    /// Sets the index with the description shown in the status bar meanwhile.
    void setIndexFromMenu(int index, const QString &description);
    /// Reads the undo storage file; false (and a reset stack) when it is missing or invalid.
    bool loadUndoStorage();
    /// Writes the undo storage file once loadUndoStorage() ran; true without writing before.
    bool saveUndoStorage();
    void updateActions();

    /// "<type>_stack.txt" in the application's configuration folder, computed once.
    static QString undoStorageFilePath();
    /// The executable's base name in lower case.
    static QString configurationType();
    /// The application name without the characters file names may not hold, a blank, the version.
    static QString configuratorIdentifier();

    const QByteArray &baselineState() const { return m_baselineState; }
    const KvNoticeType &baselineNoticeType() const { return m_baselineNoticeType; }
    bool isStorageEnabled() const { return m_storageEnabled; }
    const KvUndoHistoryButton &undoControls() const { return m_undoControls; }
    const KvUndoHistoryButton &redoControls() const { return m_redoControls; }

signals:
    void undoStackIndexChanging(int oldIdx, int newIdx);

private slots:
    void onConfigFileChanged(QString description, int id);
    void onConfigModifiedChanged();
    void onConfigurationChanged(QString description, int id);
    void onIndexChanged(int idx);

private:
    class Client;

    void guardedReset();
    void recordState(const QString &description, const QByteArray &state, int id);
    void buildControls(KvUndoHistoryButton &controls, bool redo);
    void updateControls(KvUndoHistoryButton &controls, bool redo);
    KvUndoCommand *commandAt(int index) const;
    QByteArray stateAt(int index) const;
    KvUndoSnapshotPtr snapshotAt(int index) const;
    KvNoticeType noticeTypeAt(int index) const;
    bool readStorage(QDataStream &stream, int &storedIndex, int &storedCount);

    KvMainWindowExt *m_window;
    IKvConfigFileManager *m_fileManager;
    KvConfigurationBase *m_configuration;
    std::unique_ptr<Client> m_client;
    QByteArray m_baselineState;
    KvUndoSnapshotPtr m_baselineSnapshot;
    KvNoticeType m_baselineNoticeType;
    bool m_busy = false;
    bool m_storageEnabled = false;
    KvUndoHistoryButton m_undoControls;
    KvUndoHistoryButton m_redoControls;
    QPointer<QToolButton> m_undoButton;
    QPointer<QToolButton> m_redoButton;
    int m_lastIndex = 0;
    QMetaObject::Connection m_indexConnection;
};

} // namespace velden::config_toolkit
