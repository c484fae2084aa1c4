#include "report/json_document.hpp"

#include <new>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/masked_target.hpp"
#include "engine/too_large.hpp"
#include "report/address_report.hpp"
#include "report/json_fields.hpp"

namespace sondo {

namespace {

constexpr auto kReplace = nlohmann::json::error_handler_t::replace;

enum class ElementForm { array_element, line };

// nlohmann::json keeps object members in a std::map, which orders names byte
// by byte, and its writer already escapes exactly what JSON requires (lower-case
// \u00xx for the remaining controls; "/", U+007F and non-ASCII as they are), so
// the document needs nothing beyond the tree itself. The body is not in the
// tree: result_json leaves its slot empty. With `as_failure` a result is
// written as the failure it becomes when its output does not fit in memory.
nlohmann::json outcome_object(const InspectionOutcome& outcome, ElementForm form, bool as_failure) {
    nlohmann::json element = nlohmann::json::object();
    element["requested_url"] = mask_target_password(outcome.options.url);
    if (compares_addresses(outcome) && !as_failure) {
        // --each-address: the results are the addresses'.
        add_address_comparison(element, outcome);
    } else if (outcome.result && !as_failure) {
        element["response"] = result_json(*outcome.result);
    } else {
        const InspectionError error = outcome.result ? body_too_large(*outcome.result) : outcome.result.error();
        element["error"] = error.message();
        // The lines are read by programs: what failed, apart from its words.
        if (form == ElementForm::line) element["error_kind"] = failure_kind_name(error.kind);
    }
    // --verbose: the way it went, for a failure too.
    if (outcome.options.record_trace && !compares_addresses(outcome)) element["trace"] = trace_json(outcome.trace);
    // --verbose with --retry: the attempts before the last, oldest first.
    if (outcome.options.record_trace && !outcome.retries.empty()) {
        nlohmann::json retries = nlohmann::json::array();
        for (const RetryNote& note : outcome.retries) {
            retries.push_back({{"reason", note.reason}, {"wait_ms", note.wait.count()}});
        }
        element["retries"] = std::move(retries);
    }
    if (form == ElementForm::line) {
        element["index"] = outcome.position;
        if (outcome.www_variant) element["variant"] = "www";
    }
    return element;
}

// An element's text with the body's slot empty, and where the body goes in
// it (npos: no body).
struct ElementText {
    std::string text;
    std::size_t body_at = std::string::npos;
};

ElementText element_text(const InspectionOutcome& outcome, ElementForm form, bool as_failure) {
    const nlohmann::json element = outcome_object(outcome, form, as_failure);
    ElementText out;
    if (form == ElementForm::line) {
        out.text = element.dump(-1, ' ', false, kReplace);
    } else {
        const std::string dumped = element.dump(2, ' ', false, kReplace);
        // The writer escapes every line feed inside a text: each raw one starts a line.
        out.text = "  ";
        out.text.reserve(dumped.size() + dumped.size() / 8);
        for (const char c : dumped) {
            out.text += c;
            if (c == '\n') out.text += "  ";
        }
    }
    if (outcome.result && !as_failure && !compares_addresses(outcome)) {
        // The first one is the body's: a quotation mark inside a text is
        // written as \", so "body" followed by a quotation mark is a name.
        const std::string_view slot = form == ElementForm::line ? R"("body":"")" : R"("body": "")";
        out.body_at = out.text.find(slot) + slot.size() - 1;
    }
    return out;
}

// The body's characters as the writer would escape them inside its quotation
// marks, one slice at a time; slices are cut between characters, so the
// bytes are those of the whole text written at once.
void put_escaped(std::string_view text, const TextSink& put) {
    nlohmann::json slice = std::string();
    for_each_slice(text, kTextSliceBytes, [&](std::string_view piece) {
        slice.get_ref<std::string&>().assign(piece);
        const std::string escaped = slice.dump(-1, ' ', false, kReplace);
        put(std::string_view(escaped).substr(1, escaped.size() - 2));
    });
}

bool write_element(const InspectionOutcome& outcome, ElementForm form, const TextSink& put) {
    ElementText element;
    bool whole = true;
    try {
        element = element_text(outcome, form, false);
    } catch (const std::bad_alloc&) {
        // Nothing of it is written yet: it fails alone, the run goes on.
        element = element_text(outcome, form, true);
        whole = false;
    }
    if (element.body_at == std::string::npos) {
        put(element.text);
        return whole;
    }
    const std::string_view text = element.text;
    put(text.substr(0, element.body_at));
    put_escaped(outcome.result->body, put);
    put(text.substr(element.body_at));
    return whole;
}

}  // namespace

bool write_json_document(const std::vector<InspectionOutcome>& outcomes, const TextSink& put) {
    if (outcomes.empty()) {
        put("[]");
        return true;
    }
    bool whole = true;
    put("[\n");
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        if (i > 0) put(",\n");
        whole = write_element(outcomes[i], ElementForm::array_element, put) && whole;
    }
    put("\n]");
    return whole;
}

std::string json_document(const std::vector<InspectionOutcome>& outcomes) {
    std::string document;
    write_json_document(outcomes, [&document](std::string_view piece) { document += piece; });
    return document;
}

bool write_json_array_element(const InspectionOutcome& outcome, const TextSink& put) {
    return write_element(outcome, ElementForm::array_element, put);
}

bool write_json_line(const InspectionOutcome& outcome, const TextSink& put) {
    return write_element(outcome, ElementForm::line, put);
}

}  // namespace sondo
