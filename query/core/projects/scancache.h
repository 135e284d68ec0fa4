#pragma once

#include <QByteArray>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QString>

#include <optional>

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
    static QFileInfoList listFolder(const QString &dir) { return listFolder(dir, nullptr); }
    /// The status of the path.
    QFileInfo info(const QString &path);
    /// What `info` would answer. A name that the listing of its folder did not show is nothing
    /// there, answered without asking the disk again.
    bool exists(const QString &path);
    bool isFile(const QString &path);
    bool isDir(const QString &path);
    FileRead read(const QString &path);
    JsonRead json(const QString &path);
    /// Forgets everything, for when a folder was written.
    void clear();

private:
    /// As above; the entries QDir leaves out as system entries (pipes, devices, sockets, broken
    /// links) go to others when it is given.
    static QFileInfoList listFolder(const QString &dir, QFileInfoList *others);
    /// The status of the path as a listing gave it, an empty info for a name not in a listing of
    /// its folder or found missing before; null when that is not known.
    std::optional<QFileInfo> listed(const QString &path) const;
    /// The status for the questions above: an empty info when nothing is there.
    QFileInfo status(const QString &path);

    QHash<QString, QFileInfoList> m_entries;
    /// The listed folders, as their entries' paths begin.
    QSet<QString> m_listed;
    /// Paths whose status found nothing there: a QFileInfo would ask the disk again each time.
    QSet<QString> m_missing;
    QHash<QString, QFileInfo> m_infos;
    QHash<QString, FileRead> m_reads;
    QHash<QString, JsonRead> m_json;
};

} // namespace tessaly::zel::zelqueryapi
