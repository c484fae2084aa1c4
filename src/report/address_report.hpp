#pragma once

// The --each-address forms of one outcome: the text table with its
// difference lines, and the JSON object with the per-address results and
// the differences.

#include <string>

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

// The whole JSON element of an --each-address outcome, in place of the
// usual one: "requested_url", "addresses" (each a result object as
// "response" plus "address", or "address" and "error") and "differences"
// (each {"field", "values": {address: value}}); as a line (compact, with
// "index" and "variant") or as an element of the document's array (each
// line two spaces in).
std::string address_comparison_element(const InspectionOutcome& outcome, bool line);

// True when an address of an --each-address outcome got no answer: the
// outcome counts as failed for --fail-on-error.
bool any_address_failed(const InspectionOutcome& outcome);

// True when the addresses of an --each-address outcome differ in nothing.
bool addresses_agree(const InspectionOutcome& outcome);

}  // namespace sondo
