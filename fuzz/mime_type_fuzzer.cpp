// The MIME-type parser on any Content-Type value: what parses is in its
// normal form, and its serialisation parses back to the same record.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "web/encoding.hpp"
#include "web/mime_type.hpp"

namespace {

bool is_token_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// all_of holds for an empty range, so emptiness is ruled out first; serialise relies on this to
// write an empty value as a quoted pair.
bool is_token(std::string_view s) { return !s.empty() && std::ranges::all_of(s, is_token_char); }

bool has_upper_ascii(std::string_view s) {
    return std::ranges::any_of(s, [](char c) { return c >= 'A' && c <= 'Z'; });
}

// The MIME Sniffing standard's "serialize a MIME type".
std::string serialise(const sondo::MimeType& mime) {
    std::string out = mime.type + "/" + mime.subtype;
    for (const auto& [name, value] : mime.parameters) {
        out += ";" + name + "=";
        if (is_token(value)) {
            out += value;
            continue;
        }
        out += '"';
        for (const char c : value) {
            // Unescaped, a quote would end the value early and a backslash would swallow the
            // character after it: a"b is written as "a\"b".
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        out += '"';
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    (void)sondo::charset_from_content_type(input);

    const auto mime = sondo::parse_mime_type(input);
    // Refusing an input is a valid outcome; the properties below bind only what parses.
    if (!mime) return 0;
    FUZZ_CHECK(is_token(mime->type) && !has_upper_ascii(mime->type));
    FUZZ_CHECK(is_token(mime->subtype) && !has_upper_ascii(mime->subtype));
    for (const auto& [name, value] : mime->parameters) {
        // Values are not held to the token rule, since a quoted string may carry other characters.
        FUZZ_CHECK(is_token(name) && !has_upper_ascii(name));
        // Lookup by name must find every parameter the list holds.
        FUZZ_CHECK(mime->parameter(name).has_value());
    }

    const std::string text = serialise(*mime);
    const auto again = sondo::parse_mime_type(text);
    FUZZ_CHECK(again.has_value());
    // Records are compared, not text, because the input may be spelled differently: Text/HTML is
    // serialised as text/html, yet both must give one record.
    FUZZ_CHECK(again->type == mime->type && again->subtype == mime->subtype);
    FUZZ_CHECK(again->parameters == mime->parameters);
    return 0;
}
