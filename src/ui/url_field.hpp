#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sondo {

struct NormalizedUrlText {
    std::string text;
    std::optional<bool> ssl_on;  // set when a scheme decided it
};

// What the URL field holds after an edit: the text trimmed of white space;
// when it starts with "https://" (exact case) every "https://" is removed and
// SSL goes on, else when it starts with "http://" every "http://" is removed
// and SSL goes off.
NormalizedUrlText normalize_url_text(std::string_view text);

}  // namespace sondo
