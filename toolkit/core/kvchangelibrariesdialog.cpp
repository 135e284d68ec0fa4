/*
 * Lets the user edit an ordered list of library file paths. The list starts from the hint
 * libraries, with info bars for the default libraries and a message. Toolbar actions add, edit,
 * delete and move rows, and libraries() reads the rows back. File picks go through a replaceable
 * chooser, and the last chosen path is kept in the shared application settings. A download action
 * asks a device-db provider for a folder and lists the first library file found there. New dialogs
 * copy the provider from one static default.
 */
#include "toolkit/core/kvchangelibrariesdialog.h"

#include "toolkit/core/kvappsettings.h"
#include "toolkit/core/kvdevicelibraries.h"
#include "toolkit/core/kvtoolkiticons.h"
#include "toolkit/core/kvwaitcursor.h"
#include "toolkit/core/logcategories.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QSettings>
#include <QToolBar>
#include <QVBoxLayout>

#include <exception>

namespace velden::config_toolkit {

namespace {
const char kSettingsGroup[] = "KvChangeLibrariesDialog";
const char kLastUsedHintKey[] = "last_used_hint";

// Shared by all dialogs and empty until set. Each dialog copies it when constructed, so
// setDefaultDeviceDbProvider reaches only dialogs made afterwards.
KvChangeLibrariesDialog::DeviceDbProvider &defaultDeviceDbProvider()
{
    static KvChangeLibrariesDialog::DeviceDbProvider provider;
    return provider;
}

// A new parentless label on each call; the toolbar that receives it through addWidget takes it
// over.
QLabel *infoPixmapLabel()
{
    auto *label = new QLabel;
    label->setPixmap(infoIcon().pixmap(QSize(16, 16)));
    return label;
}

QLabel *textLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setMargin(4);
    return label;
}

// Parented to the dialog, so the action is freed with it.
QAction *makeAction(QObject *parent, const QIcon &icon, const QString &toolTip, const QString &objectName)
{
    auto *action = new QAction(parent);
    action->setIcon(icon);
    action->setToolTip(toolTip);
    action->setObjectName(objectName);
    return action;
}
} // namespace

KvChangeLibrariesDialog::KvChangeLibrariesDialog(QStringList hintLibraries, QStringList defaultLibraries,
                                                 const QString &message, QWidget *parent)
    : QDialog(parent), m_hintLibraries(std::move(hintLibraries)), m_defaultLibraries(std::move(defaultLibraries)),
      m_deviceDbProvider(defaultDeviceDbProvider()), m_darkScheme(isDarkColorScheme())
{
    ensureToolkitResources();
    setWindowTitle(tr("Manually Enter Libraries"));

    auto *layout = new QVBoxLayout(this);

    m_defaultLibrariesBar = new QToolBar;
    m_defaultLibrariesBar->setObjectName(QStringLiteral("defaultLibrariesBar"));
    m_defaultLibrariesBar->addWidget(infoPixmapLabel());
    m_defaultLibrariesBar->addWidget(
        textLabel(tr("Default libraries found. If no custom paths are provided the default will be used. "
                     "Default Libraries =\n%1")
                      .arg(m_defaultLibraries.join(QLatin1Char('\n')))));
    layout->addWidget(m_defaultLibrariesBar);
    // The defaults are listed one per line, and the bar shows only when there is at least one.
    m_defaultLibrariesBar->setVisible(!m_defaultLibraries.isEmpty());

    m_messageBar = new QToolBar;
    m_messageBar->setObjectName(QStringLiteral("messageBar"));
    m_messageBar->addWidget(infoPixmapLabel());
    m_messageBar->addWidget(textLabel(message));
    layout->addWidget(m_messageBar);
    m_messageBar->setVisible(!message.isEmpty());

    m_downloadAction = makeAction(this, globeIcon(), tr("Download and include the latest default device-db."),
                                  QStringLiteral("downloadAction"));
    m_addAction = makeAction(this, addIcon(), tr("Add a location."), QStringLiteral("addAction"));
    m_editAction = makeAction(this, editIcon(), tr("Edit the selected location."), QStringLiteral("editAction"));
    m_deleteAction =
        makeAction(this, deleteIcon(), tr("Delete the selected location."), QStringLiteral("deleteAction"));
    m_moveUpAction = makeAction(this, arrowUpIcon(), tr("Move the selected location up in the order."),
                                QStringLiteral("moveUpAction"));
    m_moveDownAction = makeAction(this, arrowDownIcon(), tr("Move the selected location down in the order."),
                                  QStringLiteral("moveDownAction"));

    m_actionsToolBar = new QToolBar;
    m_actionsToolBar->setObjectName(QStringLiteral("actionsToolBar"));
    m_actionsToolBar->setIconSize(QSize(16, 16));
    m_actionsToolBar->addAction(m_downloadAction);
    m_actionsToolBar->addAction(m_addAction);
    m_actionsToolBar->addSeparator();
    m_actionsToolBar->addAction(m_editAction);
    m_actionsToolBar->addAction(m_deleteAction);
    m_actionsToolBar->addAction(m_moveUpAction);
    m_actionsToolBar->addAction(m_moveDownAction);
    layout->addWidget(m_actionsToolBar);

    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("libraryList"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(m_list);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    connect(m_list, &QListWidget::itemSelectionChanged, this, &KvChangeLibrariesDialog::updateActions);
    connect(m_downloadAction, &QAction::triggered, this, &KvChangeLibrariesDialog::downloadLatest);
    connect(m_addAction, &QAction::triggered, this, &KvChangeLibrariesDialog::addLocation);
    connect(m_editAction, &QAction::triggered, this, &KvChangeLibrariesDialog::editLocation);
    connect(m_deleteAction, &QAction::triggered, this, &KvChangeLibrariesDialog::deleteLocation);
    connect(m_moveUpAction, &QAction::triggered, this, [this] { moveLocation(-1); });
    connect(m_moveDownAction, &QAction::triggered, this, [this] { moveLocation(+1); });

    // Nothing is selected yet, so updateActions leaves edit, delete and both moves disabled.
    setHintLibraries(m_hintLibraries);
    updateActions();
}

KvChangeLibrariesDialog::~KvChangeLibrariesDialog() = default;

QStringList KvChangeLibrariesDialog::libraries() const
{
    QStringList result;
    result.reserve(m_list->count());
    // Reads the row texts in their current order, so adds, edits, moves and downloads are all
    // reflected.
    for (int row = 0; row < m_list->count(); ++row)
        result.append(m_list->item(row)->text());
    return result;
}

QSize KvChangeLibrariesDialog::sizeHint() const
{
    const QSize hint = QDialog::sizeHint();
    return QSize(hint.width() * 2, hint.height());
}

void KvChangeLibrariesDialog::setFileChooser(FileChooser chooser)
{
    m_fileChooser = std::move(chooser);
}

void KvChangeLibrariesDialog::setDeviceDbProvider(DeviceDbProvider provider)
{
    m_deviceDbProvider = std::move(provider);
}

void KvChangeLibrariesDialog::setDefaultDeviceDbProvider(DeviceDbProvider provider)
{
    defaultDeviceDbProvider() = std::move(provider);
}

void KvChangeLibrariesDialog::changeEvent(QEvent *event)
{
    // Qt 6.4 reports no colour-scheme change: a palette change that flips the scheme does.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        // Icons are fetched again only when the scheme actually changed; every event still reaches
        // QDialog.
        const bool dark = isDarkColorScheme();
        if (dark != m_darkScheme) {
            m_darkScheme = dark;
            refreshSchemeIcons();
        }
    }
    QDialog::changeEvent(event);
}

// Only these two icons are fetched again; the other actions keep the icons they were made with.
void KvChangeLibrariesDialog::refreshSchemeIcons()
{
    m_deleteAction->setIcon(deleteIcon());
    m_downloadAction->setIcon(globeIcon());
}

// Clears the list before adding, so the hints replace earlier rows. Existence is checked once
// here: a missing path gets the error icon and tooltip until an edit or a download clears them.
void KvChangeLibrariesDialog::setHintLibraries(QStringList lib)
{
    m_list->clear();
    for (const QString &path : lib) {
        auto *item = new QListWidgetItem(path, m_list);
        if (!QFile::exists(path)) {
            item->setIcon(errorIcon());
            item->setToolTip(tr("Not found on disk."));
        }
    }
}

// Example with three rows: row 0 selected disables up and enables down, row 2 disables down. A
// single row disables both moves.
void KvChangeLibrariesDialog::updateActions()
{
    const QList<QListWidgetItem *> selected = m_list->selectedItems();
    const bool any = !selected.isEmpty();
    const int row = any ? m_list->row(selected.first()) : -1;
    m_editAction->setEnabled(any);
    m_deleteAction->setEnabled(any);
    m_moveUpAction->setEnabled(any && row > 0);
    m_moveDownAction->setEnabled(any && row < m_list->count() - 1);
}

QString KvChangeLibrariesDialog::chooseFile(const QString &startPath) const
{
    const QString caption = tr("Select a location.");
    // The filter names every library file name separated by spaces, such as "Library (a b)".
    const QString filter = tr("Library (%1)").arg(libraryFileNames().join(QLatin1Char(' ')));
    // A chooser set through setFileChooser replaces the file dialog entirely.
    if (m_fileChooser)
        return m_fileChooser(caption, startPath, filter);
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), caption, startPath, filter);
}

QString KvChangeLibrariesDialog::lastUsedHint() const
{
    QSettings *settings = KvAppSettings::settings();
    // The settings object is shared, so the group must be closed again before returning.
    settings->beginGroup(QLatin1String(kSettingsGroup));
    const QString hint = settings->value(QLatin1String(kLastUsedHintKey)).toString();
    settings->endGroup();
    return hint;
}

void KvChangeLibrariesDialog::storeLastUsedHint(const QString &path) const
{
    QSettings *settings = KvAppSettings::settings();
    settings->beginGroup(QLatin1String(kSettingsGroup));
    settings->setValue(QLatin1String(kLastUsedHintKey), path);
    settings->endGroup();
}

void KvChangeLibrariesDialog::addLocation()
{
    // Falls back to the current directory when no path was stored yet.
    QString start = lastUsedHint();
    if (start.isEmpty())
        start = QDir::currentPath();
    const QString path = chooseFile(start);
    // An empty path means the pick was cancelled, and neither the stored hint nor the list
    // changes.
    if (path.isEmpty())
        return;
    storeLastUsedHint(path);
    // Appended at the end and made current, so the row actions follow the new row.
    auto *item = new QListWidgetItem(path, m_list);
    m_list->setCurrentItem(item);
}

void KvChangeLibrariesDialog::editLocation()
{
    const QList<QListWidgetItem *> selected = m_list->selectedItems();
    if (selected.isEmpty())
        return;
    QListWidgetItem *item = selected.first();
    // The chooser opens at the row's own path.
    const QString path = chooseFile(item->text());
    if (path.isEmpty())
        return;
    storeLastUsedHint(path);
    item->setText(path);
    // A newly chosen path drops the not-found icon and tooltip the old path may have had.
    item->setIcon(QIcon());
    item->setToolTip(QString());
    m_list->setCurrentItem(item);
}

void KvChangeLibrariesDialog::deleteLocation()
{
    const QList<QListWidgetItem *> selected = m_list->selectedItems();
    if (selected.isEmpty())
        return;
    // takeItem only detaches the row, so it is deleted here.
    delete m_list->takeItem(m_list->row(selected.first()));
    m_list->setCurrentItem(nullptr);
    m_list->clearSelection();
    // Called directly so edit, delete and the moves are disabled now that nothing is selected.
    updateActions();
}

void KvChangeLibrariesDialog::moveLocation(int offset)
{
    const QList<QListWidgetItem *> selected = m_list->selectedItems();
    if (selected.isEmpty())
        return;
    const int row = m_list->row(selected.first());
    // Example: rows a, b, c with b selected and offset +1 gives row 1 and target 2. Taking b
    // leaves a, c, and inserting at 2 gives a, c, b. Any target outside the list is a no-op.
    const int target = row + offset;
    if (row < 0 || target < 0 || target >= m_list->count())
        return;
    QListWidgetItem *item = m_list->takeItem(row);
    m_list->insertItem(target, item);
    m_list->setCurrentItem(item);
}

void KvChangeLibrariesDialog::downloadLatest()
{
    const QString failure = tr("Failed to obtain latest device-db.");
    // Starts as a failure, so an unset provider reports the same message as a failing one.
    KvResultOrError<QDir> result{makeErrorInfo(failure)};
    {
        // Scoped to the fetch alone, so the wait cursor is gone before any message box shows.
        KvWaitCursor waitCursor;
        try {
            if (m_deviceDbProvider)
                result = m_deviceDbProvider();
        } catch (const std::exception &e) {
            qCWarning(lcLocal) << "Unexpected failure." << e.what();
            result = KvResultOrError<QDir>(makeErrorInfo(failure));
        } catch (...) {
            // A slot: nothing may reach the event loop.
            qCWarning(lcLocal) << "Unexpected failure.";
            result = KvResultOrError<QDir>(makeErrorInfo(failure));
        }
    }
    if (result.isError() || !result.hasValue()) {
        // Shows the provider's own message when it gave one, else the generic failure.
        const QString text = result.isError() ? result.error().message() : failure;
        QMessageBox::critical(this, QApplication::applicationDisplayName(), text, QMessageBox::Ok);
        return;
    }
    const QDir folder = result.value();
    // Only the first library file name that exists as a file in the folder is used; the break
    // follows whether its row was added or already listed.
    for (const QString &name : libraryFileNames()) {
        const QString path = folder.absoluteFilePath(name);
        if (!QFileInfo(path).isFile())
            continue;
        // Exact, case-sensitive match: a row spelling the same file differently does not count,
        // and a new row is added.
        const QList<QListWidgetItem *> found = m_list->findItems(path, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (!found.isEmpty()) {
            found.first()->setIcon(QIcon());
            found.first()->setToolTip(QString());
        } else {
            auto *item = new QListWidgetItem(path, m_list);
            m_list->setCurrentItem(item);
        }
        break;
    }
}

} // namespace velden::config_toolkit
