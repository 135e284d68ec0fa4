/*
 * Builds the "Create Design" dialog: a read-only file name and library list, each with an ellipsis
 * button, an editable device combo with a substring completer, a filterable checkable companion
 * list and a scrolling label of documentation links. A catalog built from the shown libraries
 * feeds the lists. setFileName loads the design folder's libraries and calls setLibraries, which
 * rebuilds the catalog and refills devices, companions and links while keeping the current
 * choices. Each input sits in an ErrorFrame whose valid state is refreshed after each change.
 * accept() keeps the dialog open with a message until a file name, libraries and a listed device
 * are present.
 */
#include "toolkit/windows/kvdesigndialog.h"

#include "toolkit/core/kvchangelibrariesdialog.h"
#include "toolkit/core/kvdevicelibraries.h"
#include "toolkit/core/kvfilterbox.h"
#include "toolkit/core/kvnaturalcompare.h"
#include "toolkit/core/kvtoolkiticons.h"
#include "toolkit/core/kvwaitcursor.h"
#include "toolkit/core/logcategories.h"
#include "toolkit/paramview/kvcombobox.h"
#include "toolkit/windows/errorframe.h"
#include "toolkit/windows/kvproductlink.h"
#include "toolkit/windows/ikvdccatalog.h"
#include "toolkit/windows/ikvwindowenvironment.h"

#include <QAbstractTextDocumentLayout>
#include <QCompleter>
#include <QDebug>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace velden::config_toolkit {

using tessaly::zel::shared_toolkit::ErrorFrame;

namespace {

QIcon ellipsisIcon()
{
    // changeEvent calls this again after the colour scheme flips, so each call can pick up the
    // icon for the scheme in use.
    return schemeThemeIcon(QStringLiteral("vrk-ellipsis"), QStringLiteral("ellipsis"));
}

/// The colours of a disabled field on an enabled, read-only one.
void setReadOnlyLook(QWidget *widget)
{
    QPalette palette = widget->palette();
    // Copies the Disabled colour of the background and foreground roles into all three groups, so
    // the input looks disabled while it stays enabled.
    for (const QPalette::ColorRole role : {widget->backgroundRole(), widget->foregroundRole()}) {
        const QBrush brush(palette.color(QPalette::Disabled, role), Qt::SolidPattern);
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            palette.setBrush(group, role, brush);
    }
    widget->setPalette(palette);
}

/// A read-only input in its error frame, both taking the room of the row.
ErrorFrame *framedReadOnlyInput(QWidget *input, QWidget *dialog)
{
    // MinimumExpanding lets the input and its frame take the spare width of grid column 1.
    input->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
    setReadOnlyLook(input);
    // The frame, not the input, is what goes into the grid.
    auto *frame = new ErrorFrame(input, dialog);
    frame->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
    return frame;
}

QPushButton *makeEllipsisButton(QWidget *dialog)
{
    auto *button = new QPushButton(dialog);
    button->setIconSize(QSize(16, 16));
    button->setIcon(ellipsisIcon());
    // Fixing the width at the icon-only size hint keeps column 2 narrow.
    button->setFixedWidth(button->sizeHint().width());
    return button;
}

/// The dialog's catalog; a catalog that cannot be built is logged and replaced by an empty one.
std::unique_ptr<IKvDcCatalog> buildCatalog(const KvDeviceLibraries &libraries)
{
    // A catalog that cannot be built does not escape to the caller; the fallback is built from an
    // empty library list of kind 0.
    try {
        return createDeviceCatalog(libraries);
    } catch (const std::exception &error) {
        qCWarning(lcLocal) << "Unexpected failure. " << error.what();
        return createDeviceCatalog(KvDeviceLibraries(0, {}));
    }
}

} // namespace

KvDesignDialog::KvDesignDialog(const QString &fileName, const QString &mcuMpn, const QStringList &additionalMpns,
                               QWidget *parent)
    : QDialog(parent)
{
    ensureToolkitResources();
    setWindowTitle(tr("Create Design"));

    fileNameLabel = new QLabel(tr("File name:"), this);
    fileNameEdit = new QLineEdit(this);
    fileNameEdit->setReadOnly(true);
    fileNameFrame = framedReadOnlyInput(fileNameEdit, this);
    // Needed here because setFileName returns early for an empty name, so it would never mark an
    // empty field.
    updateFileNameValidState();
    fileNameButton = makeEllipsisButton(this);
    connect(fileNameButton, &QPushButton::clicked, this, &KvDesignDialog::updateFileName);

    librariesLabel = new QLabel(tr("Libraries:"), this);
    librariesEdit = new QTextEdit(this);
    librariesEdit->setReadOnly(true);
    librariesFrame = framedReadOnlyInput(librariesEdit, this);
    // With no file name, setLibraries sees an unchanged kind 1 and an empty list and returns
    // early, so this call is what marks the empty field.
    updateLibrariesValidState();
    librariesButton = makeEllipsisButton(this);
    connect(librariesButton, &QPushButton::clicked, this, &KvDesignDialog::updateLibraries);

    deviceComboBox = new KvComboBox(this);
    deviceComboBox->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
    deviceComboBox->setEditable(true);
    deviceComboBox->setInsertPolicy(QComboBox::NoInsert);
    // A text change also refills the companion list, since updateMcuMpnValidState calls
    // updateAdditionalDevices.
    connect(deviceComboBox, &QComboBox::currentTextChanged, this, &KvDesignDialog::updateMcuMpnValidState);
    deviceFrame = new ErrorFrame(deviceComboBox, this);
    // The completer shares the combo's model, so it follows every clear() and addItems();
    // MatchContains with case-insensitivity lets "adc" complete "XADC-12".
    deviceCompleter = new QCompleter(deviceComboBox->model(), this);
    deviceCompleter->setCaseSensitivity(Qt::CaseInsensitive);
    deviceCompleter->setCompletionMode(QCompleter::PopupCompletion);
    deviceCompleter->setFilterMode(Qt::MatchContains);
    deviceComboBox->setCompleter(deviceCompleter);

    additionalDevicesFilter = new KvFilterBox(this);
    additionalDevicesFilter->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Maximum);
    // Typing in the filter hides or shows companion items at once.
    connect(additionalDevicesFilter, &KvFilterBox::filterTextChanged, this,
            &KvDesignDialog::updateAdditionalMpnsFilter);
    additionalDevicesLabel = new QLabel(tr("Additional devices:"), this);
    additionalDevicesList = new QListWidget(this);
    additionalDevicesList->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
    // No margins or spacing, so the filter and the list look like one widget in grid cell (3, 1).
    auto *additionalLayout = new QVBoxLayout;
    additionalLayout->setContentsMargins(0, 0, 0, 0);
    additionalLayout->setSpacing(0);
    additionalLayout->addWidget(additionalDevicesFilter);
    additionalLayout->addWidget(additionalDevicesList);

    documentationLabel = new QLabel(tr("Documentation:"), this);
    documentationLinks = new QLabel(this);
    documentationLinks->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
    documentationLinks->setTextFormat(Qt::RichText);
    // The links come from the libraries: only web pages are opened.
    documentationLinks->setOpenExternalLinks(false);
    // Links react to mouse and keyboard only; the text cannot be selected or edited.
    documentationLinks->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // Every activated link goes through the scheme check in openDocumentationLink.
    connect(documentationLinks, &QLabel::linkActivated, this, &KvDesignDialog::openDocumentationLink);
    documentationScrollArea = new QScrollArea(this);
    documentationScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    documentationScrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    documentationScrollArea->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    // The label keeps its own size inside the scroll area; updateDocumentation resizes it to its
    // text.
    documentationScrollArea->setWidget(documentationLinks);

    auto *grid = new QGridLayout;
    grid->addWidget(fileNameLabel, 0, 0);
    grid->addWidget(fileNameFrame, 0, 1);
    grid->addWidget(fileNameButton, 0, 2);
    grid->addWidget(librariesLabel, 1, 0);
    grid->addWidget(librariesFrame, 1, 1);
    grid->addWidget(librariesButton, 1, 2);
    grid->addWidget(new QLabel(tr("Device:"), this), 2, 0);
    grid->addWidget(deviceFrame, 2, 1);
    grid->addWidget(additionalDevicesLabel, 3, 0);
    grid->addLayout(additionalLayout, 3, 1);
    // Row 3 gets all extra height, since row 4 has stretch 0, so a resized dialog grows the
    // companion list.
    grid->setRowStretch(3, 100);
    grid->addWidget(documentationLabel, 4, 0);
    grid->addWidget(documentationScrollArea, 4, 1);
    grid->setRowStretch(4, 0);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &KvDesignDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &KvDesignDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
    setSizeGripEnabled(true);

    // Gives catalog a value, built from no libraries, before the setters below use it.
    catalog = buildCatalog(KvDeviceLibraries(0, {}));

    // librariesKind starts at 1, so given is empty here and setLibraries shows the design folder's
    // libraries.
    const QStringList given = explicitLibraries();
    // Order matters: the file name loads designFolderLibraries, the libraries build the catalog
    // the device lookup needs, and the device decides which companions can be ticked.
    setFileName(fileName);
    setLibraries(given);
    setMcuMpn(mcuMpn);
    setAdditionalMpns(additionalMpns);
    updateMcuMpnValidState();

    // Stored so changeEvent can tell whether a palette change flipped the scheme.
    m_darkScheme = isDarkColorScheme();
    // The zero-delay timer runs once the dialog is laid out, when the document height matches the
    // final width; it is dropped if librariesEdit is destroyed first.
    QTimer::singleShot(0, librariesEdit, [this] { fitLibrariesHeight(); });
}

KvDesignDialog::~KvDesignDialog() = default;

QString KvDesignDialog::fileName() const
{
    return fileNameEdit->text();
}

QStringList KvDesignDialog::libraries() const
{
    // Empty lines are dropped, so an empty edit gives an empty list.
    return librariesEdit->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList KvDesignDialog::explicitLibraries() const
{
    // Kind 0 marks a list the user gave; kind 1 marks the design folder's libraries.
    return librariesKind == 0 ? libraries() : QStringList();
}

QString KvDesignDialog::mcuMpn() const
{
    return deviceComboBox->currentText();
}

QStringList KvDesignDialog::additionalMpns() const
{
    // Hidden items count too: a ticked item stays ticked whatever the filter.
    QStringList checked;
    for (int i = 0; i < additionalDevicesList->count(); ++i) {
        const QListWidgetItem *item = additionalDevicesList->item(i);
        if (item->checkState() == Qt::Checked)
            checked.append(item->text());
    }
    return checked;
}

bool KvDesignDialog::setFileName(const QString &name)
{
    // The same name, including an empty one on a fresh dialog, loads nothing and returns false.
    if (name == fileName())
        return false;
    fileNameEdit->setText(name);
    updateFileNameValidState();
    // Cleared first, so a failed load or a result without a value leaves no libraries from the
    // previous file.
    designFolderLibraries.clear();
    try {
        // The wait cursor is shown for the rest of the try block only.
        const KvWaitCursor wait;
        const KvResultOrError<KvDeviceLibraries> info = windowEnvironment().appLoadLibraryInfo(name);
        if (info.hasValue())
            designFolderLibraries = info.value().libraryPaths();
    } catch (const std::exception &error) {
        // Reached from the file button's slot: the field stays empty and marked instead.
        qCWarning(lcLocal) << "Unexpected failure. " << error.what();
    }
    // A user-given list is kept; otherwise the new design folder's libraries replace the old ones.
    setLibraries(explicitLibraries());
    return true;
}

bool KvDesignDialog::setLibraries(const QStringList &list)
{
    const KvWaitCursor wait;
    // An empty list falls back to the design folder: {} gives kind 1 with designFolderLibraries,
    // {"a", "b"} gives kind 0 with those two paths.
    const KvDeviceLibraries candidate = list.isEmpty() ? KvDeviceLibraries(1, designFolderLibraries)
                                                       : KvDeviceLibraries(0, list);
    // Same kind and same paths means the catalog is kept and nothing is refilled.
    if (librariesKind == candidate.kind() && libraries() == candidate.libraryPaths())
        return false;
    librariesEdit->setPlainText(candidate.libraryPaths().join(QLatin1Char('\n')));
    fitLibrariesHeight();
    librariesKind = candidate.kind();
    updateLibrariesValidState();
    // The old catalog is released here; the updates below read mcuMpn() and additionalMpns()
    // before refilling, so the choices carry over when the new catalog still lists them.
    catalog = buildCatalog(candidate);
    // Devices go first, so the companion list is built for the restored device.
    updateDevices(mcuMpn(), catalog.get());
    updateAdditionalDevices(additionalMpns(), catalog.get());
    updateDocumentation(catalog.get());
    return true;
}

void KvDesignDialog::updateDevices(const QString &current, IKvDcCatalog *devices)
{
    // clear() empties the combo text and emits currentTextChanged, so current must have been read
    // by the caller beforehand.
    deviceComboBox->clear();
    // MCU devices and modules share one list; a null catalog gives an empty list.
    QStringList ids = devices ? devices->getMcuDeviceIds() + devices->getMcuModuleIds() : QStringList();
    // Ordered by naturalCompare; stable_sort keeps the catalog order of items that compare equal.
    std::stable_sort(ids.begin(), ids.end(),
                     [](const QString &a, const QString &b) { return naturalCompare(a, b) < 0; });
    deviceComboBox->addItems(ids);
    // A device no longer listed gets no current item.
    setMcuMpn(current);
}

void KvDesignDialog::setMcuMpn(const QString &mpn)
{
    // MatchFixedString compares whole strings without case, so "abc" selects "ABC"; no match gives
    // index -1, and the combo then has no current item.
    deviceComboBox->setCurrentIndex(deviceComboBox->findData(mpn, Qt::DisplayRole, Qt::MatchFixedString));
    // Companions depend on the device, so the list is rebuilt with the current ticks.
    updateAdditionalDevices(additionalMpns(), catalog.get());
    updateMcuMpnValidState();
}

void KvDesignDialog::updateAdditionalDevices(const QStringList &checked, IKvDcCatalog *devices)
{
    additionalDevicesList->clear();
    // Companions of the part the catalog finds for the current device text; a null catalog gives
    // none.
    const QStringList ids = devices ? devices->getCompanionPartIds(devices->findPart(mcuMpn())) : QStringList();
    for (const QString &id : ids) {
        auto *item = new QListWidgetItem(id, additionalDevicesList);
        // Items start unchecked; the caller's checked list is applied at the end, after the filter
        // is applied.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // New items would otherwise all show whatever the filter text says.
    updateAdditionalMpnsFilter();
    // The whole companion section, label included, is hidden when the device has no companions.
    const bool shown = !ids.isEmpty();
    additionalDevicesFilter->setVisible(shown);
    additionalDevicesLabel->setVisible(shown);
    additionalDevicesList->setVisible(shown);
    setAdditionalMpns(checked);
}

void KvDesignDialog::setAdditionalMpns(const QStringList &list)
{
    for (int i = 0; i < additionalDevicesList->count(); ++i) {
        QListWidgetItem *item = additionalDevicesList->item(i);
        // Names match without case; with several ticked items the last one ends up scrolled into
        // view.
        const bool tick = list.contains(item->text(), Qt::CaseInsensitive);
        item->setCheckState(tick ? Qt::Checked : Qt::Unchecked);
        if (tick)
            additionalDevicesList->scrollToItem(item);
    }
}

void KvDesignDialog::updateAdditionalMpnsFilter()
{
    const QString filter = additionalDevicesFilter->lineEdit()->text();
    for (int i = 0; i < additionalDevicesList->count(); ++i) {
        QListWidgetItem *item = additionalDevicesList->item(i);
        // A ticked item never hides: with filter "ad", "ADC-1" shows and "DAC-2" hides unless it
        // is ticked.
        const bool shown = filter.isEmpty() || item->text().contains(filter, Qt::CaseInsensitive)
                           || item->checkState() == Qt::Checked;
        item->setHidden(!shown);
    }
}

void KvDesignDialog::updateDocumentation(IKvDcCatalog *devices)
{
    QStringList entries;
    if (devices) {
        // Both the URL and the text are HTML-escaped so a link cannot break the rich-text markup;
        // entries are joined with line breaks.
        for (const auto &link : devices->getAllProductLinks())
            entries.append(QStringLiteral("<a href=\"%1\">%2</a>")
                               .arg(link.url.toString().toHtmlEscaped(), link.displayText.toHtmlEscaped()));
    }
    documentationLinks->setText(entries.join(QStringLiteral("<br>")));
    // Resizes the label to its text, since the scroll area does not resize its widget; the scroll
    // bars appear when the text outgrows the area.
    documentationLinks->adjustSize();
}

void KvDesignDialog::openDocumentationLink(const QString &link)
{
    const QUrl url(link);
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        qCWarning(lcLocal) << "Documentation link not opened:" << link;
        return;
    }
    QDesktopServices::openUrl(url);
}

QSize KvDesignDialog::sizeHint() const
{
    const QSize hint = QDialog::sizeHint();
    // Double width, same height: 300 by 200 becomes 600 by 200.
    return QSize(hint.width() * 2, hint.height());
}

bool KvDesignDialog::hasListedDevice() const
{
    // Typed text counts only when it equals a listed device, ignoring case.
    return deviceComboBox->findText(mcuMpn(), Qt::MatchFixedString) >= 0;
}

void KvDesignDialog::updateFileNameValidState()
{
    fileNameFrame->setValid(!fileName().isEmpty());
}

void KvDesignDialog::updateLibrariesValidState()
{
    librariesFrame->setValid(!libraries().isEmpty());
}

void KvDesignDialog::updateMcuMpnValidState()
{
    deviceFrame->setValid(hasListedDevice());
    // Each device change refills the companion list, keeping the ticks on names the new list still
    // holds.
    updateAdditionalDevices(additionalMpns(), catalog.get());
}

void KvDesignDialog::updateFileName()
{
    // With no name yet, the file dialog starts in the current folder.
    const QString start = fileName().isEmpty() ? QDir::currentPath() : fileName();
    QFileDialog dialog(this, tr("Create Design"), start, tr("Design files (*.velden)"));
    dialog.setDefaultSuffix(QStringLiteral(".velden"));
    // Save mode with AnyFile lets the user name a file that does not exist yet.
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.setLabelText(QFileDialog::Accept, tr("OK"));
    // Cancelling, or accepting without a file, leaves the name unchanged.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        setFileName(dialog.selectedFiles().constFirst());
}

void KvDesignDialog::updateLibraries()
{
    // Given the user's own list and the design folder's; if the accepted list is empty,
    // setLibraries falls back to the design folder's libraries.
    KvChangeLibrariesDialog dialog(explicitLibraries(), designFolderLibraries, QString(), nullptr);
    dialog.setModal(true);
    if (dialog.exec() == QDialog::Accepted)
        setLibraries(dialog.libraries());
}

void KvDesignDialog::accept()
{
    // Checks run in field order and only the first problem is shown; a problem keeps the dialog
    // open.
    QString problem;
    if (fileName().isEmpty())
        problem = tr("Enter a 'File name' to continue.");
    else if (libraries().isEmpty())
        problem = tr("Enter 'Libraries' to continue.");
    else if (!hasListedDevice())
        problem = tr("Choose a 'Device' from the drop-down to continue.");
    if (!problem.isEmpty()) {
        QMessageBox::critical(this, QGuiApplication::applicationDisplayName(), problem, QMessageBox::Ok);
        return;
    }
    QDialog::accept();
}

void KvDesignDialog::changeEvent(QEvent *event)
{
    // Qt 6.4 reports no colour-scheme change: a palette change that flips the scheme does.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        const bool dark = isDarkColorScheme();
        // Icons are replaced only when the scheme actually flips, not on every palette change.
        if (dark != m_darkScheme) {
            m_darkScheme = dark;
            setEllipsisIcons();
        }
    }
    QDialog::changeEvent(event);
}

void KvDesignDialog::setEllipsisIcons()
{
    fileNameButton->setIcon(ellipsisIcon());
    librariesButton->setIcon(ellipsisIcon());
}

void KvDesignDialog::fitLibrariesHeight()
{
    const QMargins margins = librariesEdit->contentsMargins();
    // Height is the document's height plus the top and bottom contents margins, so the edit is as
    // tall as its library lines.
    librariesEdit->setFixedHeight(int(librariesEdit->document()->size().height()) + margins.top() + margins.bottom());
}

} // namespace velden::config_toolkit
