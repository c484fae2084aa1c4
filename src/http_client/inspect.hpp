#pragma once

#include <expected>
#include <memory>

#include <asio/awaitable.hpp>

#include "http_client/http_client.hpp"
#include "http_client/inspection_result.hpp"
#include "http_client/inspection_trace.hpp"
#include "http_client/request_options.hpp"

namespace sondo {

// One inspection, step after step: parse the URL, gather client and server
// addresses, send the request with the shared client (or a request client
// when the options differ from its settings), read and decode the answer.
// Runs on the io_context of the awaiting coroutine; shared_client must stay
// usable until the call ends.
asio::awaitable<TracedInspection> inspect_traced(RequestOptions options, std::shared_ptr<HttpClient> shared_client);

// The same without the trace.
asio::awaitable<std::expected<InspectionResult, InspectionError>> inspect(
    RequestOptions options, std::shared_ptr<HttpClient> shared_client);

}  // namespace sondo
