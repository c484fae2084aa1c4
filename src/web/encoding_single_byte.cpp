// Single-byte decoders: ASCII passes through, 0x80..0xFF go through the
// encoding's index.

#include <cstdint>
#include <cstring>

#include "web/encoding_decoders.hpp"
#include "web/encoding_tables.hpp"

namespace sondo::decoders {

void decode_single_byte(std::string_view bytes, Encoding encoding, std::string& out) {
    const char16_t* table =
        encoding_tables::single_byte[static_cast<std::size_t>(encoding) - static_cast<std::size_t>(Encoding::ibm866)];
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    out.reserve(out.size() + n);
    Utf8Sink sink(out);
    std::size_t i = 0;
    while (i < n) {
        // Copy a run of ASCII at once.
        std::size_t run = i;
        while (run + 8 <= n) {
            std::uint64_t w;
            std::memcpy(&w, in + run, 8);
            if (w & 0x8080808080808080ULL) break;
            run += 8;
        }
        while (run < n && in[run] < 0x80) ++run;
        sink.append(bytes.data() + i, run - i);
        i = run;
        while (i < n && in[i] >= 0x80) {
            // Unmapped bytes are U+FFFD in the table, which is the error output.
            sink.put(table[in[i] - 0x80]);
            ++i;
        }
    }
}

void decode_x_user_defined(std::string_view bytes, std::string& out) {
    out.reserve(out.size() + bytes.size());
    Utf8Sink sink(out);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        sink.put(b < 0x80 ? char32_t{b} : char32_t{0xF780} + b - 0x80);
    }
}

}  // namespace sondo::decoders
