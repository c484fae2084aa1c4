/*
 * Turns two text values, a name server list and an echo URL list, into a NetworkSettings. Both are
 * cut at commas and trimmed; name server entries are then split into host and port and checked,
 * while echo URLs pass through as unchecked text. A bad name server entry costs only itself: its
 * message goes to problems and the others are still used. Defaults replace a null pointer only, so
 * a list whose entries are all dropped leaves no servers.
 */
#include "network_utils/network_settings.hpp"

#include <charconv>

#include "network_utils/ip_address_text.hpp"

namespace sondo {
namespace {

std::string_view trim_blanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Non-empty comma-separated entries, blanks around them removed.
std::vector<std::string_view> split_list(std::string_view text) {
    // The entries are views into text, so the caller's string must outlive them.
    std::vector<std::string_view> entries;
    while (true) {
        const auto comma = text.find(',');
        // Without a further comma, substr(0, npos) takes all that is left. "a, ,b" gives two
        // entries, since the middle one trims to nothing.
        if (auto entry = trim_blanks(text.substr(0, comma)); !entry.empty()) {
            entries.push_back(entry);
        }
        if (comma == std::string_view::npos) {
            return entries;
        }
        text.remove_prefix(comma + 1);
    }
}

std::expected<std::uint16_t, std::string> parse_port(std::string_view text) {
    unsigned value = 0;
    const auto* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character that is no digit, so stop != end is what refuses
    // "53x". A number too big for unsigned sets error, and 65536 fails the range check.
    if (text.empty() || text.front() == '+' || error != std::errc() || stop != end || value == 0 || value > 65535) {
        return std::unexpected("invalid port \"" + std::string(text) + "\"");
    }
    return static_cast<std::uint16_t>(value);
}

}  // namespace

std::vector<NameServer> default_name_servers() {
    return {
        {asio::ip::make_address("8.8.8.8"), 53},
        {asio::ip::make_address("8.8.4.4"), 53},
        {asio::ip::make_address("2001:4860:4860::8888"), 53},
        {asio::ip::make_address("2001:4860:4860::8844"), 53},
    };
}

std::vector<std::string> default_echo_urls() {
    return {
        "https://api.ipify.org/",
        "https://icanhazip.com/",
        "https://ipecho.net/plain",
    };
}

std::expected<NameServer, std::string> parse_name_server(std::string_view entry) {
    const auto invalid = [&] {
        return std::unexpected("\"" + std::string(entry) + "\" is not IPv4, IPv4:port, IPv6 or [IPv6]:port");
    };
    std::string_view host = entry;
    std::string_view port;
    if (entry.starts_with('[')) {
        const auto close = entry.find(']');
        if (close == std::string_view::npos) {
            return invalid();
        }
        // For "[::1]:5353" close is 4, so host becomes the three characters "::1" and rest is
        // ":5353".
        host = entry.substr(1, close - 1);
        const auto rest = entry.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                return invalid();
            }
            port = rest.substr(1);
            // An empty port must be refused here, because further down it means that none was
            // given and "[::1]:" would quietly get port 53.
            if (port.empty()) {
                return invalid();
            }
        }
        // Brackets are for IPv6 only.
        if (auto address = parse_ip_address(host); !address || !address->is_v6()) {
            return invalid();
        }
    } else if (const auto colon = entry.find(':');
               colon != std::string_view::npos && entry.find(':', colon + 1) == std::string_view::npos) {
        // One colon: IPv4 with a port. More than one: a bare IPv6 address.
        host = entry.substr(0, colon);
        port = entry.substr(colon + 1);
        if (port.empty()) {
            return invalid();
        }
    }
    // Host names fail here too, since only literal addresses parse: "localhost:53" is cut to
    // "localhost" and refused. A bare IPv6 address arrives whole, with port still empty.
    const auto address = parse_ip_address(host);
    if (!address) {
        return invalid();
    }
    NameServer server{*address, 53};
    if (!port.empty()) {
        auto number = parse_port(port);
        if (!number) {
            return std::unexpected("\"" + std::string(entry) + "\": " + number.error());
        }
        server.port = *number;
    }
    return server;
}

NetworkSettings read_network_settings(const char* dns_servers, const char* echo_urls) {
    NetworkSettings settings;
    if (dns_servers == nullptr) {
        settings.dns_servers = default_name_servers();
    } else {
        for (auto entry : split_list(dns_servers)) {
            if (auto server = parse_name_server(entry)) {
                settings.dns_servers.push_back(*server);
            } else {
                settings.problems.push_back("SONDO_DNS_SERVERS: " + server.error());
            }
        }
    }
    if (echo_urls == nullptr) {
        settings.echo_urls = default_echo_urls();
    } else {
        for (auto entry : split_list(echo_urls)) {
            settings.echo_urls.emplace_back(entry);
        }
    }
    return settings;
}

}  // namespace sondo
