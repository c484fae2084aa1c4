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
    // Every public-DNS address inspected and compared.
    bool each_address = false;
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
    // A polite, resumable batch and its summary.
    bool summary = false;                     // the summary on standard error, terminal or not
    std::optional<std::string> summary_json;  // the summary as JSON into this file
    std::optional<double> rate;               // inspections started per second, whole run
    std::optional<std::size_t> per_host;      // most in flight to one host; absent: no limit
    std::size_t retry = 0;                    // attempts after the first for failures that may pass
    std::optional<std::string> resume;        // the JSON Lines file of an earlier run to go on with
    // Every public-DNS address inspected and compared.
    bool each_address = false;
};

struct CliArgs : Cli {
    std::optional<std::variant<Cli, Batch>> command;
};

}  // namespace sondo
