/*
 * Converts text in the web's character encodings to UTF-8. For a body, the charset parameter of
 * the content type is looked up as a label, and the encoding found picks one of the decoders; a
 * byte order mark at the start of the bytes overrules that choice. The two decode_body overloads
 * differ in ownership: the one given a temporary string can hand it back without decoding.
 */
#include "web/encoding.hpp"

#include <algorithm>

#include "web/encoding_decoders.hpp"
#include "web/encoding_tables.hpp"
#include "web/mime_type.hpp"
#include "web/unicode_text.hpp"

namespace sondo {
namespace {

bool is_ascii_whitespace(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// Byte order mark sniffing: the encoding it names and its length.
std::optional<std::pair<Encoding, std::size_t>> sniff_bom(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) return std::pair{Encoding::utf_8, std::size_t{3}};
    if (bytes.starts_with("\xFE\xFF")) return std::pair{Encoding::utf_16be, std::size_t{2}};
    if (bytes.starts_with("\xFF\xFE")) return std::pair{Encoding::utf_16le, std::size_t{2}};
    return std::nullopt;
}

}  // namespace

// The enumerator's value is the index, so the names table must keep the order of the enum.
std::string_view encoding_name(Encoding encoding) { return encoding_tables::names[static_cast<std::size_t>(encoding)]; }

std::optional<std::string> charset_from_content_type(std::string_view content_type) {
    const auto mime = parse_mime_type(content_type);
    if (!mime) return std::nullopt;
    const auto charset = mime->parameter("charset");
    if (!charset) return std::nullopt;
    // Copied into a string of its own, because mime ends with this function.
    return std::string(*charset);
}

std::optional<Encoding> encoding_for_label(std::string_view label) {
    while (!label.empty() && is_ascii_whitespace(label.front())) label.remove_prefix(1);
    while (!label.empty() && is_ascii_whitespace(label.back())) label.remove_suffix(1);
    // The longest label has 19 characters.
    char lower[24];
    // Also guards the copy below: a longer label would run past the buffer.
    if (label.empty() || label.size() > sizeof lower) return std::nullopt;
    for (std::size_t i = 0; i < label.size(); ++i) {
        const char c = label[i];
        lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const std::string_view key(lower, label.size());
    const auto& labels = encoding_tables::labels;
    // The binary search needs the table sorted by label, in lower case like the key. It stops at
    // the first label not less than the key, hence the test for equality after it.
    const auto it = std::lower_bound(labels.begin(), labels.end(), key,
                                     [](const encoding_tables::Label& l, std::string_view k) { return l.label < k; });
    if (it == labels.end() || it->label != key) return std::nullopt;
    return it->encoding;
}

std::string decode(std::string_view bytes, Encoding encoding) {
    // The mark wins over the encoding passed in and is not part of the text: FF FE 41 00 is read
    // as little-endian UTF-16 even when UTF-8 was asked for, leaving 41 00, an "A".
    if (const auto bom = sniff_bom(bytes)) {
        encoding = bom->first;
        bytes.remove_prefix(bom->second);
    }
    std::string out;
    // A first guess, not a limit: the UTF-8 output can be longer than the input.
    out.reserve(bytes.size());
    switch (encoding) {
        case Encoding::utf_8: decoders::decode_utf8(bytes, out); break;
        case Encoding::utf_16be:
        case Encoding::utf_16le: decoders::decode_utf16(bytes, encoding == Encoding::utf_16be, out); break;
        case Encoding::gbk:
        case Encoding::gb18030: decoders::decode_gb18030(bytes, out); break;
        case Encoding::big5: decoders::decode_big5(bytes, out); break;
        case Encoding::euc_jp: decoders::decode_euc_jp(bytes, out); break;
        case Encoding::iso_2022_jp: decoders::decode_iso_2022_jp(bytes, out); break;
        case Encoding::shift_jis: decoders::decode_shift_jis(bytes, out); break;
        case Encoding::euc_kr: decoders::decode_euc_kr(bytes, out); break;
        case Encoding::replacement:
            // One error for the whole stream, none for an empty one.
            if (!bytes.empty()) decoders::append_replacement(out);
            break;
        case Encoding::x_user_defined: decoders::decode_x_user_defined(bytes, out); break;
        // Takes each encoding not listed above, so a new multi-byte one needs its own case.
        default: decoders::decode_single_byte(bytes, encoding, out); break;
    }
    return out;
}

namespace {

Encoding body_encoding(std::optional<std::string_view> content_type) {
    std::optional<Encoding> encoding;
    if (content_type) {
        if (const auto charset = charset_from_content_type(*content_type)) {
            encoding = encoding_for_label(*charset);
        }
    }
    // No content type, no charset in it and an unknown label all end here as UTF-8.
    return encoding.value_or(Encoding::utf_8);
}

// True when decoding would give the bytes back unchanged: valid UTF-8 without
// a byte order mark, or ASCII in an encoding that keeps ASCII as it is.
bool decodes_to_itself(std::string_view bytes, Encoding encoding) {
    // A mark has to be removed by decode, so bytes that start with one cannot be returned as they
    // are.
    if (encoding == Encoding::utf_8) return !bytes.starts_with("\xEF\xBB\xBF") && is_valid_utf8(bytes);
    // Relies on the enum's order: what stands before gbk must keep ASCII. An encoding left out
    // here merely takes the full decode. The ASCII test also rules out byte order marks, whose
    // bytes are all above 0x7F.
    const bool keeps_ascii = encoding < Encoding::gbk || encoding == Encoding::x_user_defined;
    return keeps_ascii && std::ranges::all_of(bytes, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string decode_body(std::string_view bytes, std::optional<std::string_view> content_type) {
    // The bytes are only borrowed here, so the result is a new string even when decoding changes
    // nothing.
    return decode(bytes, body_encoding(content_type));
}

std::string decode_body(std::string&& bytes, std::optional<std::string_view> content_type) {
    const Encoding encoding = body_encoding(content_type);
    // Most bodies are their own text: no second copy of a large one.
    if (decodes_to_itself(bytes, encoding)) return std::move(bytes);
    return decode(bytes, encoding);
}

}  // namespace sondo
