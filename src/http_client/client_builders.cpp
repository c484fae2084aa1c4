/*
 * Makes HTTP clients for three lifetimes: shared across a run, owned by one inspection, or gone
 * after a single fetch. They all come from HttpClient::create, and its refusal is passed on as an
 * error value, with a prefix in the latter two cases.
 */
#include "http_client/client_builders.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

namespace sondo {

namespace {

constexpr auto kDefaultTimeLimit = std::chrono::seconds(30);
// Longer limits are cut to this (31 years) so that clock sums cannot overflow.
constexpr std::uint64_t kLongestTimeLimitSeconds = 1'000'000'000;

// An absent timeout gives 30 seconds, while a given 0 stays 0. The cut is made in seconds, before
// the conversion multiplies by 1000: the longest limit becomes 10^12 milliseconds, which still
// fits.
std::chrono::milliseconds limit_of(const RequestOptions& options) {
    if (!options.timeout) return kDefaultTimeLimit;
    return std::chrono::seconds(std::min(*options.timeout, kLongestTimeLimitSeconds));
}

}  // namespace

std::expected<std::shared_ptr<HttpClient>, std::string> build_shared_client(ConnectionSettings connection) {
    // `true` turns redirects on; the body limit is not given and keeps its default.
    auto client = HttpClient::create(ClientSettings{kDefaultTimeLimit, true}, std::move(connection));
    if (!client) return std::unexpected(client.error());
    return std::shared_ptr<HttpClient>(*std::move(client));
}

std::expected<std::unique_ptr<HttpClient>, std::string> build_request_client(const RequestOptions& options,
                                                                             ConnectionSettings connection) {
    auto client = HttpClient::create(request_settings(options), std::move(connection));
    if (!client) return std::unexpected("Failed to create temporary HTTP client: " + client.error());
    return *std::move(client);
}

ClientSettings request_settings(const RequestOptions& options) {
    return ClientSettings{limit_of(options), options.follow_redirects, options.max_body_bytes};
}

asio::awaitable<std::expected<HttpResponse, HttpError>> fetch_with_fresh_client(HttpRequest request,
                                                                                std::chrono::milliseconds time_limit,
                                                                                ConnectionSettings connection) {
    auto client = HttpClient::create(ClientSettings{time_limit, true}, std::move(connection));
    if (!client) {
        // The masked form keeps the URL's password out of the error.
        co_return std::unexpected(HttpError{HttpErrorKind::builder, request.url.href_masked_password(),
                                            "Failed to create HTTP client: " + client.error()});
    }
    // The client lives in this coroutine's frame, so awaiting here, rather than handing the
    // awaitable back, keeps it alive until the send has ended.
    co_return co_await (*client)->send(std::move(request));
}

}  // namespace sondo
