/*
 * Describes one HTTP hop as a constant table of fields, each tying a label and a JSON key to a
 * function that reads a FieldValue out of a HopTrace. Callers walk hop_fields() and run each
 * reader on a hop; nothing is kept between calls. The helpers choose between a value and
 * std::monostate, which stands for a blank. Texts such as header names and values pass through
 * escape_bytes on their way out.
 */
#include "report/trace_fields.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

namespace sondo {

namespace {

FieldValue escaped(std::string_view text) { return escape_bytes(text); }

// An empty text becomes monostate, for which the text report prints no line; escaped() above would
// keep it as an empty value.
FieldValue unless_empty(std::string_view text) {
    if (text.empty()) return std::monostate{};
    return escape_bytes(text);
}

// Milliseconds with microsecond precision.
FieldValue milliseconds(std::int64_t microseconds) { return static_cast<double>(microseconds) / 1000.0; }

// Unlike unless_zero, this keeps zero as a value: an empty body is reported as 0 bytes.
FieldValue count(std::uint64_t bytes) { return static_cast<std::int64_t>(bytes); }

// Zero stands for "not received" (a status code, a port).
FieldValue unless_zero(std::uint16_t number) {
    if (number == 0) return std::monostate{};
    return std::int64_t{number};
}

// Splits the time into a whole day and the seconds left in it. floor rounds towards the past, also
// before 1970, so the rest stays within 0 to 86399: 90061 gives 1970-01-02T01:01:01Z, -1 gives
// 1969-12-31T23:59:59Z.
std::string utc_text(std::chrono::sys_seconds time) {
    const auto day = std::chrono::floor<std::chrono::days>(time);
    const std::chrono::year_month_day date{day};
    const std::chrono::hh_mm_ss clock{time - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

template <class Read>
FieldValue from_tls(const HopTrace& hop, Read read) {
    if (!hop.tls) return std::monostate{};
    return read(*hop.tls);
}

// The certificate shows on the first hop of its connection only.
template <class Read>
FieldValue from_certificate(const HopTrace& hop, Read read) {
    // tls has to be tested before its certificate is looked at. A nonzero certificate_shown_by
    // blanks the certificate fields even when the data is there, and "cert shown in hop" gives
    // that number. The verify error goes through from_tls, so it is not blanked with them.
    if (!hop.tls || !hop.tls->certificate || hop.certificate_shown_by != 0) return std::monostate{};
    return read(*hop.tls->certificate);
}

NamedValues escaped_pairs(const std::vector<std::pair<std::string, std::string>>& pairs) {
    NamedValues escaped;
    escaped.reserve(pairs.size());
    for (const auto& [name, value] : pairs) escaped.emplace_back(escape_bytes(name), escape_bytes(value));
    return escaped;
}

FieldValue target_of(const std::optional<RequestHead>& head) {
    if (!head) return std::monostate{};
    return escape_bytes(head->target);
}

// A missing head gives an empty list here, where target_of gives monostate; the text report writes
// no line for either.
FieldValue headers_of(const std::optional<RequestHead>& head) {
    if (!head) return NamedValues{};
    return escaped_pairs(head->headers);
}

// Times of steps the hop never reached are not zero: they have no value.
FieldValue once_connected(const HopTrace& hop, std::int64_t microseconds) {
    // Asks whether new_connection holds a value, not whether it is true: a reused connection,
    // where it holds false, still gets its time.
    if (!hop.new_connection) return std::monostate{};
    return milliseconds(microseconds);
}

// A row is the label, the JSON key, the reader and an optional JsonBlank; the text report skips a
// row whose label is empty. The size has to change along with the rows: one row too many does not
// compile, one too few leaves an empty field at the end.
constexpr std::array<Field<HopTrace>, 37> kHopFields{{
    {"method", "method", [](const HopTrace& h) { return escaped(h.method); }},
    {"url", "url", [](const HopTrace& h) { return escaped(h.url); }},
    // The request as sent: through a proxy's tunnel first its CONNECT.
    {"tunnel target", "tunnel_target", [](const HopTrace& h) { return target_of(h.tunnel_request); }},
    {"tunnel header", "tunnel_headers", [](const HopTrace& h) { return headers_of(h.tunnel_request); }},
    {"target", "request_target", [](const HopTrace& h) { return target_of(h.request); }},
    {"request header", "request_headers", [](const HopTrace& h) { return headers_of(h.request); }},
    {"interim", "interim",
     [](const HopTrace& h) -> FieldValue {
         HeadValues heads;
         for (const auto& head : h.interim) {
             heads.push_back(HeadValue{head.status_code, escape_bytes(head.reason), escaped_pairs(head.headers)});
         }
         return heads;
     },
     JsonBlank::list},
    {"status", "status_code", [](const HopTrace& h) { return unless_zero(h.status_code); }, JsonBlank::integer},
    {"reason", "reason", [](const HopTrace& h) { return unless_empty(h.reason); }},
    {"http version", "http_version", [](const HopTrace& h) { return unless_empty(h.http_version); }},
    {"address", "remote_address", [](const HopTrace& h) { return unless_empty(h.remote_address); }},
    {"port", "remote_port", [](const HopTrace& h) { return unless_zero(h.remote_port); }, JsonBlank::integer},
    {"new connection", "new_connection",
     [](const HopTrace& h) -> FieldValue {
         if (!h.new_connection) return std::monostate{};
         return *h.new_connection;
     },
     JsonBlank::boolean},
    {"", "connected", [](const HopTrace& h) -> FieldValue { return h.new_connection.has_value(); }},
    {"request body bytes", "request_body_bytes", [](const HopTrace& h) { return count(h.request_body_bytes); }},
    {"response head bytes", "response_header_bytes", [](const HopTrace& h) { return count(h.response_header_bytes); }},
    {"response body bytes", "response_body_bytes", [](const HopTrace& h) { return count(h.response_body_bytes); }},
    // Only for a body libcurl decoded (--compressed); the line above is its size as received.
    {"decoded body bytes", "decoded_body_bytes",
     [](const HopTrace& h) -> FieldValue {
         // Tests for presence, not for zero: a body that decodes to nothing is shown as 0, one
         // that was not decoded is blank.
         if (!h.decoded_body_bytes) return std::monostate{};
         return count(*h.decoded_body_bytes);
     },
     JsonBlank::integer},
    {"trailer", "trailers", [](const HopTrace& h) -> FieldValue { return escaped_pairs(h.trailers); }},
    {"name lookup ms", "name_lookup_ms", [](const HopTrace& h) { return milliseconds(h.timings.name_lookup_us); }},
    {"connect ms", "connect_ms", [](const HopTrace& h) { return once_connected(h, h.timings.connect_us); },
     JsonBlank::decimal},
    {"tls handshake ms", "tls_handshake_ms",
     [](const HopTrace& h) -> FieldValue {
         // Plain HTTP has no handshake, so such a hop gets a blank instead of 0.000.
         if (!h.url.starts_with("https:")) return std::monostate{};
         return once_connected(h, h.timings.tls_us);
     },
     JsonBlank::decimal},
    {"first byte ms", "first_byte_ms", [](const HopTrace& h) { return milliseconds(h.timings.first_byte_us); }},
    {"total ms", "total_ms", [](const HopTrace& h) { return milliseconds(h.timings.total_us); }},
    {"tls version", "tls_version",
     [](const HopTrace& h) { return from_tls(h, [](const TlsSession& t) { return unless_empty(t.version); }); }},
    {"tls cipher", "tls_cipher",
     [](const HopTrace& h) { return from_tls(h, [](const TlsSession& t) { return unless_empty(t.cipher); }); }},
    {"alpn", "alpn",
     [](const HopTrace& h) { return from_tls(h, [](const TlsSession& t) { return unless_empty(t.alpn); }); }},
    {"cert shown in hop", "cert_shown_in_hop",
     [](const HopTrace& h) -> FieldValue {
         if (h.certificate_shown_by == 0) return std::monostate{};
         return static_cast<std::int64_t>(h.certificate_shown_by);
     },
     JsonBlank::integer},
    {"cert subject", "cert_subject",
     [](const HopTrace& h) {
         return from_certificate(h, [](const ServerCertificate& c) { return unless_empty(c.subject); });
     }},
    {"cert alt name", "cert_alt_names",
     [](const HopTrace& h) {
         return from_certificate(h, [](const ServerCertificate& c) -> FieldValue {
             std::vector<std::string> names;
             for (const auto& name : c.alt_names) names.push_back(escape_bytes(name));
             return names;
         });
     },
     JsonBlank::list},
    {"cert issuer", "cert_issuer",
     [](const HopTrace& h) {
         return from_certificate(h, [](const ServerCertificate& c) { return unless_empty(c.issuer); });
     }},
    {"cert not before", "cert_not_before",
     [](const HopTrace& h) {
         return from_certificate(h, [](const ServerCertificate& c) -> FieldValue { return utc_text(c.not_before); });
     }},
    {"cert not after", "cert_not_after",
     [](const HopTrace& h) {
         return from_certificate(h, [](const ServerCertificate& c) -> FieldValue { return utc_text(c.not_after); });
     }},
    {"cert error", "cert_error",
     [](const HopTrace& h) { return from_tls(h, [](const TlsSession& t) { return unless_empty(t.verify_error); }); }},
    {"header", "headers", [](const HopTrace& h) -> FieldValue { return escaped_pairs(h.headers); }},
    {"warning", "warnings", [](const HopTrace& h) -> FieldValue { return h.warnings; }},
    {"error", "error",
     [](const HopTrace& h) -> FieldValue {
         if (!h.error) return std::monostate{};
         return escape_bytes(*h.error);
     }},
}};

}  // namespace

// Text that is visible throughout comes back unchanged, backslashes included: a\b stays a\b. A
// single byte outside that range switches the whole text to the escaped form, where backslashes
// are doubled: a\b followed by a line feed gives a\\b\x0A.
std::string escape_bytes(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Where char is signed, bytes from 0x80 up are negative and fail the first comparison; where
    // it is unsigned, they fail the second.
    const auto visible = [](char c) { return c >= 0x20 && c <= 0x7E; };
    if (std::ranges::all_of(text, visible)) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Unsigned, so that the shift below gives an index from 0 to 15: 0xE9 gives 14 and 9,
        // written E9.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\\') {
            out += "\\\\";
        } else if (byte >= 0x20 && byte <= 0x7E) {
            out += c;
        } else {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

std::span<const Field<HopTrace>> hop_fields() { return kHopFields; }

}  // namespace sondo
