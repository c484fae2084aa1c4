#pragma once

// Decoding of response bodies to UTF-8 text by the WHATWG Encoding Standard.
// Nothing here throws; every byte string decodes to valid UTF-8.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sondo {

// Every encoding the WHATWG Encoding Standard defines (GBK decodes as
// gb18030 but keeps its own name).
enum class Encoding : std::uint8_t {
    utf_8,
    ibm866,
    iso_8859_2,
    iso_8859_3,
    iso_8859_4,
    iso_8859_5,
    iso_8859_6,
    iso_8859_7,
    iso_8859_8,
    iso_8859_8_i,
    iso_8859_10,
    iso_8859_13,
    iso_8859_14,
    iso_8859_15,
    iso_8859_16,
    koi8_r,
    koi8_u,
    macintosh,
    windows_874,
    windows_1250,
    windows_1251,
    windows_1252,
    windows_1253,
    windows_1254,
    windows_1255,
    windows_1256,
    windows_1257,
    windows_1258,
    x_mac_cyrillic,
    gbk,
    gb18030,
    big5,
    euc_jp,
    iso_2022_jp,
    shift_jis,
    euc_kr,
    replacement,
    utf_16be,
    utf_16le,
    x_user_defined,
};

// The standard's canonical name, e.g. "windows-1252", "UTF-8".
std::string_view encoding_name(Encoding encoding);

// The value of the first "charset" parameter of a Content-Type header value
// that parses as a MIME type; nothing when the value does not parse or has no
// charset parameter.
std::optional<std::string> charset_from_content_type(std::string_view content_type);

// The standard's "get an encoding": ASCII white space trimmed, ASCII
// case-insensitive. Nothing for a label the standard does not know (callers
// then use UTF-8). Labels of the "replacement" encoding yield
// Encoding::replacement.
std::optional<Encoding> encoding_for_label(std::string_view label);

// The standard's "decode": a UTF-8, UTF-16LE or UTF-16BE byte order mark
// overrides `encoding` and is removed; malformed input becomes U+FFFD.
std::string decode(std::string_view bytes, Encoding encoding);

// The three steps for a response body: charset of the Content-Type value (or
// "utf-8"), its encoding (UTF-8 when unknown), then decode.
std::string decode_body(std::string_view bytes, std::optional<std::string_view> content_type);
// The same, taking the bytes: a body that decodes to itself is handed back
// without a copy.
std::string decode_body(std::string&& bytes, std::optional<std::string_view> content_type);

}  // namespace sondo
