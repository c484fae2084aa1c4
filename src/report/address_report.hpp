#pragma once

// The --each-address forms of one outcome: the text table with its
// difference lines, and the JSON object with the per-address results and
// the differences.

#include <nlohmann/json.hpp>

#include "engine/scheduler.hpp"
#include "report/text_sink.hpp"
#include "report/visible_text.hpp"

namespace sondo {

// True for an outcome of --each-address that got as far as its addresses.
inline bool compares_addresses(const InspectionOutcome& outcome) {
    return outcome.options.each_address && outcome.result && !outcome.addresses.empty();
}

// "Each address of URL (N from public DNS):", one row per address (address,
// status, final URL, HTTP version, certificate, body, time), an empty line,
// then one line per field that differs, or "all N addresses agree", or "one
// address: nothing to compare". With --verbose each address's trace follows.
// No line feed after the last line, as after a report.
void write_address_comparison(const InspectionOutcome& outcome, NetworkText mode, const TextSink& put);

// The members an --each-address element has in place of "response":
// "addresses" (each a result object plus "address", or "address" and
// "error") and "differences" (each {"field", "values": {address: value}}).
void add_address_comparison(nlohmann::json& element, const InspectionOutcome& outcome);

// True when an address of an --each-address outcome got no answer: the
// outcome counts as failed for --fail-on-error.
bool any_address_failed(const InspectionOutcome& outcome);

// True when the addresses of an --each-address outcome differ in nothing.
bool addresses_agree(const InspectionOutcome& outcome);

}  // namespace sondo
