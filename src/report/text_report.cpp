/*
 * Renders a result as text in one pass over the field table, where each row's layout picks the
 * helper that appends its label and value to a shared string. That string goes to the sink just
 * before the body, and the body then follows on its own path without joining it. Network values
 * are written under the caller's `mode`, while labels are appended as they are.
 */
#include "report/text_report.hpp"

#include <string_view>

#include "report/result_fields.hpp"
#include "report/visible_text.hpp"
#include "web/unicode_text.hpp"

namespace sondo {

namespace {

void append_line(std::string& out, std::string_view label, std::string_view value, NetworkText mode) {
    out += label;
    out += ' ';
    append_network_text(out, value, TextLayout::lines, mode);
    out += '\n';
}

// One entry stays on the label's line; several go one per line below it.
void append_addresses(std::string& out, std::string_view label, const std::vector<std::string>& entries,
                      NetworkText mode) {
    // An empty list leaves no trace in the report: neither the label nor the closing empty line is
    // written.
    if (entries.empty()) return;
    out += label;
    if (entries.size() == 1) {
        out += ' ';
        append_network_text(out, entries.front(), TextLayout::lines, mode);
        out += '\n';
    } else {
        out += '\n';
        for (const auto& entry : entries) {
            append_network_text(out, entry, TextLayout::lines, mode);
            out += '\n';
        }
    }
    out += '\n';
}

void append_pairs(std::string& out, std::string_view label, const NamedValues& entries, NetworkText mode) {
    if (entries.empty()) return;
    out += label;
    out += '\n';
    for (const auto& [name, value] : entries) {
        append_network_text(out, name, TextLayout::one_line, mode);  // a name has no lines
        out += ": ";
        append_network_text(out, value, TextLayout::lines, mode);
        out += '\n';
    }
    out += '\n';
}

// Only strings and integers have a one-line text, for example 404 becomes "404"; other kinds give
// an empty one. A row with a line layout must therefore hold one of these two.
std::string text_of(const FieldValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    if (const auto* number = std::get_if<std::int64_t>(&value)) return std::to_string(*number);
    return {};
}

}  // namespace

void write_report(const InspectionResult& result, NetworkText mode, const TextSink& put) {
    std::string out;
    FieldValue previous;
    for (const ResultField& entry : result_fields()) {
        const std::string_view label = entry.field.label;
        FieldValue value = entry.field.value(result);
        switch (entry.layout) {
            case ReportLayout::absent: break;
            case ReportLayout::line: append_line(out, label, text_of(value), mode); break;
            case ReportLayout::line_if_changed:
                // `previous` still holds the row before, the requested URL. When both are equal,
                // only the empty line below is written.
                if (value != previous) append_line(out, label, text_of(value), mode);
                out += '\n';
                break;
            case ReportLayout::addresses:
                // The layout fixes the type expected here: `std::get` throws when a row pairs
                // `addresses` with a value that is not a list of strings.
                append_addresses(out, label, std::get<std::vector<std::string>>(value), mode);
                break;
            case ReportLayout::line_and_gap:
                append_line(out, label, text_of(value), mode);
                out += '\n';
                break;
            case ReportLayout::pairs: append_pairs(out, label, std::get<NameMap>(value).entries, mode); break;
            case ReportLayout::source:
                // A body of nothing but white space counts as blank, and then its label is left
                // out too.
                if (const auto text = std::get<std::string_view>(value); !trim_white_space(text).empty()) {
                    out += label;
                    out += '\n';
                    // What was gathered so far must go out before the body to keep the order;
                    // clearing it stops the final `put` from sending it twice.
                    put(out);
                    out.clear();
                    put_network_text(text, TextLayout::lines, mode, put);
                }
                break;
        }
        // This comes last because the switch still reads `value`; it runs for each row, `absent`
        // ones included.
        previous = std::move(value);
    }
    // Reached with text left when the body was blank; after a written body the string is empty and
    // no empty piece is sent.
    if (!out.empty()) put(out);
}

std::string format_report(const InspectionResult& result, NetworkText mode) {
    std::string out;
    write_report(result, mode, [&out](std::string_view piece) { out += piece; });
    return out;
}

std::string report_block_header(std::size_t number) {
    return "========== Request " + std::to_string(number) + " ==========\n\n";
}

void append_numbered_block(std::string& text, std::size_t number, std::string_view block) {
    // Block 1 starts directly with its header; block 2 is preceded by "\n\n", which separates it
    // from the text of block 1.
    if (number > 1) text += "\n\n";
    text += report_block_header(number);
    text += block;
}

}  // namespace sondo
