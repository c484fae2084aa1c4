/*
 * Checks the report that compares the answers given by several addresses of one host, as text and
 * as JSON. The helpers build inspections by hand, with no network: answered makes one address's
 * result, comparison wraps a list of them into an outcome, and text_of collects the pieces the
 * writer hands out. The text has a row per address followed by what differs, or by a closing
 * sentence when nothing does. The JSON forms must carry the same findings.
 */
#include "report/address_report.hpp"

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "report/json_document.hpp"

namespace sondo {
namespace {

using namespace std::chrono;

// Only the address, status and fingerprint vary. Body, final URL, HTTP version, expiry date and
// elapsed time are the same in all results made here, so a reported difference can come only from
// the status or the certificate.
AddressInspection answered(std::string address, std::uint16_t status, std::string fingerprint) {
    AddressInspection inspection{std::move(address), InspectionResult{}, {}};
    inspection.outcome->status_code = status;
    inspection.outcome->status_text = make_status_text(status);
    inspection.outcome->final_url = "https://many.test/";
    inspection.outcome->body = "abc";
    inspection.trace.http_version = "2";
    inspection.trace.elapsed = milliseconds(12);
    HopTrace hop;
    // The session and then the certificate must be set before the arrows below reach through them.
    hop.tls = TlsSession{};
    hop.tls->certificate = ServerCertificate{};
    hop.tls->certificate->sha256_fingerprint = std::move(fingerprint);
    hop.tls->certificate->not_after = sys_days{year{2027} / 6 / 30};
    inspection.trace.hops.push_back(std::move(hop));
    return inspection;
}

// The outcome's own result holds little more than the requested URL; the answers to compare are in
// addresses. The target is given without a scheme, as typed, while the result has the full URL.
InspectionOutcome comparison(std::vector<AddressInspection> addresses) {
    InspectionOutcome outcome{RequestOptions{}, InspectionResult{}};
    outcome.options.url = "many.test/";
    outcome.options.use_tls = true;
    outcome.options.each_address = true;
    outcome.result->requested_url = "https://many.test/";
    outcome.addresses = std::move(addresses);
    return outcome;
}

std::string text_of(const InspectionOutcome& outcome) {
    std::string text;
    write_address_comparison(outcome, NetworkText::verbatim, [&text](std::string_view piece) { text += piece; });
    return text;
}

// As long as a SHA-256 in hexadecimal. The text report shows the first 16 digits.
const std::string kA(64, 'a');
const std::string kC(64, 'c');

TEST(AddressReport, RowsThenWhatDiffers) {
    // A failed address has no status, body or certificate, only a cause. The escape byte in the
    // cause shows how the two text modes treat control bytes, and 2400 microseconds are reported
    // as 2 ms.
    AddressInspection refused{"::1", std::unexpected(InspectionError{.cause = "refused\x1b[31m"}), {}};
    refused.trace.elapsed = microseconds(2400);
    const InspectionOutcome outcome =
        comparison({answered("127.0.0.2", 200, kA), answered("127.0.0.3", 200, kC), std::move(refused)});
    // Addresses are padded to the longest, nine characters here. Two of the three statuses are
    // equal, so they shrink to "others 200 OK"; the two certificates are both unique, so both are
    // listed. The failed address has no certificate and is left out of that line.
    EXPECT_EQ(text_of(outcome),
              "Each address of https://many.test/ (3 from public DNS):\n"
              "127.0.0.2  200 OK  https://many.test/  HTTP/2  certificate sha256 aaaaaaaaaaaaaaaa expires 2027-06-30  "
              "body 3 bytes, sha256 ba7816bf  12 ms\n"
              "127.0.0.3  200 OK  https://many.test/  HTTP/2  certificate sha256 cccccccccccccccc expires 2027-06-30  "
              "body 3 bytes, sha256 ba7816bf  12 ms\n"
              "::1        failed: refused\x1b[31m  2 ms\n"
              "\n"
              "status differs: ::1 failed: refused\x1b[31m, others 200 OK\n"
              "certificate differs: 127.0.0.2 sha256 aaaaaaaaaaaaaaaa expires 2027-06-30; 127.0.0.3 sha256 "
              "cccccccccccccccc expires 2027-06-30");
    // A terminal gets the failure's control bytes escaped.
    std::string escaped;
    write_address_comparison(outcome, NetworkText::escaped, [&escaped](std::string_view piece) { escaped += piece; });
    EXPECT_EQ(escaped.find('\x1b'), std::string::npos);
    EXPECT_TRUE(any_address_failed(outcome));
    EXPECT_FALSE(addresses_agree(outcome));
}

TEST(AddressReport, AgreementAndASingleAddress) {
    const InspectionOutcome alike = comparison({answered("127.0.0.2", 200, kA), answered("127.0.0.3", 200, kA)});
    EXPECT_TRUE(text_of(alike).ends_with("12 ms\n\nall 2 addresses agree"));
    EXPECT_TRUE(addresses_agree(alike));
    EXPECT_FALSE(any_address_failed(alike));
    // One address gets a sentence of its own, since agreement needs at least two.
    const InspectionOutcome one = comparison({answered("127.0.0.2", 200, kA)});
    EXPECT_TRUE(text_of(one).ends_with("12 ms\n\none address: nothing to compare"));
}

TEST(AddressReport, JsonHoldsEachAddressAndTheDifferences) {
    // The addresses differ in status alone, so the list of differences must hold exactly one
    // element even though certificate and body were compared too.
    const InspectionOutcome outcome = comparison({answered("127.0.0.2", 200, kA), answered("::1", 503, kA)});
    const auto document = nlohmann::json::parse(json_document({outcome}));
    ASSERT_EQ(document.size(), 1u);
    const auto& element = document[0];
    // The answers sit under addresses, so the element has no response of its own.
    EXPECT_FALSE(element.contains("response"));
    EXPECT_FALSE(element.contains("trace"));  // not asked for
    ASSERT_EQ(element["addresses"].size(), 2u);
    const auto& first = element["addresses"][0];
    EXPECT_EQ(first["address"], "127.0.0.2");
    EXPECT_EQ(first["response"]["status_code"], 200);
    EXPECT_EQ(first["response"]["body"], "abc");
    // JSON carries the full fingerprint and body hash, where the text report shortens both.
    EXPECT_EQ(first["certificate_sha256"], kA);
    EXPECT_EQ(first["certificate_not_after"], "2027-06-30");
    EXPECT_EQ(first["body_sha256"], "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(first["http_version"], "2");
    // Values are keyed by address, so a reader can tell which address gave which status.
    EXPECT_EQ(element["differences"], nlohmann::json::parse(R"([{"field": "status", "values": {"127.0.0.2": "200 OK",
                                       "::1": "503 Service Unavailable"}}])"));

    // The JSON Lines form carries the same members on one line.
    std::string line;
    write_json_line(outcome, [&line](std::string_view piece) { line += piece; });
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(nlohmann::json::parse(line)["differences"], element["differences"]);
}

}  // namespace
}  // namespace sondo
