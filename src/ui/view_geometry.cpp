/*
 * Works out what the result views draw, apart from the drawing itself: waterfall bars, certificate
 * expiry, header filtering and short texts. For the waterfall, waterfall_scale first lays the hops
 * end to end in microseconds; a hop's start from there, with a scale in points, then goes into
 * waterfall_segments. The functions keep no state, and the current time is passed in, so equal
 * input gives equal output.
 */
#include "ui/view_geometry.hpp"

#include <algorithm>
#include <cstdio>

#include <imgui.h>

#include "engine/inspection_trace.hpp"
#include "web/ascii_case.hpp"

namespace sondo {

std::string_view phase_name(HopPhase phase) {
    switch (phase) {
        case HopPhase::name_lookup: return "name lookup";
        case HopPhase::connect: return "connect";
        case HopPhase::tls: return "TLS";
        case HopPhase::waiting: return "waiting";
        case HopPhase::receiving: return "receiving";
    }
    return "";
}

std::uint32_t phase_colour(HopPhase phase) {
    switch (phase) {
        case HopPhase::name_lookup: return IM_COL32(0, 150, 136, 255);
        case HopPhase::connect: return IM_COL32(245, 124, 0, 255);
        case HopPhase::tls: return IM_COL32(156, 39, 176, 255);
        case HopPhase::waiting: return IM_COL32(76, 175, 80, 255);
        case HopPhase::receiving: return IM_COL32(33, 150, 243, 255);
    }
    return IM_COL32(0, 0, 0, 255);
}

std::vector<WaterfallSegment> waterfall_segments(const HopTimings& timings, std::int64_t hop_start_us,
                                                 double points_per_us) {
    // The points may come out of order (zero for a reused connection, TLS
    // on a plain one): each is at least the one before.
    const std::int64_t lookup = std::max<std::int64_t>(0, timings.name_lookup_us);
    // With a lookup at 2000, connect at 5000 and TLS at 0, the TLS point is raised to 5000: that
    // phase gets no length and waiting counts from 5000.
    const std::int64_t connect = std::max(lookup, timings.connect_us);
    const std::int64_t tls = std::max(connect, timings.tls_us);
    const std::int64_t first_byte = std::max(tls, timings.first_byte_us);
    const std::int64_t total = std::max(first_byte, timings.total_us);
    // Phase i runs from points[i] to points[i + 1], so this array needs one entry more than
    // kHopPhases, in the same order.
    const std::array<std::int64_t, 6> points{0, lookup, connect, tls, first_byte, total};
    std::vector<WaterfallSegment> segments;
    for (std::size_t i = 0; i < kHopPhases.size(); ++i) {
        const std::int64_t duration = points[i + 1] - points[i];
        if (duration <= 0) continue;
        segments.push_back(WaterfallSegment{
            .phase = kHopPhases[i],
            .start = static_cast<float>(static_cast<double>(hop_start_us + points[i]) * points_per_us),
            .width = static_cast<float>(static_cast<double>(duration) * points_per_us),
            .duration_us = duration,
        });
    }
    return segments;
}

WaterfallScale waterfall_scale(const std::vector<HopTrace>& hops) {
    WaterfallScale scale;
    for (const HopTrace& hop : hops) {
        // The start is stored before the hop's own time is added: hops of 300 and 200 start at 0
        // and 300 and end at 500. A negative total counts as 0.
        scale.hop_starts_us.push_back(scale.total_us);
        scale.total_us += std::max<std::int64_t>(0, hop.timings.total_us);
    }
    return scale;
}

CertificateExpiry certificate_expiry(std::chrono::sys_seconds not_after, std::chrono::sys_seconds now) {
    // The very second of expiry already counts as expired. Rounding down gives 0 days for the
    // first 24 hours, which expiry_text words as "expired today".
    if (not_after <= now) return {ExpiryLevel::expired, std::chrono::floor<std::chrono::days>(now - not_after).count()};
    const auto left = not_after - now;
    // The level comes from the exact time left, not the rounded days: 29 days and 1 hour is soon
    // yet shows 30 days, while exactly 30 days is fine.
    return {left < std::chrono::days(kCertificateWarningDays) ? ExpiryLevel::soon : ExpiryLevel::fine,
            std::chrono::ceil<std::chrono::days>(left).count()};
}

std::uint32_t expiry_colour(ExpiryLevel level) {
    switch (level) {
        case ExpiryLevel::fine: return IM_COL32(46, 160, 67, 255);
        case ExpiryLevel::soon: return IM_COL32(214, 150, 0, 255);
        case ExpiryLevel::expired: return IM_COL32(205, 50, 50, 255);
    }
    return IM_COL32(120, 120, 120, 255);
}

std::string expiry_text(const CertificateExpiry& expiry) {
    const std::string days = std::to_string(expiry.days) + (expiry.days == 1 ? " day" : " days");
    if (expiry.level != ExpiryLevel::expired) return "expires in " + days;
    return expiry.days == 0 ? "expired today" : "expired " + days + " ago";
}

bool header_matches(std::string_view name, std::string_view value, std::string_view filter) {
    // Needed apart from the search below, which would report no match for an empty filter in an
    // empty text.
    if (filter.empty()) return true;
    const auto holds = [filter](std::string_view text) {
        return std::search(text.begin(), text.end(), filter.begin(), filter.end(),
                           [](char a, char b) { return ascii_lower(a) == ascii_lower(b); }) != text.end();
    };
    // Name and value are searched separately, so a filter that spans both, such as "type: text",
    // finds nothing.
    return holds(name) || holds(value);
}

std::vector<std::size_t> shown_headers(const std::vector<std::pair<std::string, std::string>>& headers,
                                       std::string_view filter) {
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < headers.size(); ++i)
        if (header_matches(headers[i].first, headers[i].second, filter)) shown.push_back(i);
    return shown;
}

std::string milliseconds_text(std::int64_t us) {
    // The longest text a 64-bit value can give has 22 characters, so it is not cut.
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", static_cast<double>(us) / 1e3);
    return text;
}

}  // namespace sondo
