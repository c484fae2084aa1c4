#include "report/har_document.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

#include "engine/masked_target.hpp"
#include "engine/targets.hpp"
#include "engine/too_large.hpp"
#include "web/ascii_case.hpp"
#include "web/percent_decode.hpp"

namespace sondo {

namespace {

constexpr auto kReplace = nlohmann::json::error_handler_t::replace;

using Pairs = std::vector<std::pair<std::string, std::string>>;

nlohmann::json name_values(const Pairs& pairs) {
    nlohmann::json array = nlohmann::json::array();
    for (const auto& [name, value] : pairs) array.push_back({{"name", name}, {"value", value}});
    return array;
}

// "HTTP/1.1", "HTTP/2", as HAR viewers show it; empty before any answer.
std::string http_version_of(const HopTrace& hop) {
    if (hop.http_version.empty()) return "";
    return "HTTP/" + hop.http_version;
}

std::optional<std::string_view> header_of(const Pairs& headers, std::string_view name) {
    for (const auto& [header, value] : headers) {
        if (equal_ignoring_ascii_case(header, name)) return value;
    }
    return std::nullopt;
}

// The query of a URL as name and value pairs, decoded as a form would be
// ("+" is a blank), the way browsers list it.
nlohmann::json form_pairs(std::string_view query) {
    nlohmann::json array = nlohmann::json::array();
    const auto decoded = [](std::string_view text) {
        std::string plus(text);
        std::ranges::replace(plus, '+', ' ');
        return percent_decode(plus);
    };
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        if (pair.empty()) continue;
        const std::size_t equals = pair.find('=');
        array.push_back({{"name", decoded(pair.substr(0, equals))},
                         {"value", equals == std::string_view::npos ? "" : decoded(pair.substr(equals + 1))}});
    }
    return array;
}

nlohmann::json query_string(std::string_view url) {
    const std::size_t question = url.find('?');
    if (question == std::string_view::npos) return nlohmann::json::array();
    const std::string_view query = url.substr(question + 1);
    return form_pairs(query.substr(0, query.find('#')));
}

// The size of the request head as HTTP/1 sends it; -1 where it is not sent
// as text (HTTP/2 and later) or nothing went out.
std::int64_t request_head_size(const HopTrace& hop) {
    if (!hop.request || !hop.http_version.starts_with('1')) return -1;
    std::size_t size = hop.method.size() + 1 + hop.request->target.size() + 6 + hop.http_version.size() + 2;
    for (const auto& [name, value] : hop.request->headers) size += name.size() + 2 + value.size() + 2;
    return static_cast<std::int64_t>(size + 2);
}

std::string base64(std::string_view bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
        if (left > 1) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (left > 2) group |= static_cast<unsigned char>(bytes[i + 2]);
        out += kDigits[(group >> 18) & 63];
        out += kDigits[(group >> 12) & 63];
        out += left > 1 ? kDigits[(group >> 6) & 63] : '=';
        out += left > 2 ? kDigits[group & 63] : '=';
    }
    return out;
}

double ms(std::int64_t microseconds) { return static_cast<double>(microseconds) / 1000.0; }

// libcurl's points in time (from the hop's start) as HAR's phases. A reused
// connection has no lookup, connect or handshake (-1); connect includes the
// TLS handshake; a hop that never got a connection spent its time on the
// lookup and connect; there is no queueing (blocked) and no separate send
// point, so "time", the sum of every phase but ssl, is the hop's total.
struct HarTimings {
    nlohmann::json json;
    double time = 0;
};

HarTimings har_timings(const HopTrace& hop) {
    const HopTimings& t = hop.timings;
    const bool connected = hop.new_connection.value_or(false);
    const bool tls = connected && hop.url.starts_with("https:") && t.tls_us > 0;
    std::int64_t dns = -1;
    std::int64_t connect = -1;
    std::int64_t ssl = -1;
    std::int64_t ready = 0;  // when the request could go out
    if (connected) {
        dns = std::max<std::int64_t>(t.name_lookup_us, 0);
        ready = std::max(dns, tls ? t.tls_us : t.connect_us);
        connect = ready - dns;
        if (tls) ssl = std::max<std::int64_t>(t.tls_us - t.connect_us, 0);
    } else if (!hop.new_connection) {
        // It never got a connection (refused, no route): the hop's time went
        // on looking up and trying to connect.
        if (t.name_lookup_us > 0) dns = t.name_lookup_us;
        connect = std::max<std::int64_t>(t.total_us - std::max<std::int64_t>(dns, 0), 0);
        ready = std::max<std::int64_t>(dns, 0) + connect;
    }
    const std::int64_t answered = std::max(t.first_byte_us, ready);
    const std::int64_t total = std::max(t.total_us, answered);
    const std::int64_t wait = t.first_byte_us > 0 ? answered - ready : 0;
    const std::int64_t receive = total - (t.first_byte_us > 0 ? answered : ready);
    const auto phase = [](std::int64_t us) { return us < 0 ? -1.0 : ms(us); };
    HarTimings out;
    out.json = {{"blocked", -1}, {"dns", phase(dns)}, {"connect", phase(connect)}, {"ssl", phase(ssl)},
                {"send", 0},     {"wait", ms(wait)},  {"receive", ms(receive)}};
    out.time = ms(std::max<std::int64_t>(dns, 0) + std::max<std::int64_t>(connect, 0) + wait + receive);
    return out;
}

nlohmann::json request_of(const HopTrace& hop, const RequestOptions& options) {
    const Pairs none;
    const Pairs& headers = hop.request ? hop.request->headers : none;
    nlohmann::json request = {{"method", hop.method},
                              {"url", hop.url},
                              {"httpVersion", http_version_of(hop)},
                              {"headers", name_values(headers)},
                              {"queryString", query_string(hop.url)},
                              {"cookies", nlohmann::json::array()},
                              {"headersSize", request_head_size(hop)},
                              {"bodySize", hop.request ? static_cast<std::int64_t>(hop.request_body_bytes) : -1}};
    if (hop.request_body_bytes > 0 && options.data) {
        const auto type = header_of(headers, "content-type");
        const std::string mime_type = type ? std::string(*type) : "";
        // A form's fields as params too: what consumers of the archive rebuild a form from.
        const bool form = ascii_lower(mime_type).starts_with("application/x-www-form-urlencoded");
        request["postData"] = {{"mimeType", mime_type},
                               {"params", form ? form_pairs(*options.data) : nlohmann::json::array()},
                               {"text", *options.data}};
    }
    return request;
}

// Where a redirect went: the next hop's URL, else the Location header as sent.
std::string redirect_url(const std::vector<HopTrace>& hops, std::size_t i) {
    const HopTrace& hop = hops[i];
    if (hop.status_code < 300 || hop.status_code > 399) return "";
    if (i + 1 < hops.size()) return hops[i + 1].url;
    return std::string(header_of(hop.headers, "location").value_or(""));
}

// The final hop's body: its decoded text, or the bytes received when no text
// holds them.
struct HarBody {
    const std::string* text = nullptr;
    const std::string* bytes = nullptr;
};

nlohmann::json response_of(const std::vector<HopTrace>& hops, std::size_t i, HarBody body) {
    const HopTrace& hop = hops[i];
    const bool answered = hop.status_code != 0;
    nlohmann::json content = {
        {"size", static_cast<std::int64_t>(hop.decoded_body_bytes.value_or(hop.response_body_bytes))},
        {"mimeType", std::string(header_of(hop.headers, "content-type").value_or(""))}};
    // The engine keeps the body as decoded text (its charset undone), which
    // is what HAR's "text" holds.
    if (body.bytes != nullptr) {
        content["text"] = base64(*body.bytes);
        content["encoding"] = "base64";
    } else if (body.text != nullptr && !body.text->empty()) {
        content["text"] = *body.text;
    }
    return {{"status", hop.status_code},
            {"statusText", hop.reason},
            {"httpVersion", http_version_of(hop)},
            {"headers", name_values(hop.headers)},
            {"cookies", nlohmann::json::array()},
            {"content", std::move(content)},
            {"redirectURL", redirect_url(hops, i)},
            {"headersSize",
             answered && hop.response_header_bytes > 0 ? static_cast<std::int64_t>(hop.response_header_bytes) : -1},
            {"bodySize", answered ? static_cast<std::int64_t>(hop.response_body_bytes) : -1}};
}

// A URL that did not parse, made a URI by escaping every byte a URI cannot
// hold as it is (a blank, a byte beyond ASCII), so that readers accept it.
std::string as_uri(std::string_view url) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto allowed = [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(static_cast<char>(c)) != std::string_view::npos;
    };
    std::string out;
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (allowed(byte)) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

// An entry for a failure that left no hop (a URL that does not parse, a
// client that could not be built).
nlohmann::json entry_without_hop(const InspectionOutcome& outcome, std::string_view page_id, const HarPage& page) {
    HopTrace hop;
    hop.method = outcome.options.is_post || outcome.options.data ? "POST" : "GET";
    hop.url = as_uri(page.title);
    nlohmann::json request = request_of(hop, outcome.options);
    return {{"pageref", page_id},
            {"startedDateTime", har_time(page.started)},
            {"time", 0},
            {"request", std::move(request)},
            {"response", response_of({hop}, 0, {})},
            {"cache", nlohmann::json::object()},
            {"timings", har_timings(hop).json}};
}

}  // namespace

std::string har_page_id(std::size_t number) { return "page_" + std::to_string(number); }

std::string har_time(std::chrono::system_clock::time_point time) {
    const auto milliseconds = std::chrono::floor<std::chrono::milliseconds>(time);
    const auto day = std::chrono::floor<std::chrono::days>(milliseconds);
    const std::chrono::year_month_day date{day};
    const std::chrono::hh_mm_ss clock{milliseconds - day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
    return text;
}

HarPage har_page(const InspectionOutcome& outcome) {
    // An outcome made without an inspection (none started) has no start of its own.
    const auto started = outcome.trace.started == std::chrono::system_clock::time_point{}
                             ? std::chrono::system_clock::now()
                             : outcome.trace.started;
    return {target_url(mask_target_password(outcome.options.url), outcome.options.use_tls), started};
}

std::vector<nlohmann::json> har_entries(const InspectionOutcome& outcome, std::string_view page_id, bool without_body) {
    const HarPage page = har_page(outcome);
    const std::vector<HopTrace>& hops = outcome.trace.hops;
    std::vector<nlohmann::json> entries;
    if (hops.empty()) entries.push_back(entry_without_hop(outcome, page_id, page));
    auto started = page.started;
    for (std::size_t i = 0; i < hops.size(); ++i) {
        const HopTrace& hop = hops[i];
        const bool last = i + 1 == hops.size();
        HarBody body;
        if (last && outcome.result && !without_body) {
            body.text = &outcome.result->body;
            if (outcome.trace.body_bytes) body.bytes = &*outcome.trace.body_bytes;
        }
        HarTimings timings = har_timings(hop);
        nlohmann::json entry = {{"pageref", page_id},
                                {"startedDateTime", har_time(started)},
                                {"time", timings.time},
                                {"request", request_of(hop, outcome.options)},
                                {"response", response_of(hops, i, body)},
                                {"cache", nlohmann::json::object()},
                                {"timings", std::move(timings.json)}};
        // HAR viewers show the server's address and tell connections apart by
        // "connection": the local port is that connection's own.
        if (!hop.remote_address.empty()) entry["serverIPAddress"] = hop.remote_address;
        if (hop.local_port != 0) entry["connection"] = std::to_string(hop.local_port);
        if (hop.error) entry["comment"] = *hop.error;
        entries.push_back(std::move(entry));
        started += std::chrono::microseconds(std::max<std::int64_t>(hop.timings.total_us, 0));
    }
    // The outcome's own failure on its last entry, whatever the hop said.
    if (!outcome.result || without_body) {
        const InspectionError error = outcome.result ? body_too_large(*outcome.result) : outcome.result.error();
        entries.back()["comment"] = error.message();
        entries.back()["_error"] = failure_kind_name(error.kind);
    }
    return entries;
}

std::string har_opening(std::string_view creator_version) {
    const nlohmann::json creator = {{"name", "sondo"}, {"version", creator_version}};
    return "{\n  \"log\": {\n    \"creator\": " + creator.dump(-1, ' ', false, kReplace) + ",\n    \"entries\": [";
}

std::string_view har_entry_separator() { return ","; }

std::string har_entry_text(const nlohmann::json& entry) { return "\n      " + entry.dump(-1, ' ', false, kReplace); }

void write_har_closing(const std::vector<HarPage>& pages, const TextSink& put) {
    put("\n    ],\n    \"pages\": [");
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const nlohmann::json page = {{"id", har_page_id(i + 1)},
                                     {"title", pages[i].title},
                                     {"startedDateTime", har_time(pages[i].started)},
                                     {"pageTimings", {{"onContentLoad", -1}, {"onLoad", -1}}}};
        put(i == 0 ? "\n      " : ",\n      ");
        put(page.dump(-1, ' ', false, kReplace));
    }
    put("\n    ],\n    \"version\": \"1.2\"\n  }\n}");
}

}  // namespace sondo
