// Which hops of a trace deserve a warning, and its one-line text.

#include <gtest/gtest.h>

#include "engine/inspection_trace.hpp"

namespace sondo {
namespace {

using namespace std::chrono;

// A fixed clock, 04:00 UTC on 2026-12-16, handed to trace_warnings so that the day counts and
// dates in the expected texts hold whenever the tests run. The hour matters too: one hour later is
// still the same date.
const sys_seconds kNow = sys_days{2026y / 12 / 16} + 4h;

// The defaults describe a hop that draws no warning for a.example: status 200, and the same
// address that texts() passes as the public DNS answer. A test changes just the field it is about,
// so any text it gets comes from that change.
HopTrace hop(std::string url, std::uint16_t status = 200, std::string address = "192.0.2.1") {
    HopTrace h;
    h.url = std::move(url);
    h.status_code = status;
    h.remote_address = std::move(address);
    return h;
}

// The validity start is fixed 100 days before kNow, so the end date is the one input that decides
// whether the certificate warning appears.
HopTrace with_certificate(sys_seconds not_after) {
    HopTrace h = hop("https://a.example/");
    h.tls = TlsSession{"TLSv1.3", "x", "h2", ServerCertificate{"CN=a", {}, "CN=b", kNow - days(100), not_after}};
    return h;
}

// Flattens each warning to its zero-based hop index, a space and the text, so one comparison
// checks the wording, the hop it is attached to and the order. Passing an error as server_ips
// stands for a failed lookup.
std::vector<std::string> texts(const std::vector<HopTrace>& hops,
                               ServerAddresses server_ips = std::vector<std::string>{"192.0.2.1"}) {
    std::vector<std::string> out;
    for (const auto& warning : trace_warnings(hops, "a.example", server_ips, kNow)) {
        out.push_back(std::to_string(warning.hop) + " " + warning.text);
    }
    return out;
}

using Texts = std::vector<std::string>;

TEST(TraceWarnings, EachKindOnItsHop) {
    // The downgrade is reported on the http hop that was arrived at, index 1, not on the 301 that
    // led there. The 301 itself draws no status warning.
    EXPECT_EQ(texts({hop("https://a.example/", 301), hop("http://a.example/")}),
              (Texts{"1 redirect from https to http"}));
    EXPECT_EQ(texts({hop("http://a.example/", 301), hop("https://a.example/")}), Texts{});
    EXPECT_EQ(texts({hop("http://a.example/", 404), hop("http://a.example/", 503)}),
              (Texts{"0 status 404: client error", "1 status 503: server error"}));
    HopTrace chatty = hop("http://a.example/");
    chatty.interim_dropped = 5;
    EXPECT_EQ(texts({chatty}), (Texts{"0 5 more informational (1xx) answers not kept"}));
}

TEST(TraceWarnings, CertificateExpiringWithinThirtyDaysOrExpired) {
    // kNow plus 10 days is 2026-12-26, so both the count and the date in the text follow from the
    // same end time.
    EXPECT_EQ(texts({with_certificate(kNow + days(10))}), (Texts{"0 certificate expires in 10 days (on 2026-12-26)"}));
    // A part of a day counts as a whole one: an hour left reads as 1 day, not 0, and the noun is
    // singular. The date stays 2026-12-16 because the end falls at 05:00 that day.
    EXPECT_EQ(texts({with_certificate(kNow + hours(1))}), (Texts{"0 certificate expires in 1 day (on 2026-12-16)"}));
    EXPECT_EQ(texts({with_certificate(kNow - days(2))}), (Texts{"0 certificate expired on 2026-12-14"}));
    // The edge of the window: exactly 30 days left is already outside it and gives no warning.
    EXPECT_EQ(texts({with_certificate(kNow + days(30))}), Texts{});
    EXPECT_EQ(texts({with_certificate(kNow + days(400))}), Texts{});
}

TEST(TraceWarnings, ConnectedAddressNotFromPublicDns) {
    const Texts off{"0 connected to 198.51.100.9, not an address public DNS gave for a.example"};
    EXPECT_EQ(texts({hop("http://a.example/", 200, "198.51.100.9")}), off);
    EXPECT_EQ(texts({hop("http://a.example/", 200, "192.0.2.1")}), Texts{});
    // No warning when the lookup failed, for another host, or through a proxy.
    EXPECT_EQ(texts({hop("http://a.example/", 200, "198.51.100.9")}, std::unexpected(ResolutionFailed{})), Texts{});
    // The address list belongs to a.example alone, so a hop to b.example has nothing to be
    // compared with, even though its address is missing from the list.
    EXPECT_EQ(texts({hop("http://b.example/", 200, "198.51.100.9")}), Texts{});
    HopTrace proxied = hop("http://a.example/", 200, "127.0.0.1");
    proxied.via_proxy = true;
    EXPECT_EQ(texts({proxied}), Texts{});
    // A hop that never connected has no address to compare.
    EXPECT_EQ(texts({hop("http://a.example/", 0, "")}), Texts{});
}

// Which hop shows the certificate of each connection: the first of the
// chain on it; a hop on a new connection shows its own.
TEST(SharedCertificates, ShownOncePerConnection) {
    // Builds hops that share their local address, remote address and remote port, so two
    // connections differ just in local_port and new_connection. An empty new_connection with port
    // 0 stands for a hop that made no connection, although it still carries a certificate here.
    const auto on = [](std::optional<bool> new_connection, std::uint16_t local_port, std::string subject = "CN=a") {
        HopTrace h = with_certificate(kNow + days(90));
        h.tls->certificate->subject = std::move(subject);
        h.new_connection = new_connection;
        h.local_address = "192.0.2.77";
        h.local_port = local_port;
        h.remote_port = 443;
        return h;
    };
    struct Case {
        const char* name;
        std::vector<HopTrace> hops;
        // The expected certificate_shown_by values: 0 means the hop shows its own certificate, any
        // other number is the one-based position of the hop that shows it. In "two connections"
        // the third hop reuses port 5000 and gets 1, the fourth reuses port 5001 and gets 2. When
        // the same ends recur on a new connection, later hops refer to the newer one, hence 2 in
        // the last place.
        std::vector<std::size_t> shown_by;
    } cases[] = {
        {"one connection", {on(true, 5000), on(false, 5000), on(false, 5000)}, {0, 1, 1}},
        {"reused from before the chain", {on(false, 5000), on(false, 5000)}, {0, 1}},
        {"two connections", {on(true, 5000), on(true, 5001), on(false, 5000), on(false, 5001)}, {0, 0, 1, 2}},
        {"the same ends on a new connection", {on(true, 5000), on(true, 5000), on(false, 5000)}, {0, 0, 2}},
        {"never connected", {on(true, 5000), on(std::nullopt, 0)}, {0, 0}},
        {"another certificate", {on(true, 5000), on(false, 5000, "CN=b")}, {0, 0}},
    };
    // The loop variable is not const because mark_shared_certificates writes its answer into the
    // hops themselves.
    for (auto& c : cases) {
        mark_shared_certificates(c.hops);
        std::vector<std::size_t> shown_by;
        for (const auto& h : c.hops) shown_by.push_back(h.certificate_shown_by);
        EXPECT_EQ(shown_by, c.shown_by) << c.name;
    }
}

// An empty decoded means the body was left as it was received; a value means it was decoded, and
// that silences the warning.
HopTrace coded(std::string coding, std::optional<std::uint64_t> decoded = std::nullopt) {
    HopTrace h = hop("http://a.example/");
    h.headers = {{"content-type", "text/plain"}, {"content-encoding", std::move(coding)}};
    h.decoded_body_bytes = decoded;
    return h;
}

TEST(TraceWarnings, CodedBodyShownAsReceivedOnTheLastHop) {
    const std::string shown = " and shown as received: --compressed decodes it";
    EXPECT_EQ(texts({coded("gzip")}), (Texts{"0 body is compressed (Content-Encoding: gzip)" + shown}));
    // Spaces around the coding name are trimmed before it goes into the text.
    EXPECT_EQ(texts({coded(" br ")}), (Texts{"0 body is compressed (Content-Encoding: br)" + shown}));
    EXPECT_EQ(texts({coded("gzip, br")}), (Texts{"0 body is compressed (Content-Encoding: gzip, br)" + shown}));
    // Decoded, no coding at all, or a redirect's body, which is not shown.
    EXPECT_EQ(texts({coded("gzip", 120)}), Texts{});
    // Zero decoded bytes still count as decoded: what matters is that a value is present, not its
    // size.
    EXPECT_EQ(texts({coded("gzip", 0)}), Texts{});
    // The coding name is compared without regard to case, and identity counts as no coding.
    EXPECT_EQ(texts({coded("Identity")}), Texts{});
    EXPECT_EQ(texts({coded("")}), Texts{});
    EXPECT_EQ(texts({coded("gzip"), hop("http://a.example/next")}), Texts{});
}

// The warning says which entry of the user's sent the connection there, the
// one libcurl applies: the first --connect-to that matches, else the last
// --resolve for the name, else a wildcard --resolve.
TEST(TraceWarnings, AddressPinnedByTheUserSaysHow) {
    const auto pinned = [](std::string url, RequestControls controls) {
        std::vector<std::string> out;
        const std::vector<HopTrace> hops{hop(std::move(url), 200, "127.0.0.2")};
        for (auto& warning : trace_warnings(hops, "a.example", std::vector<std::string>{"192.0.2.1"}, kNow, controls))
            out.push_back(warning.text);
        return out;
    };
    const std::string tail = ", not an address public DNS gave for a.example";
    const std::string plain = "connected to 127.0.0.2" + tail;
    const struct {
        const char* name;
        std::string url;
        RequestControls controls;
        std::string expected;
    } cases[] = {
        {"resolve",
         "http://a.example/",
         {.resolve = {"a.example:80:127.0.0.2"}},
         "connected to 127.0.0.2 (pinned by --resolve a.example:80:127.0.0.2)" + tail},
        {"resolve, any case",
         "https://a.example:8443/",
         {.resolve = {"A.Example:8443:127.0.0.2,::1"}},
         "connected to 127.0.0.2 (pinned by --resolve A.Example:8443:127.0.0.2,::1)" + tail},
        {"resolve, last entry wins",
         "http://a.example/",
         {.resolve = {"*:80:127.0.0.3", "a.example:80:127.0.0.9", "a.example:80:127.0.0.2"}},
         "connected to 127.0.0.2 (pinned by --resolve a.example:80:127.0.0.2)" + tail},
        {"resolve, wildcard last",
         "http://a.example/",
         {.resolve = {"*:80:127.0.0.2", "b.example:80:127.0.0.3"}},
         "connected to 127.0.0.2 (pinned by --resolve *:80:127.0.0.2)" + tail},
        {"resolve, other port", "http://a.example:81/", {.resolve = {"a.example:80:127.0.0.2"}}, plain},
        {"resolve, other host", "http://a.example/", {.resolve = {"b.example:80:127.0.0.2"}}, plain},
        {"connect-to",
         "http://a.example/",
         {.connect_to = {"a.example:80:127.0.0.2:8080"}},
         "connected to 127.0.0.2 (pinned by --connect-to a.example:80:127.0.0.2:8080)" + tail},
        {"connect-to, any host and port, before resolve",
         "http://a.example/",
         {.resolve = {"a.example:80:127.0.0.2"}, .connect_to = {"b.example:80:c.example:80", "::127.0.0.2:"}},
         "connected to 127.0.0.2 (pinned by --connect-to ::127.0.0.2:)" + tail},
        {"connect-to, other port", "http://a.example/", {.connect_to = {"a.example:443:127.0.0.2:"}}, plain},
    };
    // Comparing with a list of one also checks that no second warning comes along.
    for (const auto& c : cases) EXPECT_EQ(pinned(c.url, c.controls), std::vector<std::string>{c.expected}) << c.name;
}

}  // namespace
}  // namespace sondo
