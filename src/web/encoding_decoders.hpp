#pragma once

// The decoders behind decode(), one per family of encodings. Each takes the
// bytes after any byte order mark, appends UTF-8 to `out`, and writes U+FFFD
// for every error the standard's decoder reports.

#include <string>
#include <string_view>

#include "web/encoding.hpp"

namespace sondo::decoders {

inline void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    const char s[2] = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    out.append(s, 2);
  } else if (c < 0x10000) {
    const char s[3] = {static_cast<char>(0xE0 | (c >> 12)),
                       static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                       static_cast<char>(0x80 | (c & 0x3F))};
    out.append(s, 3);
  } else {
    const char s[4] = {static_cast<char>(0xF0 | (c >> 18)),
                       static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                       static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                       static_cast<char>(0x80 | (c & 0x3F))};
    out.append(s, 4);
  }
}

inline void append_replacement(std::string& out) { out.append("\xEF\xBF\xBD", 3); }

void decode_utf8(std::string_view in, std::string& out);
void decode_utf16(std::string_view in, bool big_endian, std::string& out);
// Encoding::ibm866 .. Encoding::x_mac_cyrillic.
void decode_single_byte(std::string_view in, Encoding encoding, std::string& out);
void decode_x_user_defined(std::string_view in, std::string& out);
void decode_gb18030(std::string_view in, std::string& out);
void decode_big5(std::string_view in, std::string& out);
void decode_euc_jp(std::string_view in, std::string& out);
void decode_iso_2022_jp(std::string_view in, std::string& out);
void decode_shift_jis(std::string_view in, std::string& out);
void decode_euc_kr(std::string_view in, std::string& out);

}  // namespace sondo::decoders
