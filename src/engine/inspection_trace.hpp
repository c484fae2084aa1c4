#pragma once

// The way one inspection went, hop by hop, with what looked wrong on it.
// It travels beside the InspectionResult, or beside a failure's message.

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/inspection_result.hpp"
#include "http_client/hop_trace.hpp"
#include "http_client/request_controls.hpp"
#include "network_utils/server_addresses.hpp"

namespace sondo {

struct TraceWarning {
    std::size_t hop = 0;  // index into the hops
    std::string text;     // one line
};

struct InspectionTrace {
    std::vector<HopTrace> hops{};  // each with its warnings; only when asked for
    // Kept for every inspection that reached the exchange, traced or not:
    // what a glance at it needs.
    std::string http_version{};           // of the final answer: "1.1", "2"
    std::chrono::microseconds elapsed{};  // from the start to the record made
    // When the inspection started, by the wall clock (the HTTP Archive's start times).
    std::chrono::system_clock::time_point started{};
    // A body that is neither UTF-8 nor of a text type, as received: its
    // decoded text lost bytes, so the archive gives these (in base64).
    std::optional<std::string> body_bytes{};
};

// One inspection of an --each-address comparison, its connection pinned to
// one of the addresses public DNS gave. Its hops are kept whether a trace was
// asked for or not: the comparison reads the certificate from them.
struct AddressInspection {
    std::string address;
    std::expected<InspectionResult, InspectionError> outcome;
    InspectionTrace trace;
};

// An inspection's outcome with the way it went: the trace is empty unless
// the options asked for one (record_trace), and kept for a failure too.
struct TracedInspection {
    std::expected<InspectionResult, InspectionError> outcome;
    InspectionTrace trace;
    // --each-address: one inspection per address, in lookup order; the
    // outcome then stands for the comparison as a whole.
    std::vector<AddressInspection> addresses{};
};

inline constexpr std::int64_t kCertificateWarningDays = 30;

// What deserves a warning on the way: a redirect from https to http, a
// certificate that has expired or expires within 30 days of `now`, an
// address connected to (not through a proxy) on the inspected host that is
// not among the addresses its public DNS lookup gave (when that lookup
// succeeded), more 1xx answers than the trace keeps, a 4xx or 5xx answer. The
// address warning names the --resolve or --connect-to entry of `controls` that
// sent the connection there.
std::vector<TraceWarning> trace_warnings(const std::vector<HopTrace>& hops, std::string_view inspected_host,
                                         const ServerAddresses& server_ips, std::chrono::sys_seconds now,
                                         const RequestControls& controls = {});

// Marks each hop that went over the connection of an earlier hop of the
// chain, with the same certificate, as shown by that hop
// (certificate_shown_by), so that a connection's certificate shows once.
void mark_shared_certificates(std::vector<HopTrace>& hops);

}  // namespace sondo
