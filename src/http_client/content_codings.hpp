#pragma once

// The content codings this build's libcurl can undo, for --compressed.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sondo {

// The Accept-Encoding value for --compressed: "gzip, deflate", "br" and
// "zstd", each when the linked libcurl was built with its decoder; empty
// when it has none.
const std::string& accepted_content_codings();

// The value of the response's Content-Encoding when it names a coding other
// than "identity" (the body is not the representation itself); empty
// otherwise. Header names are in lower case.
std::string_view content_coding_of(const std::vector<std::pair<std::string, std::string>>& headers);

}  // namespace sondo
