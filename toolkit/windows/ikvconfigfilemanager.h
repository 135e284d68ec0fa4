#pragma once

#include "toolkit/core/kverrorinfo.h"
#include "toolkit/core/kvundostack.h"
#include "toolkit/windows/kvconfigsaveresult.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QtGlobal>

namespace velden::config_toolkit {

namespace config_hw::codegen {
class IKvConfigCodeGenerator;
}

class KvConfigurationBase;

/// Owns one configuration and its file: new, load, import, save, export, paths, the code
/// generator run on save and the snapshots the undo stack keeps.
class IKvConfigFileManager : public QObject
{
    Q_OBJECT
public:
    explicit IKvConfigFileManager(QObject *parent = nullptr);
    ~IKvConfigFileManager() override;

    /// The one configuration, never null, the same object for the manager's whole life.
    virtual KvConfigurationBase *configuration() = 0;
    /// Not owned; null removes the generator.
    virtual void setCodeGenerator(config_hw::codegen::IKvConfigCodeGenerator *generator) = 0;
    virtual void setOutputDirectory(const QString &directory) = 0;
    /// With its leading '.'.
    virtual QString fileExtension() const = 0;
    virtual KvConfigSaveResult save() = 0;
    virtual void newConfiguration() = 0;
    virtual void closeConfiguration() = 0;
    virtual bool hasFilePath() const = 0;
    virtual QString filePath() const = 0;
    virtual KvLastSavedWithInfo lastSavedWithInfo() const = 0;
    virtual KvLastSavedWithInfo currentSavedWithInfo() const = 0;
    virtual QString defaultDirectory() const = 0;
    virtual QString recentFileEntry() const = 0;
    virtual KvErrorInfo load(const QString &path) = 0;
    virtual KvConfigSaveResult saveAs(const QString &path) = 0;
    virtual KvErrorInfo importFile(const QString &path) = 0;
    virtual KvErrorInfo exportFile(const QString &path) = 0;
    virtual bool isModified() const = 0;
    /// Whether a stored state is shown as an ordinary history entry (else in italic).
    virtual bool acceptsState(const QByteArray &state, const KvUndoSnapshotPtr &snapshot) const = 0;
    virtual bool isOpen() const = 0;
    virtual bool fileChangedOnDisk() const = 0;
    /// The whole configuration in the form loadFromData() reads back.
    virtual KvResultOrError<QByteArray> serializedState() const = 0;
    virtual KvUndoSnapshotPtr currentSnapshot() const = 0;
    virtual void restoreSnapshot(const KvUndoSnapshotPtr &snapshot) = 0;
    virtual bool isSameSnapshot(const KvUndoSnapshotPtr &a, const KvUndoSnapshotPtr &b) const = 0;
    /// Command-line mode on one fixed file: no close, no save as, no recent files.
    virtual bool isLockedToFile() const = 0;
    virtual void setLockedToFile(bool locked) = 0;
    virtual void loadFromData(const QByteArray &data) = 0;

signals:
    void configFileChanged(QString description, int id);
    void configFilePathModified() const;
    void commitEdits() const;
    void infoMessage(QtMsgType type, QString message) const;
};

} // namespace velden::config_toolkit
