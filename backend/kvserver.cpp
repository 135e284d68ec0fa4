#include "backend/kvserver.h"

#include "backend/kvdesignfile.h"
#include "backend/kvdevicelibrary.h"
#include "backend/kvleftoversweep.h"
#include "backend/kvlocalserversocket.h"
#include "backend/kvservercore.h"
#include "backend/kvserverlock.h"
#include "backend/kvserverlog.h"
#include "backend/kvserversession.h"

#include "platform/kvhostinfo.h"
#include "platform/kvlocalendpoint.h"

#include "rpc/kvprotocolfactory.h"

#include <thrift/TConfiguration.h>
#include <thrift/server/TThreadedServer.h>
#include <thrift/transport/TBufferTransports.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <random>
#include <thread>

#include <pthread.h>
#include <unistd.h>

namespace velden::config_hw::server {

using namespace apache::thrift;

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitBadInput = 2;
constexpr int kExitServed = 3;
constexpr int kExitForeignHost = 4;

class KvHandlerFactory : public rpcapi::ConfiguratorServerThriftIfFactory
{
public:
    KvHandlerFactory(KvServerCore &core, const KvFaultPlan &faults, KvServerLog &log)
        : m_core(core)
        , m_faults(faults)
        , m_log(log)
    {
    }

    rpcapi::ConfiguratorServerThriftIf *getHandler(const TConnectionInfo &) override
    {
        return new KvServerSession(m_core, m_faults, m_log);
    }

    void releaseHandler(rpcapi::ConfiguratorServerThriftIf *handler) override { delete handler; }

private:
    KvServerCore &m_core;
    const KvFaultPlan &m_faults;
    KvServerLog &m_log;
};

class KvBufferedTransportFactory : public transport::TTransportFactory
{
public:
    explicit KvBufferedTransportFactory(std::shared_ptr<TConfiguration> configuration)
        : m_configuration(std::move(configuration))
    {
    }

    std::shared_ptr<transport::TTransport> getTransport(std::shared_ptr<transport::TTransport> trans) override
    {
        return std::make_shared<transport::TBufferedTransport>(trans, m_configuration);
    }

private:
    std::shared_ptr<TConfiguration> m_configuration;
};

KvServerLog *g_thriftLog = nullptr;

// Thrift's own diagnostics (a client that went away, ...) go to the server log.
void logThriftOutput(const char *message)
{
    if (g_thriftLog)
        g_thriftLog->write(QStringLiteral("Thrift: %1").arg(QString::fromLocal8Bit(message)));
}

class ThriftOutputToLog
{
public:
    explicit ThriftOutputToLog(KvServerLog &log)
    {
        g_thriftLog = &log;
        GlobalOutput.setOutputFunction(logThriftOutput);
    }
    ~ThriftOutputToLog()
    {
        GlobalOutput.setOutputFunction(TOutput::errorTimeWrapper);
        g_thriftLog = nullptr;
    }
};

std::string endpointName()
{
    std::random_device random;
    char suffix[9];
    std::snprintf(suffix, sizeof(suffix), "%08x", unsigned(random()));
    return "tarnhold-" + std::to_string(::getpid()) + "-" + suffix;
}

std::string libraryHint(const QString &designPath, const std::vector<std::string> &libraries)
{
    const QDir folder = QFileInfo(designPath).absoluteDir();
    std::string hint;
    for (const std::string &library : libraries) {
        if (!hint.empty())
            hint += ';';
        hint += folder.relativeFilePath(QFileInfo(QString::fromStdString(library)).absoluteFilePath()).toStdString();
    }
    return hint;
}

} // namespace

// A container is sized before its elements arrive, so the element budget of a
// message bounds what a few bytes of nested container headers can make the
// server allocate.
rpcapi::KvProtocolLimits KvServer::requestLimits()
{
    rpcapi::KvProtocolLimits limits;
    limits.maxMessageSize = 16 * 1024 * 1024;
    limits.maxStringSize = 4 * 1024 * 1024;
    limits.maxContainerSize = 100000;
    limits.maxElementsPerMessage = 100000;
    return limits;
}

KvServer::KvServer(KvServerOptions options)
    : m_options(std::move(options))
{
}

int KvServer::run()
{
    const KvFaultPlan &faults = m_options.faults;
    if (faults.exitCode())
        return *faults.exitCode();

    KvServerLog log;
    QString logError;
    if (!log.open(m_options.logPath, &logError)) {
        std::fprintf(stderr, "tarnhold-server: %s\n", qPrintable(logError));
        return kExitFailure;
    }
    const ThriftOutputToLog thriftOutput(log);
    log.write(QStringLiteral("Starting for %1%2").arg(m_options.designPath, m_options.create ? " (new)" : ""));
    if (m_options.logPath.isEmpty()) {
        if (const int removed = KvLeftoverSweep::sweepOldLogs(QFileInfo(log.path()).absolutePath()))
            log.write(QStringLiteral("Removed %1 old log files").arg(removed));
    }

    // Signals are taken by one thread with sigwait; every other thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    // One server per design file, whatever path names it: the lock and every later
    // use of the design go through its resolved path.
    const QString designPath = KvServerLock::resolvedDesignPath(m_options.designPath);
    KvServerLock lock(designPath);
    if (!faults.noLock()) {
        std::string detail;
        switch (lock.claim(&detail)) {
        case KvServerLock::Claim::Claimed:
            break;
        case KvServerLock::Claim::Busy:
            log.write(QStringLiteral("Already served: %1").arg(QString::fromStdString(detail)));
            return kExitServed;
        case KvServerLock::Claim::ForeignHost:
            log.write(QStringLiteral("Refused: %1").arg(QString::fromStdString(detail)));
            return kExitForeignHost;
        case KvServerLock::Claim::Unreadable:
        case KvServerLock::Claim::Failed:
            log.write(QStringLiteral("Cannot claim %1: %2").arg(lock.lockPath(), QString::fromStdString(detail)));
            return kExitFailure;
        }
    }
    // From here on every way out releases the lock.
    auto finish = [&](int code) {
        lock.release();
        log.write(QStringLiteral("Stopped with exit code %1").arg(code));
        return code;
    };
    // Holding the lock, no other server saves this design: copies beside it are leftovers.
    if (!faults.noLock()) {
        if (const int removed = KvLeftoverSweep::sweepDesignTemporaries(designPath))
            log.write(QStringLiteral("Removed %1 temporary copies of the design left by a save").arg(removed));
    }

    auto library = std::make_shared<const KvDeviceLibrary>(m_options.libraries);
    std::optional<KvDesign> design;
    if (m_options.create) {
        if (QFileInfo::exists(designPath)) {
            log.write(QStringLiteral("Cannot create %1: it exists").arg(designPath));
            return finish(kExitBadInput);
        }
        auto created = KvDesign::create(m_options.mpns, *library);
        if (!created) {
            log.write(created.error().message());
            return finish(kExitBadInput);
        }
        design = std::move(created).value();
        design->libraryHint = libraryHint(designPath, m_options.libraries);
    } else {
        auto loaded = KvDesignFile::read(designPath, *library);
        if (!loaded) {
            log.write(loaded.error().message());
            return finish(kExitBadInput);
        }
        design = std::move(loaded).value();
    }

    const std::string pipe = endpointName();
    const auto socketPath = velden::platform::endpointPath(pipe);
    if (!socketPath) {
        log.write(QStringLiteral("No socket: %1").arg(QString::fromStdString(socketPath.errorMessage())));
        return finish(kExitFailure);
    }
    const QByteArray socketFile = QFile::encodeName(QString::fromStdString(socketPath.value()));
    ::unlink(socketFile.constData());
    if (const int removed = KvLeftoverSweep::sweepDeadSockets(QFileInfo(QFile::decodeName(socketFile)).absolutePath()))
        log.write(QStringLiteral("Removed %1 sockets of servers that have ended").arg(removed));

    const rpcapi::KvProtocolLimits limits = requestLimits();
    const std::shared_ptr<TConfiguration> configuration = rpcapi::makeThriftConfiguration(limits);
    auto serverSocket = std::make_shared<KvLocalServerSocket>(socketPath.value(), configuration);
    // A connection that sends nothing for this long is dropped (clients poll every
    // few seconds), and so is one that stops reading its replies.
    serverSocket->setRecvTimeout(m_options.receiveTimeoutMs);
    serverSocket->setSendTimeout(m_options.receiveTimeoutMs);
    try {
        serverSocket->listen();
    } catch (const std::exception &e) {
        log.write(QStringLiteral("Cannot listen on %1: %2").arg(QString::fromStdString(socketPath.value()), e.what()));
        ::unlink(socketFile.constData());
        return finish(kExitFailure);
    }

    if (!faults.noLock() && !faults.emptyLock()) {
        if (faults.lockDelayMs() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(faults.lockDelayMs()));
        const std::string host = velden::platform::hostName();
        std::string error;
        if (host.empty())
            error = "the host name is unknown";
        else
            lock.publish(KvServerLock::lockText(host, ::getpid(), pipe, m_options.libraries,
                                                velden::platform::userName()),
                         &error);
        if (!error.empty()) {
            log.write(QStringLiteral("Cannot publish %1: %2").arg(lock.lockPath(), QString::fromStdString(error)));
            ::unlink(socketFile.constData());
            return finish(kExitFailure);
        }
    }
    // The core is made once clients can find the server, so the wait for the first one starts here.
    KvServerCore core(std::move(*design), designPath, library, !m_options.create, log);
    // The same limited protocol and guarded transport as the client's: a request
    // past a limit drops its own connection only.
    auto protocols = std::make_shared<rpcapi::KvProtocolFactory>(limits);
    apache::thrift::server::TThreadedServer threadedServer(
        std::make_shared<rpcapi::ConfiguratorServerThriftProcessorFactory>(
            std::make_shared<KvHandlerFactory>(core, faults, log)),
        serverSocket, std::make_shared<KvBufferedTransportFactory>(configuration), protocols);
    // No cap on the connections served at once: a fixed number of slots could be held by
    // peers that connect and say nothing, and a new client would wait for their receive
    // timeout. Only the server's own user can connect, and a silent connection ends at its
    // receive timeout.

    log.write(QStringLiteral("Serving %1 on %2").arg(designPath, QString::fromStdString(socketPath.value())));

    std::atomic<bool> finished{false};
    std::thread signalWaiter([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        if (finished)
            return;
        log.write(QStringLiteral("Stopping on signal %1").arg(signal));
        core.requestShutdown();
        threadedServer.stop();
    });
    std::thread idleWatcher([&] {
        while (!core.shutdownRequested()) {
            core.waitForShutdown(std::chrono::milliseconds(50));
            if (core.sessionCount() > 0)
                continue;
            const int limit = core.everConnected() ? m_options.idleMs : m_options.firstClientMs;
            if (std::chrono::steady_clock::now() - core.idleSince() >= std::chrono::milliseconds(limit)) {
                log.write(core.everConnected() ? QStringLiteral("The last client has gone")
                                               : QStringLiteral("No client has come"));
                core.requestShutdown();
                threadedServer.stop();
            }
        }
    });

    int code = kExitOk;
    try {
        threadedServer.serve();
    } catch (const std::exception &e) {
        log.write(QStringLiteral("Server failed: %1").arg(e.what()));
        code = kExitFailure;
    }
    core.requestShutdown();
    finished = true;
    pthread_kill(signalWaiter.native_handle(), SIGTERM);
    signalWaiter.join();
    idleWatcher.join();
    ::unlink(socketFile.constData());
    return finish(code);
}

} // namespace velden::config_hw::server
