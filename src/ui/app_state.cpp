#include "ui/app_state.hpp"

#include <imgui.h>

#include "ui/request_form.hpp"
#include "ui/result_view.hpp"
#include "ui/window_centring.hpp"

namespace sondo {

namespace {

constexpr float kTopPanelHeight = 60.0F;
constexpr float kBottomPanelHeight = 30.0F;
constexpr float kFormMargin = 10.0F;
constexpr const char* kRightsNotice = "\u00A9 2026 The sondo developers";
constexpr ImU32 kNoticeColour = IM_COL32(160, 160, 160, 255);

// Panels are plain windows pinned to the main viewport: no title, no moving,
// no resizing, no scrolling of their own.
constexpr ImGuiWindowFlags kPanelFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollWithMouse |
                                         ImGuiWindowFlags_NoBringToFrontOnFocus;

void begin_panel(const char* id, ImVec2 position, ImVec2 size) {
    ImGui::SetNextWindowPos(position);
    ImGui::SetNextWindowSize(size);
    ImGui::Begin(id, nullptr, kPanelFlags);
}

// Drawn over everything, so the panel's own padding does not clip it.
void separator_at(float y, float x, float width) {
    ImGui::GetForegroundDrawList()->AddLine(ImVec2(x, y), ImVec2(x + width, y), ImGui::GetColorU32(ImGuiCol_Separator));
}

void draw_rights_notice(ImFont* font) {
    ImGui::BeginChild("notice", ImVec2(0, 0), false, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PushFont(font);
    const ImVec2 available = ImGui::GetContentRegionAvail();
    const ImVec2 text = ImGui::CalcTextSize(kRightsNotice);
    const ImVec2 origin = ImGui::GetCursorPos();
    ImGui::SetCursorPos(ImVec2(origin.x + (available.x - text.x) * 0.5F, origin.y + (available.y - text.y) * 0.5F));
    ImGui::PushStyleColor(ImGuiCol_Text, kNoticeColour);
    ImGui::TextUnformatted(kRightsNotice);
    ImGui::PopStyleColor();
    ImGui::PopFont();
    ImGui::EndChild();
}

}  // namespace

std::unique_ptr<AppState> create_app_state(ImGuiIO& io, SharedHttpClient http_client) {
    auto state = std::make_unique<AppState>();
    state->text_styles = install_text_styles(io);
    state->http_client = std::move(http_client);
    return state;
}

void poll_worker(AppState& state) {
    if (!state.result_receiver) return;
    std::optional<WorkerMessage> message = state.result_receiver->try_receive();
    if (!message) return;
    state.result_text = compose_result_text(*message);
    ++state.result_replacements;
    state.loading = false;
    state.result_receiver.reset();
}

void AppState::update_frame(GuiContext& context) {
    if (center_pending) {
        if (const auto position = centred_window_position(context.window_geometry())) context.move_window(*position);
        center_pending = false;  // tried on the first frame only
    }
    poll_worker(*this);
    if (loading) context.request_repaint();  // the poll above only runs on frames

    const ImGuiViewport& viewport = *ImGui::GetMainViewport();
    const ImVec2 origin = viewport.WorkPos;
    const ImVec2 size = viewport.WorkSize;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0F);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0F);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1.0F, 1.0F));  // the bottom panel is 30 high

    begin_panel("top_panel", origin, ImVec2(size.x, kTopPanelHeight));
    separator_at(origin.y + kTopPanelHeight - 1.0F, origin.x, size.x);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + kFormMargin);
    draw_request_form(*this);
    ImGui::End();

    const float bottom_top = origin.y + size.y - kBottomPanelHeight;
    begin_panel("bottom_panel", ImVec2(origin.x, bottom_top), ImVec2(size.x, kBottomPanelHeight));
    separator_at(bottom_top, origin.x, size.x);
    draw_rights_notice(text_styles.small);
    ImGui::End();

    const float central_height = size.y - kTopPanelHeight - kBottomPanelHeight;
    begin_panel("central_panel", ImVec2(origin.x, origin.y + kTopPanelHeight),
                ImVec2(size.x, central_height > 0.0F ? central_height : 0.0F));
    draw_result_view(result_text, result_replacements, text_styles.monospace);
    ImGui::End();

    ImGui::PopStyleVar(3);
}

}  // namespace sondo
