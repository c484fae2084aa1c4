#pragma once

#include <expected>
#include <memory>

#include <asio/awaitable.hpp>

#include "engine/engine_settings.hpp"
#include "engine/inspection_result.hpp"
#include "engine/inspection_trace.hpp"
#include "http_client/http_client.hpp"
#include "http_client/request_options.hpp"

namespace sondo {

// One inspection, step after step: parse the URL, gather client and server
// addresses, send the request with the shared client (or a client of its own
// when none is given), read and decode the answer. Name servers, echo
// services, proxies and trusted roots come from `settings`. Runs on the
// io_context of the awaiting coroutine.
asio::awaitable<TracedInspection> inspect_traced(RequestOptions options, std::shared_ptr<HttpClient> shared_client,
                                                 std::shared_ptr<const EngineSettings> settings);

// The same without the trace.
asio::awaitable<std::expected<InspectionResult, InspectionError>> inspect(
    RequestOptions options, std::shared_ptr<HttpClient> shared_client, std::shared_ptr<const EngineSettings> settings);

}  // namespace sondo
