#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "http_client/request_controls.hpp"

namespace sondo {

// The settings of one inspection request, filled by a front end per target.
struct RequestOptions {
    std::optional<std::uint64_t> timeout;  // seconds; absent means 30
    std::string url;                       // target without scheme
    std::optional<std::string> data;       // sent whatever the method
    bool use_tls = false;
    bool is_post = false;
    bool follow_redirects = false;
    bool record_trace = false;                      // keep the way every hop went (--verbose)
    std::optional<std::uint64_t> max_body_bytes{};  // --max-body-size; absent: no limit
    // Headers, where to connect, what to trust, which IP and HTTP version, how many redirects.
    RequestControls controls{};
    // --each-address: inspect once per public-DNS address of the host, each
    // connection pinned to its address, and compare.
    bool each_address = false;
};

}  // namespace sondo
