#include "ui/result_summary.hpp"

#include <array>
#include <cstdio>

#include <imgui.h>

#include "report/json_document.hpp"
#include "ui/result_view.hpp"
#include "ui/status_badge.hpp"

namespace sondo {

namespace {

constexpr ImU32 kDetailColour = IM_COL32(110, 110, 110, 255);

}  // namespace

std::string outcome_url(const InspectionOutcome& outcome) {
    return outcome.result ? outcome.result->final_url : masked_requested_url(outcome);
}

std::string size_text(std::size_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + " B";
    constexpr std::array<const char*, 3> kUnits{"KiB", "MiB", "GiB"};
    double value = static_cast<double>(bytes) / 1024.0;
    std::size_t unit = 0;
    while (value >= 1024.0 && unit + 1 < kUnits.size()) {
        value /= 1024.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}

std::string elapsed_text(std::chrono::microseconds elapsed) {
    const auto us = elapsed.count();
    char text[32];
    if (us < 1000) {
        std::snprintf(text, sizeof text, "%lld \u00B5s", static_cast<long long>(us));
    } else if (us < 1'000'000) {
        std::snprintf(text, sizeof text, "%.1f ms", static_cast<double>(us) / 1e3);
    } else {
        std::snprintf(text, sizeof text, "%.2f s", static_cast<double>(us) / 1e6);
    }
    return text;
}

std::string outcome_details(const InspectionOutcome& outcome) {
    std::string details;
    const auto add = [&details](const std::string& part) {
        if (part.empty()) return;
        if (!details.empty()) details += "  ";
        details += part;
    };
    if (!outcome.trace.http_version.empty()) add("HTTP/" + outcome.trace.http_version);
    if (outcome.trace.elapsed.count() > 0) add(elapsed_text(outcome.trace.elapsed));
    if (outcome.result) add(size_text(outcome.result->body.size()));
    return details;
}

std::string batch_json(const ShownBatch& batch) { return json_document(batch.outcomes) + "\n"; }

void draw_result_summary(const ShownBatch& batch) {
    int index = 0;
    for (const InspectionOutcome& outcome : batch.outcomes) {
        ImGui::PushID(index++);
        draw_status_badge(outcome);
        ImGui::SameLine();
        ImGui::TextUnformatted(outcome_url(outcome).c_str());
        if (const std::string details = outcome_details(outcome); !details.empty()) {
            ImGui::SameLine();
            ImGui::PushStyleColor(ImGuiCol_Text, kDetailColour);
            ImGui::TextUnformatted(details.c_str());
            ImGui::PopStyleColor();
        }
        ImGui::PopID();
    }
}

}  // namespace sondo
