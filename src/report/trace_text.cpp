#include "report/trace_text.hpp"

#include <algorithm>
#include <cstdio>

#include "report/trace_fields.hpp"

namespace sondo {

namespace {

std::size_t label_width() {
    std::size_t width = 0;
    for (const auto& field : hop_fields()) width = std::max(width, field.label.size());
    return width + 2;
}

void append_line(std::string& out, std::string_view label, std::string_view value) {
    static const std::size_t width = label_width();
    out += "  ";
    out += label;
    out.append(width - label.size(), ' ');
    out += value;
    out += '\n';
}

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
};

}  // namespace

std::string format_trace(const InspectionTrace& trace) {
    if (trace.hops.empty()) return {};
    std::string out = "Trace:\n";
    for (std::size_t i = 0; i < trace.hops.size(); ++i) {
        out += "\nHop " + std::to_string(i + 1) + '\n';
        for (const auto& field : hop_fields()) std::visit(AppendValue{out, field.label}, field.value(trace.hops[i]));
    }
    return out;
}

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
