#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

QT_BEGIN_NAMESPACE
class QTcpServer;
class QTcpSocket;
QT_END_NAMESPACE

namespace kvtest {

/// One scripted answer of the local HTTP server.
struct HttpReply
{
    int status = 200;
    QByteArray body;
    /// Sent as the "Location" header when not empty.
    QByteArray location;
    /// Milliseconds before the answer is sent.
    int delayMs = 0;
    /// The connection is reset after half of the body (the length announced is the whole).
    bool cut = false;
    /// Only the head and half of the body are sent; the connection then stays silent.
    bool stall = false;
};

/// A small HTTP/1.1 server on 127.0.0.1 for the download tests, on the test's own thread: it
/// serves the files of a folder and scripted answers per path (each answer once, in order;
/// the last one stays). Every connection is closed after its answer. With a certificate and
/// key it speaks TLS only.
class HttpServer : public QObject
{
    Q_OBJECT
public:
    explicit HttpServer(QString rootFolder = QString(), QObject *parent = nullptr);
    ~HttpServer() override;

    /// Listens on 127.0.0.1 and a free port; false when that fails (or TLS is not available).
    bool start();
    bool startTls(const QString &certificateFile, const QString &keyFile);

    quint16 port() const;
    /// "http(s)://127.0.0.1:<port>" followed by the path.
    QUrl url(const QString &path) const;

    /// Answers to the path ("/a/b.xml"), used before the files of the folder.
    void script(const QString &path, QList<HttpReply> replies);
    void setRootFolder(const QString &folder) { m_root = folder; }

    /// Requests received per path, and all paths in the order received.
    int requestCount(const QString &path) const { return m_counts.value(path); }
    const QStringList &requests() const { return m_requests; }

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const QString &path);
    HttpReply replyFor(const QString &path);
    static void send(QTcpSocket *socket, const HttpReply &reply);

    QString m_root;
    QTcpServer *m_server = nullptr;
    bool m_tls = false;
    QHash<QString, QList<HttpReply>> m_scripts;
    QHash<QString, int> m_counts;
    QStringList m_requests;
    QHash<QTcpSocket *, QByteArray> m_pending;
    QList<QPointer<QTcpSocket>> m_stalled;
};

} // namespace kvtest
