/*
 * Turns the main window into an editor for one configuration file, which it handles through an
 * IKvConfigFileManager. setConfigFileManager must be called before anything else: it wires the
 * manager's signals, builds the notice dock, the actions, the toolbar and the undo stack.
 * handleCommandLine then chooses the first file. After that, every user command goes through the
 * same chain: a guard (guardedAction), a can… check (maybeSave, confirmNotices,
 * confirmOverwriteChangedFile), a load or save through the manager, and then updateUi. Notices are
 * rebuilt on every modification change, guarded against re-entry by notRefreshing. The recent-file
 * list, the last file and the window layout are kept in one settings group. Most behaviour is
 * changed by overriding the small virtual hooks, which return fixed defaults here.
 */
#include "toolkit/windows/kvmainwindowext.h"

#include "toolkit/core/kvelapsedtimelogger.h"
#include "toolkit/core/kvfileutils.h"
#include "toolkit/core/kvtoolkiticons.h"
#include "toolkit/core/kvwaitcursor.h"
#include "toolkit/core/logcategories.h"
#include "toolkit/notices/kvgenericlocation.h"
#include "toolkit/notices/kvnoticeset.h"
#include "toolkit/notices/kvnoticesetview.h"
#include "toolkit/windows/ikvconfigfilemanager.h"
#include "toolkit/windows/kvcommandlineoptions.h"
#include "toolkit/windows/kvconfigundostack.h"
#include "toolkit/windows/kvconfigurationbase.h"
#include "toolkit/core/kvplainmessagebox.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMetaMethod>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QUrl>

#include <exception>

namespace velden::config_toolkit {

namespace {
// Matches the base window's group, so saveSettings can clear and rewrite the whole group in one
// pass.
const QString kSettingsGroup = QStringLiteral("KvMainWindow");
const QString kLastFileKey = QStringLiteral("lastFileName");
const QString kRecentFilesKey = QStringLiteral("recentFileList");

/// Runs a step whose manager calls may throw; the failure is logged and returned.
template <typename F>
KvErrorInfo guarded(const char *what, F &&step)
{
    try {
        return step();
    } catch (const std::exception &e) {
        qCWarning(lcLocal) << what << "failed:" << e.what();
        return makeErrorInfo(QString::fromUtf8(e.what()));
    }
}

/// Runs a slot body whose manager calls may throw, so nothing reaches the event loop.
template <typename F>
void guardedSlot(const char *what, F &&body)
{
    try {
        body();
    } catch (const std::exception &e) {
        qCWarning(lcLocal) << what << "failed:" << e.what();
    }
}
} // namespace

template <typename F>
void KvMainWindowExt::guardedAction(const char *what, F &&body)
{
    // A derived window's step may throw: it is logged and shown, never passed to the event loop.
    try {
        body();
    } catch (const std::exception &e) {
        qCWarning(lcLocal) << what << "failed:" << e.what();
        showCritical(QString::fromUtf8(e.what()));
    } catch (...) {
        qCWarning(lcLocal) << what << "failed";
        showCritical(tr("%1 failed.").arg(QString::fromLatin1(what)));
    }
}

KvMainWindowExt::KvMainWindowExt(QWidget *parent) : KvMainWindow(parent)
{
    setObjectName(QStringLiteral("MainWindow"));
    // The program's application object (a library above this one) announces the files the
    // system asks it to open: its signal is found by its signature.
    if (QCoreApplication *app = QCoreApplication::instance()) {
        const QMetaObject *meta = app->metaObject();
        const int signal = meta->indexOfSignal("openFile(QString)");
        const int receiver = staticMetaObject.indexOfMethod("openFileRequested(QString)");
        // Connected only when the application declares the signal and the receiver is found.
        // Otherwise system open requests never reach this window.
        if (signal >= 0 && receiver >= 0)
            connect(app, meta->method(signal), this, staticMetaObject.method(receiver));
    }
}

KvMainWindowExt::~KvMainWindowExt()
{
    delete undoStack;
}

void KvMainWindowExt::setConfigFileManager(IKvConfigFileManager *fileManager)
{
    manager = fileManager;
    // Lets the manager ask the window to commit the edit that currently has focus.
    connect(manager, &IKvConfigFileManager::commitEdits, this, &KvMainWindowExt::commitEdits);
    KvConfigurationBase *configuration = manager->configuration();
    connect(configuration, &KvConfigurationBase::modifiedChanged, this, &KvMainWindowExt::onConfigModifiedChanged);
    connect(configuration, &KvConfigurationBase::configurationChanged, this,
            &KvMainWindowExt::onConfigModifiedChanged);
    // The dock must exist before the actions are made, because settings and notices later refer to
    // noticeView. Both steps need manager to be set.
    createNoticeDock();
    setupActions();
    // No file is open yet, so the title starts without the modified mark and shows "Untitled" when
    // the manager has no path.
    setWindowModified(false);
    updateWindowTitle();
}

QIcon KvMainWindowExt::importIcon()
{
    return schemeThemeIcon(QStringLiteral("vrk-import"), QStringLiteral("import"));
}

QIcon KvMainWindowExt::saveAsIcon()
{
    ensureToolkitResources();
    static const QIcon icon = QIcon::fromTheme(QStringLiteral("document-save-as"));
    return icon;
}

void KvMainWindowExt::setupActions()
{
    // Every action made through this lambda is owned by the window and calls a member slot without
    // arguments. An empty name leaves the object name unset.
    const auto make = [this](const QString &text, const QString &name, const QIcon &icon, const QString &tip,
                             const QKeySequence &keys, void (KvMainWindowExt::*slot)()) {
        auto *action = new QAction(icon, text, this);
        if (!name.isEmpty())
            action->setObjectName(name);
        action->setStatusTip(tip);
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    // NativeText lets translated shortcut strings be parsed in the platform's own notation.
    const auto keys = [](const QString &text) { return QKeySequence(text, QKeySequence::NativeText); };

    actionNew = make(tr("&New"), QStringLiteral("actionNew"),
                     fixedThemeIcon(QStringLiteral("vrk-new"), QStringLiteral("new")), tr("New configuration."),
                     keys(tr("Ctrl+N")), &KvMainWindowExt::on_actionNewConfigTriggered);
    actionOpen = make(tr("&Open..."), QStringLiteral("actionOpen"),
                      fixedThemeIcon(QStringLiteral("vrk-open"), QStringLiteral("open")),
                      tr("Open configuration file."), keys(tr("Ctrl+O")), &KvMainWindowExt::on_actionOpenConfigTriggered);
    actionClose = make(tr("&Close"), QStringLiteral("actionClose"), QIcon(), tr("Close configuration file."),
                       keys(tr("Ctrl+W")), &KvMainWindowExt::on_actionCloseConfigTriggered);
    actionSave = make(tr("&Save"), QStringLiteral("SaveConfig"),
                      fixedThemeIcon(QStringLiteral("vrk-save"), QStringLiteral("save")), tr("Save configuration."),
                      keys(tr("Ctrl+S")), &KvMainWindowExt::on_actionSaveConfigTriggered);
    actionSaveAs = make(tr("Save &As..."), QStringLiteral("SaveAsConfig"), saveAsIcon(), tr("Save configuration as."),
                        QKeySequence(QKeySequence::SaveAs), &KvMainWindowExt::on_actionSaveAsConfigTriggered);
    actionImport = make(tr("&Import..."), QStringLiteral("actionImport"), importIcon(),
                        tr("Import configuration file."), keys(tr("Ctrl+I")),
                        &KvMainWindowExt::on_actionImportConfigTriggered);
    actionExport = make(tr("&Export..."), QStringLiteral("actionExport"), exportIcon(),
                        tr("Export configuration file."), keys(tr("Ctrl+E")),
                        &KvMainWindowExt::on_actionExportConfigTriggered);
    // Reuses the base factory. Its enabled state is corrected by updateActions, which ties it to
    // the manager having a file path.
    actionOpenContainingFolder = createOpenInExplorerAction(true, this);
    connect(actionOpenContainingFolder, &QAction::triggered, this,
            &KvMainWindowExt::on_actionOpenContainingFolderTriggered);

    mainToolBar = addToolBar(tr("&Toolbar"));
    mainToolBar->setObjectName(QStringLiteral("mainToolBar"));
    // The toolbar's own show/hide action. Its object name "toolbar" lets it be found by name.
    toolBarToggleAction = mainToolBar->toggleViewAction();
    toolBarToggleAction->setObjectName(QStringLiteral("toolbar"));
    toolBarToggleAction->setStatusTip(tr("Show/hide the main application toolbar."));

    actionResetView = make(tr("&Reset View"), QStringLiteral("actionResetView"), QIcon(), tr("Reset view to default"),
                           QKeySequence(), &KvMainWindowExt::on_actionResetViewTriggered);
    actionShowAppParam = new QAction(style()->standardIcon(QStyle::SP_FileDialogStart),
                                     tr("Show applications parameters"), this);
    actionShowAppParam->setObjectName(QStringLiteral("actionShowAppParam"));
    actionShowAppParam->setStatusTip(tr("Show applications parameters"));
    // A chord sequence: the three key combinations must be pressed one after another.
    actionShowAppParam->setShortcut(keys(tr("Ctrl+Shift+A,Ctrl+Shift+R,Ctrl+Shift+G")));
    connect(actionShowAppParam, &QAction::triggered, this, &KvMainWindowExt::on_actionShowAppArgsTriggered);
    actionCopyConfig = new QAction(fixedThemeIcon(QStringLiteral("vrk-copy"), QStringLiteral("copy")),
                                   tr("Copy current config"), this);
    actionCopyConfig->setObjectName(QStringLiteral("actionCopyConfig"));
    actionCopyConfig->setStatusTip(tr("Copy current config to the system clipboard"));
    actionCopyConfig->setShortcut(keys(tr("Ctrl+Shift+C,Ctrl+Shift+O,Ctrl+Shift+N,Ctrl+Shift+F")));
    connect(actionCopyConfig, &QAction::triggered, this, &KvMainWindowExt::on_actionCopyConfigTriggered);
    actionPasteConfig = make(tr("Paste"), QStringLiteral("actionPasteConfig"),
                             fixedThemeIcon(QStringLiteral("vrk-paste"), QStringLiteral("paste")),
                             tr("Paste from system clipboard"),
                             keys(tr("Ctrl+Shift+P,Ctrl+Shift+A,Ctrl+Shift+S,Ctrl+Shift+T")),
                             &KvMainWindowExt::on_actionPasteConfigTriggered);
    actionDebugFunction = make(tr("Debug"), QStringLiteral("actionDebugFunction"),
                               style()->standardIcon(QStyle::SP_FileDialogContentsView), tr("call debug function"),
                               keys(tr("Ctrl+Shift+D,Ctrl+Shift+E,Ctrl+Shift+B,Ctrl+Shift+G")),
                               &KvMainWindowExt::on_actionDebugFunctionTriggered);
    // Added to the window rather than to a menu, so their chord shortcuts work although no menu
    // shows them.
    addAction(actionShowAppParam);
    addAction(actionCopyConfig);
    addAction(actionPasteConfig);
    addAction(actionDebugFunction);

    createRecentFileActions();
    if (hasUndoStack())
        undoStack = new KvConfigUndoStack(this, manager, manager->configuration());
}

void KvMainWindowExt::changeEvent(QEvent *event)
{
    KvMainWindow::changeEvent(event);
    // Qt 6.4 has no colour-scheme signal: a palette or theme change renews the scheme icons.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ThemeChange) && actionExport
        && actionImport) {
        actionExport->setIcon(exportIcon());
        actionImport->setIcon(importIcon());
    }
}

void KvMainWindowExt::createNoticeDock()
{
    if (!hasNoticeList())
        return;
    auto *dock = new QDockWidget(tr("Notice List"), this);
    // saveState and restoreState find the dock by this object name, so the name has to be the same
    // in every session.
    dock->setObjectName(tr("Notice List"));
    noticeView = new KvNoticeSetView(dock);
    noticeView->setObjectName(tr("Notice View"));
    dock->setWidget(noticeView);
    addDockWidget(Qt::BottomDockWidgetArea, dock);
    // The dock's toggle action is kept so that derived windows can place it in a menu.
    noticeListToggleAction = dock->toggleViewAction();
    noticeListToggleAction->setText(tr("&Notice List"));
    noticeListToggleAction->setStatusTip(
        tr("Show/hide the Notice List where persistent errors/warning/infos/etc. are displayed."));
    connect(noticeView, &KvNoticeSetView::gotoNotice, this, &KvMainWindowExt::gotoNotice);
}

void KvMainWindowExt::createRecentFileActions()
{
    // Fills each slot of the fixed recentFileActions array by reference. The actions stay hidden
    // until updateRecentFileActions gives them a path.
    for (QAction *&action : recentFileActions) {
        action = new QAction(this);
        action->setVisible(false);
        // All entries share one slot, which tells them apart through sender().
        connect(action, SIGNAL(triggered()), this, SLOT(openRecentFile()));
    }
}

void KvMainWindowExt::insertRecentFileActions()
{
    // Derived windows call this to put the entries into the File menu above Exit. Until then
    // recentFilesSeparator is null, and updateRecentFileActions does not touch it.
    recentFilesSeparator = insertFileMenuSeparator();
    for (QAction *action : recentFileActions)
        insertFileMenuAction(action);
    updateRecentFileActions();
}

void KvMainWindowExt::setRecentFileActionsEnabled(bool enabled)
{
    for (QAction *action : recentFileActions)
        if (action)
            action->setEnabled(enabled);
}

void KvMainWindowExt::addRecentFile(const QString &path)
{
    if (!recentFilesEnabled() || path.isEmpty())
        return;
    // Removing before prepending keeps each path only once and moves a reopened file to the front.
    // For example, [a, b, c] with b added becomes [b, a, c], and the oldest entries are dropped
    // beyond maxRecentFiles.
    recentFiles.removeAll(path);
    recentFiles.prepend(path);
    while (recentFiles.size() > maxRecentFiles)
        recentFiles.removeLast();
    updateRecentFileActions();
}

void KvMainWindowExt::removeRecentFile(const QString &path)
{
    if (!recentFilesEnabled())
        return;
    recentFiles.removeAll(path);
    updateRecentFileActions();
}

void KvMainWindowExt::updateRecentFileActions()
{
    if (!recentFilesEnabled())
        return;
    // A window locked to one file shows no recent entries at all, because n becomes 0 and every
    // action is hidden.
    const int n = (manager && manager->isLockedToFile()) ? 0 : std::min<int>(recentFiles.size(), maxRecentFiles);
    for (int i = 0; i < maxRecentFiles; ++i) {
        QAction *action = recentFileActions[i];
        if (!action)
            continue;
        if (i < n) {
            const QString &path = recentFiles.at(i);
            // The number doubles as the mnemonic: the first entry reads "&1 <path>", so Alt+1
            // picks it.
            action->setText(tr("&%1 %2").arg(QString::number(i + 1), path));
            action->setData(path);
            action->setStatusTip(tr("Open %1.").arg(path));
            action->setVisible(true);
        } else {
            action->setVisible(false);
        }
    }
    if (recentFilesSeparator)
        recentFilesSeparator->setVisible(n > 0);
}

void KvMainWindowExt::openRecentFile()
{
    if (auto *action = qobject_cast<QAction *>(sender()))
        guardedAction("Open recent file", [&] { openFileByPath(action->data().toString(), false); });
}

bool KvMainWindowExt::openFileRequested(const QString &path)
{
    // A request that arrives before handleCommandLine has run is stored and reported as opened.
    // handleCommandLine later opens it, unless a positional argument names an existing file.
    if (!initialized) {
        pendingFile = path;
        return true;
    }
    bool opened = false;
    // After start-up the file opens at once, after the unsaved-changes question. A cancelled
    // question returns false.
    guardedAction("Open file", [&] { opened = canOpen() && openConfig(path, false).isSuccess(); });
    return opened;
}

void KvMainWindowExt::initFromCommandLine(QCoreApplication *app, const KvCommandLineOptions &options,
                                          bool skipRestoreSettings, bool isInteractive)
{
    // Taken before the base restores the saved layout, so Reset View returns to the layout the
    // window was built with, not to the saved one.
    initialState = saveState(0);
    KvMainWindow::initFromCommandLine(app, options, skipRestoreSettings, isInteractive);
}

void KvMainWindowExt::initFromCommandLine(QCoreApplication *app, const KvCommandLineOptions &options,
                                          bool skipRestoreSettings)
{
    initFromCommandLine(app, options, skipRestoreSettings, true);
}

void KvMainWindowExt::handleCommandLine(const KvCommandLineOptions &options)
{
    // Order of choice when no config option is given: an existing positional file, then a pending
    // system request, then the last file if reopenLastFile allows it, and otherwise a new
    // configuration.
    KvMainWindow::handleCommandLine(options);
    // wasGiven, not isSet: a program that did not declare an option is not warned about it.
    if (options.wasGiven(options.outputDirOptionName))
        manager->setOutputDirectory(options.value(options.outputDirOptionName));
    if (options.wasGiven(options.configOptionName)) {
        // With a config option the window is locked to that one file: New, Close, Open and Save As
        // are disabled, drops are not enabled, and a load error makes commandLineResult end the
        // program with code 1.
        manager->setLockedToFile(true);
        for (QAction *action : {actionNew, actionClose, actionOpen, actionSaveAs})
            action->setEnabled(false);
        const KvErrorInfo result =
            openConfig(options.absolutePath(options.value(options.configOptionName)), false);
        commandLineResult(result);
    } else {
        setAcceptDrops(true);
        QString candidate;
        const QStringList positional = options.positionalArguments();
        if (!positional.isEmpty()) {
            candidate = options.absolutePath(positional.first());
            if (!QFile::exists(candidate))
                candidate.clear();
        }
        if (candidate.isEmpty() && !pendingFile.isEmpty())
            candidate = pendingFile;
        // From here on openFileRequested opens files directly instead of storing them in
        // pendingFile.
        initialized = true;
        if (candidate.isEmpty() && reopenLastFile() && !lastFileName.isEmpty() && QFile::exists(lastFileName))
            candidate = lastFileName;
        if (candidate.isEmpty())
            guardedSlot("createNewConfig", [this] { createNewConfig(); });
        else
            openConfig(candidate, false);
    }
    // Runs after either branch, so the recent list reflects a lock and the actions match what was
    // opened.
    updateRecentFileActions();
    updateUi();
}

void KvMainWindowExt::restoreSettings()
{
    KvMainWindow::restoreSettings();
    QSettings *store = settings();
    // Read after the base restore. Missing keys give an empty last file and an empty recent list.
    store->beginGroup(kSettingsGroup);
    lastFileName = store->value(kLastFileKey).toString();
    recentFiles = store->value(kRecentFilesKey).toStringList();
    store->endGroup();
    if (noticeView)
        noticeView->restoreSettings();
}

void KvMainWindowExt::saveSettings()
{
    // Undo storage is written before the settings. A failure is only logged and does not stop the
    // rest of the save.
    if (undoStack && keepsUndoStorage() && !undoStack->saveUndoStorage())
        qCWarning(lcLocal) << "Undo storage not saved:" << KvConfigUndoStack::undoStorageFilePath();
    QSettings *store = settings();
    store->beginGroup(kSettingsGroup);
    // Removing with an empty key inside a group clears every key in that group. The base then
    // writes geometry and windowState again, and the file keys follow, so stale keys do not
    // survive.
    store->remove(QString());
    store->endGroup();
    KvMainWindow::saveSettings();
    if (manager)
        lastFileName = manager->recentFileEntry();
    store->beginGroup(kSettingsGroup);
    store->setValue(kLastFileKey, lastFileName);
    store->setValue(kRecentFilesKey, recentFiles);
    store->endGroup();
    if (noticeView)
        noticeView->saveSettings();
}

bool KvMainWindowExt::isModified() const
{
    return manager && manager->isModified();
}

void KvMainWindowExt::showStatusMessage(const QString &text)
{
    // Non-interactive runs show nothing in the status bar.
    if (!interactive)
        return;
    statusBar()->showMessage(text);
    // Paints right away, because the message usually comes just before blocking work such as a
    // load, when no event loop turn would paint it.
    statusBar()->repaint();
}

void KvMainWindowExt::clearStatusMessage()
{
    showStatusMessage(QString());
}

void KvMainWindowExt::enableUpdates(bool enable)
{
    setUpdatesEnabled(enable);
    // Turning updates back on forces one immediate repaint of everything held back while they were
    // off.
    if (enable)
        repaint();
}

void KvMainWindowExt::loadConfigurationData(const QByteArray &data)
{
    enableUpdates(false);
    // A load that throws is only logged. The window keeps whatever state the manager is left in.
    guardedSlot("loadFromData", [&] { manager->loadFromData(data); });
    enableUpdates(true);
}

void KvMainWindowExt::restoreConfigurationData(const QByteArray &data, const KvUndoSnapshotPtr &snapshot)
{
    // Without a snapshot this is a plain data load, with no call to updateModified.
    if (!snapshot) {
        loadConfigurationData(data);
        return;
    }
    enableUpdates(false);
    loadConfigurationData(data);
    guardedSlot("restoreSnapshot", [&] { manager->restoreSnapshot(snapshot); });
    updateModified();
    enableUpdates(true);
}

KvUndoSnapshotPtr KvMainWindowExt::configurationSnapshot() const
{
    return manager ? manager->currentSnapshot() : KvUndoSnapshotPtr();
}

bool KvMainWindowExt::isUndoSuspended() const
{
    return false;
}

KvNoticeType KvMainWindowExt::mostSevereNoticeType() const
{
    // Works on a copy of the notice list built by the last refreshNotices.
    return KvNoticeSet(notices).mostSevereType();
}

bool KvMainWindowExt::canOpenFile(const QString &path) const
{
    // The extension check ignores case. The file must also exist as a regular, readable file.
    // Without a manager nothing can be opened.
    if (!manager || !hasFileExtension(path, manager->fileExtension(), Qt::CaseInsensitive))
        return false;
    const QFileInfo info(path);
    return info.isFile() && info.isReadable();
}

void KvMainWindowExt::updateModified()
{
    // notRefreshing is false while a refresh runs, so a modification signal raised during the
    // refresh returns here at once instead of starting another one.
    if (!notRefreshing)
        return;
    notRefreshing = false;
    refreshNotices();
    setWindowModified(isModified());
    notRefreshing = true;
}

void KvMainWindowExt::refreshNotices()
{
    // The list is rebuilt from scratch each time. Derived windows change it in adjustNotices
    // before the view shows it.
    notices.clear();
    collectNotices(notices);
    adjustNotices(notices);
    if (noticeView)
        noticeView->setNotices(notices);
}

void KvMainWindowExt::collectNotices(KvNotices &list)
{
    // Nothing is collected while no configuration is open. onNoticesUpdated is still emitted, then
    // with an empty list.
    if (manager && manager->isOpen())
        guardedSlot("getNotices", [&] {
            manager->configuration()->getNotices(list);
            checkLastSavedWith(list);
        });
    emit onNoticesUpdated(list);
}

void KvMainWindowExt::adjustNotices(KvNotices &) {}

QString KvMainWindowExt::noticesSummary() const
{
    // Requires a manager. Both the save confirmation and the notice check rely on this text.
    return manager->configuration()->noticesText();
}

QString KvMainWindowExt::openFileFilter() const
{
    // The manager's extension is pasted straight after "*", as in "*<extension>".
    return tr("Configurator files (*%1);;All files (*.*)").arg(manager->fileExtension());
}

QString KvMainWindowExt::importFileFilter() const
{
    return openFileFilter();
}

QString KvMainWindowExt::windowTitlePrefix() const
{
    return {};
}

bool KvMainWindowExt::recentFilesEnabled() const
{
    return true;
}

bool KvMainWindowExt::hasNoticeList() const
{
    return true;
}

bool KvMainWindowExt::noticesPreventSaving() const
{
    return false;
}

bool KvMainWindowExt::confirmNoticesBeforeSaving() const
{
    return true;
}

bool KvMainWindowExt::reopenLastFile() const
{
    return false;
}

bool KvMainWindowExt::hasUndoStack() const
{
    return true;
}

bool KvMainWindowExt::keepsUndoStorage() const
{
    return false;
}

KvErrorInfo KvMainWindowExt::commandLineResult(const KvErrorInfo &result)
{
    // Ends the event loop with exit code 1 on an error. The caller always gets success back either
    // way.
    if (result.isError())
        QCoreApplication::exit(1);
    return KvErrorInfo::success();
}

void KvMainWindowExt::gotoLocation(const KvLocation *) {}

bool KvMainWindowExt::canNew()
{
    // New, Open and Close all need the same unsaved-changes answer before they may continue.
    return maybeSave();
}

bool KvMainWindowExt::canOpen()
{
    return maybeSave();
}

bool KvMainWindowExt::canClose()
{
    return maybeSave();
}

bool KvMainWindowExt::canImport()
{
    return manager->isOpen();
}

bool KvMainWindowExt::canSave()
{
    // The on-disk change check runs first, so a refused overwrite skips the notice question.
    return confirmOverwriteChangedFile() && confirmNotices(false);
}

bool KvMainWindowExt::canSaveAs()
{
    return confirmNotices(false);
}

bool KvMainWindowExt::canExport()
{
    // Export words its notice question with "export" instead of "save".
    return confirmNotices(true);
}

bool KvMainWindowExt::reservedQuery() const
{
    return false;
}

void KvMainWindowExt::createNewConfig()
{
    manager->newConfiguration();
}

void KvMainWindowExt::updateActions()
{
    // Refreshes the notices and the modified mark before the enabled states are set.
    updateModified();
    const bool open = manager->isOpen();
    const bool locked = manager->isLockedToFile();
    // A locked window can still save to its file, but it can neither close it nor save it
    // somewhere else.
    actionClose->setEnabled(open && !locked);
    actionSaveAs->setEnabled(open && !locked);
    actionSave->setEnabled(open);
    actionExport->setEnabled(open);
    actionImport->setEnabled(open);
    actionOpenContainingFolder->setEnabled(manager->hasFilePath());
}

void KvMainWindowExt::updateWindowTitle()
{
    QString name;
    if (manager)
        name = QDir::cleanPath(manager->hasFilePath() ? manager->filePath() : tr("Untitled"));
    // For example, an empty prefix and the path "/a/b/../c" give "/a/c[*] - <display name>".
    // Without a manager the name part is empty.
    setWindowTitle(tr("%1%2[*] - %3").arg(windowTitlePrefix(), name, QGuiApplication::applicationDisplayName()));
}

void KvMainWindowExt::updateUi()
{
    updateActions();
    updateWindowTitle();
    clearStatusMessage();
}

// ---- file operations ----

QString KvMainWindowExt::openVerb(bool importMode)
{
    return importMode ? tr("import") : tr("open");
}

QString KvMainWindowExt::openTitle(bool importMode)
{
    return importMode ? tr("Import") : tr("Open");
}

QString KvMainWindowExt::saveVerb(bool exportMode)
{
    return exportMode ? tr("export") : tr("save");
}

QString KvMainWindowExt::saveTitle(bool exportMode)
{
    return exportMode ? tr("Export") : tr("Save");
}

int KvMainWindowExt::askUser(QMessageBox::Icon icon, const QString &text, QMessageBox::StandardButtons buttons)
{
    // Paths and notice texts come from files: never read as rich text.
    return showPlainMessage(this, icon, text, QString(), buttons);
}

void KvMainWindowExt::showCritical(const QString &text)
{
    if (text.isEmpty())
        return;
    askUser(QMessageBox::Critical, text, QMessageBox::Ok);
}

void KvMainWindowExt::showErrorInfo(const QString &prefix, const KvErrorInfo &error)
{
    // Code 0 means success, and an empty message means a silent cancel. For example, a dismissed
    // file dialog returns (-1, "") and shows nothing.
    if (error.code() == 0 || error.message().isEmpty())
        return;
    qCWarning(lcLocal).noquote() << prefix << error.message();
    showCritical(prefix + error.message());
}

void KvMainWindowExt::reportSaveResult(const KvConfigSaveResult &result)
{
    // Status 1 is a configuration save failure and status 3 a design-file failure. Status 4, from
    // a cancelled Save As dialog, carries an empty message and returns here. Any other non-zero
    // status, such as 2, falls through to the code-generation warning.
    if (result.status == 0 || result.error.message().isEmpty())
        return;
    switch (result.status) {
    case 1:
        showErrorInfo(tr("Failed to save the configuration.\n"), result.error);
        return;
    case 3:
        showErrorInfo(tr("Failed to save the design.velden file.\n"), result.error);
        return;
    default:
        break;
    }
    qCWarning(lcLocal).noquote() << "Code generation failed:" << result.error.message();
    // The detailed text holds the full error message, which is plain text, while the main text
    // stays short rich text.
    QMessageBox box(QMessageBox::Warning, QGuiApplication::applicationDisplayName(),
                    tr("<p>File successfully saved but there were errors generating the configuration code.</p>"),
                    QMessageBox::Ok, this);
    box.setTextFormat(Qt::RichText);
    box.setDetailedText(result.error.message());
    box.exec();
}

KvErrorInfo KvMainWindowExt::newConfig()
{
    // A new or closed configuration drops the code-generation retry question that maybeSave would
    // otherwise ask.
    codeGenerationFailed = false;
    return guarded("newConfiguration", [this] {
        manager->newConfiguration();
        return KvErrorInfo::success();
    });
}

KvErrorInfo KvMainWindowExt::closeConfig()
{
    codeGenerationFailed = false;
    return guarded("closeConfiguration", [this] {
        manager->closeConfiguration();
        return KvErrorInfo::success();
    });
}

KvErrorInfo KvMainWindowExt::openConfigWithDialog()
{
    codeGenerationFailed = false;
    return openWithDialog(false);
}

KvErrorInfo KvMainWindowExt::importConfigWithDialog()
{
    // Unlike opening, importing keeps codeGenerationFailed as it is.
    return openWithDialog(true);
}

KvErrorInfo KvMainWindowExt::openWithDialog(bool importMode)
{
    const QString filter = importMode ? importFileFilter() : openFileFilter();
    const QString caption = tr("%1 Configuration File").arg(openTitle(importMode));
    const QString path = QFileDialog::getOpenFileName(this, caption, manager->defaultDirectory(), filter);
    // The same silent-cancel result as loadConfig gives for an empty path.
    if (path.isEmpty())
        return KvErrorInfo(-1, QString());
    return openConfig(path, importMode);
}

KvErrorInfo KvMainWindowExt::openConfig(const QString &path, bool importMode)
{
    const KvErrorInfo result = loadConfig(path, importMode);
    // The title and actions are updated before the error box, so the window already shows its real
    // state while the box is open.
    updateUi();
    showErrorInfo(tr("Failed to %1 the configuration.\n").arg(openVerb(importMode)), result);
    return result;
}

KvErrorInfo KvMainWindowExt::loadConfig(const QString &path, bool importMode)
{
    // The wait cursor and the elapsed-time logger are scoped objects, so they end on every return
    // path.
    KvWaitCursor waitCursor;
    KvElapsedTimeLogger elapsed(0, QStringLiteral("loadConfig: %1").arg(path));
    if (path.isEmpty())
        return KvErrorInfo(-1, QString());
    const QString absolute = QFileInfo(path).absoluteFilePath();
    showStatusMessage(tr("Loading %1...", "General status in status bar").arg(absolute));
    enableUpdates(false);
    const KvErrorInfo result = guarded("load", [&] {
        return importMode ? manager->importFile(absolute) : manager->load(absolute);
    });
    enableUpdates(true);
    if (result.isError()) {
        // A file that fails to load is dropped from the recent list. On success the manager's
        // recent entry is recorded, not the path that was passed in.
        removeRecentFile(absolute);
        return result;
    }
    addRecentFile(manager->recentFileEntry());
    return result;
}

void KvMainWindowExt::openFileByPath(const QString &path, bool importMode)
{
    if (path.isEmpty())
        return;
    if (importMode ? canImport() : canOpen())
        openConfig(path, importMode);
}

KvConfigSaveResult KvMainWindowExt::saveConfig()
{
    // A configuration that was never saved goes through the Save As dialog instead.
    if (!manager->hasFilePath())
        return saveConfigAs(false);
    showStatusMessage(tr("Saving %1...").arg(manager->filePath()));
    onSaveStarted();
    KvConfigSaveResult result;
    const KvErrorInfo thrown = guarded("save", [&] {
        result = manager->save();
        return KvErrorInfo::success();
    });
    if (thrown.isError())
        result = {1, thrown};
    // Status 2 sets the flag, so the next maybeSave offers to retry code generation even when
    // nothing has changed since.
    codeGenerationFailed = result.status == 2;
    onSaveFinished();
    // Any non-zero status returns before the design file is written, so the modified flag stays
    // set.
    if (result.status != 0)
        return result;
    const KvErrorInfo designResult = saveDesignFile();
    if (designResult.isError())
        return {3, designResult};
    manager->configuration()->setModified(false);
    addRecentFile(manager->recentFileEntry());
    return result;
}

KvConfigSaveResult KvMainWindowExt::saveConfigAs(bool exportMode)
{
    const QString filter = tr("Configurator files (*%1);;All files (*.*)").arg(manager->fileExtension());
    const QString caption = tr("%1 Configuration File").arg(saveTitle(exportMode));
    QString path = QFileDialog::getSaveFileName(this, caption, manager->defaultDirectory(), filter);
    if (path.isEmpty())
        return {4, KvErrorInfo(-1, QString())};
    // When the path lacks the extension (checked without regard to case), the manager's extension
    // is appended unchanged.
    if (!hasFileExtension(path, manager->fileExtension(), Qt::CaseInsensitive))
        path += manager->fileExtension();
    showStatusMessage(tr("%1 %2...").arg(saveTitle(exportMode), path));
    onSaveStarted();
    KvConfigSaveResult result;
    const KvErrorInfo thrown = guarded(exportMode ? "export" : "save as", [&] {
        if (exportMode) {
            const KvErrorInfo error = manager->exportFile(path);
            // exportFile only returns error info, so an export can only end with status 0 or 1.
            result = {error.isError() ? 1 : 0, error};
        } else {
            result = manager->saveAs(path);
        }
        return KvErrorInfo::success();
    });
    if (thrown.isError())
        result = {1, thrown};
    // Only a real Save As affects the retry flag. An export leaves it unchanged.
    if (!exportMode)
        codeGenerationFailed = result.status == 2;
    onSaveFinished();
    if (result.status == 0) {
        if (!exportMode) {
            const KvErrorInfo designResult = saveDesignFile();
            if (designResult.isError())
                return {3, designResult};
            manager->configuration()->setModified(false);
        }
        // After an export this is still the configuration's own file.
        addRecentFile(manager->recentFileEntry());
    }
    return result;
}

KvErrorInfo KvMainWindowExt::exportConfig()
{
    // Only the error info is kept. A non-zero status with an empty message therefore shows nothing
    // in on_actionExportConfigTriggered.
    return saveConfigAs(true).error;
}

KvErrorInfo KvMainWindowExt::saveConfigError()
{
    return saveConfig().error;
}

KvErrorInfo KvMainWindowExt::saveDesignFile()
{
    return KvErrorInfo::success();
}

bool KvMainWindowExt::maybeSave()
{
    // A failed code generation asks to retry even when nothing changed since.
    if (!codeGenerationFailed && !isModified())
        return true;
    const QString question =
        codeGenerationFailed ? tr("Code generation failed on the last save.\nDo you want to retry code generation?")
                             : tr("The configuration has been modified.\nDo you want to save your changes?");
    const int answer =
        askUser(QMessageBox::Question, question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // Cancel stops the pending command, while No lets it go on and discards the changes.
    if (answer == QMessageBox::Cancel)
        return false;
    if (answer == QMessageBox::No)
        return true;
    // Answering Yes still needs the notices and the overwrite check to pass. Refusing either one
    // keeps the changes and stops the command.
    if (!confirmNotices(false) || !confirmOverwriteChangedFile())
        return false;
    const KvConfigSaveResult result = saveConfig();
    updateUi();
    if (result.status != 0) {
        reportSaveResult(result);
        return false;
    }
    return true;
}

bool KvMainWindowExt::confirmNotices(bool exportMode)
{
    // Moving the focus away and back commits a pending edit before the notices are read.
    if (QWidget *focused = QApplication::focusWidget()) {
        focused->clearFocus();
        focused->setFocus(Qt::OtherFocusReason);
    }
    QString text = noticesSummary();
    // No notices means nothing to confirm.
    if (text.isEmpty())
        return true;
    const bool errors = noticesPreventSaving();
    // When notices do not block saving and no confirmation is wanted, saving goes ahead without a
    // question.
    if (!errors && !confirmNoticesBeforeSaving())
        return true;
    const QString plural = manager->configuration()->mostSevereNoticeType().pluralName().toLower();
    // The heading names the plural of the most severe notice type, in lower case, followed by the
    // summary text.
    text = tr("The configuration contains ") + plural + tr(":\n") + text;
    if (errors) {
        showCritical(text + tr("\nPlease fix them in order to save the configuration."));
        return false;
    }
    text += tr("\nDo you want to %1 the configuration?").arg(saveVerb(exportMode));
    return askUser(QMessageBox::Warning, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool KvMainWindowExt::confirmOverwriteChangedFile()
{
    // Asks only when the manager reports that the file changed on disk.
    if (!manager->fileChangedOnDisk())
        return true;
    const QString question = tr("Date/time of file '%1' changed. Rewrite anyway?").arg(manager->filePath());
    return askUser(QMessageBox::Question, question, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

bool KvMainWindowExt::pasteConfig(const QString &text)
{
    // Only text starting with "<?xml" counts as a configuration. Anything else is refused without
    // a message.
    if (!text.startsWith(QLatin1String("<?xml")))
        return false;
    KvConfigurationBase *configuration = manager->configuration();
    // The configuration's loading flag stays set for the whole load and is cleared before the
    // modified flag and the change signal are set, so those go through the normal path.
    configuration->loading = true;
    showStatusMessage(tr("Paste config"));
    loadConfigurationData(text.toUtf8());
    configuration->loading = false;
    configuration->setModified(true);
    emit configuration->configurationChanged(tr("Paste config"), -850);
    clearStatusMessage();
    return true;
}

void KvMainWindowExt::checkLastSavedWith(KvNotices &list)
{
    const KvLastSavedWithInfo last = manager->lastSavedWithInfo();
    const KvLastSavedWithInfo current = manager->currentSavedWithInfo();
    // Nothing is added for an unsaved configuration, or when both the application and the version
    // match. The origin is not compared.
    if (!manager->hasFilePath() || (last.application == current.application && last.version == current.version))
        return;
    // The notice points at the file name only, with no further location parts.
    auto location = std::make_shared<KvGenericLocation>(QFileInfo(manager->filePath()).fileName(), QStringList());
    list.append(KvNotice(KvNoticeType::info(), std::move(location),
                         tr("The configuration file was last saved with a different version of the configurator "
                            "than will be used to perform code generation on save. Last saved with: %1. "
                            "Current: %2.")
                             .arg(lastSavedWithText(last), lastSavedWithText(current)),
                         {}));
}

QString KvMainWindowExt::lastSavedWithText(const KvLastSavedWithInfo &info)
{
    const char *context = "KvLastSavedWithInfo";
    // A negative major version means unknown. Without application and origin this gives "[Unknown
    // application] [Unknown version]".
    const QString version = info.version.major < 0 ? QCoreApplication::translate(context, "[Unknown version]")
                                                   : versionToString(info.version, true);
    const QString application =
        info.application.isEmpty() ? QCoreApplication::translate(context, "[Unknown application]") : info.application;
    const QString base = QStringLiteral("%1 %2").arg(application, version);
    if (info.origin.isEmpty())
        return base;
    // One substitution, so a '%' in the recorded texts is never read as a placeholder.
    return QCoreApplication::translate(context, "'%1' from '%2'").arg(base, info.origin);
}

// ---- slots ----

void KvMainWindowExt::on_actionResetViewTriggered()
{
    // Returns to the layout captured before any settings were restored.
    restoreState(initialState, 0);
}

QString KvMainWindowExt::commandLineText(QChar separator) const
{
    return QCoreApplication::arguments().join(separator);
}

void KvMainWindowExt::on_actionShowAppArgsTriggered() const
{
    QMessageBox box(QMessageBox::Information, QGuiApplication::applicationDisplayName(),
                    QStringLiteral("Program starts with command line:\n%1").arg(commandLineText(QLatin1Char('\n'))),
                    QMessageBox::Ok, const_cast<KvMainWindowExt *>(this));
    // Plain text, because the arguments may contain characters that rich text would interpret.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// Empty hooks: the three chord shortcuts do nothing until a derived window overrides them.
void KvMainWindowExt::on_actionCopyConfigTriggered() const {}

void KvMainWindowExt::on_actionPasteConfigTriggered() {}

void KvMainWindowExt::on_actionDebugFunctionTriggered() {}

void KvMainWindowExt::on_actionNewConfigTriggered()
{
    guardedAction("New", [this] {
        if (!canNew())
            return;
        showErrorInfo(tr("Failed to create new configuration.\n"), newConfig());
        updateUi();
    });
}

void KvMainWindowExt::on_actionOpenConfigTriggered()
{
    guardedAction("Open", [this] {
        if (!canOpen())
            return;
        openConfigWithDialog();
        updateUi();
    });
}

void KvMainWindowExt::on_actionCloseConfigTriggered()
{
    guardedAction("Close", [this] {
        if (!canClose())
            return;
        showErrorInfo(tr("Failed to close the configuration.\n"), closeConfig());
        updateUi();
    });
}

void KvMainWindowExt::on_actionImportConfigTriggered()
{
    guardedAction("Import", [this] {
        if (!canImport())
            return;
        importConfigWithDialog();
        updateUi();
    });
}

void KvMainWindowExt::on_actionSaveConfigTriggered()
{
    guardedAction("Save", [this] {
        // No file path means Save As, which runs its own canSaveAs check. The on-disk change check
        // is therefore skipped.
        if (!manager->hasFilePath()) {
            on_actionSaveAsConfigTriggered();
            return;
        }
        if (!canSave())
            return;
        reportSaveResult(saveConfig());
        updateUi();
    });
}

void KvMainWindowExt::on_actionSaveAsConfigTriggered()
{
    guardedAction("Save As", [this] {
        if (!canSaveAs())
            return;
        reportSaveResult(saveConfigAs(false));
        updateUi();
    });
}

void KvMainWindowExt::on_actionExportConfigTriggered()
{
    guardedAction("Export", [this] {
        if (!canExport())
            return;
        // Reports only the error part. A cancelled dialog gives an empty message and stays silent.
        showErrorInfo(tr("Failed to export the configuration.\n"), exportConfig());
        updateUi();
    });
}

void KvMainWindowExt::on_actionOpenContainingFolderTriggered()
{
    guardedAction("Open containing folder", [this] {
        if (manager->hasFilePath())
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(manager->filePath()).absolutePath()));
    });
}

void KvMainWindowExt::on_linkActivated(QString link)
{
    // Only the "#open" and "#new" links are handled. Any other link is ignored.
    if (link == QLatin1String("#open"))
        on_actionOpenConfigTriggered();
    else if (link == QLatin1String("#new"))
        on_actionNewConfigTriggered();
}

void KvMainWindowExt::onSaveStarted() {}

void KvMainWindowExt::onSaveFinished() {}

void KvMainWindowExt::gotoNotice(KvNotice notice)
{
    // The base gotoLocation does nothing, so navigation needs an override.
    gotoLocation(notice.location().get());
}

void KvMainWindowExt::onConfigModifiedChanged()
{
    updateModified();
}

void KvMainWindowExt::commitEdits()
{
    // Skipped while notices are refreshed. Moving the focus away and back commits the focused
    // editor's pending value.
    if (!notRefreshing)
        return;
    if (QWidget *focused = QApplication::focusWidget()) {
        focused->clearFocus();
        focused->setFocus(Qt::OtherFocusReason);
    }
}

QMenu *KvMainWindowExt::createPopupMenu()
{
    // QMainWindow may return no menu. One is then created, so Reset View is always offered.
    QMenu *menu = QMainWindow::createPopupMenu();
    if (!actionResetView)
        return menu;
    if (menu)
        menu->addSeparator();
    else
        menu = new QMenu(this);
    menu->addAction(actionResetView);
    return menu;
}

void KvMainWindowExt::addEditMenu()
{
    // Placed just before Help through the base anchor.
    editMenu = addMenuBeforeHelp(tr("&Edit"));
}

void KvMainWindowExt::restoreUndoStorage()
{
    // Undo history is not reloaded for a window locked to a file given on the command line.
    if (undoStack && keepsUndoStorage() && !manager->isLockedToFile())
        undoStack->loadUndoStorage();
}

QString KvMainWindowExt::designFilesFilter() const
{
    return tr("Design files (*.velden)");
}

QString KvMainWindowExt::fileNameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

// ---- events ----

void KvMainWindowExt::closeEvent(QCloseEvent *event)
{
    // A guard that throws keeps the window: nothing unsaved is lost.
    bool mayClose = false;
    guardedAction("Close window", [&] { mayClose = maybeSave(); });
    if (!mayClose) {
        event->ignore();
        return;
    }
    // The base closeEvent saves the settings. Because that happens before closeConfig,
    // lastFileName still refers to the open file.
    event->accept();
    KvMainWindow::closeEvent(event);
    closeConfig();
}

Qt::DropAction KvMainWindowExt::dropActionFor(QDropEvent *) const
{
    return Qt::CopyAction;
}

QString KvMainWindowExt::acceptedDropFile(QDropEvent *event)
{
    const QMimeData *mime = event->mimeData();
    // Drops are accepted only while Open is enabled, so a locked window refuses them. Local file
    // URLs are preferred over plain text, and the first candidate that canOpenFile accepts wins.
    if (mime && actionOpen && actionOpen->isEnabled()) {
        QStringList candidates;
        if (mime->hasUrls()) {
            for (const QUrl &url : mime->urls())
                if (url.isLocalFile())
                    candidates << url.toLocalFile();
        } else if (mime->hasText()) {
            candidates << mime->text();
        }
        for (const QString &path : std::as_const(candidates)) {
            if (canOpenFile(path)) {
                event->setDropAction(dropActionFor(event));
                event->accept();
                return path;
            }
        }
    }
    // Ignoring the event shows the "not allowed" cursor and blocks the drop.
    event->ignore();
    return {};
}

void KvMainWindowExt::dragEnterEvent(QDragEnterEvent *event)
{
    acceptedDropFile(event);
}

void KvMainWindowExt::dragMoveEvent(QDragMoveEvent *event)
{
    acceptedDropFile(event);
}

void KvMainWindowExt::dropEvent(QDropEvent *event)
{
    const QString dropped = acceptedDropFile(event);
    if (dropped.isEmpty())
        return;
    guardedAction("Drop", [&] {
        // A link drop means import and any other drop means open. The base dropActionFor always
        // answers copy, so here a drop always opens the file.
        openFileByPath(QFileInfo(dropped).absoluteFilePath(), dropActionFor(event) == Qt::LinkAction);
    });
}

bool KvMainWindowExt::nativeEvent(const QByteArray &eventType, void *message, qintptr *result)
{
    // There is no DPI-change window message on Linux; screen changes reach Qt directly.
    return QWidget::nativeEvent(eventType, message, result);
}

} // namespace velden::config_toolkit
