#pragma once

#include <QFileInfo>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

QT_BEGIN_NAMESPACE
class QTemporaryDir;
QT_END_NAMESPACE

namespace tessaly::zel::shared_toolkit {

/// The temporary folders into which the BSP creation program writes new packages, and where
/// that program lies. Every folder still held goes, with its contents, when the storage goes.
class TemporaryStorageBSPs : public QObject
{
    Q_OBJECT
public:
    explicit TemporaryStorageBSPs(QObject *parent = nullptr);
    ~TemporaryStorageBSPs() override;

    void setProgram(const QFileInfo &program) { m_program = program; }
    /// The program's absolute path; empty when none was set.
    QString programPath() const;

    /// A new folder "BSPfromMPN-XXXXXX" in the temporary folder; empty when it cannot be made.
    QString createTemporaryDirectory();
    /// Deletes the held folder of exactly this path; false (and nothing touched) for any other.
    bool removeTemporaryDirectory(const QString &path);

private:
    QFileInfo m_program;
    std::vector<std::unique_ptr<QTemporaryDir>> m_directories;
};

/// Removes one temporary folder of a storage when it goes, unless released first.
class TemporaryDirectoryGuard
{
public:
    TemporaryDirectoryGuard() = default;
    TemporaryDirectoryGuard(TemporaryStorageBSPs *storage, QString path);
    ~TemporaryDirectoryGuard();
    TemporaryDirectoryGuard(const TemporaryDirectoryGuard &) = delete;
    TemporaryDirectoryGuard &operator=(const TemporaryDirectoryGuard &) = delete;

    /// Keeps the folder: the guard removes nothing.
    void release();
    /// Guards another folder; the one guarded so far stays.
    void reset(TemporaryStorageBSPs *storage, QString path);

    TemporaryStorageBSPs *storage = nullptr;
    QString path;
};

/// The package folder the BSP creation program wrote: the one sub-folder of the folder when
/// its name starts with "TARGET_"; empty otherwise (hidden folders and links do not count).
QString findTargetDirectory(const QString &directory);

} // namespace tessaly::zel::shared_toolkit
