#pragma once

#include "toolkit/notices/kvnotice.h"
#include "toolkit/windows/kvmainwindow.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

class QDockWidget;
class QLabel;
class QToolBar;

namespace velden::config_toolkit {

class IKvDesignFileWindowManager;
class KvLocation;
class KvNoticeSetView;

/// The main window of a tool that edits one design file at a time through its
/// design-file manager: Open, Close, Save and the folder action, ten recent files,
/// Edit, Settings and View menus, a hidden file toolbar, dropped files, the title with
/// the modified marker, the save-status indicator, the Notice List dock, internal links
/// and the command line's design file and device change.
class KvMainWindowWithDesignFileSupport : public KvMainWindow
{
    Q_OBJECT
public:
    static constexpr int maxRecentFiles = 10;

    /// The manager is not owned and must outlive the window.
    KvMainWindowWithDesignFileSupport(IKvDesignFileWindowManager *fileManager, QWidget *parent, bool withUndo);
    ~KvMainWindowWithDesignFileSupport() override;

    using KvMainWindow::initFromCommandLine;
    /// Captures the layout as built, follows the application's file-open requests and
    /// continues with the base window's start-up.
    void initFromCommandLine(QCoreApplication *app, const KvCommandLineOptions &options,
                             bool skipRestoreSettings) override;
    /// Opens the design file the command line names.
    void handleCommandLine(const KvCommandLineOptions &options) override;
    void saveSettings() override;
    void restoreSettings() override;

    /// Every notice list read from the design passes through here; unchanged in this class.
    virtual KvNotices filterNotices(KvNotices notices);
    /// Runs after every open, new, close and complete refresh (an undo is one): notices and
    /// log files start afresh and the save status shows the design's modified state.
    virtual void currentFileChanged(const QString &fileName);

    /// Inserts the action into the View menu before its first separator.
    void insertViewMenuAction(QAction *action);
    /// Makes the open design's devices those of the MPNs and tells the user; a refused
    /// change ends the application with exit code 1.
    void changeDevices(const QStringList &mpns);

    /// Batch several changes without refilling the notice list in between.
    void suspendNoticeListUpdates();
    void resumeNoticeListUpdates();

    QMenu *createPopupMenu() override;

    /// The recent design files, most recent first.
    const QStringList &recentFileList() const { return recentFiles; }

protected slots:
    /// Shows the resource at the location; nothing here.
    virtual bool gotoLocation(const velden::config_toolkit::KvLocation *location, bool notifyUserOnFailure);
    /// Hook for a derived window's own views after the design changed; nothing here.
    virtual void contentsModified(velden::config_toolkit::KvNotices notices, bool isModified);
    /// Opens the design file; true when the manager opened it.
    bool loadFile(QString fileName);
    virtual void save();
    /// The internal links "#open", "#new" and "#help".
    virtual void linkActivated(QString link);

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

    /// The outcome of the last save as the status bar shows it.
    struct SaveStatusIndicator
    {
        QMainWindow *ownerWindow = nullptr;
        QLabel *iconLabel = nullptr;
        QLabel *textLabel = nullptr;
        bool lastSaveSucceeded = false;
        bool hasLastSave = false;
        std::optional<QString> lastSaveText;
    };

    IKvDesignFileWindowManager *fileManager = nullptr;
    QStringList recentFiles;
    QToolBar *fileToolBar = nullptr;
    QAction *openAction = nullptr;
    QAction *openContainingFolderAction = nullptr;
    QAction *closeAction = nullptr;
    QAction *saveAction = nullptr;
    QAction *recentFilesSeparator = nullptr;
    std::array<QAction *, maxRecentFiles> recentFileActions{};
    QMenu *editMenu = nullptr;
    QAction *undoAction = nullptr;
    QAction *redoAction = nullptr;
    SaveStatusIndicator saveStatus;
    KvNoticeSetView *noticeView = nullptr;
    QMenu *settingsMenu = nullptr;
    QMenu *viewMenu = nullptr;
    QAction *resetViewAction = nullptr;
    QByteArray defaultState;
    QAction *viewMenuSeparator = nullptr;
    QDockWidget *noticeDock = nullptr;
    int noticeUpdateSuspendCount = 0;
    bool noticeUpdatePending = false;

private slots:
    void backendContentsModified();
    bool closeCurrentFile();
    void gotoNotice(velden::config_toolkit::KvNotice notice);
    void newFile();
    void open();
    void openContainingFolder();
    void openRecentFile();
    void resetViewToDefault();
    void saveFileAttempted(bool saveSucceeded, std::optional<QString> saveErrorMessage, bool codeGenAttempted,
                           std::optional<bool> codeGenSucceeded, std::optional<QString> codeGenErrorMessage);
    void updateFilename(QString fileName);
    void updateModifiedState();

private:
    void createActions(bool withUndo);
    void createMenus(bool withUndo);
    void createToolBar(bool withUndo);
    void createNoticeDock();
    void createSaveStatusIndicator();
    /// Forgets the last save's outcome: the design shown is another one from now on.
    void forgetLastSave();
    /// The window's own open, new and close roads: the last save is forgotten, then
    /// currentFileChanged runs.
    void designReplaced(const char *what);
    void updateRecentFileActions();
    /// open and newFile: the manager's dialog road, then currentFileChanged.
    void openThroughManager(bool create);
    /// A critical or information box with plain text, the window as parent.
    void showMessage(bool critical, const QString &text);
    /// Logs a failure that escaped an operation and shows it.
    void reportFailure(const QString &what, const QString &message);
};

} // namespace velden::config_toolkit
