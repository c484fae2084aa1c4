#pragma once

#include <string>
#include <string_view>

namespace sondo {

// A target (URL without scheme) as the program may show it: a non-empty
// password before the host, as the URL parser finds it behind "http://", is
// written as "***" ("user:***@host", "/user:***@host"); anything else is
// unchanged.
std::string mask_target_password(std::string_view target);

}  // namespace sondo
