#pragma once

// HTTP clients on libcurl's multi interface, driven by the asio::io_context
// of the calling coroutine; that io_context must be run by one thread. A
// client holds settings and one connection pool; it may be used by several
// io_contexts (one after another or at the same time, one thread each) over
// its life. libcurl cannot share a connection between threads at once, so
// while one io_context has transfers running, another one that sends with the
// same client makes connections of its own.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "http_client/connection_settings.hpp"
#include "http_client/http_messages.hpp"

namespace sondo {

struct ClientSettings {
    // Bounds the whole exchange, redirects and body included; absent means
    // no limit. Zero fails every request at once with the time-out error.
    std::optional<std::chrono::milliseconds> time_limit;
    // At most nine redirects are followed; the tenth fails the request.
    bool follow_redirects = true;
    // A response body longer than this many bytes (as received) fails the
    // request; absent means no limit but memory.
    std::optional<std::uint64_t> max_body_bytes{};
};

class CurlShare;

class HttpClient {
public:
    // Fails only when libcurl cannot allocate its handles; the text says why.
    static std::expected<std::unique_ptr<HttpClient>, std::string> create(ClientSettings settings,
                                                                          ConnectionSettings connection);

    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    const ClientSettings& settings() const { return settings_; }
    const ConnectionSettings& connection() const { return connection_; }

    // Sends the request and reads the final response with its whole body.
    // Runs on the io_context of the awaiting coroutine.
    asio::awaitable<std::expected<HttpResponse, HttpError>> send(HttpRequest request);
    // The same with a time limit and redirect choice of this request's own,
    // still over this client's pool: the settings belong to the transfer.
    asio::awaitable<std::expected<HttpResponse, HttpError>> send(HttpRequest request, ClientSettings settings);

private:
    HttpClient(ClientSettings settings, ConnectionSettings connection, std::unique_ptr<CurlShare> pool);

    ClientSettings settings_;
    ConnectionSettings connection_;
    std::unique_ptr<CurlShare> pool_;
};

}  // namespace sondo
