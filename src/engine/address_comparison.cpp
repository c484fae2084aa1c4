/*
 * Turns the inspections of one URL at several addresses into flat facts, finds the fields whose
 * values disagree, and words each disagreement as one line. Data runs one way: address_facts
 * flattens an inspection, compare_addresses renders each field through compared_value and keeps
 * those that differ, and difference_line groups the kept values. Equality is judged on the
 * rendered text, so a change to that wording can also change what counts as a difference. Nothing
 * here keeps state between calls.
 */
#include "engine/address_comparison.hpp"

#include <algorithm>
#include <cstdio>

#include "http_client/sha256.hpp"

namespace sondo {

namespace {

// The certificate of the final hop, or of the earlier hop whose connection it
// went over.
const ServerCertificate* final_certificate(const std::vector<HopTrace>& hops) {
    if (hops.empty()) return nullptr;
    const HopTrace* hop = &hops.back();
    // The index counts from 1: a value of 2 selects hops[1]. Zero or a number past the end keeps
    // the last hop itself.
    if (hop->certificate_shown_by > 0 && hop->certificate_shown_by <= hops.size()) {
        hop = &hops[hop->certificate_shown_by - 1];
    }
    if (!hop->tls || !hop->tls->certificate) return nullptr;
    // Points into the caller's hops, so it is valid only while they live unchanged.
    return &*hop->tls->certificate;
}

// This order is the order of the reported differences; a field missing here would not be compared.
constexpr ComparedField kFields[] = {ComparedField::status, ComparedField::final_url, ComparedField::http_version,
                                     ComparedField::certificate, ComparedField::body};

}  // namespace

std::string day_text(std::chrono::sys_seconds time) {
    // Rounds down rather than towards zero, so a time before 1970 still falls on its own UTC day.
    const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(time)};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                  static_cast<unsigned>(day.day()));
    return text;
}

AddressFacts address_facts(const AddressInspection& inspection) {
    AddressFacts facts;
    facts.address = inspection.address;
    facts.elapsed = inspection.trace.elapsed;
    // A failure keeps only its address, time and message; the other facts stay at their defaults,
    // which compare_addresses must not take for real values.
    if (!inspection.outcome) {
        facts.failed = true;
        facts.status = inspection.outcome.error().message();
        return facts;
    }
    const InspectionResult& result = *inspection.outcome;
    facts.status = result.status_text;
    facts.final_url = result.final_url;
    facts.http_version = inspection.trace.http_version;
    if (const ServerCertificate* certificate = final_certificate(inspection.trace.hops)) {
        facts.certificate_sha256 = certificate->sha256_fingerprint;
        facts.certificate_not_after = certificate->not_after;
    }
    // Size and digest are taken from the decoded text, not from the bytes as received.
    facts.body_bytes = result.body.size();
    facts.body_sha256 = sha256_hex(result.body);
    return facts;
}

std::string_view compared_field_name(ComparedField field) {
    switch (field) {
        case ComparedField::status: return "status";
        case ComparedField::final_url: return "final_url";
        case ComparedField::http_version: return "http_version";
        case ComparedField::certificate: return "certificate";
        case ComparedField::body: return "body";
    }
    return "";
}

std::string compared_value(const AddressFacts& facts, ComparedField field) {
    switch (field) {
        // The prefix keeps a failure's message from comparing equal to an answer's status text.
        case ComparedField::status: return facts.failed ? "failed: " + facts.status : facts.status;
        case ComparedField::final_url: return facts.final_url;
        case ComparedField::http_version: return "HTTP/" + facts.http_version;
        case ComparedField::certificate:
            if (facts.certificate_sha256.empty()) return "none";
            return "sha256 " + facts.certificate_sha256.substr(0, 16) +
                   (facts.certificate_not_after ? " expires " + day_text(*facts.certificate_not_after) : "");
        case ComparedField::body:
            return std::to_string(facts.body_bytes) + " bytes, sha256 " + facts.body_sha256.substr(0, 8);
    }
    return "";
}

std::vector<AddressDifference> compare_addresses(const std::vector<AddressFacts>& facts) {
    std::vector<AddressDifference> differences;
    for (const ComparedField field : kFields) {
        AddressDifference difference{field, {}};
        for (const AddressFacts& one : facts) {
            // Without this skip, a failed address would differ by its empty defaults in every
            // other field.
            if (one.failed && field != ComparedField::status) continue;
            difference.values.emplace_back(one.address, compared_value(one, field));
        }
        const auto& values = difference.values;
        const bool differs =
            std::ranges::any_of(values, [&values](const auto& entry) { return entry.second != values.front().second; });
        if (differs) differences.push_back(std::move(difference));
    }
    return differences;
}

// Expects at least two distinct values, as compare_addresses delivers. Values A x, B y, C x for
// the status give "status differs: B y, others x".
std::string difference_line(const AddressDifference& difference) {
    // The groups of addresses with one value, in the order of first appearance.
    struct Group {
        std::string value;
        std::vector<std::string> addresses;
    };
    std::vector<Group> groups;
    for (const auto& [address, value] : difference.values) {
        auto group = std::ranges::find(groups, value, &Group::value);
        if (group == groups.end()) {
            groups.push_back({value, {address}});
        } else {
            group->addresses.push_back(address);
        }
    }
    // The majority, when there is one of two or more, is "others".
    std::optional<std::size_t> others;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const std::size_t size = groups[i].addresses.size();
        if (size < 2) continue;
        // Strictly larger than each other group, so at most one can qualify: sizes 3 and 1 pick
        // the first, while 2 and 2 pick none and both are written out.
        const bool largest = std::ranges::all_of(
            groups, [&](const Group& other) { return &other == &groups[i] || other.addresses.size() < size; });
        if (largest) others = i;
    }
    std::string line(compared_field_name(difference.field));
    line += " differs: ";
    bool first = true;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (others && i == *others) continue;
        // Commas already separate the addresses inside a group, so semicolons part the groups when
        // none is folded into "others".
        if (!first) line += others ? ", " : "; ";
        first = false;
        for (std::size_t j = 0; j < groups[i].addresses.size(); ++j)
            line += (j > 0 ? ", " : "") + groups[i].addresses[j];
        line += " " + groups[i].value;
    }
    if (others) line += ", others " + groups[*others].value;
    return line;
}

}  // namespace sondo
