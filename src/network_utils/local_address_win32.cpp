/*
 * Reads the Windows IPv4 route table and adapter list through the IP Helper and leaves the choice
 * to choose_local_address. Both readers call with a first-guess buffer, grow it while the call
 * reports it too small, then copy what they need into plain vectors, because the records live in a
 * buffer that ends with the function. No answer is kept between lookups.
 */
#include "network_utils/local_address.hpp"

#include <cstdint>
#include <vector>

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include "io/log_channel.hpp"

namespace sondo {
namespace {

// Storage for the IP Helper's variable-sized answers, aligned for their records.
class ReplyBuffer {
public:
    explicit ReplyBuffer(ULONG bytes) { resize(bytes); }
    // Rounds up to whole 64-bit words: 60 bytes take (60 + 7) / 8 = 8 words. The storage may move,
    // so a pointer from as() must be fetched again after a resize.
    void resize(ULONG bytes) { words_.assign((bytes + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t), 0); }
    template <typename Record>
    Record* as() {
        return reinterpret_cast<Record*>(words_.data());
    }

private:
    std::vector<std::uint64_t> words_;
};

// Interface indexes of the IPv4 routes to 0.0.0.0, in table order.
std::optional<std::vector<std::uint32_t>> read_default_route_interfaces() {
    ULONG size = 60;
    ReplyBuffer buffer(size);
    DWORD result = GetIpForwardTable(buffer.as<MIB_IPFORWARDTABLE>(), &size, FALSE);
    // A loop, not a single retry, because the table can grow between two calls; each call that
    // finds the buffer too small leaves the size now needed in size.
    while (result == ERROR_INSUFFICIENT_BUFFER) {
        buffer.resize(size);
        result = GetIpForwardTable(buffer.as<MIB_IPFORWARDTABLE>(), &size, FALSE);
    }
    if (result != NO_ERROR) {
        return std::nullopt;
    }
    const auto* table = buffer.as<MIB_IPFORWARDTABLE>();
    std::vector<std::uint32_t> interfaces;
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        if (table->table[i].dwForwardDest == 0) {
            interfaces.push_back(table->table[i].dwForwardIfIndex);
        }
    }
    return interfaces;
}

std::optional<std::vector<AdapterAddresses>> read_adapters() {
    ULONG size = 15000;
    ReplyBuffer buffer(size);
    ULONG result = GetAdaptersAddresses(AF_INET, 0, nullptr, buffer.as<IP_ADAPTER_ADDRESSES>(), &size);
    while (result == ERROR_BUFFER_OVERFLOW) {
        buffer.resize(size);
        result = GetAdaptersAddresses(AF_INET, 0, nullptr, buffer.as<IP_ADAPTER_ADDRESSES>(), &size);
    }
    // ERROR_NO_DATA and ERROR_ADDRESS_NOT_ASSOCIATED included.
    if (result != NO_ERROR) {
        return std::nullopt;
    }
    std::vector<AdapterAddresses> adapters;
    for (const IP_ADAPTER_ADDRESSES* adapter = buffer.as<IP_ADAPTER_ADDRESSES>(); adapter != nullptr;
         adapter = adapter->Next) {
        // An adapter without unicast addresses is still listed, with an empty vector, and the
        // later choice passes over it.
        AdapterAddresses entry{adapter->IfIndex, {}};
        for (const IP_ADAPTER_UNICAST_ADDRESS* unicast = adapter->FirstUnicastAddress; unicast != nullptr;
             unicast = unicast->Next) {
            const sockaddr* address = unicast->Address.lpSockaddr;
            if (address == nullptr) {
                continue;
            }
            if (address->sa_family == AF_INET) {
                const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
                entry.unicast.emplace_back(asio::ip::address_v4(ntohl(v4->sin_addr.s_addr)));
            } else if (address->sa_family == AF_INET6) {
                const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
                asio::ip::address_v6::bytes_type bytes;
                for (std::size_t i = 0; i < bytes.size(); ++i) {
                    bytes[i] = v6->sin6_addr.s6_addr[i];
                }
                entry.unicast.emplace_back(asio::ip::address_v6(bytes));
            }
        }
        adapters.push_back(std::move(entry));
    }
    return adapters;
}

}  // namespace

std::optional<asio::ip::address_v4> find_local_address() {
    static spdlog::logger& log = open_log_channel("address");
    const auto interfaces = read_default_route_interfaces();
    // Adapters are read only once the routes were. An empty route list counts as a successful
    // read, so it ends in an empty choice and a debug line, not in the warning.
    const auto adapters = interfaces ? read_adapters() : std::nullopt;
    if (!interfaces || !adapters) {
        log.warn("the route table or the adapter list could not be read");
        return std::nullopt;
    }
    const auto chosen = choose_local_address(*interfaces, *adapters);
    log.debug("local address read: {}", chosen ? chosen->to_string() : "none (no IPv4 default route)");
    return chosen;
}

}  // namespace sondo
