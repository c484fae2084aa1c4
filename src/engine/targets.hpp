#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sondo {

enum class TlsPreference { on, off, unspecified };

struct NormalizedTarget {
    std::string target;  // what the user typed, without one leading "https://" or "http://"
    bool use_tls = true;
    friend bool operator==(const NormalizedTarget&, const NormalizedTarget&) = default;
};

// Strips surrounding white space and one exact, lower-case scheme prefix; a
// prefix wins over the preference, no prefix and no preference means TLS.
NormalizedTarget normalize_target(std::string_view text, TlsPreference tls_preference);

// The target, followed by "www." + target when with_www is set and the whole
// text (path and query included) has exactly one dot.
std::vector<std::string> expand_targets(std::string_view target, bool with_www);

// The text handed to the URL parser: the trimmed target behind "https://" or
// "http://".
std::string target_url(std::string_view target, bool use_tls);

}  // namespace sondo
