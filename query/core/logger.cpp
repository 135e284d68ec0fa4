/*
 * Implements the query layer's file log. A Logger reads its file and level from the environment at
 * construction and keeps one Sink only when that file opens. A message is built in three steps:
 * beginMessage stores its type and verbosity, operator<< and text() append to it, and
 * endMessage(EndMessage) decides whether to write it and then resets the state to verbosity -1 and
 * type 0. logMessage performs the three steps at once. A process-wide atomic counter numbers
 * messages; the number is only shown when a message is begun before the previous one ended.
 */
#include "query/core/logger.h"

#include "shared/logginglevels.h"

#include <QDebug>
#include <QStringList>

#include <atomic>

namespace tessaly::zel::zelqueryapi {

namespace {
std::atomic<int> messageCounter{0};
constexpr int kPrefixWidth = 7;
} // namespace

// A failed open leaves isOpen false, and the Logger then discards this sink.
Sink::Sink(const QString &path) : m_file(path)
{
    // The log receives start-up arguments and make variables: private to the user.
    m_file.open(QIODevice::WriteOnly | QIODevice::Append, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

Sink::~Sink() = default;

bool Sink::isOpen() const
{
    return m_file.isOpen();
}

bool Sink::write(const QString &text)
{
    // The write result is not checked; only the flush result is returned.
    m_file.write(text.toUtf8());
    return m_file.flush();
}

// Only these types are ever written; type 0, the reset value of m_type, is not among them.
Logger::Logger() : m_enabledTypes{1, 4, 5, 2, 3}
{
    const QString path = qEnvironmentVariable("ZEL_QUERY_API_LOG_FILE");
    if (path.isEmpty())
        return;
    auto sink = std::make_shared<Sink>(path);
    if (!sink->isOpen())
        return;
    m_sinks.push_back(sink);
    // The threshold keeps its initial -1 unless a sink opened, and then defaults to 0.
    m_threshold = 0;
    const QString level = qEnvironmentVariable("ZEL_QUERY_API_LOG_LEVEL");
    if (!level.isEmpty())
        m_threshold = level.toInt(); // not a number reads as 0
    // A line of 83 '=' characters marks the start of each logging session in an appended file.
    logMessage(shared_toolkit::INFO, 0, QString(83, QLatin1Char('=')));
    logMessage(shared_toolkit::INFO, 0,
               QStringLiteral("Logging started, file='%1', level = %2").arg(path, QString::number(m_threshold)));
}

Logger::~Logger() = default;

int Logger::nextMessageNumber()
{
    return messageCounter++;
}

void Logger::beginMessage(const MessageHeader &header)
{
    // Reported on qDebug only. The unfinished text is kept, and the new message's text is appended
    // to it.
    if (m_verbosity != -1 || m_type != 0)
        qDebug() << "Did not end previous message, current message" << header.number;
    m_verbosity = header.verbosity;
    m_type = header.type;
}

Logger &Logger::operator<<(const QString &piece)
{
    m_text += piece;
    return *this;
}

void Logger::endMessage(int control)
{
    // NewLine only extends the text; the message stays open.
    if (control == NewLine) {
        m_text += QLatin1Char('\n');
        return;
    }
    if (control != EndMessage)
        return;
    if (shouldWrite())
        write();
    // The state is reset even when the message was filtered out or there is no sink.
    m_text.clear();
    m_verbosity = -1;
    m_type = 0;
}

void Logger::logMessage(int type, int verbosity, const QString &text)
{
    beginMessage({nextMessageNumber(), type, verbosity});
    m_text += text;
    endMessage(EndMessage);
}

bool Logger::shouldWrite() const
{
    if (m_sinks.empty() || !m_enabledTypes.contains(m_type))
        return false;
    // Non-DEBUG messages ignore verbosity. With threshold 2, a DEBUG message of verbosity 2 is
    // written and one of verbosity 3 is not.
    return m_type != shared_toolkit::DEBUG || m_verbosity <= m_threshold;
}

void Logger::write()
{
    // The level name is padded to 7 characters and the following lines are indented by 10, so
    // "INFO" gives "INFO    : first", and each later line starts under the first line's text.
    const QString prefix = shared_toolkit::loggingLevelName(m_type).leftJustified(kPrefixWidth, QLatin1Char(' '));
    const QString indent(kPrefixWidth + 3, QLatin1Char(' '));
    const QStringList lines = m_text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = (i == 0 ? prefix + QLatin1String(" : ") : indent) + lines.at(i) + QLatin1Char('\n');
        for (const auto &sink : m_sinks)
            sink->write(line);
    }
}

} // namespace tessaly::zel::zelqueryapi
