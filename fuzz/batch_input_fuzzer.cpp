// The batch input reader on any bytes fed in pieces of any size: the URL list
// and the skipped lines do not depend on how the input was cut, and every URL
// is a trimmed, non-empty line of UTF-8 with a line number of its own.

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
    const std::vector<sondo::BatchUrl> urls = whole.finish();

    sondo::BatchUrlCollector pieces;
    for (std::size_t at = 0; at < input.size(); at += piece) pieces.feed(input.substr(at, piece));
    FUZZ_CHECK(pieces.finish() == urls);

    FUZZ_CHECK(pieces.skipped_lines() == whole.skipped_lines());
    std::size_t line = 0;
    for (const auto& url : urls) {
        FUZZ_CHECK(!url.text.empty());
        FUZZ_CHECK(url.text.find('\n') == std::string::npos);
        FUZZ_CHECK(sondo::is_valid_utf8(url.text));
        FUZZ_CHECK(sondo::trim_white_space(url.text) == url.text);
        FUZZ_CHECK(url.line > line);  // lines rise, one URL each
        line = url.line;
    }
    return 0;
}
