#pragma once

// The clients the engine makes: one for a whole run, one for an inspection
// with settings of its own, one for a single lookup.

#include <chrono>
#include <expected>
#include <memory>
#include <string>

#include <asio/awaitable.hpp>

#include "http_client/connection_settings.hpp"
#include "http_client/http_client.hpp"
#include "http_client/http_messages.hpp"
#include "http_client/request_options.hpp"

namespace sondo {

// The client a front end keeps for a whole run: 30-second limit, redirects
// followed; libcurl's reason when it refuses (shown as "Failed to create
// HTTP client: <reason>").
std::expected<std::shared_ptr<HttpClient>, std::string> build_shared_client(ConnectionSettings connection);

// A client for one inspection: the options' limit (30 seconds when absent)
// and their redirect choice, or "Failed to create temporary HTTP client: ..."
// when libcurl refuses: that inspection's failure, never the process's end.
std::expected<std::unique_ptr<HttpClient>, std::string> build_request_client(const RequestOptions& options,
                                                                             ConnectionSettings connection);

// What one inspection asks of its transfer: the options' limit (30 seconds
// when absent) and their redirect choice.
ClientSettings request_settings(const RequestOptions& options);

// One request on a fresh client with default settings (redirects followed,
// its own connections) bounded by time_limit. For the public-address lookup.
asio::awaitable<std::expected<HttpResponse, HttpError>> fetch_with_fresh_client(HttpRequest request,
                                                                                std::chrono::milliseconds time_limit,
                                                                                ConnectionSettings connection);

}  // namespace sondo
