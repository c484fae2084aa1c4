#pragma once

#include <string>
#include <string_view>

namespace sondo {

// The URL standard's percent-decode: "%XX" becomes its byte; a "%" not
// followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace sondo
