#include "loopback_http_server.hpp"

#include <memory>

#include <asio/read_until.hpp>
#include <asio/streambuf.hpp>
#include <asio/write.hpp>

namespace sondo::test {

namespace {

const asio::ip::tcp::endpoint any_loopback_port{asio::ip::address_v4::loopback(), 0};

}  // namespace

LoopbackHttpServer::LoopbackHttpServer(std::string body) : body_(std::move(body)), listener_(io_, any_loopback_port) {
    port_ = listener_.local_endpoint().port();
    accept();
    thread_ = std::thread([this] { io_.run(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    io_.stop();
    thread_.join();
}

void LoopbackHttpServer::accept() {
    listener_.async_accept([this](std::error_code error, asio::ip::tcp::socket client) {
        if (error) return;
        auto peer = std::make_shared<asio::ip::tcp::socket>(std::move(client));
        auto request = std::make_shared<asio::streambuf>();
        asio::async_read_until(*peer, *request, "\r\n\r\n", [this, peer, request](std::error_code, std::size_t) {
            auto answer = std::make_shared<std::string>(
                "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body_.size()) +
                "\r\nConnection: close\r\n\r\n" + body_);
            asio::async_write(*peer, asio::buffer(*answer), [peer, answer](std::error_code, std::size_t) {
                std::error_code ignored;
                peer->shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
            });
        });
        accept();
    });
}

std::uint16_t closed_loopback_port() {
    asio::io_context io;
    // Bound, never listening: connections to it are refused.
    asio::ip::tcp::acceptor bound(io);
    bound.open(asio::ip::tcp::v4());
    bound.bind(any_loopback_port);
    return bound.local_endpoint().port();
}

}  // namespace sondo::test
