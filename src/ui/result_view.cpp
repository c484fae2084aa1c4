#include "ui/result_view.hpp"

#include <algorithm>
#include <string_view>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "cli/masked_target.hpp"
#include "report/text_report.hpp"
#include "report/trace_text.hpp"

namespace sondo {

namespace {

struct ComposeText {
    std::string operator()(const WorkerErrorText& error) const { return error.text; }
    std::string operator()(const WorkerResults& message) const { return compose_outcomes_text(message.outcomes); }
};

struct TextExtent {
    std::size_t lines = 1;
    std::size_t columns = 0;  // of the widest line, in monospace cells
};

// One pass over the text; a tab takes the four cells Dear ImGui gives it.
TextExtent measure(std::string_view text) {
    TextExtent extent;
    std::size_t column = 0;
    for (const char c : text) {
        if (c == '\n') {
            extent.columns = std::max(extent.columns, column);
            column = 0;
            ++extent.lines;
        } else if (c == '\t') {
            column += 4;
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++column;
        }
    }
    extent.columns = std::max(extent.columns, column);
    return extent;
}

}  // namespace

std::string masked_requested_url(const InspectionOutcome& outcome) {
    return (outcome.options.use_tls ? "https://" : "http://") + mask_target_password(outcome.options.url);
}

std::string failure_line(const InspectionOutcome& outcome) {
    return "Request failed for " + masked_requested_url(outcome) + ": " +
           (outcome.result ? std::string() : outcome.result.error());
}

std::string compose_outcomes_text(const std::vector<InspectionOutcome>& outcomes) {
    std::vector<const InspectionOutcome*> results;
    for (const InspectionOutcome& outcome : outcomes)
        if (outcome.result) results.push_back(&outcome);
    // With "Trace" each report is followed by the console's --verbose section.
    const auto report_of = [](const InspectionOutcome& outcome) {
        std::string report = format_report(*outcome.result);
        if (outcome.options.record_trace) append_trace_section(report, outcome.trace);
        return report;
    };
    std::string text;
    if (results.empty()) {
        text = kAllRequestsFailed;
    } else if (results.size() == 1) {
        text = report_of(*results.front());
    } else {
        for (std::size_t i = 0; i < results.size(); ++i) append_numbered_block(text, i + 1, report_of(*results[i]));
    }
    // The causes come after what succeeded; standard error still has its lines.
    bool first_failure = true;
    for (const InspectionOutcome& outcome : outcomes) {
        if (outcome.result) continue;
        text += first_failure && !results.empty() ? "\n\n" : "\n";
        first_failure = false;
        text += failure_line(outcome);
        if (outcome.options.record_trace && !outcome.trace.hops.empty()) text += "\n" + format_trace(outcome.trace);
    }
    return text;
}

std::string compose_result_text(const WorkerMessage& message) {
    return std::visit(ComposeText{}, message);
}

void draw_result_view(std::string& result_text, std::uint64_t replacements, ImFont* monospace, float width) {
    // Dear ImGui's multi-line field cannot wrap, so long lines are reached by
    // scrolling sideways instead.
    ImGui::BeginChild("result_scroll", ImVec2(width, 0), false, ImGuiWindowFlags_HorizontalScrollbar);
    ImGui::PushFont(monospace);
    const ImVec2 available = ImGui::GetContentRegionAvail();
    // Big enough for every character, so the scroll area around it does the
    // scrolling and the field never scrolls by itself.
    const TextExtent extent = measure(result_text);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float text_height = static_cast<float>(extent.lines) * ImGui::GetTextLineHeight() + style.FramePadding.y * 2 +
                              style.ScrollbarSize;
    const float text_width = static_cast<float>(extent.columns + 1) * ImGui::GetFont()->GetCharAdvance(L'M') +  // + the cursor
                             style.FramePadding.x * 2;
    ImGui::PushID(static_cast<int>(replacements & 0x7FFFFFFF));
    ImGui::InputTextMultiline("##result", &result_text,
                              ImVec2(std::max(available.x, text_width), std::max(available.y, text_height)));
    ImGui::PopID();
    ImGui::PopFont();
    ImGui::EndChild();
}

}  // namespace sondo
