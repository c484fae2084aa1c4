/*
 * Decides which status codes count as redirects, what becomes of the method and body on the next
 * request, and how the warnings read.
 */
#include "http_client/redirect_policy.hpp"

namespace sondo {

bool is_redirect_status(std::uint16_t status_code) {
    switch (status_code) {
        case 301:
        case 302:
        case 303:
        case 307:
        case 308: return true;
        default: return false;
    }
}

void rewrite_for_redirect(std::uint16_t status_code, HttpMethod& method, std::optional<std::string>& body) {
    // A 302 answering anything but a POST returns early with the body untouched; a 303 passes for
    // any method.
    const bool to_get =
        status_code == 303 || ((status_code == 301 || status_code == 302) && method == HttpMethod::post);
    if (!to_get) return;
    method = HttpMethod::get;
    body.reset();
}

std::string redirect_not_followed(std::string_view why) { return "redirect not followed: " + std::string(why); }

std::string redirect_limit_reached(int limit) {
    return redirect_not_followed("following it would pass the limit of " + std::to_string(limit) +
                                 (limit == 1 ? " redirect" : " redirects"));
}

}  // namespace sondo
