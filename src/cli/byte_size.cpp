#include "cli/byte_size.hpp"

#include <charconv>
#include <limits>

namespace sondo {

std::optional<std::uint64_t> parse_byte_size(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int shift = 0;
    if (!text.empty()) {
        switch (text.back()) {
            case 'k': case 'K': shift = 10; break;
            case 'm': case 'M': shift = 20; break;
            case 'g': case 'G': shift = 30; break;
            case 't': case 'T': shift = 40; break;
            default: break;
        }
        if (shift != 0) text.remove_suffix(1);
    }
    // from_chars takes no sign, no blank and no hex or octal prefix.
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    if (value > (std::numeric_limits<std::uint64_t>::max() >> shift)) return std::nullopt;
    return value << shift;
}

}  // namespace sondo
