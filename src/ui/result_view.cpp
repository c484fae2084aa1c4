#include "ui/result_view.hpp"

#include <algorithm>
#include <string_view>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "engine/masked_target.hpp"
#include "report/text_report.hpp"
#include "report/trace_text.hpp"
#include "ui/large_body.hpp"

namespace sondo {

namespace {

struct ComposeText {
    std::string operator()(const WorkerErrorText& error) const { return error.text; }
    std::string operator()(const WorkerResults& message) const { return compose_outcomes_text(message.outcomes); }
};

// One pass over the text; a tab takes the four cells Dear ImGui gives it.
void measure(std::string_view text, ResultTextLayout& layout) {
    layout.lines = 1;
    layout.columns = 0;
    std::size_t column = 0;
    for (const char c : text) {
        if (c == '\n') {
            layout.columns = std::max(layout.columns, column);
            column = 0;
            ++layout.lines;
        } else if (c == '\t') {
            column += 4;
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++column;
        }
    }
    layout.columns = std::max(layout.columns, column);
    layout.size = text.size();
    ++layout.measures;
}

std::string cut_line(std::size_t shown, std::size_t whole, bool more_to_show) {
    return "[Body cut after " + std::to_string(shown) + " of " + std::to_string(whole) +
           " bytes: " + (more_to_show ? "\"Show all\" shows all of it]" : "the history kept no more of it]");
}

}  // namespace

std::string masked_requested_url(const InspectionOutcome& outcome) {
    return (outcome.options.use_tls ? "https://" : "http://") + mask_target_password(outcome.options.url);
}

std::string failure_line(const InspectionOutcome& outcome) {
    return "Request failed for " + masked_requested_url(outcome) + ": " +
           (outcome.result ? std::string() : outcome.result.error().message());
}

namespace {

// The reports as compose_outcomes_text lists them, each written by `report_of`.
template <class ReportOf>
std::string compose_with(const std::vector<InspectionOutcome>& outcomes, ReportOf report_of) {
    std::vector<const InspectionOutcome*> results;
    for (const InspectionOutcome& outcome : outcomes)
        if (outcome.result) results.push_back(&outcome);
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

}  // namespace

std::string compose_outcomes_text(const std::vector<InspectionOutcome>& outcomes) {
    // With "Trace" each report is followed by the console's --verbose section.
    return compose_with(outcomes, [](const InspectionOutcome& outcome) {
        std::string report = format_report(*outcome.result);
        if (outcome.options.record_trace) append_trace_section(report, outcome.trace);
        return report;
    });
}

BatchText compose_batch_text(const ShownBatch& batch, std::size_t body_limit) {
    BatchText composed;
    const InspectionOutcome* first = batch.outcomes.data();
    composed.text = compose_with(batch.outcomes, [&](const InspectionOutcome& outcome) {
        const std::size_t index = static_cast<std::size_t>(&outcome - first);
        const std::string& body = outcome.result->body;
        const std::size_t received =
            index < batch.received_body_sizes.size() ? batch.received_body_sizes[index] : body.size();
        std::string report;
        if (body.size() > body_limit) {
            const InspectionResult cut = with_body_cut(*outcome.result, body_limit);
            report = format_report(cut) + "\n" + cut_line(cut.body.size(), received, true);
            composed.cut = true;
        } else {
            report = format_report(*outcome.result);
            if (received > body.size()) report += "\n" + cut_line(body.size(), received, false);
        }
        if (outcome.options.record_trace) append_trace_section(report, outcome.trace);
        return report;
    });
    return composed;
}

std::string compose_result_text(const WorkerMessage& message) { return std::visit(ComposeText{}, message); }

void draw_result_view(std::string& result_text, std::uint64_t replacements, ResultTextLayout& layout, ImFont* monospace,
                      float width) {
    // Dear ImGui's multi-line field cannot wrap, so long lines are reached by
    // scrolling sideways instead.
    ImGui::BeginChild("result_scroll", ImVec2(width, 0), false, ImGuiWindowFlags_HorizontalScrollbar);
    ImGui::PushFont(monospace);
    const ImVec2 available = ImGui::GetContentRegionAvail();
    // Big enough for every character, so the scroll area around it does the
    // scrolling and the field never scrolls by itself.
    if (layout.replacements != replacements || layout.size != result_text.size()) {
        measure(result_text, layout);
        layout.replacements = replacements;
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    const float text_height =
        static_cast<float>(layout.lines) * ImGui::GetTextLineHeight() + style.FramePadding.y * 2 + style.ScrollbarSize;
    const float text_width =
        static_cast<float>(layout.columns + 1) * ImGui::GetFont()->GetCharAdvance(L'M') +  // + the cursor
        style.FramePadding.x * 2;
    ImGui::PushID(static_cast<int>(replacements & 0x7FFFFFFF));
    if (ImGui::InputTextMultiline("##result", &result_text,
                                  ImVec2(std::max(available.x, text_width), std::max(available.y, text_height))))
        measure(result_text, layout);  // an edit of the same size can still add a line
    ImGui::PopID();
    ImGui::PopFont();
    ImGui::EndChild();
}

}  // namespace sondo
