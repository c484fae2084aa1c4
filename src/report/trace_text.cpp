/*
 * Writes a trace as plain text to follow a report. format_trace first puts down an aligned table
 * of the hops, then walks hop_fields() for each hop and hands every labelled value to AppendValue,
 * which turns it into no line, one line or several through append_line. The label column takes its
 * width from the same field table, so a new field needs no change here.
 */
#include "report/trace_text.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "report/trace_fields.hpp"

namespace sondo {

namespace {

// The longest label plus two spaces: "response head bytes" has 19 characters, which makes the
// column 21 wide.
std::size_t label_width() {
    std::size_t width = 0;
    for (const auto& field : hop_fields()) width = std::max(width, field.label.size());
    return width + 2;
}

void append_line(std::string& out, std::string_view label, std::string_view value) {
    static const std::size_t width = label_width();
    out += "  ";
    out += label;
    // The subtraction is unsigned, so a label must not be longer than the column. Labels from the
    // table fit by construction, and the " header" label built for interim heads fits because
    // "interim" is short.
    out.append(width - label.size(), ' ');
    out += value;
    out += '\n';
}

// Visitor for FieldValue: std::visit needs an overload for each type the value can hold, so a new
// type needs one here. A blank or an empty list writes nothing.
struct AppendValue {
    std::string& out;
    std::string_view label;

    void operator()(std::monostate) const {}
    void operator()(const std::string& text) const { append_line(out, label, text); }
    void operator()(std::string_view text) const { append_line(out, label, text); }
    void operator()(std::int64_t number) const { append_line(out, label, std::to_string(number)); }
    void operator()(double milliseconds) const {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", milliseconds);
        append_line(out, label, text);
    }
    void operator()(bool yes) const { append_line(out, label, yes ? "yes" : "no"); }
    void operator()(const std::vector<std::string>& entries) const {
        for (const auto& entry : entries) append_line(out, label, entry);
    }
    void operator()(const NamedValues& pairs) const {
        for (const auto& [name, value] : pairs) append_line(out, label, name + ": " + value);
    }
    void operator()(const NameMap& map) const { (*this)(map.entries); }
    // Each head's status line under the label, its headers under "<label> header".
    void operator()(const HeadValues& heads) const {
        const std::string header_label = std::string(label) + " header";
        for (const auto& head : heads) {
            // A head without a reason gives "103" alone, with no space after it.
            append_line(out, label,
                        head.reason.empty() ? std::to_string(head.status_code)
                                            : std::to_string(head.status_code) + ' ' + head.reason);
            for (const auto& [name, value] : head.headers) append_line(out, header_label, name + ": " + value);
        }
    }
};

std::string milliseconds_text(std::int64_t microseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f ms", static_cast<double>(microseconds) / 1000.0);
    return text;
}

// One line per hop before the blocks: number, status, HTTP version, address,
// total time and URL in aligned columns, so that a chain reads at a glance.
void append_summary(std::string& out, const std::vector<HopTrace>& hops) {
    constexpr std::size_t kColumns = 6;
    std::vector<std::array<std::string, kColumns>> rows;
    rows.reserve(hops.size());
    for (std::size_t i = 0; i < hops.size(); ++i) {
        const HopTrace& hop = hops[i];
        // A status code wins even when the hop also has an error; "failed" is for an error without
        // a status, "-" for neither.
        std::string status = hop.status_code != 0 ? std::to_string(hop.status_code) : hop.error ? "failed" : "-";
        std::string version = hop.http_version.empty() ? "-" : "HTTP/" + escape_bytes(hop.http_version);
        std::string address = "-";
        if (!hop.remote_address.empty()) {
            // Only an IPv6 address contains a colon; the brackets keep its colons apart from the
            // one before the port.
            const bool ipv6 = hop.remote_address.find(':') != std::string::npos;
            address = ipv6 ? '[' + escape_bytes(hop.remote_address) + ']' : escape_bytes(hop.remote_address);
            if (hop.remote_port != 0) address += ':' + std::to_string(hop.remote_port);
        }
        rows.push_back({std::to_string(i + 1), std::move(status), std::move(version), std::move(address),
                        milliseconds_text(hop.timings.total_us), escape_bytes(hop.url)});
    }
    std::array<std::size_t, kColumns> widths{};
    // Widths need every row, so the rows are built in full before any is written.
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < kColumns; ++c) widths[c] = std::max(widths[c], row[c].size());
    }
    // Numbers line up on the right, words on the left; the URL ends the line.
    constexpr std::array<bool, kColumns> kRightAligned{true, false, false, false, true, false};
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < kColumns; ++c) {
            // Cannot wrap, since widths holds the maximum of the column. With ten hops the first
            // column is 2 wide and hop 1 gets one space before it. The last column gets no
            // padding, so lines do not end in spaces.
            const std::size_t pad = c + 1 < kColumns ? widths[c] - row[c].size() : 0;
            out += "  ";
            if (kRightAligned[c]) out.append(pad, ' ');
            out += row[c];
            if (!kRightAligned[c]) out.append(pad, ' ');
        }
        out += '\n';
    }
}

}  // namespace

std::string format_trace(const InspectionTrace& trace) {
    if (trace.hops.empty()) return {};
    std::string out = "Trace:\n";
    append_summary(out, trace.hops);
    for (std::size_t i = 0; i < trace.hops.size(); ++i) {
        out += "\nHop " + std::to_string(i + 1) + '\n';
        for (const auto& field : hop_fields()) {
            if (field.label.empty()) continue;  // JSON's alone
            std::visit(AppendValue{out, field.label}, field.value(trace.hops[i]));
        }
    }
    return out;
}

// The longer ending is tested first because it also ends in a single newline. "a" needs two
// newlines, "a\n" one, "a\n\n" none; an empty report gets one.
std::string_view trace_section_gap(std::string_view report_end) {
    if (report_end.ends_with("\n\n")) return "";
    if (report_end.empty() || report_end.ends_with('\n')) return "\n";
    return "\n\n";
}

void append_trace_section(std::string& report, const InspectionTrace& trace) {
    if (trace.hops.empty()) return;
    report += trace_section_gap(report);
    report += format_trace(trace);
}

}  // namespace sondo
