/*
 * Finds the machine's public address by asking echo services in list order until one body parses
 * as an address. Each attempt runs from URL parsing through the request and body decoding to
 * public_address_from_body, and a failure at any of these steps is logged and moves on to the next
 * service. The caller sees only an address or nothing; the reasons stay in the log.
 */
#include "network_utils/public_address.hpp"

#include <chrono>

#include "http_client/client_builders.hpp"
#include "io/log_channel.hpp"
#include "network_utils/ip_address_text.hpp"
#include "web/encoding.hpp"
#include "web/unicode_text.hpp"
#include "web/url.hpp"

namespace sondo {

namespace {

spdlog::logger& echo_log() {
    static spdlog::logger& channel = open_log_channel("echo");
    return channel;
}

// Measured on the steady clock, so a change of the system time during a request cannot distort the
// figure.
double milliseconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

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
    // Attempts never overlap and each has its own limit, so three services that all time out at
    // 5000 ms take about 15 seconds.
    for (std::size_t i = 0; i < echo_urls.size(); ++i) {
        auto url = Url::parse(echo_urls[i]);
        if (!url) {
            // Not quoted: it may hold a password the parser could not find.
            echo_log().warn("echo service {} of {} is not a URL: skipped", i + 1, echo_urls.size());
            continue;
        }
        // Must be taken before the URL is moved into the request; the log lines below use this
        // masked form.
        const std::string shown = url->href_masked_password();
        echo_log().debug("asking {} (limit {} ms)", shown, attempt_limit.count());
        const auto started = std::chrono::steady_clock::now();
        // A named request: GCC 12 destroys a temporary argument of a
        // coroutine called inside co_await twice.
        HttpRequest request{.method = HttpMethod::get, .url = *std::move(url), .body = std::nullopt};
        // The status code does not matter: any answer whose body is an address counts.
        auto response = co_await fetch_with_fresh_client(std::move(request), attempt_limit, connection);
        if (!response) {
            echo_log().warn("{} failed after {:.1f} ms: {}", shown, milliseconds_since(started),
                            response.error().message());
            continue;
        }
        const auto text = decode_body(response->body, response->header("content-type"));
        if (auto address = public_address_from_body(text)) {
            echo_log().debug("{} answered {} (status {}) in {:.1f} ms", shown, *address, response->status_code,
                             milliseconds_since(started));
            co_return address;
        }
        echo_log().warn("{} answered no address (status {}, {} bytes) in {:.1f} ms", shown, response->status_code,
                        response->body.size(), milliseconds_since(started));
    }
    // An empty list skips the loop and returns nothing without a warning, as no service was asked.
    if (!echo_urls.empty()) echo_log().warn("no echo service gave an address");
    co_return std::nullopt;
}

}  // namespace sondo
