#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http_client/hop_trace.hpp"

namespace sondo {

// The phases of one hop as the waterfall draws them, in time order.
enum class HopPhase : std::uint8_t { name_lookup, connect, tls, waiting, receiving };

inline constexpr std::array<HopPhase, 5> kHopPhases{HopPhase::name_lookup, HopPhase::connect, HopPhase::tls,
                                                    HopPhase::waiting, HopPhase::receiving};

// "name lookup", "connect", "TLS", "waiting", "receiving".
std::string_view phase_name(HopPhase phase);

// Each phase its own colour, told apart on the window's light background.
std::uint32_t phase_colour(HopPhase phase);

// One phase of a hop on the waterfall's time scale: where it starts and how
// wide it is in points, and how long it took.
struct WaterfallSegment {
    HopPhase phase = HopPhase::name_lookup;
    float start = 0;  // from the left end of the waterfall
    float width = 0;
    std::int64_t duration_us = 0;
};

// libcurl gives points in time from the hop's start; each phase is the step
// from the point before (a reused connection has none for lookup and
// connect). Phases that took no time are left out. `hop_start_us` is where
// the hop begins on the shared scale, `points_per_us` the scale.
std::vector<WaterfallSegment> waterfall_segments(const HopTimings& timings, std::int64_t hop_start_us,
                                                 double points_per_us);

// The hops one after another: where each starts on the shared scale, and the
// end of the last.
struct WaterfallScale {
    std::vector<std::int64_t> hop_starts_us;
    std::int64_t total_us = 0;
};
WaterfallScale waterfall_scale(const std::vector<HopTrace>& hops);

enum class ExpiryLevel : std::uint8_t { fine, soon, expired };

// How near a certificate's end is, counted as the trace's warning counts:
// days left rounded up while valid (under 30 days is soon), whole days since
// once expired.
struct CertificateExpiry {
    ExpiryLevel level = ExpiryLevel::fine;
    std::int64_t days = 0;
};
CertificateExpiry certificate_expiry(std::chrono::sys_seconds not_after, std::chrono::sys_seconds now);

// Green, amber, red.
std::uint32_t expiry_colour(ExpiryLevel level);

// "expires in 12 days", "expired today", "expired 3 days ago".
std::string expiry_text(const CertificateExpiry& expiry);

// Whether a header line shows under the filter: its name or value holds the
// filter's text, letters compared without case; an empty filter shows all.
bool header_matches(std::string_view name, std::string_view value, std::string_view filter);

// The header lines the filter keeps, by index, in the order received: a
// repeated name is kept each time.
std::vector<std::size_t> shown_headers(const std::vector<std::pair<std::string, std::string>>& headers,
                                       std::string_view filter);

// "12.3 ms" for microseconds, to one decimal.
std::string milliseconds_text(std::int64_t us);

}  // namespace sondo
