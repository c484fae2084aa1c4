/*
 * Trims the text of the URL field and lets a leading scheme decide the SSL setting, cutting out
 * each copy of that scheme in one pass from left to right.
 */
#include "ui/url_field.hpp"

#include "web/unicode_text.hpp"

namespace sondo {

namespace {

std::string remove_all(std::string_view text, std::string_view piece) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = text.find(piece); at != std::string_view::npos; at = text.find(piece, from)) {
        out.append(text.substr(from, at - from));
        // Resumes behind the piece, so a copy formed by joining the remains stays.
        from = at + piece.size();
    }
    out.append(text.substr(from));
    return out;
}

}  // namespace

NormalizedUrlText normalize_url_text(std::string_view text) {
    const std::string_view trimmed = trim_white_space(text);
    if (trimmed.starts_with("https://")) return {remove_all(trimmed, "https://"), true};
    if (trimmed.starts_with("http://")) return {remove_all(trimmed, "http://"), false};
    return {std::string(trimmed), std::nullopt};
}

}  // namespace sondo
