/*
 * Renders an inspection result as the plain text report. format_report appends the sections in a
 * fixed order, leaving out those with nothing to show, and passes addresses, URLs, headers and
 * body through append_visible while fixed labels go in directly. append_numbered_report puts such
 * reports under numbered headers in one growing text.
 */
#include "cli/report.hpp"

#include <string_view>
#include <vector>

#include "cli/visible_text.hpp"
#include "web/unicode_text.hpp"

namespace sondo {

namespace {

// One entry stays on the label's line; several go one per line below it.
void append_address_section(std::string& out, std::string_view label,
                            const std::vector<std::string>& entries) {
    // An empty list leaves no label and no blank line behind.
    if (entries.empty()) return;
    out += label;
    if (entries.size() == 1) {
        out += ' ';
        append_visible(out, entries.front(), TextLayout::lines);
        out += '\n';
    } else {
        out += '\n';
        for (const auto& entry : entries) {
            append_visible(out, entry, TextLayout::lines);
            out += '\n';
        }
    }
    out += '\n';
}

}  // namespace

std::string format_report(const InspectionResult& result) {
    std::string out;
    out += "Your requested address is: ";
    append_visible(out, result.requested_url, TextLayout::lines);
    out += '\n';
    if (result.final_url != result.requested_url) {
        out += "Final URL (after redirects): ";
        append_visible(out, result.final_url, TextLayout::lines);
        out += '\n';
    }
    out += '\n';

    append_address_section(out, "Your IP(s):", result.client_ips);
    append_address_section(out, "Responded IP(s):", result.server_ips);

    out += "Responded status code: ";
    out += std::to_string(result.status_code);
    out += "\n\n";

    // The map's own order, unsorted: the JSON document is where names are sorted.
    if (!result.headers.empty()) {
        out += "Responded headers:\n";
        for (const auto& [name, value] : result.headers) {
            append_visible(out, name, TextLayout::one_line);  // a name has no lines
            out += ": ";
            append_visible(out, value, TextLayout::lines);
            out += '\n';
        }
        out += '\n';
    }

    // Trimming serves only this test: a body of nothing but white space is left out, but any other
    // is shown with its own leading and trailing white space. No line feed is added after it, so
    // the report ends as the body does.
    if (!trim_white_space(result.body).empty()) {
        out += "Responded source code:\n";
        append_visible(out, result.body, TextLayout::lines);
    }
    return out;
}

std::string report_block_header(std::size_t number) {
    return "========== Request " + std::to_string(number) + " ==========\n\n";
}

// Numbers count from 1. From the second on, two line feeds come first, because the report before
// may end in a body without one; number 2 thus adds "\n\n========== Request 2 ==========\n\n" and
// then its report.
void append_numbered_report(std::string& text, std::size_t number, const InspectionResult& result) {
    if (number > 1) text += "\n\n";
    text += report_block_header(number);
    text += format_report(result);
}

}  // namespace sondo
