#pragma once

#include <charconv>
#include <optional>
#include <string_view>

namespace sondo {

// A non-negative decimal integer with an optional leading "+" that fits in T.
// CLI11's own conversion also takes hex and octal forms, which these options do not.
template <typename T>
std::optional<T> parse_whole_number(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace sondo
