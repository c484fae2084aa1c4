#include "ui/app_state.hpp"

#include <ctime>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "ui/large_body.hpp"
#include "ui/request_form.hpp"
#include "ui/result_summary.hpp"
#include "ui/result_view.hpp"
#include "ui/status_badge.hpp"
#include "ui/window_centring.hpp"

namespace sondo {

namespace {

constexpr float kTopPanelHeight = 60.0F;
constexpr float kBottomPanelHeight = 30.0F;
constexpr float kFormMargin = 10.0F;
constexpr const char* kRightsNotice = "\u00A9 2026 The sondo developers";
constexpr ImU32 kNoticeColour = IM_COL32(160, 160, 160, 255);
// From this width on the history has a column of its own; below it, it is a
// list that opens from the "History" button.
constexpr float kSideColumnMinWidth = 1200.0F;
constexpr float kHistoryColumnWidth = 340.0F;
constexpr float kHistoryPopupWidth = 560.0F;
constexpr float kHistoryPopupMaxHeight = 400.0F;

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

std::string time_of_day() {
    const std::time_t now = std::time(nullptr);
    char text[16] = "";
    // Only the GUI thread asks, so the shared buffer of localtime is safe here.
    if (const std::tm* local = std::localtime(&now)) std::strftime(text, sizeof text, "%H:%M:%S", local);
    return text;
}

// Ctrl+L takes the keyboard to the URL field; Escape takes it out of the
// result area (and any other field), so Tab starts from the form again.
// Ctrl+Enter runs the form from anywhere, Ctrl+1 to Ctrl+6 pick a view, and
// Escape cancels a running batch.
void handle_shortcuts(AppState& state) {
    const ImGuiIO& io = ImGui::GetIO();
    // The GLFW backend indexes keys by GLFW key code.
    if (io.KeyCtrl && ImGui::IsKeyPressed(GLFW_KEY_L, false)) state.focus_url_pending = true;
    if (io.KeyCtrl && (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                       ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false))) {
        if (state.list_mode) {
            start_list(state);
        } else {
            start_request(state);
        }
    }
    if (io.KeyCtrl)
        for (int digit = 0; digit < static_cast<int>(kResultViewNames.size()); ++digit)
            if (ImGui::IsKeyPressed(GLFW_KEY_1 + digit, false)) select_view(state.views, digit);
    const bool escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
    if (escape && (state.loading || state.list.running)) {
        cancel_request(state);
        cancel_list(state);
        return;
    }
    const ImGuiWindow* focused = GImGui->NavWindow;
    if (escape && focused && std::string_view(focused->RootWindow->Name) == "central_panel")
        ImGui::FocusWindow(nullptr);
}

// While a batch runs: what it is doing and the way to stop it.
void draw_running_bar(AppState& state) {
    if (ImGui::Button("Cancel")) cancel_request(state);
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::TextDisabled("Escape cancels too");
}

void draw_history_popup(AppState& state) {
    if (ImGui::Button("History")) ImGui::OpenPopup("history_popup");
    ImGui::SetNextWindowSizeConstraints(ImVec2(kHistoryPopupWidth, 0),
                                        ImVec2(kHistoryPopupWidth, kHistoryPopupMaxHeight));
    if (ImGui::BeginPopup("history_popup")) {
        if (auto clicked = draw_history_rows(state.history, state.shown)) {
            show_batch(state, std::move(clicked));
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
}

// The toolbar ("Copy JSON", and "History" when there is no side column) and
// one summary row per outcome, above the report text.
void draw_summary_area(AppState& state, float width, bool side_column) {
    const bool toolbar = state.shown || (!side_column && !state.history.entries().empty());
    if (!toolbar) return;
    const std::size_t rows = 1 + (state.shown ? state.shown->outcomes.size() : 0);
    const float height = static_cast<float>(rows) * ImGui::GetFrameHeightWithSpacing();
    ImGui::BeginChild("summary", ImVec2(width, height), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    if (state.shown) {
        if (ImGui::Button("Copy JSON")) ImGui::SetClipboardText(batch_json(*state.shown).c_str());
        if (!side_column) ImGui::SameLine();
    }
    if (!side_column) draw_history_popup(state);
    if (state.result_cut) {
        ImGui::SameLine();
        if (ImGui::Button("Show all")) show_all(state);
        ImGui::SameLine();
        // The field holds the cut text; the whole report still reaches the clipboard.
        if (ImGui::Button("Copy all")) ImGui::SetClipboardText(compose_outcomes_text(state.shown->outcomes).c_str());
    }
    if (state.shown) draw_result_summary(*state.shown);
    ImGui::EndChild();
}

void draw_history_column(AppState& state) {
    ImGui::BeginChild("history", ImVec2(0, 0), true);
    ImGui::TextUnformatted("History");
    ImGui::Separator();
    if (auto clicked = draw_history_rows(state.history, state.shown)) show_batch(state, std::move(clicked));
    ImGui::EndChild();
}

// The list's page, or the views of the row opened from it.
void draw_list_area(AppState& state) {
    const float width = ImGui::GetContentRegionAvail().x;
    if (!state.list.opened || !state.shown) {
        state.list.opened.reset();
        draw_list_page(state, width);
        return;
    }
    if (ImGui::Button("Back to the list")) {
        state.list.opened.reset();
        return;
    }
    ImGui::SameLine();
    draw_status_badge(state.shown->outcomes.front());
    ImGui::SameLine();
    ImGui::TextUnformatted(outcome_url(state.shown->outcomes.front()).c_str());
    draw_result_views(state.views, *state.shown, state.text_styles.monospace, width, [&state, width] {
        draw_result_view(state.result_text, state.result_replacements, state.result_layout, state.text_styles.monospace,
                         width);
    });
}

void draw_central_area(AppState& state) {
    if (state.list_mode) {
        draw_list_area(state);
        return;
    }
    const float available = ImGui::GetContentRegionAvail().x;
    const bool side_column = ImGui::GetMainViewport()->WorkSize.x >= kSideColumnMinWidth;
    const float main_width =
        side_column ? available - kHistoryColumnWidth - ImGui::GetStyle().ItemSpacing.x : available;
    ImGui::BeginGroup();
    if (state.loading) draw_running_bar(state);
    draw_summary_area(state, main_width, side_column);
    const auto draw_report = [&state, main_width] {
        draw_result_view(state.result_text, state.result_replacements, state.result_layout, state.text_styles.monospace,
                         main_width);
    };
    if (state.shown) {
        draw_result_views(state.views, *state.shown, state.text_styles.monospace, main_width, draw_report);
    } else {
        draw_report();
    }
    ImGui::EndGroup();
    if (side_column) {
        ImGui::SameLine();
        draw_history_column(state);
    }
}

}  // namespace

std::unique_ptr<AppState> create_app_state(ImGuiIO& io, std::shared_ptr<LockedHttpClient> http_client) {
    auto state = std::make_unique<AppState>();
    state->text_styles = install_text_styles(io);
    // Keyboard navigation: Space toggles the focused switch, Escape leaves.
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    state->http_client = std::move(http_client);
    return state;
}

void poll_worker(AppState& state) {
    if (!state.result_receiver) return;
    std::optional<WorkerMessage> message = state.result_receiver->try_receive();
    if (!message) return;
    state.loading = false;
    state.result_receiver.reset();
    const bool views_only = std::exchange(state.trace_for_views_only, false);
    if (auto* results = std::get_if<WorkerResults>(&*message)) {
        auto batch = std::make_shared<ShownBatch>(ShownBatch{time_of_day(), std::move(results->outcomes), {}});
        if (views_only) set_trace_aside(*batch);
        state.history.add(batch);
        show_batch(state, std::move(batch));
        return;
    }
    state.shown.reset();
    state.result_cut = false;
    state.result_text = compose_result_text(*message);
    ++state.result_replacements;
}

void cancel_request(AppState& state) {
    if (!state.loading) return;
    // Dropping the thread stops the batch and waits for it; nothing it had
    // is shown.
    state.worker = std::jthread();
    state.result_receiver.reset();
    state.loading = false;
    state.trace_for_views_only = false;
    state.result_text = kRequestCancelled;
    ++state.result_replacements;
}

void set_trace_aside(ShownBatch& batch) {
    batch.view_traces.clear();
    for (InspectionOutcome& outcome : batch.outcomes) {
        InspectionTrace& trace = batch.view_traces.emplace_back(std::move(outcome.trace));
        // What an untraced run keeps, and nothing more.
        outcome.trace = InspectionTrace{.http_version = trace.http_version, .elapsed = trace.elapsed};
        outcome.options.record_trace = false;
    }
}

void show_batch(AppState& state, std::shared_ptr<const ShownBatch> batch) {
    if (batch != state.shown) state.views.outcome = 0;
    state.views.cached_for = nullptr;
    state.views.body_whole = false;
    BatchText composed = compose_batch_text(*batch, kShownBodyLimit);
    state.result_text = std::move(composed.text);
    state.result_cut = composed.cut;
    ++state.result_replacements;
    state.shown = std::move(batch);
}

void show_all(AppState& state) {
    if (!state.shown) return;
    state.result_text = compose_batch_text(*state.shown, std::numeric_limits<std::size_t>::max()).text;
    state.result_cut = false;
    ++state.result_replacements;
}

void AppState::update_frame(GuiContext& context) {
    if (center_pending) {
        if (const auto position = centred_window_position(context.window_geometry())) context.move_window(*position);
        center_pending = false;  // tried on the first frame only
    }
    poll_worker(*this);
    poll_list(*this);
    handle_shortcuts(*this);
    if (loading || list.running) context.request_repaint();  // the poll above only runs on frames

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
    draw_central_area(*this);
    ImGui::End();

    ImGui::PopStyleVar(3);
}

}  // namespace sondo
