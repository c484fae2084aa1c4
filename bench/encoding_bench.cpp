// Prints decoding speed in MB/s of input for a few MB of typical bodies.

#include <chrono>
#include <cstdio>
#include <string>

#include "web/encoding.hpp"
#include "web/unicode_text.hpp"

namespace {

// 4 × 2^20 = 4,194,304 bytes, which the results show as 4.19 MB because they divide by 1e6.
constexpr std::size_t body_size = 4 << 20;

// Only whole copies of the unit are added, so a multi-byte character is never cut at the end and
// the body exceeds body_size by less than one unit. An empty unit would loop for ever.
std::string repeat_to_size(const std::string& unit) {
    std::string s;
    // Leaves room for that overshoot, so appending never reallocates.
    s.reserve(body_size + unit.size());
    while (s.size() < body_size) s += unit;
    return s;
}

// An HTML-like page: mostly ASCII markup with some accented Latin text.
std::string html_utf8() {
    return repeat_to_size(
        "<p class=\"entry\">The caf\xC3\xA9 on the corner serves cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
        "e and na\xC3\xAFve coffee for 3 \xE2\x82\xAC.</p>\n<a href=\"/menu?lang=en\">Menu</a>\n");
}

// Chinese text in UTF-8: three bytes per character, some ASCII between.
std::string chinese_utf8() {
    return repeat_to_size(
        "<li>\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C\xE4\xB8\x96\xE7\x95\x8C\xE3\x80\x82"
        "\xE8\xBF\x99\xE6\x98\xAF\xE4\xB8\x80\xE4\xB8\xAA\xE6\xB5\x8B\xE8\xAF\x95\xE3\x80\x82</"
        "li>\n");
}

// Bytes 80, 93 and 94 are the euro sign and curly quotes in windows-1252 and take three bytes each
// in UTF-8; the accented letters take two.
std::string latin_windows_1252() {
    return repeat_to_size(
        "<p>The caf\xE9 on the corner serves cr\xE8me br\xFBl\xE9"
        "e and na\xEFve coffee for 3 \x80."
        "</p>\n<a href=\"/menu\">\x93Menu\x94</a>\n");
}

// Two-byte characters, then one four-byte sequence, 81 30 81 30, so both lengths are decoded.
std::string chinese_gb18030() {
    return repeat_to_size(
        "<li>\xC4\xE3\xBA\xC3\xA3\xAC\xCA\xC0\xBD\xE7\xA1\xA3\xD5\xE2\xCA\xC7\xD2\xBB\xB8\xF6"
        "\xB2\xE2\xCA\xD4\xA1\xA3\x81\x30\x81\x30</li>\n");
}

// Best of several rounds, in seconds.
template <typename F>
double best_time(F&& f) {
    // Longer than any real round, so the first one replaces it.
    double best = 1e30;
    for (int round = 0; round < 15; ++round) {
        const auto start = std::chrono::steady_clock::now();
        f();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (took.count() < best) best = took.count();
    }
    return best;
}

void run(const char* what, const std::string& body, sondo::Encoding encoding) {
    std::size_t out_size = 0;
    // The decoded string is destroyed inside the timed call, so freeing it counts too.
    const double seconds = best_time([&] { out_size = sondo::decode(body, encoding).size(); });
    std::printf("%-28s %6.2f MB in, %6.2f MB out: %8.1f MB/s\n", what, body.size() / 1e6, out_size / 1e6,
                body.size() / 1e6 / seconds);
}

}  // namespace

int main() {
    run("UTF-8, HTML page", html_utf8(), sondo::Encoding::utf_8);
    run("UTF-8, Chinese text", chinese_utf8(), sondo::Encoding::utf_8);
    run("UTF-8, ASCII only", std::string(body_size, 'a'), sondo::Encoding::utf_8);
    run("windows-1252, HTML page", latin_windows_1252(), sondo::Encoding::windows_1252);
    run("gb18030, Chinese text", chinese_gb18030(), sondo::Encoding::gb18030);
    const std::string page = html_utf8();
    bool valid = false;
    // The page is built before timing starts, so only validation is measured.
    const double seconds = best_time([&] { valid = sondo::is_valid_utf8(page); });
    std::printf("%-28s %6.2f MB: %8.1f MB/s (%s)\n", "UTF-8 validation only, HTML", page.size() / 1e6,
                page.size() / 1e6 / seconds, valid ? "valid" : "invalid");
}
