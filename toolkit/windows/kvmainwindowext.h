#pragma once

#include "toolkit/core/kverrorinfo.h"
#include "toolkit/core/kvnoticetype.h"
#include "toolkit/core/kvundostack.h"
#include "toolkit/notices/kvnotice.h"
#include "toolkit/windows/kvconfigsaveresult.h"
#include "toolkit/windows/kvmainwindow.h"

#include <QByteArray>
#include <QMessageBox>
#include <QStringList>

#include <array>

class QDockWidget;
class QDropEvent;
class QToolBar;

namespace velden::config_toolkit {

class IKvConfigFileManager;
class KvConfigUndoStack;
class KvLocation;
class KvNoticeSetView;

/// The main window of a tool whose configuration lives in a file behind an
/// IKvConfigFileManager: file actions, nine recent files, tool bar, Notice List dock,
/// title with the modified marker, settings, the command line, drops and the close prompt.
/// Derived windows place the actions and fill the hooks.
class KvMainWindowExt : public KvMainWindow
{
    Q_OBJECT
public:
    static constexpr int maxRecentFiles = 9;

    explicit KvMainWindowExt(QWidget *parent = nullptr);
    ~KvMainWindowExt() override;

    /// Called once, after construction and before initFromCommandLine.
    void setConfigFileManager(IKvConfigFileManager *manager);
    IKvConfigFileManager *configFileManager() const { return manager; }
    KvConfigUndoStack *configUndoStack() const { return undoStack; }

    /// Opens the file, or keeps it for later while the command line is not yet handled. The
    /// application's file-open requests arrive here.
    Q_INVOKABLE bool openFileRequested(const QString &path);

    void initFromCommandLine(QCoreApplication *app, const KvCommandLineOptions &options, bool skipRestoreSettings,
                             bool interactive) override;
    void initFromCommandLine(QCoreApplication *app, const KvCommandLineOptions &options,
                             bool skipRestoreSettings) override;
    void handleCommandLine(const KvCommandLineOptions &options) override;
    void saveSettings() override;
    void restoreSettings() override;

    virtual bool isModified() const;
    virtual void showStatusMessage(const QString &text);
    virtual void enableUpdates(bool enable);
    virtual void loadConfigurationData(const QByteArray &data);
    virtual void restoreConfigurationData(const QByteArray &data, const KvUndoSnapshotPtr &snapshot);
    virtual KvUndoSnapshotPtr configurationSnapshot() const;
    /// While true the undo stack records nothing and offers neither undo nor redo.
    virtual bool isUndoSuspended() const;
    virtual KvErrorInfo openConfig(const QString &path, bool importMode);
    virtual KvErrorInfo loadConfig(const QString &path, bool importMode);
    /// A readable file with the manager's extension (any letter case).
    virtual bool canOpenFile(const QString &path) const;
    virtual KvErrorInfo saveConfigError();
    virtual KvErrorInfo saveDesignFile();
    virtual void updateModified();
    virtual void refreshNotices();
    virtual void updateActions();
    virtual bool maybeSave();
    virtual void collectNotices(KvNotices &notices);
    virtual void adjustNotices(KvNotices &notices);
    virtual QString noticesSummary() const;
    virtual QString openFileFilter() const;
    virtual QString importFileFilter() const;
    virtual QString windowTitlePrefix() const;
    virtual bool recentFilesEnabled() const;
    virtual bool hasNoticeList() const;
    virtual bool noticesPreventSaving() const;
    virtual bool confirmNoticesBeforeSaving() const;
    virtual bool reopenLastFile() const;
    virtual bool hasUndoStack() const;
    virtual bool keepsUndoStorage() const;
    /// A failed result ends the application with exit code 1.
    virtual KvErrorInfo commandLineResult(const KvErrorInfo &result);
    virtual void gotoLocation(const KvLocation *location);
    virtual bool canNew();
    virtual bool canOpen();
    virtual bool canClose();
    virtual bool canImport();
    virtual bool canSave();
    virtual bool canSaveAs();
    virtual bool canExport();
    virtual KvErrorInfo newConfig();
    virtual KvErrorInfo openConfigWithDialog();
    virtual KvErrorInfo closeConfig();
    virtual KvErrorInfo importConfigWithDialog();
    virtual KvConfigSaveResult saveConfig();
    virtual KvConfigSaveResult saveConfigAs(bool exportMode);
    virtual KvErrorInfo exportConfig();
    virtual bool pasteConfig(const QString &text);
    virtual bool reservedQuery() const;
    virtual void createNewConfig();

    /// The most severe type of the notices last gathered; code -1 when there are none.
    KvNoticeType mostSevereNoticeType() const;
    void clearStatusMessage();
    void updateWindowTitle();
    /// Rebuilds the window's state after a file operation: actions, title, status text.
    void updateUi();
    void openFileByPath(const QString &path, bool importMode);
    /// Asks for a file and opens or imports it; a cancelled dialog is code -1 with no message.
    KvErrorInfo openWithDialog(bool importMode);
    /// Whether saving may go on with the configuration's notices: true without notices, a
    /// refusal when they prevent saving, else the user's answer when confirmation is asked.
    bool confirmNotices(bool exportMode);
    /// True unless the file changed on disk and the user declines to rewrite it.
    bool confirmOverwriteChangedFile();
    /// Adds an Info notice when the open file was last saved by another application or version.
    void checkLastSavedWith(KvNotices &notices);
    static QString lastSavedWithText(const KvLastSavedWithInfo &info);

    static QString openVerb(bool importMode);
    static QString openTitle(bool importMode);
    static QString saveVerb(bool exportMode);
    static QString saveTitle(bool exportMode);
    void restoreUndoStorage();
    QString designFilesFilter() const;
    static QString fileNameOf(const QString &path);
    QString commandLineText(QChar separator) const;

    void addRecentFile(const QString &path);
    void removeRecentFile(const QString &path);
    void updateRecentFileActions();
    void insertRecentFileActions();
    void setRecentFileActionsEnabled(bool enabled);
    const QStringList &recentFileList() const { return recentFiles; }
    const std::array<QAction *, maxRecentFiles> &recentFileActionList() const { return recentFileActions; }
    const KvNotices &currentNotices() const { return notices; }
    bool isInitialized() const { return initialized; }
    const QString &pendingFilePath() const { return pendingFile; }

    QMenu *createPopupMenu() override;

signals:
    void onNoticesUpdated(velden::config_toolkit::KvNotices &notices) const;

protected slots:
    virtual void on_actionResetViewTriggered();
    virtual void on_actionShowAppArgsTriggered() const;
    virtual void on_actionCopyConfigTriggered() const;
    virtual void on_actionPasteConfigTriggered();
    virtual void on_actionDebugFunctionTriggered();
    virtual void on_actionNewConfigTriggered();
    virtual void on_actionOpenConfigTriggered();
    virtual void on_actionCloseConfigTriggered();
    virtual void on_actionImportConfigTriggered();
    virtual void on_actionSaveConfigTriggered();
    virtual void on_actionSaveAsConfigTriggered();
    virtual void on_actionExportConfigTriggered();
    virtual void on_actionOpenContainingFolderTriggered();
    virtual void on_linkActivated(QString link);
    virtual void onSaveStarted();
    virtual void onSaveFinished();

private slots:
    void openRecentFile();
    virtual void gotoNotice(velden::config_toolkit::KvNotice notice);

protected slots:
    virtual void onConfigModifiedChanged();
    void commitEdits();

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) override;
    void changeEvent(QEvent *event) override;

    void setupActions();
    void createNoticeDock();
    void createRecentFileActions();
    void addEditMenu();
    /// The first local file (or text) the manager can open; accepts or ignores the event.
    QString acceptedDropFile(QDropEvent *event);
    Qt::DropAction dropActionFor(QDropEvent *event) const;
    /// A critical box with the text as plain text; nothing for an empty text.
    void showCritical(const QString &text);
    /// The prefix and the error's message in a critical box; nothing for code 0 or no message.
    void showErrorInfo(const QString &prefix, const KvErrorInfo &error);
    /// Failures of the save or the design file as critical boxes; a failed code generation
    /// as a warning with the message as details.
    void reportSaveResult(const KvConfigSaveResult &result);

    static QIcon importIcon();
    static QIcon saveAsIcon();

private:
    /// A modal box over the window with the text as plain text; the button chosen.
    int askUser(QMessageBox::Icon icon, const QString &text, QMessageBox::StandardButtons buttons);
    template <typename F>
    void guardedAction(const char *what, F &&body);

protected:

    IKvConfigFileManager *manager = nullptr;
    QString lastFileName;
    bool codeGenerationFailed = false;
    QAction *actionNew = nullptr;
    QAction *actionOpen = nullptr;
    QAction *actionClose = nullptr;
    QAction *actionSave = nullptr;
    QAction *actionSaveAs = nullptr;
    QAction *actionImport = nullptr;
    QAction *actionExport = nullptr;
    QAction *actionOpenContainingFolder = nullptr;
    QAction *toolBarToggleAction = nullptr;
    QAction *noticeListToggleAction = nullptr;
    QAction *actionResetView = nullptr;
    QAction *actionShowAppParam = nullptr;
    QAction *actionCopyConfig = nullptr;
    QAction *actionPasteConfig = nullptr;
    QAction *actionDebugFunction = nullptr;
    QToolBar *mainToolBar = nullptr;
    KvNoticeSetView *noticeView = nullptr;
    KvConfigUndoStack *undoStack = nullptr;
    QMenu *editMenu = nullptr;
    KvNotices notices;
    bool notRefreshing = true;
    std::array<QAction *, maxRecentFiles> recentFileActions{};
    QAction *recentFilesSeparator = nullptr;
    QStringList recentFiles;
    bool initialized = false;
    QString pendingFile;
    QByteArray initialState;
};

} // namespace velden::config_toolkit
