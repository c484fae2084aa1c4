/*
 * Watches a descriptor that a library owns through Asio's stream_descriptor, which is used for
 * readiness waits and not for reading or writing. The object holds the descriptor from assign
 * until let_go. ready_now and connected_peer ask the kernel directly and need no registration.
 */
#include "io/borrowed_socket.hpp"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <optional>
#include <utility>

#include <asio/posix/stream_descriptor.hpp>

#include "io/socket_peer.hpp"

namespace sondo {

struct BorrowedSocket::Watch {
    explicit Watch(const asio::any_io_executor& executor) : descriptor(executor) {}
    asio::posix::stream_descriptor descriptor;
};

BorrowedSocket::BorrowedSocket(const asio::any_io_executor& executor) : watch_(std::make_unique<Watch>(executor)) {}

// Must come before the Watch is destroyed, since Asio's descriptor closes whatever it still holds.
BorrowedSocket::~BorrowedSocket() { let_go(); }

bool BorrowedSocket::assign(NativeSocket socket) {
    asio::error_code error;
    // Asio refuses a second descriptor while one is held, so let_go comes before another assign.
    watch_->descriptor.assign(socket, error);
    return !error;
}

bool BorrowedSocket::is_open() const { return watch_->descriptor.is_open(); }

void BorrowedSocket::let_go() {
    if (watch_->descriptor.is_open()) watch_->descriptor.release();
}

void BorrowedSocket::async_wait(SocketDirection direction, std::function<void(const asio::error_code&)> handler) {
    watch_->descriptor.async_wait(direction == SocketDirection::read ? asio::posix::descriptor_base::wait_read
                                                                     : asio::posix::descriptor_base::wait_write,
                                  std::move(handler));
}

bool BorrowedSocket::ready_now(NativeSocket socket, SocketDirection direction) {
    pollfd probe{socket, static_cast<short>(direction == SocketDirection::read ? POLLIN : POLLOUT), 0};
    // The zero timeout makes poll return at once. An error or hang-up counts as ready too; a
    // failed poll gives false.
    return ::poll(&probe, 1, 0) > 0;
}

std::optional<asio::ip::tcp::endpoint> connected_peer(NativeSocket socket) {
    asio::ip::tcp::endpoint peer;
    socklen_t length = static_cast<socklen_t>(peer.capacity());
    if (::getpeername(socket, peer.data(), &length) != 0 || length > peer.capacity()) return std::nullopt;
    // The endpoint would read any family but IPv4 as IPv6.
    if (peer.data()->sa_family != AF_INET && peer.data()->sa_family != AF_INET6) return std::nullopt;
    peer.resize(length);
    return peer;
}

}  // namespace sondo
