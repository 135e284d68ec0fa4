#pragma once

#include <QString>
#include <QStringList>

namespace tessaly::zel::zelqueryapi {

class Logger;

/// The device data folders of a design or application: the device database folder and the
/// library folders, each library folder once.
class AssetPathList
{
public:
    AssetPathList() = default;
    explicit AssetPathList(const QString &directory) : m_directory(directory) {}

    /// Appends the path unless the same text is held (exact comparison).
    void addUnique(const QString &path);

    QString directory() const { return m_directory; }
    QStringList paths() const { return m_paths; }
    void setDirectory(const QString &directory) { m_directory = directory; }

private:
    QString m_directory;
    QStringList m_paths;
};

/// Sets ZEL_DEVICE_LIBRARY_PATHS to the folders joined with ",". A folder whose name holds ","
/// would read as two folders: it is left out with a warning in the log (the logger may be null).
void setDeviceLibraryPathsEnv(const QStringList &paths, Logger *logger = nullptr);

} // namespace tessaly::zel::zelqueryapi
