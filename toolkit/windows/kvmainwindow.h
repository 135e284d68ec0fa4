#pragma once

#include <QMainWindow>
#include <QStringList>
#include <QUrl>

#include <vector>

class QAction;
class QCoreApplication;
class QMenu;
class QSettings;

namespace velden::config_toolkit {

class KvCommandLineOptions;

/// The frame of every main window of the toolkit: title and "Ready", the File menu
/// ending with Exit, the Help menu with the help documents found beside the program
/// and About, action factories and insertion points for derived windows, saved
/// geometry and dock layout, and the command line handled on the event loop's first turn.
class KvMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit KvMainWindow(QWidget *parent = nullptr);
    ~KvMainWindow() override;

    /// Stores interactive, hooks the application's aboutToQuit, restores the settings
    /// unless skipped and, when interactive, defers the command-line step.
    virtual void initFromCommandLine(QCoreApplication *app, const KvCommandLineOptions &options,
                                     bool skipRestoreSettings, bool interactive);
    virtual void initFromCommandLine(QCoreApplication *app, const KvCommandLineOptions &options,
                                     bool skipRestoreSettings);
    /// Nothing in the base; derived windows open what the command line names.
    virtual void handleCommandLine(const KvCommandLineOptions &options);
    virtual void saveSettings();
    virtual void restoreSettings();
    /// The application's one settings object.
    virtual QSettings *settings();

    static QAction *createNewAction(QObject *parent);
    static QAction *createOpenAction(QObject *parent);
    static QAction *createSaveAction(bool enabled, QObject *parent);
    static QAction *createCloseAction(bool enabled, QObject *parent);
    static QAction *createOpenInExplorerAction(bool enabled, QObject *parent);

    static void showAboutBox(QWidget *parent, const QStringList &logFiles);
    /// The About box's rich text without the log lines.
    static QString aboutText();
    /// One "Log(s):" paragraph linking every path; empty for no path.
    static QString logFilesHtml(const QStringList &logFiles);
    /// The name shown in the About action and box.
    static QString applicationTitle();

    bool isInteractive() const { return interactive; }

protected slots:
    /// Marks the application as closing ("isClosing").
    virtual void aboutToQuit();
    /// Opens the first help document, if any.
    void viewHelp();

protected:
    void closeEvent(QCloseEvent *event) override;

    QMenu *addMenuBeforeHelp(const QString &title);
    void insertFileMenuAction(QAction *action);
    QAction *insertFileMenuSeparator();
    QAction *insertFileMenuSubmenu(QMenu *menu);
    void insertHelpMenuAction(QAction *action);
    /// Opens the URL; a failure is reported in a box.
    void openDocument(const QUrl &url);

    QStringList logFiles;
    QMenu *fileMenu = nullptr;
    QMenu *helpMenu = nullptr;
    QAction *exitAction = nullptr;
    std::vector<QAction *> helpActions;
    QAction *aboutAction = nullptr;
    QAction *menuBarSeparator = nullptr;
    QAction *fileMenuSeparator = nullptr;
    QAction *helpMenuSeparator = nullptr;
    bool interactive = true;

private slots:
    void about();

private:
    void createActions();
    void createMenus();
    void connectReadyMessage();
    void showReadyIfIdle();
    void commandLineStep(const KvCommandLineOptions &options);
};

} // namespace velden::config_toolkit
