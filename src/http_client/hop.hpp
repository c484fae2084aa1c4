#pragma once

// One request/response exchange, no redirects: what it asks for and what it
// got. The client follows redirects hop by hop.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "http_client/hop_trace.hpp"
#include "http_client/http_messages.hpp"
#include "http_client/request_controls.hpp"
#include "web/url.hpp"

namespace sondo {

struct Hop {
    std::uint16_t status_code = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    long http_version = 0;
    std::optional<HopTrace> trace;
};

struct HopRequest {
    const Url& url;  // may hold credentials: never sent in the request line
    HttpMethod method;
    const std::optional<std::string>& body;
    const std::optional<std::string>& authorization;
    std::optional<std::chrono::milliseconds> time_limit;
    bool record_trace = false;
    std::optional<std::uint64_t> max_body_bytes{};
    const RequestControls* controls = nullptr;  // none: the defaults
    // Still on the chain's first origin: the user's origin-bound headers go along.
    bool to_first_origin = true;
};

}  // namespace sondo
