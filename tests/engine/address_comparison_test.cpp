#include "engine/address_comparison.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace sondo {
namespace {

using namespace std::chrono;

AddressFacts answer(std::string address) {
    AddressFacts facts;
    facts.address = std::move(address);
    facts.status = "200 OK";
    facts.final_url = "https://many.test/";
    facts.http_version = "2";
    facts.certificate_sha256 = std::string(64, 'a');
    facts.certificate_not_after = sys_days{year{2027} / 6 / 30};
    facts.body_bytes = 5;
    facts.body_sha256 = std::string(64, 'b');
    return facts;
}

AddressFacts failure(std::string address) {
    AddressFacts facts;
    facts.address = std::move(address);
    facts.failed = true;
    facts.status = "error sending request for url (https://many.test/): connection refused";
    return facts;
}

std::vector<std::string> lines_of(const std::vector<AddressFacts>& facts) {
    std::vector<std::string> lines;
    for (const AddressDifference& difference : compare_addresses(facts)) lines.push_back(difference_line(difference));
    return lines;
}

TEST(AddressComparison, FindsAndWordsEachDifference) {
    AddressFacts other_certificate = answer("::1");
    other_certificate.certificate_sha256 = std::string(64, 'c');
    other_certificate.certificate_not_after = sys_days{year{2027} / 1 / 3};
    AddressFacts other_status = answer("127.0.0.3");
    other_status.status = "503 Service Unavailable";
    AddressFacts moved = answer("127.0.0.3");
    moved.final_url = "https://many.test/elsewhere";
    AddressFacts http1 = answer("127.0.0.3");
    http1.http_version = "1.1";
    AddressFacts longer = answer("127.0.0.3");
    longer.body_bytes = 6;
    longer.body_sha256 = "0123456789" + std::string(54, 'f');
    AddressFacts plain = answer("127.0.0.3");
    plain.certificate_sha256.clear();
    plain.certificate_not_after.reset();
    AddressFacts three_ways = answer("127.0.0.3");
    three_ways.status = "404 Not Found";
    AddressFacts fourth = answer("127.0.0.4");
    fourth.status = "500 Internal Server Error";

    const struct {
        const char* name;
        std::vector<AddressFacts> facts;
        std::vector<std::string> lines;
    } cases[] = {
        {"all agree", {answer("127.0.0.2"), answer("127.0.0.3"), answer("::1")}, {}},
        {"one address", {answer("127.0.0.2")}, {}},
        {"certificate, the others agreeing",
         {answer("127.0.0.2"), answer("127.0.0.3"), other_certificate},
         {"certificate differs: ::1 sha256 cccccccccccccccc expires 2027-01-03, others sha256 aaaaaaaaaaaaaaaa "
          "expires 2027-06-30"}},
        {"status",
         {answer("127.0.0.2"), other_status, answer("::1")},
         {"status differs: 127.0.0.3 503 Service Unavailable, others 200 OK"}},
        {"final URL",
         {answer("127.0.0.2"), moved, answer("::1")},
         {"final_url differs: 127.0.0.3 https://many.test/elsewhere, others https://many.test/"}},
        {"HTTP version",
         {answer("127.0.0.2"), http1, answer("::1")},
         {"http_version differs: 127.0.0.3 HTTP/1.1, others HTTP/2"}},
        {"body",
         {answer("127.0.0.2"), longer, answer("::1")},
         {"body differs: 127.0.0.3 6 bytes, sha256 01234567, others 5 bytes, sha256 bbbbbbbb"}},
        {"no certificate",
         {answer("127.0.0.2"), plain, answer("::1")},
         {"certificate differs: 127.0.0.3 none, others sha256 aaaaaaaaaaaaaaaa expires 2027-06-30"}},
        // Two apart: no majority to call the others.
        {"two addresses",
         {answer("127.0.0.2"), other_status},
         {"status differs: 127.0.0.2 200 OK; 127.0.0.3 503 Service Unavailable"}},
        {"no majority",
         {answer("127.0.0.2"), three_ways, fourth},
         {"status differs: 127.0.0.2 200 OK; 127.0.0.3 404 Not Found; 127.0.0.4 500 Internal Server Error"}},
        {"a majority of two among four",
         {answer("127.0.0.2"), three_ways, answer("::1"), fourth},
         {"status differs: 127.0.0.3 404 Not Found, 127.0.0.4 500 Internal Server Error, others 200 OK"}},
        // A failure differs by its status alone; the rest is compared between the answers.
        {"a failure",
         {answer("127.0.0.2"), failure("127.0.0.3"), other_certificate},
         {"status differs: 127.0.0.3 failed: error sending request for url (https://many.test/): connection "
          "refused, others 200 OK",
          "certificate differs: 127.0.0.2 sha256 aaaaaaaaaaaaaaaa expires 2027-06-30; ::1 sha256 cccccccccccccccc "
          "expires 2027-01-03"}},
        {"every address failed alike", {failure("127.0.0.2"), failure("::1")}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lines_of(c.facts), c.lines) << c.name;
    }
}

TEST(AddressComparison, FactsReadTheFinalHopsCertificate) {
    AddressInspection inspection{"127.0.0.2", InspectionResult{}, {}};
    inspection.outcome->status_text = "200 OK";
    inspection.outcome->final_url = "https://many.test/b";
    inspection.outcome->body = "abc";
    inspection.trace.http_version = "2";
    HopTrace first;
    first.tls = TlsSession{};
    first.tls->certificate = ServerCertificate{};
    first.tls->certificate->sha256_fingerprint = "f1";
    first.tls->certificate->not_after = sys_days{year{2027} / 6 / 30};
    HopTrace second;  // over the first hop's connection
    second.certificate_shown_by = 1;
    inspection.trace.hops = {first, second};
    const AddressFacts facts = address_facts(inspection);
    EXPECT_EQ(facts.certificate_sha256, "f1");
    EXPECT_EQ(compared_value(facts, ComparedField::body),
              "3 bytes, sha256 ba7816bf");  // SHA-256 of "abc"
    EXPECT_EQ(day_text(*facts.certificate_not_after), "2027-06-30");
    EXPECT_EQ(facts.final_url, "https://many.test/b");
}

}  // namespace
}  // namespace sondo
