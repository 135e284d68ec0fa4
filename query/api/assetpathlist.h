#pragma once

#include <QString>
#include <QStringList>

namespace tessaly::zel::zelqueryapi {

/// The device data folders of a design or application: the device database folder and the
/// library folders, each library folder once.
class AssetPathList
{
public:
    AssetPathList() = default;
    explicit AssetPathList(const QString &directory) : m_directory(directory) {}

    /// Appends the path unless the same text is held (exact comparison).
    void addUnique(const QString &path)
    {
        if (!m_paths.contains(path))
            m_paths.append(path);
    }

    QString directory() const { return m_directory; }
    QStringList paths() const { return m_paths; }
    void setDirectory(const QString &directory) { m_directory = directory; }

private:
    QString m_directory;
    QStringList m_paths;
};

} // namespace tessaly::zel::zelqueryapi
