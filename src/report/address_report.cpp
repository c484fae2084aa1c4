/*
 * Renders the inspections of one outcome's addresses side by side, as a text table or as a JSON
 * element. Both forms first reduce each inspection to its facts and hand these to the same
 * comparison, so they report the same differences. The text is built whole and put once; the JSON
 * is built as a tree and dumped at the end. The two yes/no functions at the end answer from the
 * same outcome without rendering anything.
 */
#include "report/address_report.hpp"

#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/address_comparison.hpp"
#include "engine/masked_target.hpp"
#include "report/json_fields.hpp"
#include "report/json_writer.hpp"
#include "report/trace_text.hpp"

namespace sondo {

namespace {

// Gives one entry per inspection in the same order, which lets the JSON form pair the two lists by
// index.
std::vector<AddressFacts> facts_of(const InspectionOutcome& outcome) {
    std::vector<AddressFacts> facts;
    for (const AddressInspection& inspection : outcome.addresses) facts.push_back(address_facts(inspection));
    return facts;
}

// What the document's writer writes, as a tree: the addresses' parts go
// into one built here (a comparison is no hot path).
template <class Record>
nlohmann::json written(const Record& record, void (*write)(JsonWriter&, const Record&)) {
    // The record goes through text and back: the streaming writer fills the string, and parse
    // makes a tree of it. parse throws on anything but one complete JSON value, so the write
    // function must produce exactly that.
    std::string text;
    JsonWriter writer(text, JsonWriter::Layout::compact);
    write(writer, record);
    return nlohmann::json::parse(text);
}

std::string milliseconds_text(std::chrono::microseconds elapsed) {
    // Adding 500 before the integer division rounds to the nearest millisecond: 1499 µs gives "1
    // ms", 1500 µs gives "2 ms".
    return std::to_string((elapsed.count() + 500) / 1000) + " ms";
}

}  // namespace

void write_address_comparison(const InspectionOutcome& outcome, NetworkText mode, const TextSink& put) {
    const std::vector<AddressFacts> facts = facts_of(outcome);
    std::string text = "Each address of ";
    // Reads through outcome.result, so the outcome must hold one; compares_addresses checks this.
    append_network_text(text, outcome.result->requested_url, TextLayout::one_line, mode);
    text += " (" + std::to_string(facts.size()) + " from public DNS):\n";
    // The longest address sets the column. With a width of 11, an address of 9 characters is
    // followed by 4 blanks, the longest by 2.
    std::size_t width = 0;
    for (const AddressFacts& one : facts) width = std::max(width, one.address.size());
    for (const AddressFacts& one : facts) {
        text += one.address + std::string(width - one.address.size() + 2, ' ');
        if (one.failed) {
            // For a failed address the status is the only fact shown besides the time; the URL,
            // version, certificate and body columns are left out.
            text += "failed: ";
            append_network_text(text, one.status, TextLayout::one_line, mode);
        } else {
            text += one.status + "  ";
            append_network_text(text, one.final_url, TextLayout::one_line, mode);
            text += "  " + compared_value(one, ComparedField::http_version);
            text += "  certificate " + compared_value(one, ComparedField::certificate);
            text += "  body " + compared_value(one, ComparedField::body);
        }
        text += "  " + milliseconds_text(one.elapsed) + "\n";
    }
    text += "\n";
    const std::vector<AddressDifference> differences = compare_addresses(facts);
    // Tested before the empty list, since a lone address without differences would otherwise be
    // said to agree with itself.
    if (facts.size() == 1) {
        text += "one address: nothing to compare\n";
    } else if (differences.empty()) {
        text += "all " + std::to_string(facts.size()) + " addresses agree\n";
    }
    for (const AddressDifference& difference : differences) {
        append_network_text(text, difference_line(difference), TextLayout::one_line, mode);
        text += "\n";
    }
    if (outcome.options.record_trace) {
        for (const AddressInspection& inspection : outcome.addresses) {
            text += "\nTrace of " + inspection.address + ":\n";
            text += format_trace(inspection.trace);
        }
    }
    // Like a report, the text ends without a line feed: the run adds it.
    text.pop_back();
    // Everything goes out in a single call, after the last line feed has been removed.
    put(text);
}

std::string address_comparison_element(const InspectionOutcome& outcome, bool line) {
    const std::vector<AddressFacts> facts = facts_of(outcome);
    nlohmann::json addresses = nlohmann::json::array();
    for (std::size_t i = 0; i < facts.size(); ++i) {
        // Safe to index with i because facts holds one entry per inspection, in order.
        const AddressInspection& inspection = outcome.addresses[i];
        const AddressFacts& one = facts[i];
        nlohmann::json entry = nlohmann::json::object();
        entry["address"] = one.address;
        if (inspection.outcome) {
            // Only reached when the inspection holds an outcome; the else branch reads its error
            // instead, so the two kinds of entry never mix.
            nlohmann::json response = written(*inspection.outcome, &write_result_json);
            response["body"] = inspection.outcome->body;  // the writer leaves its slot empty
            entry["response"] = std::move(response);
            entry["http_version"] = one.http_version;
            entry["certificate_sha256"] = one.certificate_sha256;
            // A missing expiry date becomes an empty text, so the member is there for every
            // address that answered.
            entry["certificate_not_after"] =
                one.certificate_not_after ? day_text(*one.certificate_not_after) : std::string();
            entry["body_sha256"] = one.body_sha256;
        } else {
            entry["error"] = inspection.outcome.error().message();
        }
        // Microseconds keep their fraction here: 1234 becomes 1.234, where the text table shows "1
        // ms".
        entry["elapsed_ms"] = static_cast<double>(one.elapsed.count()) / 1000.0;
        if (outcome.options.record_trace) entry["trace"] = written(inspection.trace, &write_trace_json);
        addresses.push_back(std::move(entry));
    }
    nlohmann::json differences = nlohmann::json::array();
    for (const AddressDifference& difference : compare_addresses(facts)) {
        nlohmann::json values = nlohmann::json::object();
        // Keyed by address, so the object holds one value per address and is written in the sorted
        // order of the keys, not in table order.
        for (const auto& [address, value] : difference.values) values[address] = value;
        // Each inner pair begins with a string, which makes the library build an object from the
        // braces rather than an array of arrays.
        differences.push_back({{"field", compared_field_name(difference.field)}, {"values", std::move(values)}});
    }
    nlohmann::json element = nlohmann::json::object();
    // Taken from the options rather than from the result, so the password has to be masked here.
    element["requested_url"] = mask_target_password(outcome.options.url);
    element["addresses"] = std::move(addresses);
    element["differences"] = std::move(differences);
    if (line) {
        element["index"] = outcome.position;
        // Present only for the www variant; other lines have no such member.
        if (outcome.www_variant) element["variant"] = "www";
        // An indent of -1 keeps the element on one line. The replace handler puts U+FFFD for bytes
        // that are not valid UTF-8, where the default would throw.
        return element.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    const std::string dumped = element.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    // The writer escapes every line feed inside a text: each raw one starts a line.
    std::string text = "  ";
    // Indents the finished dump by two more blanks: the first line gets them from the initial
    // text, each later one after its line feed.
    for (const char c : dumped) {
        text += c;
        if (c == '\n') text += "  ";
    }
    return text;
}

// Builds the facts and compares them anew on each call; nothing is kept from an earlier rendering.
bool addresses_agree(const InspectionOutcome& outcome) { return compare_addresses(facts_of(outcome)).empty(); }

bool any_address_failed(const InspectionOutcome& outcome) {
    // False for an outcome without addresses, as any_of finds nothing in an empty list.
    return std::ranges::any_of(outcome.addresses,
                               [](const AddressInspection& inspection) { return !inspection.outcome.has_value(); });
}

}  // namespace sondo
