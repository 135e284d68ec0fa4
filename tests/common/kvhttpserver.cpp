#include "tests/common/kvhttpserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace kvtest {

HttpServer::HttpServer(QString rootFolder, QObject *parent) : QObject(parent), m_root(std::move(rootFolder)) {}

HttpServer::~HttpServer()
{
    for (const QPointer<QTcpSocket> &socket : m_stalled) {
        if (socket)
            socket->abort();
    }
}

bool HttpServer::start()
{
    m_server = new QTcpServer(this);
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &HttpServer::onNewConnection);
    // Port 0 lets the system choose a free port; port() reports it afterwards.
    return m_server->listen(QHostAddress::LocalHost, 0);
}

bool HttpServer::startTls(const QString &certificateFile, const QString &keyFile)
{
    // Without a TLS back end, false is returned before any server is created.
    if (!QSslSocket::supportsSsl())
        return false;
    QFile certificate(certificateFile);
    QFile key(keyFile);
    if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
        return false;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(certificate.readAll(), QSsl::Pem));
    configuration.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa, QSsl::Pem));
    // The server asks for no client certificate. The key is read as an RSA key in PEM form.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    auto *server = new QSslServer(this);
    server->setSslConfiguration(configuration);
    m_server = server;
    m_tls = true;
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &HttpServer::onNewConnection);
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 HttpServer::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

QUrl HttpServer::url(const QString &path) const
{
    // The path is appended as is, so it should begin with "/".
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                    .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(port())
                    .arg(path));
}

void HttpServer::script(const QString &path, QList<HttpReply> replies)
{
    // A new script for a path replaces any earlier one.
    m_scripts[path] = std::move(replies);
}

void HttpServer::onNewConnection()
{
    // Drains every pending connection. A socket deletes itself on disconnect, and its destruction
    // drops any partial header buffer.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this, socket] { m_pending.remove(socket); });
    }
}

void HttpServer::onReadyRead(QTcpSocket *socket)
{
    QByteArray &buffer = m_pending[socket];
    buffer += socket->readAll();
    // Headers may arrive in pieces, so bytes pile up per socket until the blank line; any body is
    // ignored. The path is the second token of the request line, so "GET /a.bin HTTP/1.1" gives
    // "/a.bin". A malformed line gives an empty path, which is still counted.
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QList<QByteArray> firstLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
    m_pending.remove(socket);
    const QString path = firstLine.size() >= 2 ? QString::fromUtf8(firstLine.at(1)) : QString();
    ++m_counts[path];
    m_requests.append(path);
    answer(socket, path);
}

HttpReply HttpServer::replyFor(const QString &path)
{
    const auto scripted = m_scripts.find(path);
    // Scripted replies are used in order, and the last one then repeats: with [302, 200] the first
    // request gets 302 and every later one 200. An empty list falls through to files.
    if (scripted != m_scripts.end() && !scripted->isEmpty())
        return scripted->size() > 1 ? scripted->takeFirst() : scripted->first();
    HttpReply reply;
    // mid(1) drops the leading slash. Any ".." is refused, and a query string stays part of the
    // file name.
    const QString file = QDir(m_root).filePath(path.mid(1));
    QFile content(file);
    if (m_root.isEmpty() || path.contains(QLatin1String("..")) || !QFileInfo(file).isFile()
        || !content.open(QIODevice::ReadOnly)) {
        reply.status = 404;
        reply.body = "not found";
        return reply;
    }
    reply.body = content.readAll();
    return reply;
}

void HttpServer::answer(QTcpSocket *socket, const QString &path)
{
    const HttpReply reply = replyFor(path);
    if (reply.stall)
        m_stalled.append(socket);
    if (reply.delayMs > 0)
        QTimer::singleShot(reply.delayMs, socket, [socket, reply] { send(socket, reply); });
    else
        send(socket, reply);
}

void HttpServer::send(QTcpSocket *socket, const HttpReply &reply)
{
    // Content-Length always announces the full body. A cut or stalled reply sends only half of it,
    // for example 50 of 100 bytes.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Status\r\n";
    if (!reply.location.isEmpty())
        head += "Location: " + reply.location + "\r\n";
    head += "Content-Type: application/octet-stream\r\n";
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    if (reply.cut || reply.stall) {
        socket->write(head + reply.body.left(reply.body.size() / 2));
        socket->flush();
        // A cut reply is aborted 20 ms after the flush; a stalled one is neither aborted nor
        // closed.
        if (reply.cut)
            QTimer::singleShot(20, socket, [socket] { socket->abort(); });
        return;
    }
    socket->write(head + reply.body);
    // disconnectFromHost closes only after the pending bytes are written.
    socket->disconnectFromHost();
}

} // namespace kvtest
