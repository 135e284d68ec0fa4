/*
 * Asks for the offset of a region moved to another memory and checks it with parseByteSize.
 * acceptOffset closes the dialog only when the text parses; otherwise it shows a modal error box
 * and clears the field. askRegionMoveOffset runs the dialog modally and reads the text back before
 * deleting the dialog. It then parses the text again to return the number.
 */
#include "panels/offsetinputdialog.h"

#include "toolkit/core/kvstringutils.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QVBoxLayout>

namespace velden::base_configurator {

namespace {

// Every text of the dialog is looked up in the "QDialog" translation context.
QString translated(const char *text)
{
    return QCoreApplication::translate("QDialog", text);
}

} // namespace

OffsetInputDialog::OffsetInputDialog(const QString &targetMemoryDisplay, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(translated("Move region to %1").arg(targetMemoryDisplay));

    auto *row = new QHBoxLayout;
    row->addSpacing(60);
    row->addWidget(new QLabel(translated("Offset:"), this));
    m_offsetEdit = new QLineEdit(this);
    m_offsetEdit->setObjectName(QStringLiteral("offsetEdit"));
    row->addWidget(m_offsetEdit);
    row->addSpacing(60);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto *layout = new QVBoxLayout(this);
    layout->addSpacing(10);
    layout->addLayout(row);
    layout->addWidget(buttons);
    layout->addSpacing(10);

    // OK goes through acceptOffset, not straight to accept, so a text that does not parse keeps
    // the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { acceptOffset(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

OffsetInputDialog::~OffsetInputDialog() = default;

QString OffsetInputDialog::offsetText() const
{
    return m_offsetEdit->text();
}

void OffsetInputDialog::acceptOffset()
{
    const config_toolkit::KvResultOrError<std::uint64_t> parsed = config_toolkit::parseByteSize(m_offsetEdit->text());
    if (parsed) {
        accept();
        return;
    }
    // The message repeats the user's text: plain text, never markup.
    // Guarded: closing the dialog's parent during the box's loop takes the dialog and the box.
    QPointer<QLineEdit> edit = m_offsetEdit;
    QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Critical, translated("Invalid Input"),
                                                translated("Invalid offset data. %1").arg(parsed.error().message()),
                                                QMessageBox::Ok, this);
    box->setTextFormat(Qt::PlainText);
    box->exec();
    // The box is deleted at once, not left as a child of the dialog. If the box went away with its
    // parent, the QPointer is null and the delete does nothing.
    delete box.data();
    // The line edit may have been destroyed along with the dialog while the box's loop ran.
    if (edit)
        edit->clear();
}

std::optional<std::uint64_t> askRegionMoveOffset(const QString &targetMemoryDisplay, QWidget *parent)
{
    // On the heap and guarded: the parent may close, and take the dialog with it, during exec().
    QPointer<OffsetInputDialog> dialog = new OffsetInputDialog(targetMemoryDisplay, parent);
    const int result = dialog->exec();
    if (!dialog)
        return std::nullopt;
    // The text must be read before the dialog is deleted; it is read even after Cancel, where it
    // goes unused.
    const QString text = dialog->offsetText();
    delete dialog;
    if (result != QDialog::Accepted)
        return std::nullopt;
    // The parse is repeated so the caller gets the number; a text that fails to parse still yields
    // an empty optional.
    const config_toolkit::KvResultOrError<std::uint64_t> parsed = config_toolkit::parseByteSize(text);
    return parsed ? std::optional<std::uint64_t>(parsed.value()) : std::nullopt;
}

} // namespace velden::base_configurator
