#include "io/borrowed_socket.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstddef>
#include <optional>
#include <utility>

#include <asio/generic/raw_protocol.hpp>

#include "io/socket_peer.hpp"

namespace sondo {

// Asio's select reactor (ASIO_DISABLE_IOCP): the completion-port backend
// cannot hand a socket back (Wine does not detach a socket from its port),
// and a socket it keeps is closed under libcurl's feet. Any socket type will
// do for waits; the protocol is only what assign() asks for.
struct BorrowedSocket::Watch {
    explicit Watch(const asio::any_io_executor& executor) : socket(executor) {}
    asio::generic::raw_protocol::socket socket;
};

BorrowedSocket::BorrowedSocket(const asio::any_io_executor& executor) : watch_(std::make_unique<Watch>(executor)) {}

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
    watch_->socket.async_wait(
        direction == SocketDirection::read ? asio::socket_base::wait_read : asio::socket_base::wait_write,
        std::move(handler));
}

bool BorrowedSocket::ready_now(NativeSocket socket, SocketDirection direction) {
    WSAPOLLFD probe{static_cast<SOCKET>(socket),
                    static_cast<SHORT>(direction == SocketDirection::read ? POLLRDNORM : POLLWRNORM), 0};
    return WSAPoll(&probe, 1, 0) > 0;
}

std::optional<asio::ip::tcp::endpoint> connected_peer(NativeSocket socket) {
    asio::ip::tcp::endpoint peer;
    int length = static_cast<int>(peer.capacity());
    if (::getpeername(static_cast<SOCKET>(socket), peer.data(), &length) != 0 ||
        static_cast<std::size_t>(length) > peer.capacity()) {
        return std::nullopt;
    }
    if (peer.data()->sa_family != AF_INET && peer.data()->sa_family != AF_INET6) return std::nullopt;
    peer.resize(static_cast<std::size_t>(length));
    return peer;
}

}  // namespace sondo
