/*
 * Keeps the window's batches newest first and draws them as selectable rows. Adding a batch cuts
 * the large bodies of the one it moves off the front, so among the entries the newest alone has
 * them whole. Drawing reads the entries without changing them and hands the clicked batch back to
 * the caller.
 */
#include "ui/inspection_history.hpp"

#include <string>

#include <imgui.h>

#include "ui/large_body.hpp"
#include "ui/result_summary.hpp"
#include "ui/status_badge.hpp"

namespace sondo {

void InspectionHistory::add(std::shared_ptr<const ShownBatch> batch) {
    // Only the newest batch keeps its large bodies whole, for "Show all".
    if (!entries_.empty()) entries_.front() = kept_for_history(std::move(entries_.front()));
    entries_.push_front(std::move(batch));
    // One batch goes in per call, so dropping one is enough: the 101st pushes out the oldest.
    if (entries_.size() > kCapacity) entries_.pop_back();
}

std::shared_ptr<const ShownBatch> draw_history_rows(const InspectionHistory& history,
                                                    const std::shared_ptr<const ShownBatch>& shown) {
    std::shared_ptr<const ShownBatch> clicked;
    if (history.entries().empty()) ImGui::TextDisabled("No requests yet");
    int index = 0;
    for (const auto& batch : history.entries()) {
        // The selectables share the label "##row"; the index keeps their ids apart.
        ImGui::PushID(index++);
        const ImVec2 row_start = ImGui::GetCursorPos();
        // The selectable spans the row; the badge and text are drawn over it.
        if (ImGui::Selectable("##row", batch == shown, ImGuiSelectableFlags_AllowItemOverlap,
                              ImVec2(0, ImGui::GetTextLineHeight() + 2)))
            clicked = batch;
        ImGui::SetCursorPos(row_start);
        ImGui::TextUnformatted(batch->time.c_str());
        ImGui::SameLine();
        // front() needs a batch with at least one outcome.
        draw_status_badge(batch->outcomes.front());
        ImGui::SameLine();
        std::string label = outcome_url(batch->outcomes.front());
        // Three outcomes read as the first URL and " (+2)".
        if (batch->outcomes.size() > 1) label += " (+" + std::to_string(batch->outcomes.size() - 1) + ")";
        ImGui::TextUnformatted(label.c_str());
        ImGui::PopID();
    }
    return clicked;
}

}  // namespace sondo
