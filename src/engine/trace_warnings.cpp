/*
 * Walks the hops of a trace in order and collects warnings, each tied to its hop's zero-based
 * index. The helpers judge a single hop and return text or nothing, while the main loop adds the
 * checks that need the previous hop or the hop's place in the list. Warnings therefore come out
 * grouped by hop and, within a hop, in the order of the checks. The clock is not read here: the
 * caller passes `now`.
 */
#include "engine/inspection_trace.hpp"

#include <algorithm>
#include <cstdio>

#include "http_client/content_codings.hpp"
#include "web/url.hpp"

namespace sondo {

namespace {

std::string day_of(std::chrono::sys_seconds time) {
    const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(time)};
    // Holds the ten characters of a four-digit-year date and its terminator; snprintf cuts
    // whatever would not fit.
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                  static_cast<unsigned>(day.day()));
    return text;
}

std::optional<std::string> certificate_warning(const HopTrace& hop, std::chrono::sys_seconds now) {
    if (!hop.tls || !hop.tls->certificate) return std::nullopt;
    const auto not_after = hop.tls->certificate->not_after;
    // An end equal to `now` already counts as expired, so `left` below is above zero.
    if (not_after <= now) return "certificate expired on " + day_of(not_after);
    const auto left = not_after - now;
    if (left >= std::chrono::days(kCertificateWarningDays)) return std::nullopt;
    // Rounded up, so 36 hours left reads as "2 days" and the last hour as "1 day", never as 0.
    const auto days_left = std::chrono::ceil<std::chrono::days>(left).count();
    return "certificate expires in " + std::to_string(days_left) + (days_left == 1 ? " day" : " days") + " (on " +
           day_of(not_after) + ")";
}

// The public lookup gave addresses (not its failure entry) for this host,
// and the hop connected to none of them.
std::optional<std::string> address_warning(const HopTrace& hop, std::string_view inspected_host,
                                           const ServerAddresses& server_ips, const RequestControls& controls) {
    // Through a proxy the remote address is not the host's own, and without looked-up addresses
    // there is nothing to compare it with.
    if (hop.via_proxy || hop.remote_address.empty() || !server_ips || server_ips->empty()) return std::nullopt;
    auto url = Url::parse(hop.url);
    // A redirect may lead to another host, and the looked-up addresses say nothing about that one.
    if (!url || url->host() != inspected_host) return std::nullopt;
    if (std::ranges::find(*server_ips, hop.remote_address) != server_ips->end()) return std::nullopt;
    // A pin does not silence the warning; it is only named in it as the explanation.
    const std::optional<std::string> pinned = pinning_of(controls, url->host(), url->port_or_default());
    return "connected to " + hop.remote_address + (pinned ? " (pinned by " + *pinned + ")" : "") +
           ", not an address public DNS gave for " + std::string(inspected_host);
}

// A coded body that was not decoded (no --compressed) is shown as the bytes
// received: say why it reads as noise.
std::optional<std::string> coded_body_warning(const HopTrace& hop) {
    const std::string_view coding = content_coding_of(hop.headers);
    if (coding.empty() || hop.decoded_body_bytes) return std::nullopt;
    const std::string what = "body is compressed (Content-Encoding: " + std::string(coding) + ")";
    // With no decoder built in, advising --compressed would not help, so the text gives the other
    // reason.
    if (accepted_content_codings().empty()) return what + " and shown as received: this build decodes no coding";
    return what + " and shown as received: --compressed decodes it";
}

}  // namespace

std::vector<TraceWarning> trace_warnings(const std::vector<HopTrace>& hops, std::string_view inspected_host,
                                         const ServerAddresses& server_ips, std::chrono::sys_seconds now,
                                         const RequestControls& controls) {
    std::vector<TraceWarning> warnings;
    for (std::size_t i = 0; i < hops.size(); ++i) {
        const HopTrace& hop = hops[i];
        // Needs a hop before it, so the first is never flagged. The colon matters: without it
        // "http" would also match an https URL.
        if (i > 0 && hops[i - 1].url.starts_with("https:") && hop.url.starts_with("http:")) {
            warnings.push_back({i, "redirect from https to http"});
        }
        if (auto text = certificate_warning(hop, now)) warnings.push_back({i, *std::move(text)});
        if (auto text = address_warning(hop, inspected_host, server_ips, controls))
            warnings.push_back({i, *std::move(text)});
        if (hop.interim_dropped > 0) {
            warnings.push_back({i, std::to_string(hop.interim_dropped) + " more informational (1xx) answers not kept"});
        }
        // 499 is still worded as a client error and 500 as a server error; codes from 600 up get
        // no warning.
        if (hop.status_code >= 400 && hop.status_code <= 599) {
            warnings.push_back({i, "status " + std::to_string(hop.status_code) +
                                       (hop.status_code < 500 ? ": client error" : ": server error")});
        }
        // Only the last hop's body is shown.
        if (i + 1 == hops.size()) {
            if (auto text = coded_body_warning(hop)) warnings.push_back({i, *std::move(text)});
        }
    }
    return warnings;
}

}  // namespace sondo
