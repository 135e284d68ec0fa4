/*
 * Drives a directory-only file dialog for picking a BSP or application to import. openDialog shows
 * it; accept tests the chosen directory against the import kind and either emits directorySelected
 * or shows an error box and reopens the dialog. The dialog's state and folder are saved at every
 * accept and restored on the next open.
 */
#include "shared/widgets/zelimportbspapp.h"

#include "query/core/projects/projectdirectories.h"

#include <QFileDialog>
#include <QMessageBox>

namespace tessaly::zel::shared_toolkit {

ZelImportBspApp::ZelImportBspApp(const int &importKind, QWidget *parent)
    : QObject(parent), m_dialog(new QFileDialog(parent)), m_importKind(importKind)
{
    m_dialog->setFileMode(QFileDialog::Directory);
    m_dialog->setOption(QFileDialog::ShowDirsOnly, true);
    m_dialog->setAcceptMode(QFileDialog::AcceptOpen);
    connect(m_dialog, &QDialog::accepted, this, &ZelImportBspApp::accept);
}

ZelImportBspApp::~ZelImportBspApp()
{
    // The dialog is a child of the parent widget, which may have deleted it already.
    delete m_dialog.data();
}

QFileDialog *ZelImportBspApp::fileDialog() const
{
    return m_dialog.data();
}

void ZelImportBspApp::openDialog()
{
    if (!m_dialog)
        return;
    // The folder is set only after a saved state was restored, overriding the folder restoreState
    // chose.
    if (!m_dialogState.isEmpty() && m_dialog->restoreState(m_dialogState) && !m_dialogDirectory.isEmpty())
        m_dialog->setDirectory(m_dialogDirectory);
    m_dialog->open();
}

void ZelImportBspApp::accept()
{
    if (!m_dialog)
        return;
    // value(0) gives an empty string instead of failing when nothing was selected.
    const QString path = m_dialog->selectedFiles().value(0);
    const QDir directory(path);
    const bool suitable = m_importKind == ImportBsp ? zelqueryapi::isBspDirectory(directory)
                                                    : zelqueryapi::isApplicationDirectory(directory);
    // Saved before the test, so an unsuitable pick still reopens at the folder just chosen.
    m_dialogState = m_dialog->saveState();
    m_dialogDirectory = m_dialog->directory().path();
    if (suitable) {
        emit directorySelected(directory);
        return;
    }
    const QString kind = m_importKind == ImportBsp ? tr("BSP") : tr("application");
    // The box is a child of the dialog, so it goes with it should the chooser go while it shows.
    const QPointer<QMessageBox> box = new QMessageBox(
        QMessageBox::Critical, tr("Location"),
        tr("Directory '%1' does not appear to be a Orvane™ %2. Select another directory.").arg(path, kind),
        QMessageBox::Close, m_dialog);
    box->setTextFormat(Qt::PlainText);
    // exec runs a nested event loop in which this object may be deleted; the guard keeps
    // openDialog from running on a dead object.
    const QPointer<ZelImportBspApp> self(this);
    box->exec();
    delete box.data();
    if (self)
        openDialog();
}

} // namespace tessaly::zel::shared_toolkit
