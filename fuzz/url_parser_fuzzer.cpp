// The URL parser on any bytes, alone and against a base: whatever parses
// serialises to an href that parses back to itself.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "web/url.hpp"

namespace {

void check_round_trip(const sondo::Url& url) {
    const auto again = sondo::Url::parse(url.href());
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->href() == url.href());
    FUZZ_CHECK(!url.path().empty() && url.path().front() == '/');
    // The masked and credential-free forms are URLs too.
    FUZZ_CHECK(sondo::Url::parse(url.href_masked_password()).has_value());
    FUZZ_CHECK(sondo::Url::parse(url.href_without_credentials()).has_value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (const auto url = sondo::Url::parse(input)) check_round_trip(*url);

    // A Location header is read against the URL it came from.
    static const sondo::Url base = *sondo::Url::parse("https://user:pw@a.example:8443/b/c?d#e");
    if (const auto url = sondo::Url::parse(input, base)) check_round_trip(*url);
    return 0;
}
