#include "cli/masked_target.hpp"

namespace sondo {

std::string mask_target_password(std::string_view target) {
    // The authority ends where the URL parser ends it for http(s); the user
    // information runs to its last "@", the password from the first ":" in it.
    const std::string_view authority = target.substr(0, target.find_first_of("/?#\\"));
    const std::size_t at = authority.rfind('@');
    if (at == std::string_view::npos) return std::string(target);
    const std::size_t colon = authority.substr(0, at).find(':');
    if (colon == std::string_view::npos || colon + 1 == at) return std::string(target);

    std::string masked(target.substr(0, colon + 1));
    masked += "***";
    masked += target.substr(at);
    return masked;
}

}  // namespace sondo
