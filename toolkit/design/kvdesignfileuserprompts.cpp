/*
 * Implements the design-file layer's prompts with Qt dialogs and message boxes. Every dialog runs
 * under an ArrowCursorScope, so a wait cursor pushed by beginBusy shows as the arrow while the
 * user answers and comes back afterwards. The three message kinds share showMessage, and the save
 * questions share askSaveChanges. setMessageText switches a box to rich text only for a file link,
 * and foreignText escapes outside text before it reaches a box. Device and choice-entry picking
 * share selectFromList, which returns the id stored behind the chosen display name.
 */
#include "toolkit/design/kvdesignfileuserprompts.h"

#include "toolkit/core/kvchangelibrariesdialog.h"
#include "toolkit/core/zelparamchoiceentryview.h"
#include "toolkit/design/kvdesigndata.h"
#include "toolkit/design/kvdeviceinfo.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPair>
#include <QRegularExpression>
#include <QTextDocument>
#include <QVBoxLayout>

namespace velden::config_toolkit {

namespace {

// Marks text that holds a link to a local file; setMessageText and foreignText both test for it.
const QLatin1String kFileLinkOpening("<a href=\"file:");

// While a busy (override) cursor is set, a dialog shows the arrow; the busy
// cursor is back once the dialog has closed.
class ArrowCursorScope
{
public:
    // m_pushed records whether an override cursor was present, so the destructor pops only what
    // the constructor pushed. With no override active, the dialog already shows the normal cursor.
    ArrowCursorScope()
        : m_pushed(QGuiApplication::overrideCursor() != nullptr)
    {
        if (m_pushed)
            QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    }
    ~ArrowCursorScope()
    {
        if (m_pushed)
            QGuiApplication::restoreOverrideCursor();
    }
    ArrowCursorScope(const ArrowCursorScope &) = delete;
    ArrowCursorScope &operator=(const ArrowCursorScope &) = delete;

private:
    bool m_pushed;
};

} // namespace

KvDesignFileUserPrompts::KvDesignFileUserPrompts(QWidget *dialogParent)
    : m_dialogParent(dialogParent)
{
}

KvDesignFileUserPrompts::~KvDesignFileUserPrompts() = default;

QMessageBox::StandardButton KvDesignFileUserPrompts::askSaveModified(bool offerDiscard)
{
    return askSaveChanges(offerDiscard, tr("The configuration has been modified.\nDo you want to save your changes?"));
}

QString KvDesignFileUserPrompts::askOpenFileName()
{
    ArrowCursorScope arrow;
    // The filter offers only files ending in .velden. A cancelled dialog returns an empty string.
    return QFileDialog::getOpenFileName(dialogParent(), tr("Open Design"), QDir::currentPath(),
                                        tr("Design files (*.velden)"));
}

std::optional<QStringList> KvDesignFileUserPrompts::askLibraries(const QStringList &hintLibraries,
                                                                 const QStringList &defaultLibraries)
{
    ArrowCursorScope arrow;
    // The dialog is given a null parent rather than dialogParent().
    KvChangeLibrariesDialog dialog(hintLibraries, defaultLibraries,
                                   tr("Unable to find libraries. Manually enter them to proceed."), nullptr);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.libraries();
}

std::unique_ptr<KvOpenNewFileData> KvDesignFileUserPrompts::newDesignData(const QString &path,
                                                                          const std::optional<QString> &firstMpn,
                                                                          const std::optional<QStringList> &otherMpns)
{
    // The first MPN comes first when given, then the others in order; with both absent the list is
    // empty. The data is built as if a dialog had been accepted.
    QStringList mpns;
    if (firstMpn)
        mpns.append(*firstMpn);
    if (otherMpns)
        mpns.append(*otherMpns);
    return std::make_unique<KvDesignData>(QDialog::Accepted, path, mpns);
}

QString KvDesignFileUserPrompts::selectDevice(const std::vector<KvDeviceInfo> &devices)
{
    QList<QPair<QString, QString>> items;
    // Each pair holds the text shown in the list and the id returned when that row is picked.
    for (const KvDeviceInfo &device : devices)
        items.append({device.displayName(), device.id()});
    return selectFromList(tr("Select the device to edit the configuration of."), items);
}

QString KvDesignFileUserPrompts::selectChoiceEntry(const QString &message,
                                                   const QList<ZelParamChoiceEntryView> &entries)
{
    QList<QPair<QString, QString>> items;
    for (const ZelParamChoiceEntryView &entry : entries)
        items.append({entry.displayName(), entry.id()});
    return selectFromList(message, items);
}

void KvDesignFileUserPrompts::beginBusy()
{
    // Pushes onto Qt's override-cursor stack. Each call needs exactly one endBusy, since
    // restoreOverrideCursor pops a single entry.
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void KvDesignFileUserPrompts::endBusy()
{
    QGuiApplication::restoreOverrideCursor();
}

void KvDesignFileUserPrompts::showError(const QString &text, const QString &informativeText,
                                        const QString &detailedText)
{
    showMessage(QMessageBox::Critical, text, informativeText, detailedText);
}

void KvDesignFileUserPrompts::showInformation(const QString &text, const QString &informativeText,
                                              const QString &detailedText)
{
    showMessage(QMessageBox::Information, text, informativeText, detailedText);
}

void KvDesignFileUserPrompts::showWarning(const QString &text, const QString &informativeText,
                                          const QString &detailedText)
{
    showMessage(QMessageBox::Warning, text, informativeText, detailedText);
}

bool KvDesignFileUserPrompts::askWarningQuestion(const QString &text, const QString &informativeText,
                                                 const QString &detailedText)
{
    ArrowCursorScope arrow;
    QMessageBox box(dialogParent());
    box.setWindowTitle(QGuiApplication::applicationDisplayName());
    box.setIcon(QMessageBox::Warning);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // Yes is the default button, so Enter answers the question with Yes.
    box.setDefaultButton(QMessageBox::Yes);
    setMessageText(box, text);
    box.setInformativeText(informativeText);
    box.setDetailedText(detailedText);
    return box.exec() == QMessageBox::Yes;
}

QWidget *KvDesignFileUserPrompts::dialogParent() const
{
    // Without a given parent, the window active at call time is used; that is null when no window
    // is active.
    return m_dialogParent ? m_dialogParent : QApplication::activeWindow();
}

bool KvDesignFileUserPrompts::confirmDeleteLock(const std::string &hostName, const std::string &userName)
{
    Q_UNUSED(hostName)
    ArrowCursorScope arrow;
    const QMessageBox::StandardButton answer =
        QMessageBox::question(dialogParent(), QGuiApplication::applicationDisplayName(), deleteLockQuestion(userName),
                              QMessageBox::Yes | QMessageBox::No);
    return answer == QMessageBox::Yes;
}

void KvDesignFileUserPrompts::showError(const QString &text)
{
    showError(text, QString(), QString());
}

void KvDesignFileUserPrompts::showErrorWithInfo(const QString &text, const QString &informativeText)
{
    showError(text, informativeText, QString());
}

QMessageBox::StandardButton KvDesignFileUserPrompts::askSaveForExternalTool(bool offerDiscard,
                                                                            const QString &toolName)
{
    return askSaveChanges(offerDiscard, externalToolQuestion(toolName));
}

QMessageBox::StandardButton KvDesignFileUserPrompts::askSaveChanges(bool offerDiscard, const QString &text)
{
    ArrowCursorScope arrow;
    const QMessageBox::StandardButtons buttons =
        offerDiscard ? QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel : QMessageBox::Yes | QMessageBox::Cancel;
    return QMessageBox::warning(dialogParent(), QGuiApplication::applicationDisplayName(), text, buttons);
}

void KvDesignFileUserPrompts::setMessageText(QMessageBox &box, const QString &text)
{
    // Only a file link switches the box to rich text. Newlines then become <br>, because rich text
    // would otherwise collapse them into spaces.
    if (text.indexOf(kFileLinkOpening) >= 0) {
        // Static, so the pattern is compiled once. \r\n is listed first so that a Windows line end
        // becomes one <br> rather than two.
        static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
        QString html = text;
        html.replace(lineBreak, QStringLiteral("<br>"));
        box.setTextFormat(Qt::RichText);
        box.setText(html);
    } else {
        box.setText(text);
    }
}

QString KvDesignFileUserPrompts::foreignText(const QString &text)
{
    // Text that is neither possibly rich nor holds a file link is returned unchanged. Anything
    // else is escaped with its whitespace kept, so that markup and links show literally. The link
    // is tested separately because setMessageText turns such text into rich text even when
    // mightBeRichText says no. Once escaped, the text no longer contains the link opening.
    if (!Qt::mightBeRichText(text) && text.indexOf(kFileLinkOpening) < 0)
        return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

QString KvDesignFileUserPrompts::externalToolQuestion(const QString &toolName)
{
    return tr("The configuration has been modified. External tools using this configuration will not allow edits "
              "until the changes have been saved.\nDo you want to save your changes before launching %1?")
        .arg(toolName.isNull() ? tr("the external tool") : toolName);
}

QString KvDesignFileUserPrompts::deleteLockQuestion(const std::string &userName)
{
    // An empty user name drops the whole clause, so the sentence reads "in use by another user."
    // with no attribution.
    const QString suffix =
        userName.empty() ? QString() : tr("; the lock was created by %1").arg(QString::fromStdString(userName));
    return tr("The design file was locked by another host. If this project was transferred from another user, then "
              "it is safe to delete this lock and continue. If the design file is on a network drive, then it might "
              "be in use by another user%1. Ensure that this is the only host accessing the project before removing "
              "the lock file and continuing to avoid potential inconsistencies. Do you want to remove the lockfile "
              "and continue?")
        .arg(suffix);
}

void KvDesignFileUserPrompts::showMessage(QMessageBox::Icon icon, const QString &text,
                                          const QString &informativeText, const QString &detailedText)
{
    ArrowCursorScope arrow;
    QMessageBox box(dialogParent());
    box.setWindowTitle(QGuiApplication::applicationDisplayName());
    box.setIcon(icon);
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    setMessageText(box, text);
    box.setInformativeText(informativeText);
    box.setDetailedText(detailedText);
    // Modal: returns when the user closes the box, after which the arrow scope brings back any
    // busy cursor.
    box.exec();
}

QString KvDesignFileUserPrompts::selectFromList(const QString &label, const QList<QPair<QString, QString>> &items)
{
    ArrowCursorScope arrow;
    QDialog dialog(dialogParent());
    auto *layout = new QVBoxLayout(&dialog);
    auto *text = new QLabel(label, &dialog);
    // The label may hold a location's display text from the back end: never markup.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto *list = new QListWidget(&dialog);
    list->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    layout->addWidget(list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    // Ok and Cancel map to accept and reject, which end exec() with Accepted or Rejected.
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);

    for (const auto &[itemText, value] : items) {
        auto *item = new QListWidgetItem(itemText, list);
        item->setData(Qt::UserRole, value);
        // The first item becomes current, so OK without a click picks it. An empty list leaves no
        // item current.
        if (!list->currentItem())
            list->setCurrentItem(item);
    }

    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QListWidgetItem *current = list->currentItem();
    // The UserRole data holds the id, not the text shown in the list.
    return current ? current->data(Qt::UserRole).toString() : QString();
}

} // namespace velden::config_toolkit
