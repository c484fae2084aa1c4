#include "engine/masked_target.hpp"

namespace sondo {

namespace {

// The URL parser drops every tab and newline before it reads anything.
bool is_dropped(char c) { return c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::string mask_target_password(std::string_view target) {
    // Read the authority where the URL parser reads it behind "http://": past
    // any further slashes and backslashes, up to the first "/", "\", "?" or
    // "#". The user information runs to its last "@", the password from the
    // first ":" in it.
    std::size_t start = 0;
    while (start < target.size() && (target[start] == '/' || target[start] == '\\' || is_dropped(target[start]))) {
        ++start;
    }
    const std::string_view authority = target.substr(start, target.find_first_of("/?#\\", start) - start);
    const std::size_t at = authority.rfind('@');
    if (at == std::string_view::npos) return std::string(target);
    const std::size_t colon = authority.substr(0, at).find(':');
    if (colon == std::string_view::npos) return std::string(target);
    const std::string_view password = authority.substr(colon + 1, at - colon - 1);
    if (password.find_first_not_of("\t\n\r") == std::string_view::npos) return std::string(target);

    std::string masked(target.substr(0, start + colon + 1));
    masked += "***";
    masked += target.substr(start + at);
    return masked;
}

}  // namespace sondo
