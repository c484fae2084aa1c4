#pragma once

// The decoders behind decode(), one per family of encodings. Each takes the
// bytes after any byte order mark, appends UTF-8 to `out`, and writes U+FFFD
// for every error the standard's decoder reports.

#include <cstring>
#include <string>
#include <string_view>

#include "web/encoding.hpp"

namespace sondo::decoders {

// Buffers UTF-8 output in small blocks so that each code point costs a few
// stores, not a string append. Flushes to `out` when full and on destruction.
class Utf8Sink {
public:
    explicit Utf8Sink(std::string& out) : out_(out) {}
    Utf8Sink(const Utf8Sink&) = delete;
    Utf8Sink& operator=(const Utf8Sink&) = delete;
    ~Utf8Sink() { flush(); }

    void put(char32_t c) {
        if (len_ > sizeof buf_ - 4) flush();
        char* p = buf_ + len_;
        if (c < 0x80) {
            p[0] = static_cast<char>(c);
            len_ += 1;
        } else if (c < 0x800) {
            p[0] = static_cast<char>(0xC0 | (c >> 6));
            p[1] = static_cast<char>(0x80 | (c & 0x3F));
            len_ += 2;
        } else if (c < 0x10000) {
            p[0] = static_cast<char>(0xE0 | (c >> 12));
            p[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            p[2] = static_cast<char>(0x80 | (c & 0x3F));
            len_ += 3;
        } else {
            p[0] = static_cast<char>(0xF0 | (c >> 18));
            p[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            p[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            p[3] = static_cast<char>(0x80 | (c & 0x3F));
            len_ += 4;
        }
    }

    void put_replacement() { put(0xFFFD); }

    // Bytes that are already UTF-8 (runs of ASCII).
    void append(const char* data, std::size_t size) {
        if (size <= sizeof buf_ - len_) {
            std::memcpy(buf_ + len_, data, size);
            len_ += size;
            return;
        }
        flush();
        out_.append(data, size);
    }

    void flush() {
        out_.append(buf_, len_);
        len_ = 0;
    }

private:
    std::string& out_;
    char buf_[4096];
    std::size_t len_ = 0;
};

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
