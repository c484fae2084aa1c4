#include "engine/targets.hpp"

#include <algorithm>

#include "web/unicode_text.hpp"

namespace sondo {

NormalizedTarget normalize_target(std::string_view text, TlsPreference tls_preference) {
    const std::string_view trimmed = trim_white_space(text);
    // Exact, case-sensitive prefixes: "HTTPS://x" is a target named after its scheme word.
    if (trimmed.starts_with("https://")) return {std::string(trimmed.substr(8)), true};
    if (trimmed.starts_with("http://")) return {std::string(trimmed.substr(7)), false};
    return {std::string(trimmed), tls_preference != TlsPreference::off};
}

std::vector<std::string> expand_targets(std::string_view target, bool with_www) {
    std::vector<std::string> targets{std::string(target)};
    if (with_www && std::ranges::count(target, '.') == 1) targets.push_back("www." + std::string(target));
    return targets;
}

std::string target_url(std::string_view target, bool use_tls) {
    std::string url = use_tls ? "https://" : "http://";
    url += trim_white_space(target);
    return url;
}

}  // namespace sondo
