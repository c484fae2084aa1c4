#include "io/borrowed_socket.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <string>
#include <utility>

#include <asio/ip/address_v4.hpp>
#include <asio/ip/address_v6.hpp>

#include <asio/generic/raw_protocol.hpp>

namespace sondo {

// Asio's select reactor (ASIO_DISABLE_IOCP): the completion-port backend
// cannot hand a socket back (Wine does not detach a socket from its port),
// and a socket it keeps is closed under libcurl's feet. Any socket type will
// do for waits; the protocol is only what assign() asks for.
struct BorrowedSocket::Watch {
    explicit Watch(const asio::any_io_executor& executor) : socket(executor) {}
    asio::generic::raw_protocol::socket socket;
};

BorrowedSocket::BorrowedSocket(const asio::any_io_executor& executor)
    : watch_(std::make_unique<Watch>(executor)) {}

BorrowedSocket::~BorrowedSocket() { let_go(); }

bool BorrowedSocket::assign(NativeSocket socket) {
    asio::error_code error;
    watch_->socket.assign(asio::generic::raw_protocol(AF_UNSPEC, 0), static_cast<SOCKET>(socket), error);
    return !error;
}

bool BorrowedSocket::is_open() const { return watch_->socket.is_open(); }

void BorrowedSocket::let_go() {
    asio::error_code ignored;
    if (watch_->socket.is_open()) watch_->socket.release(ignored);
}

void BorrowedSocket::async_wait(SocketDirection direction, std::function<void(const asio::error_code&)> handler) {
    watch_->socket.async_wait(direction == SocketDirection::read ? asio::socket_base::wait_read
                                                                 : asio::socket_base::wait_write,
                              std::move(handler));
}

bool BorrowedSocket::ready_now(NativeSocket socket, SocketDirection direction) {
    WSAPOLLFD probe{static_cast<SOCKET>(socket), static_cast<SHORT>(direction == SocketDirection::read ? POLLRDNORM : POLLWRNORM), 0};
    return WSAPoll(&probe, 1, 0) > 0;
}

std::string BorrowedSocket::peer_name(NativeSocket socket) {
    sockaddr_storage peer{};
    int length = sizeof peer;
    if (::getpeername(static_cast<SOCKET>(socket), reinterpret_cast<sockaddr*>(&peer), &length) != 0) return {};
    if (peer.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(peer);
        asio::ip::address_v4::bytes_type bytes;
        std::memcpy(bytes.data(), &v4.sin_addr, bytes.size());
        return asio::ip::address_v4(bytes).to_string() + ":" + std::to_string(ntohs(v4.sin_port));
    }
    if (peer.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(peer);
        asio::ip::address_v6::bytes_type bytes;
        std::memcpy(bytes.data(), &v6.sin6_addr, bytes.size());
        return "[" + asio::ip::address_v6(bytes).to_string() + "]:" + std::to_string(ntohs(v6.sin6_port));
    }
    return {};
}

}  // namespace sondo
