#include "report/json_document.hpp"

#include <new>
#include <string_view>

#include "engine/masked_target.hpp"
#include "engine/too_large.hpp"
#include "report/address_report.hpp"
#include "report/json_fields.hpp"
#include "report/json_writer.hpp"

namespace sondo {

namespace {

enum class ElementForm { array_element, line };

// The members in the order of their names, as every object of the document
// has them. The body is not written here: write_result_json leaves its slot
// empty. With `as_failure` a result is written as the failure it becomes when
// its output does not fit in memory.
void write_outcome(JsonWriter& writer, const InspectionOutcome& outcome, ElementForm form, bool as_failure) {
    writer.begin_object();
    const bool success = outcome.result && !as_failure;
    if (!success) {
        const InspectionError error = outcome.result ? body_too_large(*outcome.result) : outcome.result.error();
        writer.key("error");
        writer.string(error.message());
        // The lines are read by programs: what failed, apart from its words.
        if (form == ElementForm::line) {
            writer.key("error_kind");
            writer.string(failure_kind_name(error.kind));
        }
    }
    if (form == ElementForm::line) {
        writer.key("index");
        writer.integer(static_cast<std::int64_t>(outcome.position));
    }
    writer.key("requested_url");
    writer.string(mask_target_password(outcome.options.url));
    if (success) {
        writer.key("response");
        write_result_json(writer, *outcome.result);
    }
    // --verbose with --retry: the attempts before the last, oldest first.
    if (outcome.options.record_trace && !outcome.retries.empty()) {
        writer.key("retries");
        writer.begin_array();
        for (const RetryNote& note : outcome.retries) {
            writer.begin_object();
            writer.key("reason");
            writer.string(note.reason);
            writer.key("wait_ms");
            writer.integer(note.wait.count());
            writer.end_object();
        }
        writer.end_array();
    }
    // --verbose: the way it went, for a failure too.
    if (outcome.options.record_trace) {
        writer.key("trace");
        write_trace_json(writer, outcome.trace);
    }
    if (form == ElementForm::line && outcome.www_variant) {
        writer.key("variant");
        writer.string("www");
    }
    writer.end_object();
}

// An element's text with the body's slot empty, and where the body goes in
// it (npos: no body).
struct ElementText {
    std::string text;
    std::size_t body_at = std::string::npos;
};

ElementText element_text(const InspectionOutcome& outcome, ElementForm form, bool as_failure) {
    ElementText out;
    if (compares_addresses(outcome) && !as_failure) {
        // --each-address: the results are the addresses', bodies and all.
        out.text = address_comparison_element(outcome, form == ElementForm::line);
        return out;
    }
    out.text.reserve(2048);  // most elements without their body fit
    if (form == ElementForm::line) {
        JsonWriter writer(out.text, JsonWriter::Layout::compact);
        write_outcome(writer, outcome, form, as_failure);
    } else {
        // An element of the document's array: every line two spaces in.
        out.text = "  ";
        JsonWriter writer(out.text, JsonWriter::Layout::indented, 2);
        write_outcome(writer, outcome, form, as_failure);
    }
    if (outcome.result && !as_failure) {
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
    std::string escaped;
    for_each_slice(text, kTextSliceBytes, [&](std::string_view piece) {
        escaped.clear();
        append_json_escaped(escaped, piece);
        put(escaped);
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
