#pragma once

#include <optional>

#include <asio/ip/tcp.hpp>

#include "io/borrowed_socket.hpp"

namespace sondo {

// The address and port the socket is connected to, read the platform's way;
// nothing when it is not connected (yet) or not an IP socket. Any IP socket:
// the endpoint type only holds the address.
std::optional<asio::ip::tcp::endpoint> connected_peer(NativeSocket socket);

}  // namespace sondo
