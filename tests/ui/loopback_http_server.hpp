#pragma once

#include <cstdint>
#include <string>
#include <thread>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

namespace sondo::test {

// A tiny HTTP/1.1 server on 127.0.0.1 with a free port: every request gets
// the same 200 answer with the given body, and the connection closes.
class LoopbackHttpServer {
public:
    explicit LoopbackHttpServer(std::string body);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    std::uint16_t port() const { return port_; }

private:
    void accept();

    std::string body_;
    asio::io_context io_;
    asio::ip::tcp::acceptor listener_;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

// A loopback port that nothing listens on: connections to it are refused.
std::uint16_t closed_loopback_port();

}  // namespace sondo::test
