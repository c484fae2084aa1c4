/*
 * Sends a request and follows its redirects in a loop, one exchange per round, until an answer is
 * final, an exchange fails, the time runs out or the redirect limit is passed. Each round works on
 * the current URL, method and body; redirect_target takes the next URL from the answer, and
 * rewrite_for_redirect adjusts method and body for it. The deadline is fixed once, before the
 * first round, so the hops share one time budget. Traces gather in one vector that leaves with the
 * response or the error. The exchanges run over the pool that create makes and the client owns.
 */
#include "http_client/http_client.hpp"

#include <chrono>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "http_client/credentials.hpp"
#include "http_client/curl_handles.hpp"
#include "http_client/exchange.hpp"
#include "http_client/hop.hpp"
#include "http_client/redirect_policy.hpp"
#include "http_client/transfer_failure.hpp"
#include "http_client/transfer_log.hpp"

namespace sondo {

namespace {

using Clock = std::chrono::steady_clock;

// What is left of the whole exchange's time; nothing when it has no limit.
std::optional<std::chrono::milliseconds> time_left(const std::optional<Clock::time_point>& deadline) {
    if (!deadline) return std::nullopt;
    // Rounded up, so 0.3 ms left counts as 1 ms and not as 0. Once the deadline has passed the
    // result is zero or negative, and send stops on either.
    return std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
}

// Where a hop's redirect leads when it is followed; nothing when the hop's
// answer is the final one. A redirect that cannot be followed says why in
// the hop's trace.
std::optional<Url> redirect_target(const Hop& hop, const Url& current, bool follow_redirects, HopTrace* trace) {
    std::optional<Url> next;
    if (follow_redirects && is_redirect_status(hop.status_code)) {
        std::string why = "it has no Location";
        for (const auto& [name, value] : hop.headers) {
            if (name != "location") continue;
            // A Location that does not resolve to http(s) ends the chain:
            // the redirect itself is the answer.
            auto resolved = Url::parse(value, current);
            if (resolved) {
                // Credentials written in a Location are dropped here, so the authorization of
                // later hops still comes from the request's own URL and not from the network.
                next = without_credentials(*resolved);
            } else if (resolved.error() == UrlError::unsupported_scheme) {
                why = "its Location is no http(s) URL";
            } else {
                why = "its Location is no valid URL (" + std::string(message(resolved.error())) + ")";
            }
            // The first Location decides, even when it did not resolve; a later one is not tried.
            break;
        }
        // With no Location at all, why still holds its first text. The caller then returns the
        // redirect itself as the response, not as an error.
        if (!next) {
            // The Location itself is not quoted: it comes from the network
            // and may carry a password.
            http_log().warn("{} from {} not followed: {}", hop.status_code, current.href_masked_password(), why);
            if (trace != nullptr) trace->warnings.push_back(redirect_not_followed(why));
        }
    } else if (is_redirect_status(hop.status_code)) {
        http_log().debug("{} from {} not followed: redirects are off", hop.status_code, current.href_masked_password());
    }
    return next;
}

// Where a followed redirect leads and what it changed of the request.
void log_redirect(int number, std::uint16_t status_code, const Url& from, const Url& to, bool now_get,
                  bool credentials_dropped) {
    http_log().debug("redirect {}: {} from {} to {}{}{}", number, status_code, from.href_masked_password(),
                     to.href_masked_password(), now_get ? ", now as GET" : "",
                     credentials_dropped ? ", without the credentials (another origin)" : "");
}

}  // namespace

std::expected<std::unique_ptr<HttpClient>, std::string> HttpClient::create(ClientSettings settings,
                                                                           ConnectionSettings connection) {
    auto pool = CurlShare::create();
    if (!pool) return std::unexpected(pool.error());
    // The constructor is private, out of reach of std::make_unique, hence the plain new.
    return std::unique_ptr<HttpClient>(new HttpClient(settings, std::move(connection), *std::move(pool)));
}

HttpClient::HttpClient(ClientSettings settings, ConnectionSettings connection, std::unique_ptr<CurlShare> pool)
    : settings_(settings), connection_(std::move(connection)), pool_(std::move(pool)) {}

// Defined here because the header only declares CurlShare, and the unique_ptr needs the complete
// type to delete the pool.
HttpClient::~HttpClient() = default;

asio::awaitable<std::expected<HttpResponse, HttpError>> HttpClient::send(HttpRequest request) {
    return send(std::move(request), settings_);
}

asio::awaitable<std::expected<HttpResponse, HttpError>> HttpClient::send(HttpRequest request, ClientSettings settings) {
    std::optional<Clock::time_point> deadline;
    if (settings.time_limit) {
        // libcurl reads a zero limit as none: an exhausted limit fails here.
        if (settings.time_limit->count() <= 0) co_return std::unexpected(timed_out(request.url));
        // From here on only the deadline counts: with a limit of 1000 ms and a first hop that took
        // 400 ms, the second hop gets about 600 ms.
        deadline = Clock::now() + *settings.time_limit;
    }

    // Every hop's trace, when asked for; it goes with the answer or the error.
    std::vector<HopTrace> hops;
    // Appends the hops the error brings to those already kept, so the order stays that of the
    // chain: 1 and 2 from here, then 3 from the error. It empties hops by moving them out, so its
    // result must be returned at once.
    const auto with_hops = [&hops](HttpError error) {
        hops.insert(hops.end(), std::make_move_iterator(error.hops.begin()), std::make_move_iterator(error.hops.end()));
        error.hops = std::move(hops);
        return error;
    };
    const UrlOrigin first_origin = request.url.origin();
    // Computed once from the request's URL: the URLs of later hops have had their credentials
    // removed.
    const std::optional<std::string> authorization = basic_authorization(request.url);
    // Can only go from true to false. In a chain from origin A to B and back to A, the third hop
    // goes without credentials although its origin matches again.
    bool credentials_allowed = true;
    Url current = request.url;
    HttpMethod method = request.method;
    std::optional<std::string> body = std::move(request.body);
    int redirects_seen = 0;
    const std::uint32_t most_redirects = request.controls.max_redirects.value_or(kMaxRedirectsFollowed);

    for (;;) {
        // Credentials go to the first origin only, and never again once the
        // chain has left it.
        credentials_allowed = credentials_allowed && current.origin() == first_origin;
        const std::optional<std::chrono::milliseconds> remaining = time_left(deadline);
        if (remaining && remaining->count() <= 0) {
            http_log().warn("time limit of {} ms hit before {} {}", settings.time_limit->count(), method_name(method),
                            current.href_masked_password());
            co_return std::unexpected(with_hops(timed_out(current)));
        }
        // HopRequest holds a reference to its authorization, so the case without one needs a named
        // object too. Like current and body, it must stay alive and unchanged until the awaited
        // exchange is over.
        const std::optional<std::string> no_authorization;
        HopRequest hop_request{current,
                               method,
                               body,
                               credentials_allowed ? authorization : no_authorization,
                               remaining,
                               request.record_trace,
                               settings.max_body_bytes,
                               &request.controls,
                               credentials_allowed};
        auto hop = co_await run_exchange(hop_request, *pool_, connection_.proxies, connection_.trusted_roots_file);
        // A failed exchange ends the whole chain; answers of earlier hops survive only as traces.
        if (!hop) co_return std::unexpected(with_hops(std::move(hop.error())));
        if (hop->trace) hops.push_back(*std::move(hop->trace));
        // Points into hops, so it is good only until the vector grows or is moved from; each round
        // takes it anew.
        HopTrace* traced = request.record_trace && !hops.empty() ? &hops.back() : nullptr;

        std::optional<Url> next = redirect_target(*hop, current, settings.follow_redirects, traced);
        if (!next) {
            co_return HttpResponse{hop->status_code,        current.href_without_credentials(),
                                   std::move(hop->headers), std::move(hop->body),
                                   hop->http_version,       std::move(hops)};
        }
        // Counted before the comparison: with a limit of 9, the tenth redirect makes 10 > 9 and
        // fails, and with a limit of 0 the first one does. A redirect that cannot be followed has
        // returned above and is not counted.
        if (static_cast<std::uint32_t>(++redirects_seen) > most_redirects) {
            http_log().warn("{} from {} refused: {} redirects followed already, the most there may be",
                            hop->status_code, current.href_masked_password(), most_redirects);
            // Must come before with_hops, which moves away the vector that traced points into.
            if (traced != nullptr) traced->warnings.push_back(redirect_limit_reached(most_redirects));
            co_return std::unexpected(with_hops(HttpError{HttpErrorKind::redirect,
                                                          current.href_masked_password(),
                                                          std::string(kTooManyRedirectsCause),
                                                          {},
                                                          FailureKind::redirect}));
        }
        // Kept because rewrite_for_redirect changes method and body in place, and the log tells
        // whether the method changed.
        const HttpMethod method_before = method;
        rewrite_for_redirect(hop->status_code, method, body);
        if (http_log().should_log(spdlog::level::debug)) {
            log_redirect(redirects_seen, hop->status_code, current, *next, method != method_before,
                         authorization && credentials_allowed && next->origin() != first_origin);
        }
        // Last step of the round, since the log line above still needs the URL being left.
        current = *std::move(next);
    }
}

}  // namespace sondo
