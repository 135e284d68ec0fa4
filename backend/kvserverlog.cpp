/*
 * Appends timestamped lines to a log file and, while echo is on, to standard error. One mutex
 * guards the file, its name and the echo flag, so lines from concurrent writers never interleave.
 * Until open succeeds, write only echoes and path answers empty.
 */
#include "backend/kvserverlog.h"

#include "platform/kvruntimedir.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

#include <unistd.h>

namespace velden::config_hw::server {

bool KvServerLog::open(const QString &path, QString *error)
{
    QString target = path;
    if (target.isEmpty()) {
        // With no path given, the folder name carries the effective user id, so users sharing the
        // temp directory get separate folders. ensurePrivateDirectory reports a failure as a
        // message instead of a path.
        const QString folder = QDir(QDir::tempPath()).filePath(QStringLiteral("tarnhold-server-%1").arg(::geteuid()));
        const auto checked = velden::platform::ensurePrivateDirectory(folder.toStdString());
        if (!checked) {
            *error = QString::fromStdString(checked.errorMessage());
            return false;
        }
        // The file name carries the process id, so two servers run by one user write to different
        // files.
        target = QDir(QString::fromStdString(checked.value()))
                     .filePath(QStringLiteral("tarnhold-server-%1.log").arg(::getpid()));
    }
    // The lock is taken only after the default folder exists, so building that folder never holds
    // up concurrent writers.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_file.setFileName(QFileInfo(target).absoluteFilePath());
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        *error = QStringLiteral("Cannot open the log %1: %2").arg(target, m_file.errorString());
        return false;
    }
    return true;
}

QString KvServerLog::path() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_file.isOpen() ? m_file.fileName() : QString();
}

void KvServerLog::write(const QString &message)
{
    // The line is formatted before the lock is taken, so concurrent writers wait only for the
    // output itself.
    const QByteArray line = QStringLiteral("[%1 %2] %3\n")
                                .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")))
                                .arg(::getpid())
                                .arg(message)
                                .toUtf8();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_echo)
        std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
    if (m_file.isOpen()) {
        m_file.write(line);
        // Each line is flushed at once, so the file stays complete up to the last message even if
        // the process then ends abruptly.
        m_file.flush();
    }
}

void KvServerLog::setEcho(bool echo)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_echo = echo;
}

} // namespace velden::config_hw::server
