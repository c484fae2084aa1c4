/*
 * Turns the system's proxy and bypass strings into ProxySettings. Both strings are split by the
 * same tokenizer; proxy entries are sorted by scheme and then chosen for http and https, while
 * bypass entries are translated one by one and joined with commas. Patterns that cannot be
 * translated are dropped silently.
 */
#include "http_client/system_proxy.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "web/ascii_case.hpp"

namespace sondo {

namespace {

constexpr std::string_view kSource = "Internet Settings";

// The returned views point into the caller's text, which must outlive them. Runs of separators
// yield no empty entries.
std::vector<std::string_view> entries_of(std::string_view list) {
    std::vector<std::string_view> entries;
    constexpr std::string_view kSeparators = "; \t\r\n,";
    while (!list.empty()) {
        const auto start = list.find_first_not_of(kSeparators);
        if (start == std::string_view::npos) break;
        list.remove_prefix(start);
        // With no separator left, find_first_of gives npos, and min turns that into the rest of
        // the list.
        const auto end = std::min(list.find_first_of(kSeparators), list.size());
        entries.push_back(list.substr(0, end));
        list.remove_prefix(end);
    }
    return entries;
}

// "10.*" or "192.168.*.*" as a CIDR block; nothing for any other shape.
std::optional<std::string> address_block(std::string_view pattern) {
    std::vector<std::string_view> parts;
    for (std::string_view rest = pattern;;) {
        const auto dot = rest.find('.');
        parts.push_back(rest.substr(0, dot));
        if (dot == std::string_view::npos) break;
        rest.remove_prefix(dot + 1);
    }
    if (parts.size() > 4 || parts.back() != "*") return std::nullopt;
    std::string block;
    std::size_t fixed = 0;
    for (; fixed < parts.size() && parts[fixed] != "*"; ++fixed) {
        const std::string_view part = parts[fixed];
        // The length check comes before stoi, so the number cannot overflow it.
        if (part.empty() || part.size() > 3 ||
            !std::ranges::all_of(part, [](char c) { return c >= '0' && c <= '9'; }) ||
            std::stoi(std::string(part)) > 255)
            return std::nullopt;
        block += std::string(part) + '.';
    }
    // Stars may only trail: "10.*.5.*" is refused here, and so is "*.*", which fixes no part.
    if (fixed == 0 || std::any_of(parts.begin() + static_cast<std::ptrdiff_t>(fixed), parts.end(),
                                  [](std::string_view part) { return part != "*"; }))
        return std::nullopt;
    for (std::size_t i = fixed; i < 4; ++i) block += "0.";
    block.back() = '/';
    return block + std::to_string(fixed * 8);
}

// "<local>" falls through to address_block, which refuses it because its last part is not "*".
std::optional<std::string> bypass_entry(std::string_view pattern) {
    if (pattern == "*") return std::string(pattern);
    if (pattern.starts_with("*.") && pattern.find('*', 1) == std::string_view::npos)
        return std::string(pattern.substr(1));
    if (pattern.find('*') == std::string_view::npos && pattern.find('<') == std::string_view::npos)
        return std::string(pattern);
    return address_block(pattern);
}

}  // namespace

ProxySettings proxy_settings_from_system(const SystemProxyText& text) {
    std::string any;
    std::string http;
    std::string https;
    std::string socks;
    for (const std::string_view entry : entries_of(text.proxy)) {
        const auto equals = entry.find('=');
        if (equals == std::string_view::npos) {
            if (any.empty()) any = entry;
            continue;
        }
        const std::string_view scheme = entry.substr(0, equals);
        const std::string_view server = entry.substr(equals + 1);
        if (server.empty()) continue;
        // The first non-empty server for a scheme wins; later duplicates and other schemes are
        // ignored.
        if (equal_ignoring_ascii_case(scheme, "http") && http.empty()) http = server;
        if (equal_ignoring_ascii_case(scheme, "https") && https.empty()) https = server;
        if (equal_ignoring_ascii_case(scheme, "socks") && socks.empty())
            socks =
                server.find("://") == std::string_view::npos ? "socks4://" + std::string(server) : std::string(server);
    }
    const auto choose = [&](const std::string& own) -> ProxyEntry {
        const std::string& server = !own.empty() ? own : !any.empty() ? any : socks;
        if (server.empty()) return {};
        return read_proxy(std::string(kSource), server);
    };
    ProxySettings settings;
    settings.http = choose(http);
    settings.https = choose(https);
    for (const std::string_view pattern : entries_of(text.bypass)) {
        if (const auto entry = bypass_entry(pattern)) {
            if (!settings.no_proxy.empty()) settings.no_proxy += ',';
            settings.no_proxy += *entry;
        }
    }
    return settings;
}

}  // namespace sondo
