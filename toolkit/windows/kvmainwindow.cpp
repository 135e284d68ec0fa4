/*
 * Builds the toolkit's standard main window: a title with a modified marker, a File menu that ends
 * with Exit, and a Help menu that holds the help documents found beside the program plus About.
 * Its separators are kept as anchors, so derived windows can insert items before Exit, before
 * About, or before the Help menu. initFromCommandLine stores the interactive flag, restores the
 * saved geometry and dock layout, and defers the command line to the event loop's first turn.
 * Closing the window writes the geometry back. A "Ready" text fills the status bar whenever it
 * would otherwise be empty.
 */
#include "toolkit/windows/kvmainwindow.h"

#include "toolkit/core/kvappsettings.h"
#include "toolkit/core/kvtoolkiticons.h"
#include "toolkit/core/logcategories.h"
#include "toolkit/windows/kvcommandlineoptions.h"
#include "toolkit/core/kvplainmessagebox.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>

#include <cmath>
#include <exception>

namespace velden::config_toolkit {

namespace {

// The same group name is used by the extended window, so its keys and these share one settings
// group.
const char kSettingsGroup[] = "KvMainWindow";

QString slashed(const QString &text)
{
    return QDir::fromNativeSeparators(text);
}

const QIcon &exitIcon()
{
    static const QIcon icon = QIcon::fromTheme(QStringLiteral("application-exit"));
    return icon;
}

const QIcon &helpIcon()
{
    static const QIcon icon = QIcon::fromTheme(QStringLiteral("help-contents"));
    return icon;
}

QAction *makeAction(QObject *parent, const QString &text, const QString &shortcut, const QString &statusTip)
{
    auto *action = new QAction(text, parent);
    if (!shortcut.isEmpty())
        action->setShortcut(QKeySequence(shortcut));
    action->setStatusTip(statusTip);
    return action;
}

// The help documents beside the program, never in the working folder.
QStringList helpDocuments()
{
    // Only the two fixed candidates are checked, and in this order. When both exist, the HTML
    // index comes first and so receives F1.
    const QDir folder(QCoreApplication::applicationDirPath());
    const QString baseName = QFileInfo(QCoreApplication::applicationFilePath()).baseName();
    QStringList documents;
    for (const QString &candidate :
         {folder.filePath(QStringLiteral("docs/help/index.html")),
          folder.filePath(QStringLiteral("docs/%1.pdf").arg(baseName))}) {
        if (QFile::exists(candidate))
            documents.append(candidate);
    }
    return documents;
}

QString propertyOr(const char *name, const QString &fallback)
{
    // Without an application object, or when the property was never set, the value is invalid and
    // the fallback is returned.
    const QVariant value = QCoreApplication::instance() ? QCoreApplication::instance()->property(name) : QVariant();
    return value.isValid() ? value.toString() : fallback;
}

QString buildYear()
{
    // __DATE__ has the form "Mmm dd yyyy", so its last four characters are the build year.
    static const QString year = QString::fromLatin1(__DATE__).right(4);
    return year;
}

int halfRounded(int value)
{
    // Rounds half away from zero: 1365 gives 682.5, which becomes 683.
    return int(std::lround(value / 2.0));
}

} // namespace

KvMainWindow::KvMainWindow(QWidget *parent) : QMainWindow(parent)
{
    // "[*]" is Qt's placeholder for the modified mark. It is shown only while
    // setWindowModified(true) is in effect.
    setWindowTitle(tr("Untitled[*] - %1").arg(QGuiApplication::applicationDisplayName()));
    createActions();
    createMenus();
    // Runs while interactive still has its default of true, so the connection is always made.
    // showReadyIfIdle checks the flag again in case initFromCommandLine later turns it off.
    connectReadyMessage();
    setUnifiedTitleAndToolBarOnMac(true);
}

KvMainWindow::~KvMainWindow() = default;

void KvMainWindow::createActions()
{
    exitAction = makeAction(this, tr("E&xit"), tr("Alt+F4"), tr("Exit the application."));
    exitAction->setIcon(exitIcon());
    connect(exitAction, &QAction::triggered, this, &QWidget::close);

    const QStringList documents = helpDocuments();
    for (int i = 0; i < documents.size(); ++i) {
        const QString &path = documents.at(i);
        QString text;
        // With one document the entry is plain "&View Help". With two, the upper-cased suffix
        // tells them apart, for example "&View Help (HTML)" and "View Help (PDF)". Only the first
        // entry gets the mnemonic and F1.
        if (documents.size() == 1) {
            text = tr("&View Help");
        } else {
            const QString suffix = QFileInfo(path).suffix().toUpper();
            text = i == 0 ? tr("&View Help (%1)").arg(suffix) : tr("View Help (%1)").arg(suffix);
        }
        QAction *action = makeAction(this, text, i == 0 ? tr("F1") : QString(), tr("Show the help documentation."));
        action->setIcon(helpIcon());
        const QUrl url = QUrl::fromLocalFile(path);
        // The action is the connection's context, so the lambda stops being called once the action
        // is destroyed.
        connect(action, &QAction::triggered, action, [this, url] { openDocument(url); });
        helpActions.push_back(action);
    }

    aboutAction = makeAction(this, tr("&About %1").arg(applicationTitle()), QString(),
                             tr("Show the %1 About box.").arg(applicationTitle()));
    aboutAction->setIcon(windowIcon());
    connect(aboutAction, &QAction::triggered, this, &KvMainWindow::about);
}

void KvMainWindow::createMenus()
{
    fileMenu = menuBar()->addMenu(tr("&File"));
    // This separator stays directly above Exit and is the anchor that insertFileMenuAction,
    // insertFileMenuSeparator and insertFileMenuSubmenu insert before.
    fileMenuSeparator = fileMenu->addSeparator();
    fileMenu->addAction(exitAction);

    // An invisible anchor between File and Help. addMenuBeforeHelp inserts menus in front of it,
    // so added menus always sit left of Help.
    menuBarSeparator = menuBar()->addSeparator();

    helpMenu = menuBar()->addMenu(tr("&Help"));
    for (QAction *action : helpActions)
        helpMenu->addAction(action);
    // Anchor above About, where insertHelpMenuAction places extra help entries.
    helpMenuSeparator = helpMenu->addSeparator();
    helpMenu->addAction(aboutAction);
}

void KvMainWindow::connectReadyMessage()
{
    if (interactive)
        connect(statusBar(), &QStatusBar::messageChanged, this, [this] { showReadyIfIdle(); });
}

void KvMainWindow::showReadyIfIdle()
{
    // Only an empty status bar is filled, so a message set by other code is not overwritten.
    if (interactive && statusBar()->currentMessage().isEmpty())
        statusBar()->showMessage(tr("Ready"));
}

QAction *KvMainWindow::createNewAction(QObject *parent)
{
    // Each icon is built once per process and shared by every action these factories create.
    static const QIcon icon = fixedThemeIcon(QStringLiteral("vrk-new"), QStringLiteral("new"));
    QAction *action = makeAction(parent, tr("&New..."), tr("Ctrl+N"), tr("Create a new design file."));
    action->setIcon(icon);
    return action;
}

QAction *KvMainWindow::createOpenAction(QObject *parent)
{
    static const QIcon icon = fixedThemeIcon(QStringLiteral("vrk-open"), QStringLiteral("open"));
    QAction *action = makeAction(parent, tr("&Open..."), tr("Ctrl+O"), tr("Open an existing design file."));
    action->setIcon(icon);
    return action;
}

QAction *KvMainWindow::createSaveAction(bool enabled, QObject *parent)
{
    static const QIcon icon = fixedThemeIcon(QStringLiteral("vrk-save"), QStringLiteral("save"));
    QAction *action = makeAction(parent, tr("&Save"), tr("Ctrl+S"), tr("Save file."));
    action->setIcon(icon);
    action->setEnabled(enabled);
    return action;
}

QAction *KvMainWindow::createCloseAction(bool enabled, QObject *parent)
{
    QAction *action = makeAction(parent, tr("&Close"), tr("Ctrl+W"), tr("Close the open design file."));
    action->setEnabled(enabled);
    return action;
}

QAction *KvMainWindow::createOpenInExplorerAction(bool enabled, QObject *parent)
{
    QAction *action =
        makeAction(parent, tr("Open in S&ystem Explorer"), QString(),
                   tr("Opens the containing folder in the system explorer for the currently open file."));
    action->setEnabled(enabled);
    return action;
}

QMenu *KvMainWindow::addMenuBeforeHelp(const QString &title)
{
    auto *menu = new QMenu(title, this);
    menuBar()->insertMenu(menuBarSeparator, menu);
    return menu;
}

void KvMainWindow::insertFileMenuAction(QAction *action)
{
    fileMenu->insertAction(fileMenuSeparator, action);
}

QAction *KvMainWindow::insertFileMenuSeparator()
{
    return fileMenu->insertSeparator(fileMenuSeparator);
}

QAction *KvMainWindow::insertFileMenuSubmenu(QMenu *menu)
{
    return fileMenu->insertMenu(fileMenuSeparator, menu);
}

void KvMainWindow::insertHelpMenuAction(QAction *action)
{
    helpMenu->insertAction(helpMenuSeparator, action);
}

void KvMainWindow::initFromCommandLine(QCoreApplication *app, const KvCommandLineOptions &options,
                                       bool skipRestoreSettings, bool interactiveMode)
{
    interactive = interactiveMode;
    // A null application simply means no aboutToQuit hook.
    if (app)
        connect(app, &QCoreApplication::aboutToQuit, this, &KvMainWindow::aboutToQuit);
    if (!skipRestoreSettings)
        restoreSettings();
    if (interactive) {
        // The window is the timer's context: a window gone before the first turn of
        // the event loop is not touched.
        const KvCommandLineOptions *record = &options;
        // Only the address of options is captured, so the caller's options object must stay alive
        // until the event loop has run its first turn.
        QTimer::singleShot(0, this, [this, record] { commandLineStep(*record); });
    }
}

void KvMainWindow::initFromCommandLine(QCoreApplication *app, const KvCommandLineOptions &options,
                                       bool skipRestoreSettings)
{
    initFromCommandLine(app, options, skipRestoreSettings, true);
}

void KvMainWindow::handleCommandLine(const KvCommandLineOptions &)
{
}

void KvMainWindow::commandLineStep(const KvCommandLineOptions &options)
{
    // Lets pending paint and layout events run, while keeping out user input, so the window is
    // drawn before a possibly long command-line step.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    statusBar()->showMessage(tr("Initializing application..."));
    QString failure;
    try {
        handleCommandLine(options);
    } catch (const std::exception &e) {
        // The exception text is decoded from the local 8-bit encoding. Any exception type is
        // caught so that nothing escapes into the event loop.
        failure = QString::fromLocal8Bit(e.what());
    } catch (...) {
        failure = tr("unknown error");
    }
    // Clearing the message emits messageChanged, which brings back "Ready" in interactive mode.
    statusBar()->clearMessage();
    if (!failure.isEmpty()) {
        qCWarning(lcLocal) << "Command line handling failed:" << failure;
        showPlainMessage(this, QMessageBox::Critical, tr("The command line could not be handled: %1").arg(failure));
    }
}

QSettings *KvMainWindow::settings()
{
    return KvAppSettings::settings();
}

void KvMainWindow::saveSettings()
{
    QSettings *store = settings();
    store->beginGroup(QLatin1String(kSettingsGroup));
    store->setValue(QStringLiteral("geometry"), saveGeometry());
    // Version 0 is used both here and in restoreSettings. restoreState rejects a state that was
    // saved under a different version.
    store->setValue(QStringLiteral("windowState"), saveState(0));
    store->endGroup();
}

void KvMainWindow::restoreSettings()
{
    QSettings *store = settings();
    qCInfo(lcLocal) << "settingsFileName=" << slashed(store->fileName());
    store->beginGroup(QLatin1String(kSettingsGroup));

    const QByteArray geometryBytes = store->value(QStringLiteral("geometry"), QByteArray()).toByteArray();
    if (!geometryBytes.isEmpty())
        restoreGeometry(geometryBytes);
    // Before the window is shown it may have no screen yet, so the primary screen is used.
    QScreen *current = screen() ? screen() : QGuiApplication::primaryScreen();
    // The default size is used when nothing was saved, or when the saved frame lies wholly off the
    // current screen. For example, an available area of 1920x1040 at x=1920 gives a 960x520 window
    // placed at (2400, 260).
    if (current && (geometryBytes.isEmpty() || !geometry().intersects(current->geometry()))) {
        const QRect available = current->availableGeometry();
        resize(halfRounded(available.width()), halfRounded(available.height()));
        // Centred on the available area including its origin, so a second screen keeps the window.
        move(available.x() + (available.width() - width()) / 2, available.y() + (available.height() - height()) / 2);
    }

    // On first run the current layout is written first, so the following restoreState always
    // receives a state produced by this window.
    if (!store->contains(QStringLiteral("windowState")))
        store->setValue(QStringLiteral("windowState"), saveState(0));
    restoreState(store->value(QStringLiteral("windowState")).toByteArray(), 0);
    store->endGroup();
}

void KvMainWindow::closeEvent(QCloseEvent *event)
{
    saveSettings();
    QWidget::closeEvent(event);
}

void KvMainWindow::aboutToQuit()
{
    // The application property "isClosing" is set to true just before the event loop exits.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->setProperty("isClosing", true);
}

void KvMainWindow::viewHelp()
{
    // Triggers the first help action, so F1 and this slot open the same document.
    if (!helpActions.empty())
        helpActions.front()->trigger();
}

void KvMainWindow::openDocument(const QUrl &url)
{
    if (QDesktopServices::openUrl(url))
        return;
    const QString shown = url.isLocalFile() ? url.toLocalFile() : url.toString();
    // Both the href and the visible text are HTML-escaped, because the message box shows rich
    // text.
    QMessageBox::critical(this, QCoreApplication::applicationName(),
                          tr("Unable to open document: <a href=\"%1\">%2</a>")
                              .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), shown.toHtmlEscaped()),
                          QMessageBox::Ok);
}

void KvMainWindow::about()
{
    showAboutBox(this, logFiles);
}

void KvMainWindow::showAboutBox(QWidget *parent, const QStringList &logFiles)
{
    QMessageBox::about(parent, tr("About"), aboutText() + logFilesHtml(logFiles));
}

QString KvMainWindow::aboutText()
{
    static const QString defaultStartingYear = tr("2018");
    const QString startingYear = propertyOr("startingYear", defaultStartingYear);
    const QString reviseYear = propertyOr("reviseYear", buildYear());
    // When the starting year and the revise year are equal, a single year is shown. Otherwise the
    // two are joined as "start-revise". Either year can be replaced through an application
    // property of the same name.
    const QString years = startingYear == reviseYear ? reviseYear : tr("%1-%2").arg(startingYear, reviseYear);
    return tr("<h2>%1 %2</h2>"
              "<p>Copyright &copy; %3 Tarnhold Systems. All rights reserved.</p>"
              "<p>Visit: <a href=\"https://www.tarnhold.example\">www.tarnhold.example</a></p>")
        .arg(applicationTitle().toHtmlEscaped(), QCoreApplication::applicationVersion().toHtmlEscaped(),
             years.toHtmlEscaped());
}

QString KvMainWindow::logFilesHtml(const QStringList &logFiles)
{
    if (logFiles.isEmpty())
        return QString();
    QString links;
    for (const QString &path : logFiles) {
        // Each path becomes a link to its file URL. The URL is fully encoded and then
        // HTML-escaped.
        links += tr("<p><a href=\"%1\">%2</a><p/>")
                     .arg(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toHtmlEscaped(),
                          path.toHtmlEscaped());
    }
    return tr("<p>Log(s): %1</p>").arg(links);
}

QString KvMainWindow::applicationTitle()
{
    // The value is computed only on the first call. If the property is empty, the application name
    // is stored instead and then kept for every later call.
    static QString title = propertyOr("unsafeApplicationName", QString());
    if (title.isEmpty())
        title = QCoreApplication::applicationName();
    return title;
}

} // namespace velden::config_toolkit
