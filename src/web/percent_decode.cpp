/*
 * Decodes percent escapes in a single pass, so bytes it produces are not decoded again: "%2541"
 * becomes "%41".
 */
#include "web/percent_decode.hpp"

#include "web/url_percent.hpp"

namespace sondo {

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so a final "%4" is copied unchanged.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = url_detail::hex_value(text[i + 1]);
            const int lo = url_detail::hex_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

}  // namespace sondo
