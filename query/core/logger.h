#pragma once

#include <QFile>
#include <QList>
#include <QString>

#include <list>
#include <memory>

namespace tessaly::zel::zelqueryapi {

/// An output of the query layer's log: a file opened for appending (created 0600).
class Sink
{
public:
    explicit Sink(const QString &path);
    virtual ~Sink();
    virtual bool isOpen() const;
    /// Writes the text in UTF-8 and flushes; the result of the flush.
    virtual bool write(const QString &text);

private:
    QFile m_file;
};

/// The opening of a log message.
struct MessageHeader
{
    int number = 0;
    int type = 0;
    int verbosity = 0;
};

/// The query layer's own log, written to the file named by ZEL_QUERY_API_LOG_FILE (nothing
/// when unset). A message is begun with a header, its text appended, and written when ended:
/// DEBUG messages only up to the threshold (ZEL_QUERY_API_LOG_LEVEL, 0 by default).
class Logger
{
public:
    enum Control : int {
        NewLine = 0,
        EndMessage = 1,
    };

    Logger();
    virtual ~Logger();
    Logger(const Logger &) = delete;
    Logger &operator=(const Logger &) = delete;

    /// The next number of the process-wide message counter.
    static int nextMessageNumber();

    /// Opens a message; an open one is reported on the main log and its text kept.
    void beginMessage(const MessageHeader &header);
    /// The open message's text, for appending.
    QString &text() { return m_text; }
    Logger &operator<<(const QString &piece);
    /// NewLine appends a line feed; EndMessage filters, writes and resets; anything else nothing.
    void endMessage(int control);

    /// Begins, appends and ends one whole message.
    void logMessage(int type, int verbosity, const QString &text);

    bool hasSinks() const { return !m_sinks.empty(); }
    int threshold() const { return m_threshold; }

private:
    bool shouldWrite() const;
    void write();

    std::list<std::shared_ptr<Sink>> m_sinks;
    int m_verbosity = -1;
    int m_threshold = -1;
    int m_type = 0;
    QList<int> m_enabledTypes;
    QString m_text;
};

} // namespace tessaly::zel::zelqueryapi
