#pragma once

// Helpers of the end-to-end tests: the built server started in a fixture suite,
// and a client of the generated service over the server's local socket.

#include "rpc/gen/ConfiguratorServerThrift.h"

#include "tests/common/kvfixturesuite.h"
#include "tests/common/testutils.h"

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TSocket.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <map>
#include <memory>
#include <string>

namespace kvtest {

/// One server process; killed (SIGKILL) when the test is done with it.
class KvServerProcess
{
public:
    KvServerProcess(const KvFixtureSuite &suite, const QStringList &arguments,
                    const std::map<QString, QString> &variables = {})
        : m_suite(suite)
    {
        QProcessEnvironment env = suite.environment();
        // A leaked server ends by itself soon after its last client.
        env.insert(QStringLiteral("TARNHOLD_STANDIN_IDLE_MS"), QStringLiteral("3000"));
        for (const auto &[name, value] : variables)
            env.insert(name, value);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(suite.serverExecutable(), arguments);
        m_process.waitForStarted();
    }

    ~KvServerProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    /// Opens the default design of the suite.
    static QStringList open(const KvFixtureSuite &suite, const QString &design = QStringLiteral("demo.velden"))
    {
        return {QStringLiteral("--config"), suite.designPath(design)};
    }

    /// Waits until the lock file of the design names this process; false when the process ends first.
    bool waitForLock(const QString &designPath)
    {
        const QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            const QByteArray text = readFile(designPath + QStringLiteral(".lock"));
            for (const QByteArray &line : text.split('\n')) {
                if (line.startsWith("PIPE="))
                    m_pipe = line.mid(5).toStdString();
            }
            if (!m_pipe.empty() && text.contains("PID=" + QByteArray::number(m_process.processId()) + "\n"))
                return true;
            m_pipe.clear();
            QThread::msleep(10);
        }
        return false;
    }

    /// The exit code once the process has ended, or -1 when it crashed or still runs.
    int waitForExit()
    {
        if (!m_process.waitForFinished(30000) || m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        return m_process.exitCode();
    }

    std::string socketPath() const
    {
        return QDir(m_suite.runtimeDir()).filePath(QStringLiteral("tarnhold/")).toStdString() + m_pipe;
    }

    QProcess &process() { return m_process; }

private:
    const KvFixtureSuite &m_suite;
    QProcess m_process;
    std::string m_pipe;
};

/// The generated client over the server's socket.
class KvServiceClient
{
public:
    explicit KvServiceClient(const std::string &socketPath, int receiveTimeoutMs = 0)
    {
        m_socket = std::make_shared<apache::thrift::transport::TSocket>(socketPath);
        m_socket->setRecvTimeout(receiveTimeoutMs);
        m_transport = std::make_shared<apache::thrift::transport::TBufferedTransport>(m_socket);
        auto protocol = std::make_shared<apache::thrift::protocol::TBinaryProtocol>(m_transport);
        m_client = std::make_unique<velden::config_hw::rpcapi::ConfiguratorServerThriftClient>(protocol);
        m_transport->open();
    }

    velden::config_hw::rpcapi::ConfiguratorServerThriftClient *operator->() { return m_client.get(); }

    /// Introduces the client as the configurator does.
    velden::config_hw::rpcapi::Response initialize(const std::string &name, int32_t pid)
    {
        velden::config_hw::rpcapi::Response response;
        m_client->initialize(response, 4, name, pid);
        return response;
    }

    void close() { m_transport->close(); }

private:
    std::shared_ptr<apache::thrift::transport::TSocket> m_socket;
    std::shared_ptr<apache::thrift::transport::TTransport> m_transport;
    std::unique_ptr<velden::config_hw::rpcapi::ConfiguratorServerThriftClient> m_client;
};

} // namespace kvtest
