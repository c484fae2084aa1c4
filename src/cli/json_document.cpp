#include "cli/json_document.hpp"

#include <nlohmann/json.hpp>

#include "cli/masked_target.hpp"
#include "report/json_fields.hpp"

namespace sondo {

namespace {

// nlohmann::json keeps object members in a std::map, which orders names byte
// by byte, and its writer already escapes exactly what JSON requires (lower-case
// \u00xx for the remaining controls; "/", U+007F and non-ASCII as they are), so
// the document needs nothing beyond the tree itself.
nlohmann::json outcome_object(const InspectionOutcome& outcome) {
    nlohmann::json element = nlohmann::json::object();
    element["requested_url"] = mask_target_password(outcome.options.url);
    if (outcome.result) {
        element["response"] = result_json(*outcome.result);
    } else {
        element["error"] = outcome.result.error();
    }
    // --verbose: the way it went, for a failure too.
    if (outcome.options.record_trace) element["trace"] = trace_json(outcome.trace);
    return element;
}

}  // namespace

std::string json_document(const std::vector<InspectionOutcome>& outcomes) {
    nlohmann::json document = nlohmann::json::array();
    for (const auto& outcome : outcomes) document.push_back(outcome_object(outcome));
    // The writer's own replacement keeps one bad name from losing the whole
    // run; valid text is written exactly as before.
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string json_array_element(const InspectionOutcome& outcome) {
    const std::string element = outcome_object(outcome).dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    // The writer escapes every line feed inside a text: each raw one starts a line.
    std::string indented = "  ";
    indented.reserve(element.size() + element.size() / 8);
    for (const char c : element) {
        indented += c;
        if (c == '\n') indented += "  ";
    }
    return indented;
}

std::string json_line(const InspectionOutcome& outcome) {
    nlohmann::json element = outcome_object(outcome);
    element["index"] = outcome.position;
    if (outcome.www_variant) element["variant"] = "www";
    return element.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace sondo
