/*
 * Unix-socket listener for the Thrift server. listen can be called early, and the server's own
 * later call then does nothing. Each accepted descriptor is checked with checkPeer. A refused peer
 * is closed and reported as a client disconnect. An accepted one becomes a TSocket with the shared
 * configuration.
 */
#include "backend/kvlocalserversocket.h"

#include "platform/kvpeercredentials.h"

#include <thrift/transport/TSocket.h>
#include <thrift/transport/TTransportException.h>

#include <unistd.h>

namespace velden::config_hw::server {

using apache::thrift::transport::TSocket;
using apache::thrift::transport::TTransportException;

KvLocalServerSocket::KvLocalServerSocket(const std::string &path,
                                         std::shared_ptr<apache::thrift::TConfiguration> configuration)
    : TServerSocket(path)
    , m_configuration(std::move(configuration))
{
}

void KvLocalServerSocket::listen()
{
    // Makes the server's own listen call a no-op once listening.
    if (m_listening)
        return;
    TServerSocket::listen();
    m_listening = true;
}

std::shared_ptr<TSocket> KvLocalServerSocket::createSocket(THRIFT_SOCKET client)
{
    const auto peer = velden::platform::checkPeer(client, 0);
    if (!peer) {
        ::close(client);
        // The server goes on accepting after this kind of failure.
        throw TTransportException(TTransportException::CLIENT_DISCONNECT, "refused peer: " + peer.errorMessage());
    }
    // With interruptable children, the socket also watches the interrupt reader, so stopping the
    // server can end blocked reads.
    if (interruptableChildren_)
        return std::make_shared<TSocket>(client, pChildInterruptSockReader_, m_configuration);
    return std::make_shared<TSocket>(client, m_configuration);
}

} // namespace velden::config_hw::server
