#include "network_utils/ip_address_text.hpp"

#include <string>

namespace sondo {

std::optional<asio::ip::address> parse_ip_address(std::string_view text) {
    // Asio would accept "fe80::1%eth0"; a zone index names a local interface and
    // is no address of a host. Windows' inet_pton also takes "[::1]".
    if (text.empty() || text.find_first_of(std::string_view("%[]\0", 4)) != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string copy(text);  // NUL-terminated for inet_pton
    asio::error_code error;
    if (auto v4 = asio::ip::make_address_v4(copy, error); !error) {
        // Only the four plain numbers: Windows' inet_pton also takes "1.2.3".
        if (v4.to_string() != text) return std::nullopt;
        return asio::ip::address(v4);
    }
    if (auto v6 = asio::ip::make_address_v6(copy, error); !error) {
        return asio::ip::address(v6);
    }
    return std::nullopt;
}

}  // namespace sondo
