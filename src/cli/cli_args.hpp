#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "http_client/request_controls.hpp"

namespace sondo {

// The `cli` subcommand's record; the top level carries the same fields.
struct Cli {
    std::vector<std::string> urls;
    bool ssl = false;
    bool no_ssl = false;
    std::string method = "GET";
    std::optional<std::string> data;
    bool follow_redirects = false;
    bool all = false;
    std::optional<std::uint64_t> timeout;
    std::optional<std::string> output;
    bool fail_on_error = false;
    std::string format = "text";
    bool quiet = false;
    bool verbose = false;                        // the trace after each report, the URL on error lines
    std::optional<std::uint64_t> max_body_size;  // bytes; absent: no limit
    RequestControls controls;                    // -H, --resolve, -k, --http2...: the same in `batch`
};

struct Batch {
    std::optional<std::string> file;  // absent: standard input
    bool follow_redirects = false;
    bool all = false;
    std::optional<std::uint64_t> timeout;
    std::size_t concurrency = 1;
    std::optional<std::string> output;
    bool fail_on_error = false;
    std::string format = "text";
    bool no_progress = false;  // no live progress line even on a terminal
    bool verbose = false;
    std::optional<std::uint64_t> max_body_size;
    RequestControls controls;
};

struct CliArgs : Cli {
    std::optional<std::variant<Cli, Batch>> command;
};

}  // namespace sondo
