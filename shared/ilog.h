/*
 * Declares the abstract process log that Log implements: one file opened and closed by path, text
 * writes in several string types, byte listeners, and the hook that receives Qt messages.
 * Listeners are held as raw pointers, so each must stay valid until removeListener is called with
 * that same pointer. The direct-write and echo flags change how messageHandler routes a line.
 */
#pragma once

#include <QtGlobal>

#include <functional>
#include <string>

class QByteArray;
class QLatin1String;
class QMessageLogContext;
class QString;
class QStringView;

namespace tessaly::zel::shared_toolkit {

/// Receives the bytes of every write to the log; the registrant owns it.
using LogListener = std::function<void(const char *data, int size)>;

/// The process log: a file, listeners and Qt's message handler.
class ILog
{
public:
    virtual bool open(const QString &path) = 0;
    virtual void close() = 0;
    virtual QString fileName() const = 0;

    virtual void write(QStringView text) = 0;
    virtual void write(const QString &text) = 0;
    virtual void write(QLatin1String text) = 0;
    virtual void write(const QByteArray &bytes) = 0;
    virtual void write(const std::wstring &text) = 0;
    virtual void write(const std::string &text) = 0;
    virtual void write(const char *data, int size) = 0;
    virtual void write(const char *text) = 0;

    virtual void addListener(LogListener *listener) = 0;
    virtual void removeListener(LogListener *listener) = 0;

    virtual bool isDirectWrite() const = 0;
    virtual void setDirectWrite(bool directWrite) = 0;

    virtual void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message) = 0;
    virtual void setEchoToStderr(bool echo) = 0;

    virtual ~ILog() = default;
};

} // namespace tessaly::zel::shared_toolkit
