// Target preparation on any typed text: the targets, the URL the parser is
// given, and the masked target that the JSON document shows, which must hold
// no password the parser would read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/masked_target.hpp"
#include "engine/targets.hpp"
#include "fuzz_check.hpp"
#include "web/url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the TLS preference, the rest is what was typed.
    const auto preference = static_cast<sondo::TlsPreference>(data[0] % 3);
    const std::string_view typed(reinterpret_cast<const char*>(data) + 1, size - 1);

    const sondo::NormalizedTarget normalized = sondo::normalize_target(typed, preference);
    const auto targets = sondo::expand_targets(normalized.target, true);
    FUZZ_CHECK(!targets.empty() && targets.size() <= 2 && targets.front() == normalized.target);
    if (targets.size() == 2) FUZZ_CHECK(targets[1] == "www." + normalized.target);

    for (const auto& target : targets) {
        const std::string masked = sondo::mask_target_password(target);
        const auto url = sondo::Url::parse(sondo::target_url(masked, normalized.use_tls));
        if (url) FUZZ_CHECK(url->password().empty() || url->password() == "***");
    }
    return 0;
}
