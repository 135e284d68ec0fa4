#pragma once

#include <QFile>
#include <QString>

#include <mutex>

namespace velden::config_hw::server {

/// The server's log: one line per message with its time, flushed each time,
/// also echoed to standard error. Safe to use from every connection thread.
class KvServerLog
{
public:
    /// Opens the file for appending; an empty path picks
    /// "<temp>/tarnhold-server-<uid>/tarnhold-server-<pid>.log" in a private folder.
    bool open(const QString &path, QString *error);
    /// Absolute path of the log file; empty before open.
    QString path() const;
    void write(const QString &message);
    /// Whether lines also go to standard error (the default).
    void setEcho(bool echo);

private:
    mutable std::mutex m_mutex;
    QFile m_file;
    bool m_echo = true;
};

} // namespace velden::config_hw::server
