#pragma once

#include "shared/ilog.h"
#include "toolkit/core/logcategories.h"

#include <QRecursiveMutex>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

class QFile;

namespace tessaly::zel::shared_toolkit {

/// The process-wide log. Every Qt message becomes one line of the current log file;
/// messages of named categories from info up are echoed to standard error.
class Log : public ILog
{
public:
    /// Installs the Qt message handler, which always forwards to the singleton.
    Log();
    ~Log() override;

    Log(const Log &) = delete;
    Log &operator=(const Log &) = delete;

    static Log *instance();

    /// Sets up the log in "<temp>/<program>-<user id>" named after the program's base name ("log"
    /// without arguments).
    static Log *init(int &argc, char **argv, bool echoToStderr);
    /// Sets up the log in the user's own folder "<temp>/<name>-<user id>", as initInDir does.
    static Log *initInTempDir(const QString &name, bool echoToStderr);
    /// Sets up the log in "<folder>/<name>": sweeps "*.log" files older than 14 days and opens
    /// a new file "<name>-<start time>-<pid>.log". Null when the folder is unsafe or the file cannot be opened.
    static Log *initInDir(const QString &folder, const QString &name, bool echoToStderr);
    static void initFromApplicationPath(bool echoToStderr);

    /// "[time tag] message" with time, "[tag] message" without; the message trimmed plus a line feed.
    static QString formatMessage(QtMsgType type, const QMessageLogContext &context, const QString &message,
                                 bool withTime);

    bool open(const QString &path) override;
    void close() override;
    QString fileName() const override;

    void write(QStringView text) override;
    void write(const QString &text) override;
    void write(QLatin1String text) override;
    void write(const QByteArray &bytes) override;
    void write(const std::wstring &text) override;
    void write(const std::string &text) override;
    void write(const char *data, int size) override;
    void write(const char *text) override;

    void addListener(LogListener *listener) override;
    void removeListener(LogListener *listener) override;

    bool isDirectWrite() const override { return m_directWrite.load(); }
    void setDirectWrite(bool directWrite) override { m_directWrite.store(directWrite); }

    void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message) override;
    void setEchoToStderr(bool echo) override { m_echoToStderr.store(echo); }

    /// Writes the bytes to the open file, if any, and flushes it.
    void writeToFile(const char *data, int size);
    void writeToFile(const QString &text);

private:
    /// Sets up the log in the folder with files named after the name; an empty name is refused.
    static Log *initIn(const QString &logFolder, const QString &name, bool echoToStderr);
    void echoToStderr(const QByteArray &line);

    mutable QRecursiveMutex m_mutex;
    std::unique_ptr<QFile> m_file;
    QString m_fileName;
    std::vector<LogListener *> m_listeners;
    std::atomic<bool> m_directWrite{true};
    std::atomic<bool> m_echoToStderr{true};
};

/// The function installed as Qt's message handler; forwards to Log::instance().
void qtMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

} // namespace tessaly::zel::shared_toolkit
