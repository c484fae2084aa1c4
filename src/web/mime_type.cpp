/*
 * Splits a Content-Type value into type, subtype and parameters in one left-to-right scan. The
 * collect helpers take the position by reference and leave it on the stop character or at the end
 * of the text, so each step starts where the last one ended. A bad type or subtype ends the parse
 * with nothing, while a bad parameter is dropped and the scan goes on.
 */
#include "web/mime_type.hpp"

#include <algorithm>
#include <cstddef>

namespace sondo {
namespace {

bool is_http_whitespace(char c) { return c == '\n' || c == '\r' || c == '\t' || c == ' '; }

bool is_token_char(char c) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        return true;
    }
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_quoted_string_char(char c) {
    // Where char is signed, bytes 0x80 to 0xFF would be negative and fail the 0x20 test without
    // this cast.
    const auto u = static_cast<unsigned char>(c);
    return u == '\t' || (u >= 0x20 && u != 0x7F);
}

bool is_token(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_token_char); }

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string_view trim_end(std::string_view s) {
    while (!s.empty() && is_http_whitespace(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_http_whitespace(s.front())) s.remove_prefix(1);
    return trim_end(s);
}

// Collects code points up to (not including) any of `stops`.
std::string_view collect_until(std::string_view input, std::size_t& pos, std::string_view stops) {
    const std::size_t start = pos;
    while (pos < input.size() && stops.find(input[pos]) == std::string_view::npos) ++pos;
    return input.substr(start, pos - start);
}

// An HTTP quoted string with its value extracted; `pos` is at the opening quote.
std::string collect_quoted_string(std::string_view input, std::size_t& pos) {
    std::string value;
    ++pos;
    // A backslash makes the next character literal, so a quote after it does not end the value. A
    // missing closing quote is accepted: the value is then all that was read.
    for (;;) {
        value += collect_until(input, pos, "\"\\");
        if (pos >= input.size()) break;
        const char quote_or_backslash = input[pos++];
        if (quote_or_backslash != '\\') break;
        if (pos >= input.size()) {
            value += '\\';
            break;
        }
        value += input[pos++];
    }
    return value;
}

}  // namespace

std::optional<std::string_view> MimeType::parameter(std::string_view name) const {
    // The match is exact and the stored names are lower case, so a name passed with capitals finds
    // nothing. The view returned points into this object.
    for (const auto& [key, value] : parameters) {
        if (key == name) return value;
    }
    return std::nullopt;
}

std::optional<MimeType> parse_mime_type(std::string_view input) {
    input = trim(input);
    std::size_t pos = 0;
    const std::string_view type = collect_until(input, pos, "/");
    // Reaching the end here means that there was no "/".
    if (!is_token(type) || pos >= input.size()) return std::nullopt;
    ++pos;
    const std::string_view subtype = trim_end(collect_until(input, pos, ";"));
    if (!is_token(subtype)) return std::nullopt;

    MimeType mime{ascii_lower(type), ascii_lower(subtype), {}};
    while (pos < input.size()) {
        // Each round starts with pos on a ';', because the subtype and value scans stop there or
        // at the end.
        ++pos;  // the ';'
        while (pos < input.size() && is_http_whitespace(input[pos])) ++pos;
        std::string name = ascii_lower(collect_until(input, pos, ";="));
        if (pos < input.size()) {
            if (input[pos] == ';') continue;
            ++pos;  // the '='
        }
        if (pos >= input.size()) break;

        std::string value;
        if (input[pos] == '"') {
            value = collect_quoted_string(input, pos);
            // Text between the closing quote and the next ';' is dropped: a="x"y;b=1 gives a the
            // value x.
            collect_until(input, pos, ";");
        } else {
            value = trim_end(collect_until(input, pos, ";"));
            // An empty plain value drops the parameter; a quoted empty one (a="") is kept.
            if (value.empty()) continue;
        }
        if (is_token(name) && std::all_of(value.begin(), value.end(), is_quoted_string_char) && !mime.parameter(name)) {
            mime.parameters.emplace_back(std::move(name), std::move(value));
        }
    }
    return mime;
}

}  // namespace sondo
