#pragma once

// A private folder for the benchmarks that run the stand-in back end: a runtime
// folder for its sockets, libraries and designs, and the environment it reads.

#include "toolkit/design/kvserverlockfile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <csignal>
#include <filesystem>

#include <sys/stat.h>
#include <sys/wait.h>

namespace kvbench {

class BenchSuite
{
public:
    BenchSuite()
    {
        if (!m_dir.isValid() || !QFileInfo(serverPath()).isExecutable())
            return;
        const QString run = path(QStringLiteral("run"));
        QDir().mkpath(run);
        ::chmod(QFile::encodeName(run).constData(), 0700);
        QDir().mkpath(path(QStringLiteral("work")));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(run));
        qputenv("TMPDIR", QFile::encodeName(m_dir.path()));
        qputenv("TARNHOLD_STANDIN_IDLE_MS", "60000");
        m_valid = true;
    }

    /// False when the folder cannot be made or the stand-in is not built.
    bool isValid() const { return m_valid; }
    static QString serverPath() { return QStringLiteral(KV_BUILD_DIR "/backend/tarnhold-server"); }
    QString path(const QString &relative) const { return m_dir.filePath(relative); }

    /// Writes the file (and its folders) under the suite.
    bool writeFile(const QString &relative, const QByteArray &bytes) const
    {
        const QString target = path(relative);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile file(target);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }

    /// Copies the fixtures' whole sample library (device database, modules and the stand-in's
    /// device models) into the suite; its description file.
    QString copySampleLibrary() const
    {
        const QString libs = path(QStringLiteral("libs/sample-library"));
        copyFolder(QStringLiteral(KV_FIXTURES_DIR "/sample-library"), libs);
        return libs + QStringLiteral("/devicesupport.xml");
    }

    /// Copies the folder's files and subfolders into the target folder.
    static void copyFolder(const QString &source, const QString &target)
    {
        QDir().mkpath(target);
        const QDir from(source);
        for (const QString &name : from.entryList(QDir::Files))
            QFile::copy(from.filePath(name), target + QLatin1Char('/') + name);
        for (const QString &name : from.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            copyFolder(from.filePath(name), target + QLatin1Char('/') + name);
    }

    /// The library the servers started from now on use.
    static void useLibrary(const QString &library)
    {
        qputenv("ZEL_DEVICE_LIBRARY_PATHS", QFile::encodeName(library));
    }

    /// A fresh copy of the design under work/, so each launch serves its own.
    std::filesystem::path copyOfDesign(const QString &design)
    {
        const QString target = path(QStringLiteral("work/d%1.velden").arg(m_count++));
        QFile::copy(design, target);
        return target.toStdString();
    }

    /// Ends the server that serves the design and reaps it.
    static void stopServer(const std::filesystem::path &design)
    {
        namespace client = velden::config_hw::client;
        const auto lock = client::ServerLockFile::read(client::ServerLockFile::pathFor(design), 0);
        if (!lock)
            return;
        ::kill(static_cast<pid_t>(lock.value().pid), SIGTERM);
        int status = 0;
        ::waitpid(static_cast<pid_t>(lock.value().pid), &status, 0);
    }

private:
    QTemporaryDir m_dir;
    int m_count = 0;
    bool m_valid = false;
};

} // namespace kvbench
