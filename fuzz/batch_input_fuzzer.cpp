// The batch input reader on any bytes fed in pieces of any size: the URL list
// does not depend on how the input was cut, and every URL is a trimmed,
// non-empty line of UTF-8.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/batch_input.hpp"
#include "fuzz_check.hpp"
#include "web/unicode_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte is the piece size, the rest the input.
    const std::size_t piece = data[0] + 1u;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

    sondo::BatchUrlCollector whole;
    whole.feed(input);
    const std::vector<std::string> urls = whole.finish();

    sondo::BatchUrlCollector pieces;
    for (std::size_t at = 0; at < input.size(); at += piece) pieces.feed(input.substr(at, piece));
    FUZZ_CHECK(pieces.finish() == urls);

    for (const auto& url : urls) {
        FUZZ_CHECK(!url.empty());
        FUZZ_CHECK(url.find('\n') == std::string::npos);
        FUZZ_CHECK(sondo::is_valid_utf8(url));
        FUZZ_CHECK(sondo::trim_white_space(url) == url);
    }
    return 0;
}
