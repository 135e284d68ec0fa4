#pragma once

#include <QByteArray>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QString>

namespace tessaly::zel::zelqueryapi {

/// What an asset scan learns from disk, each thing read once: folder listings, the status of
/// paths, and the bytes and JSON parse of files. Valid while nothing writes below the folders it
/// has seen: the projects of one application load share one; a scan without one makes its own.
class ScanCache
{
public:
    /// A file's bytes; opened false, with the reason, when it could not be read: only a regular
    /// file within the bound of properties files is read, and a FIFO or device is never waited on.
    struct FileRead
    {
        bool opened = false;
        QString errorString;
        QByteArray bytes;
    };
    /// The JSON parse of a file's bytes (of no bytes when it could not be opened).
    struct JsonRead
    {
        QJsonDocument document;
        QJsonParseError error{-1, QJsonParseError::NoError};
    };

    /// The folder's files and folders, hidden ones too, by name without regard to case; each
    /// entry's status serves `info` afterwards.
    QFileInfoList entries(const QString &dir);
    /// The listing `entries` keeps, read anew: what QDir::entryInfoList gives with these filters
    /// and QDir::Name | QDir::IgnoreCase.
    static QFileInfoList listFolder(const QString &dir);
    /// The status of the path.
    QFileInfo info(const QString &path);
    FileRead read(const QString &path);
    JsonRead json(const QString &path);
    /// Forgets everything, for when a folder was written.
    void clear();

private:
    QHash<QString, QFileInfoList> m_entries;
    QHash<QString, QFileInfo> m_infos;
    QHash<QString, FileRead> m_reads;
    QHash<QString, JsonRead> m_json;
};

} // namespace tessaly::zel::zelqueryapi
