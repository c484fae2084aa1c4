#pragma once

// What --each-address compares between the inspections of one URL pinned to
// each of its public-DNS addresses, and how it words a difference. Pure: the
// inspections in, the facts and differences out.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/inspection_trace.hpp"

namespace sondo {

// One address's inspection as the comparison sees it.
struct AddressFacts {
    std::string address;
    bool failed = false;
    std::string status;        // "200 OK", or the failure's message
    std::string final_url;     // empty for a failure
    std::string http_version;  // "1.1", "2"
    // The final hop's server certificate; empty and absent without TLS.
    std::string certificate_sha256;
    std::optional<std::chrono::sys_seconds> certificate_not_after;
    std::uint64_t body_bytes = 0;
    std::string body_sha256;
    std::chrono::microseconds elapsed{};
};

AddressFacts address_facts(const AddressInspection& inspection);

enum class ComparedField { status, final_url, http_version, certificate, body };

// "status", "final_url", "http_version", "certificate", "body".
std::string_view compared_field_name(ComparedField field);

// One field on which the addresses do not all agree: every compared
// address's value as text, in lookup order.
struct AddressDifference {
    ComparedField field;
    std::vector<std::pair<std::string, std::string>> values;  // address, value
};

// The fields that differ, in the order of ComparedField. The status (a
// failure counts as one) is compared between every address; the other fields
// only between the addresses that got an answer.
std::vector<AddressDifference> compare_addresses(const std::vector<AddressFacts>& facts);

// The value of a field as a difference line shows it: "200 OK", "failed:
// <message>", "HTTP/2", "sha256 1a2b3c4d5e6f7a8b expires 2027-06-30", "none",
// "12 bytes, sha256 1a2b3c4d".
std::string compared_value(const AddressFacts& facts, ComparedField field);

// "certificate differs: ::1 sha256 ... expires 2027-01-03, others sha256 ...
// expires 2027-06-30": the addresses grouped by value, the one group larger
// than every other (of two or more) written last as "others"; else every
// group, separated by "; ".
std::string difference_line(const AddressDifference& difference);

// "2027-06-30".
std::string day_text(std::chrono::sys_seconds time);

}  // namespace sondo
