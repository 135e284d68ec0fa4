#pragma once

#include <QByteArray>
#include <QDir>
#include <QObject>
#include <QPointer>

class QFileDialog;
class QWidget;

namespace tessaly::zel::shared_toolkit {

/// Lets the user pick a BSP or an application directory to import; an unsuitable choice is
/// explained and the dialog comes back.
class ZelImportBspApp : public QObject
{
    Q_OBJECT
public:
    /// 0 imports a BSP directory, any other value an application directory.
    enum ImportKind : int {
        ImportBsp = 0,
        ImportApplication = 1,
    };

    ZelImportBspApp(const int &importKind, QWidget *parent);
    ~ZelImportBspApp() override;

    /// Opens the dialog window-modal where the last accepted choice left it; returns at once.
    void openDialog();

    QFileDialog *fileDialog() const;
    int importKind() const { return m_importKind; }
    const QByteArray &dialogState() const { return m_dialogState; }

signals:
    void directorySelected(QDir importDir);

private slots:
    void accept();

private:
    QPointer<QFileDialog> m_dialog;
    int m_importKind;
    QByteArray m_dialogState;
    /// The folder the dialog showed at the last accepted choice; Qt's state restore prefers
    /// the folder any file dialog of the process visited last.
    QString m_dialogDirectory;
};

} // namespace tessaly::zel::shared_toolkit
