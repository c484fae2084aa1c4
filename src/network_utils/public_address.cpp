#include "network_utils/public_address.hpp"

#include "http_client/http_client.hpp"
#include "network_utils/ip_address_text.hpp"
#include "web/encoding.hpp"
#include "web/unicode_text.hpp"
#include "web/url.hpp"

namespace sondo {

std::optional<std::string> public_address_from_body(std::string_view body) {
    const auto text = trim_white_space(body);
    if (!parse_ip_address(text)) {
        return std::nullopt;
    }
    return std::string(text);
}

asio::awaitable<std::optional<std::string>> fetch_public_address(std::vector<std::string> echo_urls,
                                                                 std::chrono::milliseconds attempt_limit,
                                                                 ConnectionSettings connection) {
    for (const auto& echo_url : echo_urls) {
        auto url = Url::parse(echo_url);
        if (!url) {
            continue;
        }
        // A named request: GCC 12 destroys a temporary argument of a
        // coroutine called inside co_await twice.
        HttpRequest request{.method = HttpMethod::get, .url = *std::move(url), .body = std::nullopt};
        // The status code does not matter: any answer whose body is an address counts.
        auto response = co_await fetch_with_fresh_client(std::move(request), attempt_limit, connection);
        if (!response) {
            continue;
        }
        const auto text = decode_body(response->body, response->header("content-type"));
        if (auto address = public_address_from_body(text)) {
            co_return address;
        }
    }
    co_return std::nullopt;
}

}  // namespace sondo
