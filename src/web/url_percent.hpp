#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace sondo::url_detail {

// The URL standard's percent-encode sets, one bit each; every set also holds
// the C0 controls and everything above U+007E.
enum EncodeSet : std::uint8_t {
    c0_control_set = 1u << 0,
    fragment_set = 1u << 1,
    query_set = 1u << 2,
    special_query_set = 1u << 3,
    path_set = 1u << 4,
    userinfo_set = 1u << 5,
};

consteval std::array<std::uint8_t, 256> make_encode_table() {
    std::array<std::uint8_t, 256> t{};
    auto add = [&t](std::string_view chars, std::uint8_t sets) {
        for (char c : chars) t[static_cast<unsigned char>(c)] |= sets;
    };
    constexpr std::uint8_t all =
        c0_control_set | fragment_set | query_set | special_query_set | path_set | userinfo_set;
    for (int c = 0; c < 0x20; ++c) t[c] = all;
    for (int c = 0x7F; c < 0x100; ++c) t[c] = all;
    add(" \"<>", fragment_set | query_set | special_query_set | path_set | userinfo_set);
    add("`", fragment_set | path_set | userinfo_set);
    add("#", query_set | special_query_set | path_set | userinfo_set);
    add("'", special_query_set);
    add("?^{}", path_set | userinfo_set);
    add("/:;=@[\\]|", userinfo_set);
    return t;
}

inline constexpr std::array<std::uint8_t, 256> encode_table = make_encode_table();

inline bool needs_encoding(unsigned char c, EncodeSet set) { return (encode_table[c] & set) != 0; }

// Appends text to out with the bytes of the set written as %XX.
inline void append_percent_encoded(std::string& out, std::string_view text, EncodeSet set) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!needs_encoding(c, set)) continue;
        out.append(text.data() + run, i - run);
        const char escaped[3] = {'%', hex[c >> 4], hex[c & 0xF]};
        out.append(escaped, 3);
        run = i + 1;
    }
    out.append(text.data() + run, text.size() - run);
}

inline int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace sondo::url_detail
