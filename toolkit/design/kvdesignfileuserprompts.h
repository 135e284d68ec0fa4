#pragma once

#include "toolkit/design/ihardwareconfigclientuserprompts.h"
#include "toolkit/windows/ikvfilemanageruserprompts.h"

#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace velden::config_toolkit {

class KvDeviceInfo;
class KvOpenNewFileData;
class ZelParamChoiceEntryView;

/// Every question, message box, file dialog and busy cursor of the design-file layer.
/// The operations are virtual so that a caller without a screen (tests) can answer them.
class KvDesignFileUserPrompts : public IKvFileManagerUserPrompts,
                                public velden::config_hw::client::IHardwareConfigClientUserPrompts
{
    Q_OBJECT
public:
    /// The dialog parent is not owned and may be null (the active window is used then).
    explicit KvDesignFileUserPrompts(QWidget *dialogParent = nullptr);
    ~KvDesignFileUserPrompts() override;

    QMessageBox::StandardButton askSaveModified(bool offerDiscard) override;
    QString askOpenFileName() override;

    /// The library-locations dialog; no value when it was cancelled.
    virtual std::optional<QStringList> askLibraries(const QStringList &hintLibraries,
                                                    const QStringList &defaultLibraries);
    /// A new-design request for the path and the MPNs, without a dialog.
    virtual std::unique_ptr<KvOpenNewFileData> newDesignData(const QString &path,
                                                             const std::optional<QString> &firstMpn,
                                                             const std::optional<QStringList> &otherMpns);
    /// The id of the device the user picks; a null text when cancelled.
    virtual QString selectDevice(const std::vector<KvDeviceInfo> &devices);
    /// The id of the entry the user picks; a null text when cancelled.
    virtual QString selectChoiceEntry(const QString &message, const QList<ZelParamChoiceEntryView> &entries);
    /// Pushes the wait cursor; endBusy pops one override cursor.
    virtual void beginBusy();
    virtual void endBusy();
    virtual void showError(const QString &text, const QString &informativeText, const QString &detailedText);
    virtual void showInformation(const QString &text, const QString &informativeText, const QString &detailedText);
    virtual void showWarning(const QString &text, const QString &informativeText, const QString &detailedText);
    /// A Yes/No warning question; true for Yes.
    virtual bool askWarningQuestion(const QString &text, const QString &informativeText,
                                    const QString &detailedText);
    /// The parent given at construction, else the active window.
    virtual QWidget *dialogParent() const;

    /// Whether another host's lock may be deleted.
    bool confirmDeleteLock(const std::string &hostName, const std::string &userName) override;

    void showError(const QString &text);
    void showErrorWithInfo(const QString &text, const QString &informativeText);
    /// Whether to save before an external tool is launched (toolName null: "the external tool").
    QMessageBox::StandardButton askSaveForExternalTool(bool offerDiscard, const QString &toolName);
    /// Yes, No (only with offerDiscard) and Cancel.
    QMessageBox::StandardButton askSaveChanges(bool offerDiscard, const QString &text);

    /// Sets the text of a message box: rich text with "<br>" line breaks when it holds a
    /// link to a local file, otherwise unchanged with Qt's own format detection.
    static void setMessageText(QMessageBox &box, const QString &text);
    /// A text that did not come from the program itself (a back-end message, an exception,
    /// a path), made safe for a message box: it shows as written, never as markup or a link.
    static QString foreignText(const QString &text);
    static QString externalToolQuestion(const QString &toolName);
    static QString deleteLockQuestion(const std::string &userName);

private:
    void showMessage(QMessageBox::Icon icon, const QString &text, const QString &informativeText,
                     const QString &detailedText);
    QString selectFromList(const QString &label, const QList<QPair<QString, QString>> &items);

    QWidget *m_dialogParent = nullptr;
};

} // namespace velden::config_toolkit
