/*
 * Strips a one-letter suffix, parses the rest as a whole number and shifts it into bytes: "2K"
 * becomes 2 << 10, which is 2048.
 */
#include "cli/byte_size.hpp"

#include <limits>

#include "cli/whole_number.hpp"

namespace sondo {

std::optional<std::uint64_t> parse_byte_size(std::string_view text) {
    int shift = 0;
    if (!text.empty()) {
        switch (text.back()) {
            case 'k':
            case 'K': shift = 10; break;
            case 'm':
            case 'M': shift = 20; break;
            case 'g':
            case 'G': shift = 30; break;
            case 't':
            case 'T': shift = 40; break;
            default: break;
        }
        if (shift != 0) text.remove_suffix(1);
    }
    const auto value = parse_whole_number<std::uint64_t>(text);
    if (!value) return std::nullopt;
    // Tested before shifting, as bits pushed out would vanish silently: with T, 16777215 passes
    // and 16777216 does not.
    if (*value > (std::numeric_limits<std::uint64_t>::max() >> shift)) return std::nullopt;
    return *value << shift;
}

}  // namespace sondo
