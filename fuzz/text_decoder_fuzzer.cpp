// The text decoder on any bytes in every encoding: the output is always
// well-formed UTF-8.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "web/encoding.hpp"
#include "web/unicode_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the encoding, the rest is the body.
    constexpr unsigned encodings = static_cast<unsigned>(sondo::Encoding::x_user_defined) + 1;
    const auto encoding = static_cast<sondo::Encoding>(data[0] % encodings);
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    const std::string text = sondo::decode(bytes, encoding);
    FUZZ_CHECK(sondo::is_valid_utf8(text));

    // The body path: the same bytes read as a Content-Type value and as a body.
    const std::string body = sondo::decode_body(bytes, bytes);
    FUZZ_CHECK(sondo::is_valid_utf8(body));
    return 0;
}
