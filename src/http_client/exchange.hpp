#pragma once

#include <expected>
#include <string>

#include <asio/awaitable.hpp>

#include "http_client/curl_handles.hpp"
#include "http_client/hop.hpp"
#include "http_client/http_messages.hpp"
#include "http_client/proxy_settings.hpp"

namespace sondo {

// Runs one hop on the multi driver of the awaiting coroutine's io_context,
// over the pool when no other loop holds it.
asio::awaitable<std::expected<Hop, HttpError>> run_exchange(const HopRequest& request, CurlShare& pool,
                                                            const ProxySettings& proxies,
                                                            const std::string& trusted_roots_file);

}  // namespace sondo
