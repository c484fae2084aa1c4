#include "ui/result_view.hpp"

#include <algorithm>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "cli/report.hpp"

namespace sondo {

namespace {

struct ComposeText {
    std::string operator()(const WorkerErrorText& error) const { return error.text; }

    std::string operator()(const WorkerResults& message) const {
        const auto& results = message.results;
        if (results.size() == 1) return format_report(results.front());
        std::string text;
        for (std::size_t i = 0; i < results.size(); ++i) {
            if (i > 0) text += "\n\n";
            text += report_block_header(i + 1);
            text += format_report(results[i]);
        }
        return text;
    }
};

}  // namespace

std::string compose_result_text(const WorkerMessage& message) {
    return std::visit(ComposeText{}, message);
}

void draw_result_view(std::string& result_text, std::uint64_t replacements, ImFont* monospace) {
    ImGui::BeginChild("result_scroll", ImVec2(0, 0), false, ImGuiWindowFlags_None);
    ImGui::PushFont(monospace);
    const ImVec2 available = ImGui::GetContentRegionAvail();
    // Tall enough for every line, so the scroll area around it does the
    // scrolling and the field never scrolls vertically by itself.
    const auto lines = static_cast<float>(std::count(result_text.begin(), result_text.end(), '\n') + 1);
    const float text_height = lines * ImGui::GetTextLineHeight() + ImGui::GetStyle().FramePadding.y * 2 +
                              ImGui::GetStyle().ScrollbarSize;
    ImGui::PushID(static_cast<int>(replacements & 0x7FFFFFFF));
    ImGui::InputTextMultiline("##result", &result_text, ImVec2(available.x, std::max(available.y, text_height)));
    ImGui::PopID();
    ImGui::PopFont();
    ImGui::EndChild();
}

}  // namespace sondo
