#include "io/borrowed_socket.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstring>
#include <string>
#include <utility>

#include <asio/ip/address_v4.hpp>
#include <asio/ip/address_v6.hpp>

#include <asio/posix/stream_descriptor.hpp>

namespace sondo {

struct BorrowedSocket::Watch {
    explicit Watch(const asio::any_io_executor& executor) : descriptor(executor) {}
    asio::posix::stream_descriptor descriptor;
};

BorrowedSocket::BorrowedSocket(const asio::any_io_executor& executor)
    : watch_(std::make_unique<Watch>(executor)) {}

BorrowedSocket::~BorrowedSocket() { let_go(); }

bool BorrowedSocket::assign(NativeSocket socket) {
    asio::error_code error;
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
    return ::poll(&probe, 1, 0) > 0;
}

std::string BorrowedSocket::peer_name(NativeSocket socket) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return {};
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
