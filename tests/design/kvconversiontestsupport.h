/*
 * Test helpers that pass Thrift records through the binary protocol and capture Qt log messages of
 * the "LOCAL" category. wireBytes writes a record into an in-memory buffer and returns its bytes.
 * fromWireBytes loads bytes into a fresh buffer and reads them into a default-constructed record.
 * LocalLogCapture installs a process-wide message handler when it is built and restores the
 * previous handler when it is destroyed. A function-local static pointer tells the static handler
 * which capture should receive the lines.
 */
#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <thrift/TBase.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <memory>
#include <ostream>
#include <string>

// Readable QString values in test failure output.
static inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace kvconversiontest {

/// The record in the back end's binary encoding.
inline std::string wireBytes(const apache::thrift::TBase &record)
{
    auto buffer = std::make_shared<apache::thrift::transport::TMemoryBuffer>();
    apache::thrift::protocol::TBinaryProtocol protocol(buffer);
    record.write(&protocol);
    return buffer->getBufferAsString();
}

/// The record read back from its binary encoding.
template <typename Record>
Record fromWireBytes(const std::string &bytes)
{
    auto buffer = std::make_shared<apache::thrift::transport::TMemoryBuffer>();
    // The bytes must be in the buffer before the protocol reads, because the read starts at the
    // buffer's front. The size is narrowed to uint32_t, which is what the buffer's write takes.
    buffer->write(reinterpret_cast<const uint8_t *>(bytes.data()), uint32_t(bytes.size()));
    apache::thrift::protocol::TBinaryProtocol protocol(buffer);
    Record record;
    record.read(&protocol);
    return record;
}

/// Collects the messages of the "LOCAL" category while it lives.
class LocalLogCapture
{
public:
    LocalLogCapture()
    {
        // The pointer is set before the handler is installed, so the first message routed to the
        // handler already finds this capture.
        current() = this;
        m_previous = qInstallMessageHandler(&LocalLogCapture::handler);
    }
    ~LocalLogCapture()
    {
        // The previous handler comes back first, then the pointer is cleared. A nested capture
        // therefore nulls the shared pointer on destruction, and an outer capture receives nothing
        // more after that.
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    LocalLogCapture(const LocalLogCapture &) = delete;
    LocalLogCapture &operator=(const LocalLogCapture &) = delete;

    const QStringList &lines() const { return m_lines; }

private:
    // A function-local static keeps one pointer shared by every use of this header-only class.
    static LocalLogCapture *&current()
    {
        static LocalLogCapture *capture = nullptr;
        return capture;
    }
    static void handler(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        // Messages with no category or another category are dropped here and not passed on to the
        // previous handler.
        if (current() && context.category && qstrcmp(context.category, "LOCAL") == 0)
            current()->m_lines.append(message);
    }

    QtMessageHandler m_previous = nullptr;
    QStringList m_lines;
};

} // namespace kvconversiontest
