/*
 * Runs one HTTP request through libcurl and turns the outcome into a Hop or an HttpError.
 * run_exchange finds the event loop's driver, asks for the connection pool, prepares an easy
 * handle and a ResponseSink, and suspends until the driver has a result code. finish_exchange then
 * reads the handle and the sink while both still exist, passing libcurl's failures to
 * failed_exchange. Problems found during setup return earlier, before the transfer starts. Being
 * refused the pool is no error; the transfer runs without it.
 */
#include "http_client/exchange.hpp"

#include <optional>
#include <utility>

#include "http_client/credentials.hpp"
#include "http_client/curl_multi_driver.hpp"
#include "http_client/response_sink.hpp"
#include "http_client/transfer_failure.hpp"
#include "http_client/transfer_log.hpp"
#include "http_client/transfer_options.hpp"
#include "http_client/transfer_trace.hpp"

namespace sondo {

namespace {

// The pool for one transfer, when no other thread holds it.
struct PoolUse {
    // The user is the driver's address, so transfers on the same loop may hold the pool together.
    PoolUse(CurlShare& pool, const void* user) : pool(pool), granted(pool.enter(user)) {}
    ~PoolUse() {
        // A refused transfer was never counted, so leaving here would take one from the holder's
        // count.
        if (granted) pool.leave();
    }
    // A copy would leave a second time for a single enter.
    PoolUse(const PoolUse&) = delete;
    PoolUse& operator=(const PoolUse&) = delete;
    CurlShare& pool;
    const bool granted;
};

// Where the finished transfer ran, for the log.
struct TransferPlace {
    unsigned loop;
    bool pooled;
};

HttpError builder_error(const HopRequest& request, std::string cause) {
    return HttpError{HttpErrorKind::builder, request.url.href_masked_password(), std::move(cause)};
}

HttpError failed_exchange(const CurlEasy& easy, CURLcode code, const HopRequest& request, ResponseSink& sink,
                          const ProxyEntry& proxy, TransferPlace place) {
    CURL* handle = easy.get();
    long os_error = 0;
    curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &os_error);
    // A socket error noted in the sink wins over libcurl's number: with 0 from libcurl and 111 in
    // the sink, 111 is used.
    if (sink.socket_error != 0) os_error = sink.socket_error;
    // The proxy password is removed once here, so both the classification and the HTTP/2 check
    // below work on the cleaned text.
    const std::string detail = without_password(easy.error_text(), proxy);
    HttpError error = classify_failure(code, sink, os_error, detail, request.url);
    error.failure = failure_kind(
        handle, TransferFailure{code, os_error, sink.head_complete, sink.over_limit || sink.out_of_memory,
                                sink.connection && sink.connection->cut, http2_session_broken(code, sink, detail)});
    // Logged after error.failure is set, because the log entry is given the error itself.
    if (http_log().should_log(spdlog::level::debug)) {
        log_transfer(handle, place.loop, place.pooled, request, code, &error);
    }
    // The limit is tested before it is read; a timeout on a request without its own limit gives no
    // warning here.
    if (code == CURLE_OPERATION_TIMEDOUT && request.time_limit) {
        http_log().warn("time limit hit: {} {} had {} ms left", method_name(request.method),
                        request.url.href_masked_password(), request.time_limit->count());
    }
    if (request.record_trace) {
        // This reference points into error.hops, so nothing may be added to hops while it is in
        // use.
        HopTrace& failed = error.hops.emplace_back(trace_of(handle, request, sink, !proxy.url.empty()));
        failed.error = error.message();
        // libcurl checks the name itself once OpenSSL has accepted the chain.
        if (code == CURLE_PEER_FAILED_VERIFICATION && failed.tls && failed.tls->verify_error.empty()) {
            failed.tls->verify_error = error.cause.value_or(std::string());
        }
    }
    return error;
}

// The hop of a transfer libcurl has ended, or why it failed.
std::expected<Hop, HttpError> finish_exchange(const CurlEasy& easy, CURLcode code, const HopRequest& request,
                                              ResponseSink& sink, const ProxyEntry& proxy, TransferPlace place) {
    CURL* handle = easy.get();
    const bool via_proxy = !proxy.url.empty();
    if (code != CURLE_OK) return std::unexpected(failed_exchange(easy, code, request, sink, proxy, place));

    // CURLE_OK alone does not make a hop: the sink can still show an HTTP/2 stream that ended
    // early, which is returned as a body error.
    if (http2_stream_cut_short(sink)) {
        HttpError error{HttpErrorKind::body,
                        request.url.href_masked_password(),
                        std::string(kHttp2StreamUnfinishedCause),
                        {},
                        FailureKind::protocol};
        if (request.record_trace) {
            HopTrace& failed = error.hops.emplace_back(trace_of(handle, request, sink, via_proxy));
            failed.error = error.message();
        }
        return std::unexpected(std::move(error));
    }

    if (http_log().should_log(spdlog::level::debug)) {
        log_transfer(handle, place.loop, place.pooled, request, code, nullptr);
    }
    Hop hop;
    // The trace reads the sink, so it is taken before the headers and body are moved out below.
    if (request.record_trace) hop.trace = trace_of(handle, request, sink, via_proxy);
    long status = 0;
    // libcurl writes a long here, hence the separate variable; a 200 is then narrowed to 16 bits,
    // and the value is 0 if no response code was received.
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    hop.status_code = static_cast<std::uint16_t>(status);
    curl_easy_getinfo(handle, CURLINFO_HTTP_VERSION, &hop.http_version);
    hop.headers = std::move(sink.headers);
    hop.body = std::move(sink.body);
    return hop;
}

}  // namespace

// The parameters are references used again after the suspension, so the caller must keep all four
// alive until the awaited result arrives.
asio::awaitable<std::expected<Hop, HttpError>> run_exchange(const HopRequest& request, CurlShare& pool,
                                                            const ProxySettings& proxies,
                                                            const std::string& trusted_roots_file) {
    CurlMultiDriver* driver = co_await CurlMultiDriver::of_current_executor();
    // The driver is null when the coroutine's executor is neither a plain io_context executor nor
    // a strand over one.
    if (driver == nullptr) co_return std::unexpected(builder_error(request, "not running on an asio::io_context"));
    // Declared before the handle, so the handle that points at the pool is
    // cleaned up before the pool is handed on to another thread.
    PoolUse pool_use(pool, driver);
    auto easy = CurlEasy::create();
    if (!easy) co_return std::unexpected(builder_error(request, easy.error()));
    const ProxyEntry& proxy = proxies.proxy_for(request.url.scheme());
    if (!proxy.problem.empty()) {
        // Never a direct connection instead of the one the user asked for.
        HttpError error = builder_error(request, "unusable proxy in " + proxy.variable + ": " + proxy.problem);
        error.failure = FailureKind::proxy;
        co_return std::unexpected(std::move(error));
    }
    ResponseSink sink;
    sink.easy = easy->get();
    sink.max_body = request.max_body_bytes;
    // The headers come before the options: the list head is null until the first append, so a
    // pointer taken earlier would miss them.
    if (!add_request_headers(*easy, request)) co_return std::unexpected(builder_error(request, "out of memory"));

    // A null share tells the options that the pool was refused.
    const TransferRoute route{pool_use.granted ? pool.get() : nullptr, proxy, proxies.no_proxy, trusted_roots_file};
    set_transfer_options(*easy, request, sink, route);
    // The handle and sink live in the coroutine frame, so their addresses hold while it is
    // suspended.
    const CURLcode code = co_await driver->perform(easy->get());
    co_return finish_exchange(*easy, code, request, sink, proxy,
                              TransferPlace{driver->loop_number(), pool_use.granted});
}

}  // namespace sondo
