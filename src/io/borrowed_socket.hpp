#pragma once

// A socket that a library (libcurl, c-ares) opened and will close, watched on
// an io_context's reactor for readiness. The reactor only borrows it: letting
// go never closes it. One file per platform holds the reactor's side.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <asio/any_io_executor.hpp>
#include <asio/error_code.hpp>

namespace sondo {

#if defined(_WIN32)
using NativeSocket = std::uintptr_t;  // SOCKET
#else
using NativeSocket = int;
#endif

enum class SocketDirection { read, write };

class BorrowedSocket {
public:
    explicit BorrowedSocket(const asio::any_io_executor& executor);
    ~BorrowedSocket();  // lets go, never closes
    BorrowedSocket(const BorrowedSocket&) = delete;
    BorrowedSocket& operator=(const BorrowedSocket&) = delete;

    // Registers the socket with the reactor; false when it refuses.
    bool assign(NativeSocket socket);
    bool is_open() const;
    // Ends the waits (their handlers see operation_aborted) and leaves the
    // socket open for its owner to close.
    void let_go();

    // Waits for the next readiness edge in one direction.
    void async_wait(SocketDirection direction, std::function<void(const asio::error_code&)> handler);

    // Whether the socket is ready in that direction already, without waiting.
    static bool ready_now(NativeSocket socket, SocketDirection direction);

    // The address and port the socket is connected to ("192.0.2.1:53",
    // "[2001:db8::1]:53"); empty when it is not connected (yet).
    static std::string peer_name(NativeSocket socket);

private:
    struct Watch;
    std::unique_ptr<Watch> watch_;
};

}  // namespace sondo
