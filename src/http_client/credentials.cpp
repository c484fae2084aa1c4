/*
 * Turns a URL's credentials into a Basic authorization line or strips them from it, and masks
 * secrets in header values and free text.
 */
#include "http_client/credentials.hpp"

#include <algorithm>
#include <utility>

#include "web/ascii_case.hpp"
#include "web/base64.hpp"
#include "web/percent_decode.hpp"

namespace sondo {

std::string masked_header_value(std::string_view name, std::string_view value) {
    if (!equal_ignoring_ascii_case(name, "authorization") && !equal_ignoring_ascii_case(name, "proxy-authorization")) {
        return std::string(value);
    }
    // The scheme says what kind of credentials went out; they themselves do not show.
    const std::size_t blank = value.find(' ');
    // Without a blank there is no scheme to set apart, so the whole value is hidden; "Bearer abc"
    // becomes "Bearer ***".
    if (blank == std::string_view::npos) return "***";
    return std::string(value.substr(0, blank)) + " ***";
}

std::optional<std::string> basic_authorization(const Url& url) {
    if (url.username().empty() && url.password().empty()) return std::nullopt;
    // The URL holds both parts percent-encoded, so "p%40ss" must become "p@ss" before base64.
    return "Authorization: Basic " +
           base64_encode(percent_decode(url.username()) + ":" + percent_decode(url.password()));
}

Url without_credentials(const Url& url) {
    if (url.username().empty() && url.password().empty()) return url;
    auto stripped = Url::parse(url.href_without_credentials());
    return stripped ? *std::move(stripped) : url;
}

std::string without_password(std::string_view text, const ProxyEntry& proxy) {
    std::string clean(text);
    for (const std::string& secret : {proxy.password, percent_decode(proxy.password)}) {
        // An empty string is found at every position, so the loop below would never end.
        if (secret.empty()) continue;
        // The search resumes behind the three asterisks, so a password of "*" cannot match its own
        // mask again.
        for (auto found = clean.find(secret); found != std::string::npos; found = clean.find(secret, found + 3)) {
            clean.replace(found, secret.size(), "***");
        }
    }
    return clean;
}

}  // namespace sondo
