/*
 * Words a socket's peer as text, with connected_peer doing the platform's part.
 */
#include "io/borrowed_socket.hpp"

#include <string>

#include <asio/ip/address.hpp>
#include <asio/ip/address_v6.hpp>

#include "io/socket_peer.hpp"

namespace sondo {

std::string BorrowedSocket::peer_name(NativeSocket socket) {
    const auto peer = connected_peer(socket);
    if (!peer) return {};
    const asio::ip::address address = peer->address();
    std::string name;
    // An IPv6 peer fe80::1 with a zone and port 53 becomes [fe80::1]:53; IPv4 needs no brackets.
    if (address.is_v4()) {
        name = address.to_string();
    } else {
        // The address alone, without its zone.
        name.append("[").append(asio::ip::address_v6(address.to_v6().to_bytes()).to_string()).append("]");
    }
    name.append(":").append(std::to_string(peer->port()));
    return name;
}

}  // namespace sondo
