// The trace section and the trace's JSON read the hop table: one case of
// every kind of value, escaping of what came from the network.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "report/json_fields.hpp"
#include "report/trace_fields.hpp"
#include "report/trace_text.hpp"

namespace sondo {
namespace {

using namespace std::chrono;

// Parsing the output back lets the tests compare values instead of spacing, and malformed JSON or
// raw bytes that aren't UTF-8 make the parse throw and the test fail.
nlohmann::json trace_json(const InspectionTrace& trace) {
    std::string text;
    JsonWriter writer(text, JsonWriter::Layout::compact);
    write_trace_json(writer, trace);
    return nlohmann::json::parse(text);
}

// The first hop is an answered HTTPS request with nearly everything filled in; the second goes to
// plain HTTP, reuses a connection and fails before any status arrives, so it shows what becomes of
// absent values.
InspectionTrace two_hops() {
    HopTrace first;
    first.method = "GET";
    first.url = "https://a.example/";
    first.status_code = 301;
    first.reason = "Moved";
    first.http_version = "2";
    first.remote_address = "192.0.2.1";
    first.remote_port = 443;
    first.new_connection = true;
    first.request = RequestHead{"/", {{"Host", "a.example"}, {"Accept", "*/*"}, {"Authorization", "Basic ***"}}};
    // The second interim response has neither reason nor headers: the text must show a bare "100",
    // while the JSON keeps an empty string and an empty array.
    first.interim = {InterimResponse{103, "Early Hints", {{"link", "</a.css>; rel=preload"}}},
                     InterimResponse{100, "", {}}};
    first.response_header_bytes = 120;
    // Received and decoded sizes differ, so mixing up the two would show.
    first.response_body_bytes = 57;
    first.decoded_body_bytes = 4096;
    // Microseconds, in the order name lookup, connect, TLS handshake, first byte, total. The
    // report divides by a thousand and keeps three decimals, so 1'500 becomes 1.500 ms.
    first.timings = {1'500, 2'000, 10'250, 12'001, 12'345};
    // The repeated name has to survive, in order, in both forms.
    first.headers = {{"location", "http://a.example/"}, {"set-cookie", "a=1"}, {"set-cookie", "b=2"}};
    // The end of validity has a time of day, three hours past midnight, which must come out as
    // 2026-12-26T03:00:00Z rather than as a bare date.
    first.tls = TlsSession{"TLSv1.3", "TLS_AES_128_GCM_SHA256", "h2",
                           ServerCertificate{"CN=a.example",
                                             {"DNS:a.example", "IP:192.0.2.1"},
                                             "CN=Test CA",
                                             sys_days{2026y / 12 / 1},
                                             sys_days{2026y / 12 / 26} + 3h}};
    HopTrace second;
    second.method = "GET";
    second.url = "http://a.example/";
    second.remote_address = "192.0.2.1";
    second.remote_port = 80;
    second.new_connection = false;
    second.request = RequestHead{"/", {{"Host", "a.example"}}};
    // A lone e9 byte isn't valid UTF-8, so it has to be escaped before it can stand in JSON.
    second.trailers = {{"x-checksum", "caf\xe9"}};
    // The second value holds a backslash next to an escape byte, so the backslash is doubled to
    // keep it apart from the escapes.
    second.headers = {{"x-latin", "caf\xe9"}, {"x-back", "a\\b\x1b[31m"}};
    second.error = "error sending request for url (http://a.example/): operation timed out";
    second.warnings = {"redirect from https to http"};
    return InspectionTrace{{first, second}};
}

TEST(TraceText, OneBlockPerHopWithAlignedLabels) {
    // In the summary, a hop without an answer shows "failed" and a dash for the version. Times are
    // aligned on the right, the other columns on the left. In the blocks, values start two blanks
    // after the longest labels, such as "response head bytes".
    const std::string text = format_trace(two_hops());
    // The summary first: a line per hop in aligned columns.
    EXPECT_TRUE(
        text.starts_with("Trace:\n"
                         "  1  301     HTTP/2  192.0.2.1:443  12.345 ms  https://a.example/\n"
                         "  2  failed  -       192.0.2.1:80    0.000 ms  http://a.example/\n"
                         "\nHop 1\n  method               GET\n  url                  https://a.example/\n"
                         "  target               /\n"
                         "  request header       Host: a.example\n"
                         "  request header       Accept: */*\n"
                         "  request header       Authorization: Basic ***\n"
                         "  interim              103 Early Hints\n"
                         "  interim header       link: </a.css>; rel=preload\n"
                         "  interim              100\n"
                         "  status               301\n"))
        << text;
    // Each entry is looked up by itself, so order is checked only inside entries that hold two
    // lines. The closing newline makes sure that nothing follows the value.
    for (const char* line : {
             "  status               301\n",
             "  reason               Moved\n",
             "  http version         2\n",
             "  port                 443\n",
             "  new connection       yes\n",
             "  response head bytes  120\n",
             "  response body bytes  57\n  decoded body bytes   4096\n",
             "  name lookup ms       1.500\n",
             "  tls handshake ms     10.250\n",
             "  first byte ms        12.001\n",
             "  alpn                 h2\n",
             "  cert alt name        DNS:a.example\n  cert alt name        IP:192.0.2.1\n",
             "  cert not after       2026-12-26T03:00:00Z\n",
             "  header               set-cookie: a=1\n  header               set-cookie: b=2\n",
             "\nHop 2\n",
             "  new connection       no\n",
             "  response body bytes  0\n  trailer              x-checksum: caf\\xE9\n",
             "  header               x-latin: caf\\xE9\n",
             "  header               x-back: a\\\\b\\x1B[31m\n",
             "  warning              redirect from https to http\n",
             "  error                error sending request for url (http://a.example/): operation timed out\n",
         }) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
    }
    // The second hop has no answer and no TLS: those lines are left out.
    const std::string second = text.substr(text.find("Hop 2"));
    EXPECT_EQ(second.find("status"), std::string::npos);
    EXPECT_EQ(second.find("tls version"), std::string::npos);
    // The received size is still printed as 0 for this hop; only the decoded size disappears.
    EXPECT_EQ(second.find("decoded body bytes"), std::string::npos);
    // Without hops even the "Trace:" heading is left out.
    EXPECT_EQ(format_trace(InspectionTrace{}), "");
}

TEST(TraceText, EmptyTlsValuesLeaveTheirLinesOut) {
    // No ALPN chosen, a certificate whose subject is empty (its names are in
    // the alternative names): no line is a label followed by blanks.
    HopTrace hop;
    hop.method = "GET";
    hop.url = "https://a.example/";
    hop.tls = TlsSession{
        "TLSv1.2", "ECDHE-RSA-AES128-GCM-SHA256", "",
        ServerCertificate{"", {"DNS:a.example"}, "CN=Test CA", sys_days{2026y / 12 / 1}, sys_days{2026y / 12 / 26}}};
    const InspectionTrace trace{{hop}};
    const std::string text = format_trace(trace);
    EXPECT_EQ(text.find("alpn"), std::string::npos) << text;
    EXPECT_EQ(text.find("cert subject"), std::string::npos) << text;
    // A blank before a newline would betray a label padded to its column with no value after it.
    EXPECT_EQ(text.find(" \n"), std::string::npos) << text;
    EXPECT_NE(text.find("  cert issuer          CN=Test CA\n"), std::string::npos) << text;
    const nlohmann::json hops = trace_json(trace);
    // The JSON keeps these members as empty strings, so readers find the same keys in each hop.
    EXPECT_EQ(hops[0]["alpn"], "");
    EXPECT_EQ(hops[0]["cert_subject"], "");
}

TEST(TraceJson, HopObjectsWithEveryValueKind) {
    const nlohmann::json hops = trace_json(two_hops());
    ASSERT_EQ(hops.size(), 2u);
    const auto& first = hops[0];
    EXPECT_EQ(first["status_code"], 301);
    EXPECT_EQ(first["new_connection"], true);
    // An exact comparison works if the digits written parse back to the double nearest to 12.345.
    EXPECT_EQ(first["total_ms"], 12.345);
    EXPECT_EQ(first["decoded_body_bytes"], 4096);
    EXPECT_EQ(first["cert_alt_names"], nlohmann::json({"DNS:a.example", "IP:192.0.2.1"}));
    // Headers are pairs in an array, because an object couldn't hold set-cookie twice. The
    // expected value is parsed from text since nlohmann::json turns a braced list of string pairs
    // into an object.
    EXPECT_EQ(first["headers"],
              nlohmann::json::parse(R"([["location","http://a.example/"],["set-cookie","a=1"],["set-cookie","b=2"]])"));
    EXPECT_EQ(first["warnings"], nlohmann::json::array());
    EXPECT_EQ(first["request_target"], "/");
    EXPECT_EQ(first["request_headers"][2], nlohmann::json({"Authorization", "Basic ***"}));
    EXPECT_EQ(first["interim"], nlohmann::json::parse(R"([
        {"headers": [["link", "</a.css>; rel=preload"]], "reason": "Early Hints", "status_code": 103},
        {"headers": [], "reason": "", "status_code": 100}])"));
    EXPECT_EQ(first["trailers"], nlohmann::json::array());
    EXPECT_EQ(first["connected"], true);
    EXPECT_EQ(first["error"], "");
    const auto& second = hops[1];
    // No member is left out and none is null: what the hop lacks is blank.
    EXPECT_EQ(second.size(), first.size());
    // The blank has the type of the member it stands for: 0 for a count, 0.0 for a time, an empty
    // string or an empty array.
    const std::pair<const char*, nlohmann::json> blanks[] = {
        {"status_code", 0},     {"reason", ""},
        {"tls_version", ""},    {"tls_cipher", ""},
        {"alpn", ""},           {"tls_handshake_ms", 0.0},
        {"cert_subject", ""},   {"cert_alt_names", nlohmann::json::array()},
        {"cert_not_after", ""}, {"decoded_body_bytes", 0},
    };
    for (const auto& [key, blank] : blanks) {
        // Has to stop the test here, because operator[] on a const object requires the key to
        // exist.
        ASSERT_TRUE(second.contains(key)) << key;
        EXPECT_EQ(second[key], blank) << key;
        // The library's comparison treats 0 and 0.0 as equal, so the printed forms are compared
        // too.
        EXPECT_EQ(second[key].dump(), blank.dump()) << key;  // 0 and 0.0 apart
    }
    for (const auto& [key, value] : second.items()) EXPECT_FALSE(value.is_null()) << key;
    // After parsing, the value holds a real backslash followed by xE9; in the JSON text itself
    // that backslash is doubled, as in the raw string below.
    EXPECT_EQ(second["headers"][0][1], "caf\\xE9");
    EXPECT_EQ(second["trailers"], nlohmann::json::parse(R"([["x-checksum", "caf\\xE9"]])"));
    EXPECT_EQ(second["interim"], nlohmann::json::array());
    EXPECT_EQ(second["warnings"], nlohmann::json({"redirect from https to http"}));
    // Written like the rest of the document: members sorted, two blanks.
    EXPECT_TRUE(hops.dump(2).starts_with("[\n  {\n    \"alpn\": \"h2\",\n"));
}

// A hop that never got a connection, a hop on the connection of an earlier
// one, a hop that opened its own: what each shows of connection and
// certificate, in both forms.
TEST(TraceText, ConnectionAndCertificateOncePerConnection) {
    const ServerCertificate certificate{
        "CN=a.example", {"DNS:a.example"}, "CN=Test CA", sys_days{2026y / 12 / 1}, sys_days{2026y / 12 / 26}};
    HopTrace opened;
    opened.url = "https://a.example/";
    opened.new_connection = true;
    opened.timings = {1'000, 2'000, 3'000, 4'000, 5'000};
    opened.tls = TlsSession{"TLSv1.3", "TLS_AES_128_GCM_SHA256", "h2", certificate};
    // Copies the TLS session with its certificate, then changes what reuse changes: no time is
    // spent on lookup, connecting or handshake, and the certificate refers back to hop 1, counted
    // from one.
    HopTrace reused = opened;
    reused.new_connection = false;
    reused.timings = {0, 0, 0, 1'000, 1'500};
    reused.certificate_shown_by = 1;
    // Leaves new_connection unset, which is different from false: no connection existed, neither
    // new nor reused.
    HopTrace refused;
    refused.url = "https://b.example/";
    // An IPv6 address contains colons itself, so the summary puts it in brackets before the port.
    refused.remote_address = "2001:db8::1";
    refused.remote_port = 443;
    refused.timings.name_lookup_us = 700;
    refused.error = "refused";
    struct Case {
        const char* name;
        HopTrace hop;
        std::vector<std::string> shown;
        std::vector<std::string> left_out;
    } cases[] = {
        {"opened",
         opened,
         {"  new connection       yes\n", "  connect ms           2.000\n", "  tls handshake ms     3.000\n",
          "  cert subject         CN=a.example\n"},
         {"cert shown in hop"}},
        {"reused",
         reused,
         {"  new connection       no\n", "  connect ms           0.000\n", "  tls version          TLSv1.3\n",
          "  cert shown in hop    1\n"},
         {"cert subject", "cert alt name", "cert not after"}},
        {"never connected",
         refused,
         {"  name lookup ms       0.700\n", "  2  failed  -  [2001:db8::1]:443  0.000 ms  https://b.example/\n"},
         {"new connection", "connect ms", "tls handshake ms"}},
    };
    for (const auto& c : cases) {
        // The opening hop comes first each time, so the hop under test is number 2 and a reference
        // to hop 1 has a target.
        const InspectionTrace trace{{opened, c.hop}};
        const std::string text = format_trace(trace);
        // Starts at the second block, because hop 1 prints the very labels that must be absent
        // from hop 2.
        const std::string block = text.substr(text.find("\nHop 2\n"));
        for (const auto& line : c.shown) {
            // Entries that begin with the hop number are summary lines, which stand before the
            // blocks and so need the whole text.
            EXPECT_NE((line.starts_with("  2") ? text : block).find(line), std::string::npos)
                << c.name << ": " << line << "\nin\n"
                << text;
        }
        for (const auto& label : c.left_out) EXPECT_EQ(block.find(label), std::string::npos) << c.name << ": " << label;
        const nlohmann::json hop = trace_json(trace)[1];
        // JSON shows false for new_connection both when a connection was reused and when there was
        // none; connected tells the two apart.
        EXPECT_EQ(hop["connected"], c.hop.new_connection.has_value()) << c.name;
        EXPECT_EQ(hop["new_connection"], c.hop.new_connection.value_or(false)) << c.name;
        EXPECT_EQ(hop["cert_shown_in_hop"], c.hop.certificate_shown_by) << c.name;
        // The reused hop still carries the certificate in its record, yet its subject stays blank
        // because another hop shows it; the refused hop has no TLS data at all.
        EXPECT_EQ(hop["cert_subject"], c.hop.tls && !c.hop.certificate_shown_by ? "CN=a.example" : "") << c.name;
    }
}

// A backslash is doubled only when something else in the text needs escaping: "plain a\b" stays as
// it is, while an escape byte in front turns a final backslash into two. The hex digits are upper
// case here.
TEST(EscapeBytes, VisibleAsciiAsItIsAnythingElseEscaped) {
    // The last case passes its length of 4 explicitly, since the string would otherwise end before
    // the null byte.
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"plain a\\b", "plain a\\b"},
        {"caf\xe9", "caf\\xE9"},
        {"tab\there", "tab\\x09here"},
        {"\x1b[31m\\", "\\x1B[31m\\\\"},
        {std::string("nul\0", 4), "nul\\x00"},
    };
    for (const auto& c : cases) EXPECT_EQ(escape_bytes(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace sondo
