#pragma once

#include "toolkit/core/kverrorinfo.h"

#include <QDialog>
#include <QDir>
#include <QStringList>

#include <functional>

class QAction;
class QListWidget;
class QToolBar;

namespace velden::config_toolkit {

/// Lets the user review and edit the ordered list of library description files of a design.
class KvChangeLibrariesDialog : public QDialog
{
    Q_OBJECT
public:
    /// Picks one file: (caption, start path, name filter) -> chosen path, empty when cancelled.
    using FileChooser = std::function<QString(const QString &caption, const QString &startPath,
                                              const QString &filter)>;
    /// Fetches the latest default device-db and answers its folder.
    using DeviceDbProvider = std::function<KvResultOrError<QDir>()>;

    KvChangeLibrariesDialog(QStringList hintLibraries, QStringList defaultLibraries, const QString &message,
                            QWidget *parent = nullptr);
    ~KvChangeLibrariesDialog() override;

    /// Every location of the list, top to bottom.
    QStringList libraries() const;
    /// Twice the width of the dialog's own hint.
    QSize sizeHint() const override;

    /// Replaces the file dialog of add and edit (tests).
    void setFileChooser(FileChooser chooser);
    /// Replaces the download of this dialog.
    void setDeviceDbProvider(DeviceDbProvider provider);
    /// The download every new dialog uses; installed by the application's environment.
    /// Without one, the download reports "Failed to obtain latest device-db.".
    static void setDefaultDeviceDbProvider(DeviceDbProvider provider);

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void setHintLibraries(QStringList lib);
    void updateActions();

private:
    void addLocation();
    void editLocation();
    void deleteLocation();
    void moveLocation(int offset);
    void downloadLatest();
    void refreshSchemeIcons();
    QString chooseFile(const QString &startPath) const;
    QString lastUsedHint() const;
    void storeLastUsedHint(const QString &path) const;

    QStringList m_hintLibraries;
    QStringList m_defaultLibraries;
    QToolBar *m_actionsToolBar = nullptr;
    QToolBar *m_defaultLibrariesBar = nullptr;
    QToolBar *m_messageBar = nullptr;
    QAction *m_downloadAction = nullptr;
    QAction *m_addAction = nullptr;
    QAction *m_editAction = nullptr;
    QAction *m_deleteAction = nullptr;
    QAction *m_moveUpAction = nullptr;
    QAction *m_moveDownAction = nullptr;
    QListWidget *m_list = nullptr;
    FileChooser m_fileChooser;
    DeviceDbProvider m_deviceDbProvider;
    bool m_darkScheme = false;
};

} // namespace velden::config_toolkit
