#pragma once

#include <thrift/TConfiguration.h>
#include <thrift/transport/TServerSocket.h>

#include <memory>
#include <string>

namespace velden::config_hw::server {

/// The listening Unix domain socket of the server. It may be put into the
/// listening state before the server runs (so the lock file is published only
/// once clients can connect), accepts only peers of the server's own user, and
/// gives every connection the server's message size limits.
class KvLocalServerSocket : public apache::thrift::transport::TServerSocket
{
public:
    KvLocalServerSocket(const std::string &path, std::shared_ptr<apache::thrift::TConfiguration> configuration);

    /// Listens once; later calls (the server's own) do nothing.
    void listen() override;

protected:
    std::shared_ptr<apache::thrift::transport::TSocket> createSocket(THRIFT_SOCKET client) override;

private:
    std::shared_ptr<apache::thrift::TConfiguration> m_configuration;
    bool m_listening = false;
};

} // namespace velden::config_hw::server
