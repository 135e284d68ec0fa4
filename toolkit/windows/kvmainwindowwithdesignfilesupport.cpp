/*
 * Runs a window that edits one design file at a time through a design-file manager it does not
 * own. The constructor connects the manager's signals, then builds actions, menus, toolbar, notice
 * dock and save-status indicator in that order. Every open, new or close goes through
 * designReplaced: it forgets the last save and then runs currentFileChanged. That refreshes the
 * notices, log files and modified marker. Calls into the manager go through failureOf, so an
 * escaping exception is logged or shown and never leaves a slot. A status-bar message set by
 * StatusMessageScope is cleared on every exit path.
 */
#include "toolkit/windows/kvmainwindowwithdesignfilesupport.h"

#include "toolkit/core/kvnoticetype.h"
#include "toolkit/core/kvtoolkiticons.h"
#include "toolkit/core/kvwaitcursor.h"
#include "toolkit/core/logcategories.h"
#include "toolkit/notices/kvlocation.h"
#include "toolkit/notices/kvnoticesetview.h"
#include "toolkit/windows/ikvdccatalog.h"
#include "toolkit/windows/ikvdesignfilewindowmanager.h"
#include "toolkit/windows/ikvwindowenvironment.h"
#include "toolkit/windows/kvcommandlineoptions.h"
#include "toolkit/core/kvplainmessagebox.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QSettings>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>

#include <exception>
#include <utility>

namespace velden::config_toolkit {

namespace {

/// Whether the lists name the same devices as often each, letter case and order aside.
bool sameDeviceLists(const QStringList &a, const QStringList &b)
{
    // Unequal sizes can never match, so folding and sorting are skipped. Duplicates count, so
    // ["a","a"] against ["a","b"] is false.
    if (a.size() != b.size())
        return false;
    // Takes the list by value, so the callers' lists stay untouched. ["B","a"] and ["b","A"] both
    // become ["a","b"].
    auto folded = [](QStringList list) {
        for (QString &entry : list)
            entry = entry.toCaseFolded();
        list.sort();
        return list;
    };
    return folded(a) == folded(b);
}

// The group and key under which restoreSettings and saveSettings keep the recent-file list.
const char kSettingsGroup[] = "KvMainWindowWithDesignFileSupport";
const char kRecentFilesKey[] = "recentFiles";

// Icon states for the save-status indicator: Valid while changes are unsaved, Preferred after a
// fully successful save, Constrained after a failed save or code generation.
enum ItemState { Preferred = 1, Valid = 2, Constrained = 3 };

const QIcon &recentFileIcon()
{
    // A function-local static, so the resources are ensured and the theme icon looked up once, on
    // the first call; the later calls return the same icon.
    static const QIcon icon = [] {
        ensureToolkitResources();
        return QIcon::fromTheme(QStringLiteral("document-open-recent"));
    }();
    return icon;
}

QPixmap statePixmap(ItemState state)
{
    // Always a 16×16 pixmap in the normal, off state, sized for the status bar.
    return itemStateIcon(state).pixmap(QSize(16, 16), QIcon::Normal, QIcon::Off);
}

// Runs the operation; the text of an exception it raised, none when it returned.
template<typename Operation>
std::optional<QString> failureOf(Operation &&operation)
{
    // A std::nullopt result means the operation returned; any value is the failure text.
    try {
        std::forward<Operation>(operation)();
        return std::nullopt;
    } catch (const std::exception &e) {
        // what() is read as local 8-bit text before it becomes a QString.
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        // A throw that is not a std::exception is still caught, with the same translation context
        // as tr() in the window class.
        return QCoreApplication::translate("velden::config_toolkit::KvMainWindowWithDesignFileSupport",
                                           "unknown error");
    }
}

// Clears the status message when the operation returns, however it returns.
class StatusMessageScope
{
public:
    // The message shows as soon as the scope starts. A caller that blocks afterwards may still not
    // see it painted.
    StatusMessageScope(QStatusBar *bar, const QString &message) : m_bar(bar) { m_bar->showMessage(message); }
    ~StatusMessageScope()
    {
        // The QPointer becomes null if the status bar is destroyed during the operation, so the
        // destructor then skips the clear.
        if (m_bar)
            m_bar->clearMessage();
    }
    // Not copyable, so one scope clears the message exactly once.
    StatusMessageScope(const StatusMessageScope &) = delete;
    StatusMessageScope &operator=(const StatusMessageScope &) = delete;

private:
    QPointer<QStatusBar> m_bar;
};

} // namespace

KvMainWindowWithDesignFileSupport::KvMainWindowWithDesignFileSupport(IKvDesignFileWindowManager *manager,
                                                                     QWidget *parent, bool withUndo)
    : KvMainWindow(parent), fileManager(manager)
{
    // Gives the indicator its window before any slot can use it.
    saveStatus.ownerWindow = this;
    // Undo is enabled on the manager before createActions asks it for the undo and redo actions.
    if (withUndo)
        fileManager->enableUndo();
    setAcceptDrops(true);

    // All manager signals are connected before any UI exists. The slots they reach check for an
    // indicator that may be missing.
    connect(fileManager, &KvFileManager::isFileModifiedChanged, this,
            &KvMainWindowWithDesignFileSupport::updateModifiedState);
    connect(fileManager, &KvFileManager::fileModified, this,
            &KvMainWindowWithDesignFileSupport::backendContentsModified);
    // A complete refresh goes straight to currentFileChanged without forgetting the last save. The
    // save outcome shown survives an undo or redo.
    connect(fileManager, &IKvDesignFileWindowManager::completeRefreshRequired, this, [this] {
        // Wrapped so an exception is only logged and does not pass back through the signal
        // emission into the manager.
        if (const auto failure = failureOf([this] { currentFileChanged(fileManager->fileName()); }))
            qCWarning(lcLocal) << "Refreshing the design failed:" << *failure;
    });
    connect(fileManager, &KvFileManager::filenameChanged, this, &KvMainWindowWithDesignFileSupport::updateFilename);
    connect(fileManager, &IKvDesignFileWindowManager::gotoLocation, this,
            &KvMainWindowWithDesignFileSupport::gotoLocation);
    connect(fileManager, &IKvDesignFileWindowManager::saveFileAttempted, this,
            &KvMainWindowWithDesignFileSupport::saveFileAttempted);

    createActions(withUndo);
    createMenus(withUndo);
    createToolBar(withUndo);
    createNoticeDock();
    // Without the interactive flag no indicator labels exist; updateModifiedState and
    // saveFileAttempted return early on the null iconLabel.
    if (interactive)
        createSaveStatusIndicator();
    // Appended after the toolbar toggle, so Reset View ends the View menu.
    viewMenu->addSeparator();
    viewMenu->addAction(resetViewAction);
}

KvMainWindowWithDesignFileSupport::~KvMainWindowWithDesignFileSupport() = default;

void KvMainWindowWithDesignFileSupport::createActions(bool withUndo)
{
    // Close, Save and Open Containing Folder start enabled only if the manager already has a file.
    // updateFilename keeps them in step afterwards.
    const bool fileOpen = !fileManager->fileName().isEmpty();
    openAction = createOpenAction(this);
    connect(openAction, &QAction::triggered, this, &KvMainWindowWithDesignFileSupport::open);
    openContainingFolderAction = createOpenInExplorerAction(fileOpen, this);
    connect(openContainingFolderAction, &QAction::triggered, this,
            &KvMainWindowWithDesignFileSupport::openContainingFolder);
    closeAction = createCloseAction(fileOpen, this);
    connect(closeAction, &QAction::triggered, this, &KvMainWindowWithDesignFileSupport::closeCurrentFile);
    saveAction = createSaveAction(fileOpen, this);
    connect(saveAction, &QAction::triggered, this, &KvMainWindowWithDesignFileSupport::save);

    // All recent-file actions share one slot, which reads the path from the triggering action's
    // data. They stay hidden until updateRecentFileActions fills them.
    for (QAction *&action : recentFileActions) {
        action = new QAction(this);
        action->setVisible(false);
        action->setIcon(recentFileIcon());
        connect(action, &QAction::triggered, this, &KvMainWindowWithDesignFileSupport::openRecentFile);
    }

    // Without undo, both pointers stay null. createMenus and createToolBar touch them only under
    // the same flag.
    if (withUndo) {
        undoAction = fileManager->createUndoAction(this);
        redoAction = fileManager->createRedoAction(this);
    }

    resetViewAction = new QAction(tr("&Reset View"), this);
    resetViewAction->setObjectName(QStringLiteral("actionResetView"));
    resetViewAction->setStatusTip(tr("Reset view to default"));
    connect(resetViewAction, &QAction::triggered, this, &KvMainWindowWithDesignFileSupport::resetViewToDefault);
}

void KvMainWindowWithDesignFileSupport::createMenus(bool withUndo)
{
    if (withUndo) {
        editMenu = addMenuBeforeHelp(tr("&Edit"));
        editMenu->addAction(undoAction);
        editMenu->addAction(redoAction);
        editMenu->addSeparator();
    }

    settingsMenu = addMenuBeforeHelp(tr("&Settings"));
    // The settings menu is hidden below when the environment added no actions to it.
    windowEnvironment().addSettingsMenu(
        settingsMenu, statusBar(), [] { return true; }, [] { return true; }, {}, true);
    settingsMenu->menuAction()->setVisible(!settingsMenu->actions().isEmpty());

    viewMenu = addMenuBeforeHelp(tr("&View"));
    // insertViewMenuAction places actions before this separator, so dock toggles sit above it.
    // Actions appended later, such as the toolbar toggle and Reset View, go below it.
    viewMenuSeparator = viewMenu->addSeparator();

    insertFileMenuAction(openAction);
    insertFileMenuAction(closeAction);
    insertFileMenuAction(saveAction);
    insertFileMenuSeparator();
    insertFileMenuAction(openContainingFolderAction);
    // Kept hidden until some recent file exists; updateRecentFileActions shows it then.
    recentFilesSeparator = insertFileMenuSeparator();
    recentFilesSeparator->setVisible(false);
    for (QAction *action : recentFileActions)
        insertFileMenuAction(action);
}

void KvMainWindowWithDesignFileSupport::createToolBar(bool withUndo)
{
    // The object names of the toolbar and the dock let saveState and restoreState match them
    // between sessions.
    fileToolBar = addToolBar(tr("&Toolbar"));
    fileToolBar->setObjectName(QStringLiteral("File Toolbar"));
    fileToolBar->addAction(openAction);
    fileToolBar->addAction(saveAction);
    if (withUndo) {
        fileToolBar->addSeparator();
        fileToolBar->addAction(undoAction);
        fileToolBar->addAction(redoAction);
    }
    // Starts hidden; the user shows it with the toggle added to the View menu.
    fileToolBar->hide();
    QAction *toggle = fileToolBar->toggleViewAction();
    toggle->setText(tr("&Toolbar"));
    toggle->setStatusTip(tr("Show/hide the main application toolbar."));
    viewMenu->addAction(toggle);
}

void KvMainWindowWithDesignFileSupport::createNoticeDock()
{
    noticeDock = new QDockWidget(tr("Notice List"), this);
    noticeDock->setObjectName(QStringLiteral("Notice List"));
    noticeView = new KvNoticeSetView(noticeDock);
    // Four type filters, error, warning, task and info, on the notice list.
    noticeView->addTypeFilter(KvNoticeType::error());
    noticeView->addTypeFilter(KvNoticeType::warning());
    noticeView->addTypeFilter(KvNoticeType::task());
    noticeView->addTypeFilter(KvNoticeType::info());
    noticeDock->setWidget(noticeView);
    addDockWidget(Qt::BottomDockWidgetArea, noticeDock);
    QAction *toggle = noticeDock->toggleViewAction();
    toggle->setText(tr("&Notice List"));
    toggle->setStatusTip(tr("Show/hide the Notice List where persistent errors/warning/infos/etc. are displayed."));
    insertViewMenuAction(toggle);
    // Activating a notice goes to gotoLocation, which derived windows supply.
    connect(noticeView, &KvNoticeSetView::gotoNotice, this, &KvMainWindowWithDesignFileSupport::gotoNotice);
}

void KvMainWindowWithDesignFileSupport::createSaveStatusIndicator()
{
    auto *holder = new QWidget(this);
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    saveStatus.iconLabel = new QLabel(holder);
    saveStatus.textLabel = new QLabel(holder);
    // The text may carry a back-end message: never rich text.
    saveStatus.textLabel->setTextFormat(Qt::PlainText);
    // Keeps ten pixels between the text and the window edge.
    auto *spacer = new QWidget(holder);
    spacer->setFixedWidth(10);
    layout->addWidget(saveStatus.iconLabel);
    layout->addWidget(saveStatus.textLabel);
    layout->addWidget(spacer);
    // A permanent widget with stretch 0 stays at the right of the status bar. Temporary messages
    // do not hide it.
    statusBar()->addPermanentWidget(holder, 0);
}

void KvMainWindowWithDesignFileSupport::insertViewMenuAction(QAction *action)
{
    viewMenu->insertAction(viewMenuSeparator, action);
}

// ---- start-up and settings ----

void KvMainWindowWithDesignFileSupport::initFromCommandLine(QCoreApplication *app, const KvCommandLineOptions &options,
                                                            bool skipRestoreSettings)
{
    // Taken before the base window restores saved settings, so Reset View returns to the layout as
    // built. Version 0 matches resetViewToDefault.
    defaultState = saveState(0);
    // The application object of the program declares openFile(QString) for the files
    // the operating system asks it to open; others have no such signal.
    if (app && app->metaObject()->indexOfSignal("openFile(QString)") >= 0)
        connect(app, SIGNAL(openFile(QString)), this, SLOT(loadFile(QString)));
    KvMainWindow::initFromCommandLine(app, options, skipRestoreSettings, true);
}

void KvMainWindowWithDesignFileSupport::handleCommandLine(const KvCommandLineOptions &options)
{
    // The base handles its options first. An empty design-file option opens nothing.
    KvMainWindow::handleCommandLine(options);
    const QString designFile = options.designFile();
    if (!designFile.isEmpty())
        loadFile(designFile);
}

void KvMainWindowWithDesignFileSupport::restoreSettings()
{
    KvMainWindow::restoreSettings();
    QSettings *store = settings();
    store->beginGroup(QLatin1String(kSettingsGroup));
    // A missing key yields an empty list. updateRecentFileActions then drops paths that no longer
    // exist.
    recentFiles = store->value(QLatin1String(kRecentFilesKey)).toStringList();
    updateRecentFileActions();
    store->endGroup();
    // The notice view keeps its own settings outside this group.
    noticeView->restoreSettings();
}

void KvMainWindowWithDesignFileSupport::saveSettings()
{
    KvMainWindow::saveSettings();
    QSettings *store = settings();
    store->beginGroup(QLatin1String(kSettingsGroup));
    store->setValue(QLatin1String(kRecentFilesKey), recentFiles);
    store->endGroup();
    noticeView->saveSettings();
}

// ---- files ----

bool KvMainWindowWithDesignFileSupport::loadFile(QString fileName)
{
    // The absolute path is only for the message; the manager receives the name as given.
    const QString absolute = QDir(fileName).absolutePath();
    StatusMessageScope status(statusBar(), tr("Loading %1...").arg(absolute));
    KvWaitCursor wait;
    bool ok = false;
    // An exception counts as a failed open and is shown to the user.
    if (const auto failure = failureOf([&] { ok = fileManager->openFile(fileName); })) {
        ok = false;
        reportFailure(tr("Error loading file. %1").arg(*failure), *failure);
    }
    // The design folder is set and the window refreshed even when the open failed, as the manager
    // may have closed the previous design.
    windowEnvironment().appSetDesignFolder(fileName);
    designReplaced("an open");
    return ok;
}

void KvMainWindowWithDesignFileSupport::openThroughManager(bool create)
{
    KvWaitCursor wait;
    // Guarded, because the manager may run the callback after the status bar is gone.
    const QPointer<QStatusBar> bar = statusBar();
    // The manager runs this before opening, with the chosen path; the message is cleared by hand
    // at the end.
    const auto beforeOpen = [bar, this](const QString &path) {
        if (!bar)
            return;
        bar->showMessage(tr("Loading %1...").arg(path));
        // The open blocks the event loop: show the message now.
        bar->repaint();
    };
    const auto failure = failureOf([&] {
        if (create)
            fileManager->createNewFile(beforeOpen);
        else
            fileManager->openWithDialog(beforeOpen);
    });
    if (failure)
        reportFailure(tr("Error loading file. %1").arg(*failure), *failure);
    // Runs even after a failure or a cancelled dialog, so the window always matches the manager's
    // state.
    designReplaced("an open");
    statusBar()->clearMessage();
}

void KvMainWindowWithDesignFileSupport::open()
{
    openThroughManager(false);
}

void KvMainWindowWithDesignFileSupport::newFile()
{
    openThroughManager(true);
}

void KvMainWindowWithDesignFileSupport::openRecentFile()
{
    // The triggering action's data holds the absolute path updateRecentFileActions stored.
    if (auto *action = qobject_cast<QAction *>(sender()))
        loadFile(action->data().toString());
}

void KvMainWindowWithDesignFileSupport::openContainingFolder()
{
    const QString path = fileManager->fileName();
    // With no file open there is no folder to show.
    if (path.isEmpty())
        return;
    // For /work/a/board.dsn this opens /work/a in the desktop's file browser.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteDir().absolutePath()));
}

void KvMainWindowWithDesignFileSupport::save()
{
    StatusMessageScope status(statusBar(), tr("Saving %1...").arg(fileManager->fileName()));
    KvWaitCursor wait;
    // A thrown failure is shown the same way as a failed save the manager reports: no code
    // generation attempted and no generation result.
    if (const auto failure = failureOf([this] { fileManager->save(true); })) {
        qCWarning(lcLocal) << "Saving the design failed:" << *failure;
        saveFileAttempted(false, *failure, false, std::nullopt, std::nullopt);
    }
    // Notices are re-read after every save attempt, failed ones included.
    backendContentsModified();
}

bool KvMainWindowWithDesignFileSupport::closeCurrentFile()
{
    StatusMessageScope status(statusBar(), tr("Closing %1...").arg(fileManager->fileName()));
    KvWaitCursor wait;
    bool ok = false;
    bool cancelled = false;
    // The manager sets cancelled when the user backs out of its prompt.
    if (const auto failure = failureOf([&] { ok = fileManager->closeWithPrompt(true, false, &cancelled); })) {
        // After an exception the window is not refreshed and reports failure, so closeEvent keeps
        // the window open.
        reportFailure(tr("Error closing file. %1").arg(*failure), *failure);
        return false;
    }
    // A cancelled close keeps the design and its save status unchanged.
    if (!cancelled)
        designReplaced("a close");
    return ok;
}

void KvMainWindowWithDesignFileSupport::closeEvent(QCloseEvent *event)
{
    // The window closes only when the design was closed; a cancelled prompt or a failure keeps it
    // open.
    if (closeCurrentFile()) {
        event->accept();
        KvMainWindow::closeEvent(event);
    } else {
        event->ignore();
    }
}

void KvMainWindowWithDesignFileSupport::designReplaced(const char *what)
{
    // Forgotten first, so the updateModifiedState run inside currentFileChanged does not show the
    // old design's save result.
    forgetLastSave();
    // what only names the step in the log, for example "an open" or "a close".
    if (const auto failure = failureOf([this] { currentFileChanged(fileManager->fileName()); }))
        qCWarning(lcLocal).nospace() << "Refreshing the window after " << what << " failed: " << *failure;
}

void KvMainWindowWithDesignFileSupport::currentFileChanged(const QString &)
{
    backendContentsModified();
    // logFiles is taken afresh from the manager for the new design.
    logFiles = fileManager->logFiles();
    // A complete refresh (the back end's answer to an undo or redo among others) keeps the
    // design modified or not; the status says which, and after a save what it gave.
    updateModifiedState();
}

// ---- drag and drop ----

void KvMainWindowWithDesignFileSupport::dragEnterEvent(QDragEnterEvent *event)
{
    // Only drags that carry URLs are accepted; dropEvent then checks for a local file.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void KvMainWindowWithDesignFileSupport::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void KvMainWindowWithDesignFileSupport::dragLeaveEvent(QDragLeaveEvent *event)
{
    event->accept();
}

void KvMainWindowWithDesignFileSupport::dropEvent(QDropEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty())
        return;
    // Only a local file is opened; anything else would close the open design first.
    const QUrl &first = urls.first();
    // Only the first URL is used; a remote or empty one is ignored before loadFile could close the
    // open design.
    if (!first.isLocalFile() || first.toLocalFile().isEmpty())
        return;
    // The drop is accepted only when the manager opened the file.
    if (loadFile(first.toLocalFile()))
        event->acceptProposedAction();
}

// ---- title, recent files, save status ----

void KvMainWindowWithDesignFileSupport::updateFilename(QString fileName)
{
    // Decided from the manager's current name, not from the argument.
    const bool fileOpen = !fileManager->fileName().isEmpty();
    QString path;
    if (!fileOpen) {
        setWindowTitle(QGuiApplication::applicationDisplayName());
    } else {
        path = QDir(fileName).absolutePath();
        // The [*] placeholder shows the modified marker that updateModifiedState sets through
        // setWindowModified.
        setWindowTitle(tr("%1[*] - %2").arg(path, QGuiApplication::applicationDisplayName()));
        // Remove, then prepend, so reopening a listed file moves it to the front without a
        // duplicate. [b, a] with a reopened becomes [a, b].
        recentFiles.removeAll(path);
        recentFiles.prepend(path);
        updateRecentFileActions();
    }
    // Empty when no file is open, which clears the window's file path.
    setWindowFilePath(path);
    saveAction->setEnabled(fileOpen);
    openContainingFolderAction->setEnabled(fileOpen);
    closeAction->setEnabled(fileOpen);
}

void KvMainWindowWithDesignFileSupport::updateRecentFileActions()
{
    QStringList existing;
    // Files deleted since they were listed drop out of the stored list, not only the menu.
    for (const QString &path : std::as_const(recentFiles)) {
        if (QFile::exists(path))
            existing.append(path);
    }
    recentFiles = existing;
    // Only the first maxRecentFiles entries get menu actions, and the other actions are hidden.
    for (int i = 0; i < maxRecentFiles; ++i) {
        QAction *action = recentFileActions[size_t(i)];
        if (i < recentFiles.size()) {
            const QString &path = recentFiles.at(i);
            // Numbering starts at zero, so the first entry reads "&0 /path" with 0 as its
            // accelerator.
            action->setText(tr("&%1 %2").arg(i).arg(path));
            action->setStatusTip(path);
            action->setData(path);
            action->setVisible(true);
        } else {
            action->setVisible(false);
        }
    }
    recentFilesSeparator->setVisible(!recentFiles.isEmpty());
}

void KvMainWindowWithDesignFileSupport::forgetLastSave()
{
    // The last save's result, success flag and text are all reset, so nothing from the previous
    // design is shown.
    saveStatus.lastSaveSucceeded = false;
    saveStatus.hasLastSave = false;
    saveStatus.lastSaveText.reset();
}

void KvMainWindowWithDesignFileSupport::updateModifiedState()
{
    const bool modified = fileManager->isModified();
    // The title marker follows the manager even when no indicator exists.
    setWindowModified(modified);
    if (!interactive || !saveStatus.iconLabel)
        return;
    if (modified) {
        // Unsaved changes override the last save's message until the design is unmodified again.
        saveStatus.iconLabel->setPixmap(statePixmap(Valid));
        saveStatus.textLabel->setText(tr("Changes are not saved"));
        return;
    }
    // An unmodified design shows the last save's icon and text, or a blank indicator when no save
    // has happened since the design was replaced.
    if (saveStatus.hasLastSave)
        saveStatus.iconLabel->setPixmap(statePixmap(saveStatus.lastSaveSucceeded ? Preferred : Constrained));
    else
        saveStatus.iconLabel->clear();
    saveStatus.textLabel->setText(saveStatus.lastSaveText.value_or(QString()));
}

void KvMainWindowWithDesignFileSupport::saveFileAttempted(bool saveSucceeded, std::optional<QString> saveErrorMessage,
                                                          bool codeGenAttempted, std::optional<bool> codeGenSucceeded,
                                                          std::optional<QString> codeGenErrorMessage)
{
    if (!interactive || !saveStatus.iconLabel)
        return;
    saveStatus.iconLabel->clear();
    saveStatus.textLabel->clear();
    const bool generated = codeGenSucceeded.value_or(false);
    // A missing code-generation result counts as a failure. A save that succeeded with generation
    // attempted but no result gets the Constrained icon and "File saved, source code generation
    // failed".
    const bool ok = saveSucceeded && (!codeGenAttempted || generated);
    saveStatus.iconLabel->setPixmap(statePixmap(ok ? Preferred : Constrained));
    QString text;
    if (!saveSucceeded) {
        text = tr("Save failed");
        if (saveErrorMessage)
            text += QStringLiteral(" - ") + *saveErrorMessage;
    } else if (codeGenAttempted && generated) {
        text = tr("File saved, source code generated");
    } else if (codeGenAttempted) {
        text = tr("File saved, source code generation failed");
        if (codeGenErrorMessage)
            text += QStringLiteral(" - ") + *codeGenErrorMessage;
    } else {
        text = tr("File saved");
    }
    saveStatus.textLabel->setText(text);
    saveStatus.lastSaveSucceeded = ok;
    saveStatus.hasLastSave = true;
    // Kept so updateModifiedState can show this outcome again after an edit is undone or a
    // refresh.
    saveStatus.lastSaveText = text;
}

// ---- notices, navigation, devices ----

void KvMainWindowWithDesignFileSupport::backendContentsModified()
{
    KvWaitCursor wait;
    KvNotices notices;
    bool modified = false;
    // Notices and modified state are read together; if either throws, neither the view nor the
    // hook is touched.
    if (const auto failure = failureOf([&] {
            notices = filterNotices(fileManager->notices());
            modified = fileManager->isModified();
        })) {
        qCWarning(lcLocal) << "Reading the design's notices failed:" << *failure;
        return;
    }
    // While updates are suspended, the fresh list is not kept. resumeNoticeListUpdates reads the
    // notices again instead.
    if (noticeUpdateSuspendCount == 0) {
        noticeView->setNotices(notices);
        noticeUpdatePending = false;
    } else {
        noticeUpdatePending = true;
    }
    // The hook runs on every read, suspended or not.
    contentsModified(notices, modified);
}

KvNotices KvMainWindowWithDesignFileSupport::filterNotices(KvNotices notices)
{
    // Identity here; derived windows override it to drop or change notices.
    return notices;
}

void KvMainWindowWithDesignFileSupport::contentsModified(KvNotices, bool)
{
}

void KvMainWindowWithDesignFileSupport::suspendNoticeListUpdates()
{
    // Suspensions nest: each suspend needs a matching resume.
    ++noticeUpdateSuspendCount;
}

void KvMainWindowWithDesignFileSupport::resumeNoticeListUpdates()
{
    // Extra resumes never push the count below zero.
    if (noticeUpdateSuspendCount > 0)
        --noticeUpdateSuspendCount;
    // Two suspends, two edits, one resume: the count is 1 and nothing happens. The second resume
    // refills the list once.
    if (noticeUpdateSuspendCount != 0 || !noticeUpdatePending)
        return;
    KvNotices notices;
    if (const auto failure = failureOf([&] { notices = filterNotices(fileManager->notices()); })) {
        qCWarning(lcLocal) << "Reading the design's notices failed:" << *failure;
        // On failure the pending flag stays set, so the next full resume tries again.
        return;
    }
    noticeView->setNotices(notices);
    noticeUpdatePending = false;
}

void KvMainWindowWithDesignFileSupport::gotoNotice(KvNotice notice)
{
    // The notice's location is passed as a raw pointer with user notification on; this class's
    // gotoLocation ignores it and returns false.
    gotoLocation(notice.location().get(), true);
}

bool KvMainWindowWithDesignFileSupport::gotoLocation(const KvLocation *, bool)
{
    return false;
}

void KvMainWindowWithDesignFileSupport::linkActivated(QString link)
{
    // Any other link is ignored.
    if (link == QLatin1String("#open"))
        open();
    else if (link == QLatin1String("#new"))
        newFile();
    else if (link == QLatin1String("#help"))
        viewHelp();
}

void KvMainWindowWithDesignFileSupport::changeDevices(const QStringList &mpns)
{
    // Without an open design there is neither a device list nor a catalog to map it.
    IKvDcCatalog *catalog = fileManager->fileName().isEmpty() ? nullptr : fileManager->deviceCatalog();
    if (!catalog)
        return;
    // Compared against the catalog's top-level part IDs for the current MPNs, not against the raw
    // MPN list.
    const QStringList current = catalog->topLevelPartIds(fileManager->deviceMpns());
    if (sameDeviceLists(current, mpns))
        return;

    KvErrorInfo result;
    // A thrown failure becomes an error result, so it ends the application like a refused change.
    if (const auto failure = failureOf([&] { result = fileManager->applyDeviceList(nullptr, mpns); }))
        result = makeErrorInfo(*failure);
    // Singular when either list has fewer than two entries: changing ["X"] to ["Y","Z"] reads
    // "device has been changed".
    const bool singular = mpns.size() < 2 || current.size() < 2;
    const QString word = singular ? tr("device") : tr("devices");
    if (!result.isSuccess()) {
        QString hint;
        // Only a "Device not found" error gets the hint about supported devices.
        if (result.message().contains(QLatin1String("Device not found"))) {
            hint = mpns.size() < 2 ? tr("Please select a device that is supported by this software package.\n")
                                   : tr("Please select devices that are supported by this software package.\n");
        }
        showMessage(true, tr("Error encountered changing %1:\n%2\n%3Application will now exit.")
                              .arg(word, result.message(), hint));
        // The message box returns first; the event loop then ends with exit code 1.
        QCoreApplication::exit(1);
        return;
    }
    const QString verb = singular ? tr("has") : tr("have");
    // Both lists are shown joined by commas, for example "from X to Y,Z".
    showMessage(false, tr("The %1 %2 been changed from %3 to %4.\nSelect Edit/Undo to revert this change.")
                           .arg(word, verb, current.join(QLatin1Char(',')), mpns.join(QLatin1Char(','))));
}

// ---- layout ----

void KvMainWindowWithDesignFileSupport::resetViewToDefault()
{
    // Restores the layout captured in initFromCommandLine, saved with the same version 0.
    restoreState(defaultState, 0);
}

QMenu *KvMainWindowWithDesignFileSupport::createPopupMenu()
{
    // QMainWindow returns null when there are no toolbars or dock widgets, so an empty menu is
    // made then. The caller owns the returned menu.
    QMenu *menu = QMainWindow::createPopupMenu();
    if (!menu)
        menu = new QMenu(this);
    menu->addSeparator();
    menu->addAction(resetViewAction);
    return menu;
}

// ---- messages ----

void KvMainWindowWithDesignFileSupport::showMessage(bool critical, const QString &text)
{
    // Both kinds go through the same plain-message helper with this window as parent.
    showPlainMessage(this, critical ? QMessageBox::Critical : QMessageBox::Information, text);
}

void KvMainWindowWithDesignFileSupport::reportFailure(const QString &what, const QString &message)
{
    // The raw message goes to the log, while the user sees the translated summary.
    qCWarning(lcLocal) << "Design-file operation failed:" << message;
    showMessage(true, what);
}

} // namespace velden::config_toolkit
