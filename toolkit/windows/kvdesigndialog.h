#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>

class QCompleter;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;
class QTextEdit;

namespace tessaly::zel::shared_toolkit {
class ErrorFrame;
}

namespace velden::config_toolkit {

class IKvDcCatalog;
class KvComboBox;
class KvFilterBox;

/// "Create Design": the user names a new design file, picks its device-support libraries,
/// the device (an MCU part or a module holding one) and companion devices. Entries are
/// checked on OK; the values are read through the accessors afterwards.
class KvDesignDialog : public QDialog
{
    Q_OBJECT
public:
    KvDesignDialog(const QString &fileName, const QString &mcuMpn, const QStringList &additionalMpns,
                   QWidget *parent = nullptr);
    ~KvDesignDialog() override;

    QString fileName() const;
    /// The shown library paths, one per line.
    QStringList libraries() const;
    /// The libraries the user gave; empty while the design folder's libraries are shown.
    QStringList explicitLibraries() const;
    QString mcuMpn() const;
    /// The ticked companion devices, in list order.
    QStringList additionalMpns() const;

    bool setFileName(const QString &name);
    /// Shows the libraries (the design folder's when the list is empty); true when that changed.
    bool setLibraries(const QStringList &list);
    void setMcuMpn(const QString &mpn);
    void setAdditionalMpns(const QStringList &list);

    void updateDevices(const QString &current, IKvDcCatalog *catalog);
    void updateAdditionalDevices(const QStringList &checked, IKvDcCatalog *catalog);
    void updateDocumentation(IKvDcCatalog *catalog);

    /// Twice the width QDialog proposes.
    QSize sizeHint() const override;

public slots:
    void accept() override;

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void updateAdditionalMpnsFilter();
    void updateFileName();
    void updateFileNameValidState();
    void updateLibraries();
    void updateLibrariesValidState();
    void updateMcuMpnValidState();

private:
    bool hasListedDevice() const;
    void fitLibrariesHeight();
    void setEllipsisIcons();
    void openDocumentationLink(const QString &link);

    QScrollArea *documentationScrollArea = nullptr;
    QLabel *fileNameLabel = nullptr;
    tessaly::zel::shared_toolkit::ErrorFrame *fileNameFrame = nullptr;
    QLineEdit *fileNameEdit = nullptr;
    QPushButton *fileNameButton = nullptr;
    QLabel *librariesLabel = nullptr;
    tessaly::zel::shared_toolkit::ErrorFrame *librariesFrame = nullptr;
    QTextEdit *librariesEdit = nullptr;
    QPushButton *librariesButton = nullptr;
    tessaly::zel::shared_toolkit::ErrorFrame *deviceFrame = nullptr;
    KvComboBox *deviceComboBox = nullptr;
    QCompleter *deviceCompleter = nullptr;
    KvFilterBox *additionalDevicesFilter = nullptr;
    QLabel *additionalDevicesLabel = nullptr;
    QListWidget *additionalDevicesList = nullptr;
    QLabel *documentationLabel = nullptr;
    QLabel *documentationLinks = nullptr;
    QStringList designFolderLibraries;
    int librariesKind = 1;
    std::unique_ptr<IKvDcCatalog> catalog;
    bool m_darkScheme = false;
};

} // namespace velden::config_toolkit
