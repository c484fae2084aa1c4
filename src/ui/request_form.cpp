#include "ui/request_form.hpp"

#include <string>
#include <string_view>

#include <array>

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "engine/targets.hpp"
#include "ui/list_view.hpp"
#include "ui/request_worker.hpp"
#include "ui/url_field.hpp"

namespace sondo {

namespace {

constexpr float kItemGap = 10.0F;
constexpr float kUrlFieldWidth = 500.0F;
constexpr float kListGap = 4.0F;
constexpr float kListInnerGap = 2.0F;

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Rewrites the field's live buffer from `before` to `after`, touching only the
// part that differs, so the cursor stays where the user was typing.
void replace_text(ImGuiInputTextCallbackData& data, const std::string& before, const std::string& after) {
    std::size_t prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) ++prefix;
    while (prefix > 0 && prefix < after.size() && is_continuation_byte(after[prefix])) --prefix;
    std::size_t suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    while (suffix > 0 && is_continuation_byte(after[after.size() - suffix])) --suffix;
    data.DeleteChars(static_cast<int>(prefix), static_cast<int>(before.size() - prefix - suffix));
    data.InsertChars(static_cast<int>(prefix), after.data() + prefix, after.data() + after.size() - suffix);
}

// Runs inside the field on every edit by the user, so the field, url_text and
// previous_url_text all hold the normalised text when the frame goes on.
int on_url_edit(ImGuiInputTextCallbackData* data) {
    auto& state = *static_cast<AppState*>(data->UserData);
    const std::string typed(data->Buf, static_cast<std::size_t>(data->BufTextLen));
    if (typed == state.previous_url_text) return 0;
    NormalizedUrlText normalized = normalize_url_text(typed);
    if (normalized.ssl_on) state.ssl_on = *normalized.ssl_on;
    if (normalized.text != typed) replace_text(*data, typed, normalized.text);
    state.previous_url_text = std::move(normalized.text);
    return 0;
}

bool enter_pressed() {
    return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
           ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
}

bool request_button(bool loading) {
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(255, 255, 255, 255));
    ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(0, 0, 0, 255));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, IM_COL32(0, 0, 0, 255));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, IM_COL32(0, 0, 0, 255));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0F);
    ImGui::BeginDisabled(loading);
    // "###request" keeps one identity while the label changes.
    const bool clicked = ImGui::Button(loading ? "Loading...###request" : "Request###request");
    ImGui::EndDisabled();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(4);
    return clicked;
}

// The form's items in Tab order; "###request" is the button under either label.
constexpr std::array<const char*, 7> kTabOrder{"##url", "SSL", "Post", "Redirect", "All", "Trace", "###request"};

// Tab and Shift+Tab walk the whole form (this version of Dear ImGui tabs
// through text fields only), with the toolkit's focus frame on the item.
// Returns true when the URL field is to take the keyboard.
bool handle_tab(const AppState& state) {
    ImGuiContext& g = *GImGui;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImGuiIO& io = ImGui::GetIO();
    if (io.KeyCtrl || !ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Tab))) return false;
    // A field elsewhere (the result area) keeps its keys until Escape.
    if (g.ActiveId != 0 && g.ActiveIdWindow != nullptr && g.ActiveIdWindow->RootWindow != window) return false;
    std::array<ImGuiID, kTabOrder.size()> ids{};
    for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = window->GetID(kTabOrder[i]);
    const ImGuiID current = g.ActiveId == ids[0] ? ids[0] : g.NavId;
    const int count = static_cast<int>(ids.size()) - (state.loading ? 1 : 0);  // a disabled button is skipped
    int index = -1;
    for (int i = 0; i < count; ++i)
        if (ids[static_cast<std::size_t>(i)] == current) index = i;
    const int step = io.KeyShift ? -1 : 1;
    const int next = index < 0 ? (step > 0 ? 0 : count - 1) : (index + step + count) % count;
    if (next == 0) return true;
    if (g.ActiveId == ids[0]) ImGui::ClearActiveID();
    ImGui::FocusWindow(window);
    ImGui::SetFocusID(ids[static_cast<std::size_t>(next)], window);
    g.NavDisableHighlight = false;
    g.NavDisableMouseHover = true;
    return false;
}

}  // namespace

void draw_request_form(AppState& state) {
    if (handle_tab(state) || state.focus_url_pending) {
        ImGui::FocusWindow(ImGui::GetCurrentWindow());
        ImGui::SetKeyboardFocusHere();
        state.focus_url_pending = false;
    }
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(kItemGap, ImGui::GetStyle().ItemSpacing.y));
    const float row_top = ImGui::GetCursorPosY();

    ImGui::PushFont(state.text_styles.heading);
    const float row_height = ImGui::GetFrameHeight();  // the URL field is the tallest item
    ImGui::SetNextItemWidth(kUrlFieldWidth);
    ImGui::PushItemFlag(ImGuiItemFlags_NoTabStop, true);  // Tab is handle_tab's
    // In list mode the targets are the pasted lines below.
    ImGui::BeginDisabled(state.list_mode);
    ImGui::InputText("##url", &state.url_text, ImGuiInputTextFlags_CallbackEdit, on_url_edit, &state);
    ImGui::EndDisabled();
    ImGui::PopItemFlag();
    ImGui::PopFont();
    // A single-line field gives up focus on Enter.
    if (ImGui::IsItemDeactivated() && enter_pressed() && !state.list_mode) start_request(state);

    const float item_top = row_top + (row_height - ImGui::GetFrameHeight()) * 0.5F;
    const auto next_item = [item_top] {
        ImGui::SameLine();
        ImGui::SetCursorPosY(item_top);
    };
    next_item();
    ImGui::Checkbox("SSL", &state.ssl_on);
    next_item();
    ImGui::Checkbox("Post", &state.post_on);
    next_item();
    ImGui::Checkbox("Redirect", &state.redirect_on);
    next_item();
    ImGui::Checkbox("All", &state.all_on);
    next_item();
    ImGui::Checkbox("Trace", &state.trace_on);
    next_item();
    if (request_button(state.loading || state.list.running.has_value())) {
        if (state.list_mode) {
            start_list(state);
        } else {
            start_request(state);
        }
    }
    // One URL, or many pasted in the central area. Closer to the button than
    // the switches are to each other, so the row fits 960 points with the
    // wider "Loading..." label too.
    ImGui::SameLine(0, kListGap);
    ImGui::SetCursorPosY(item_top);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemInnerSpacing, ImVec2(kListInnerGap, ImGui::GetStyle().ItemInnerSpacing.y));
    if (ImGui::Checkbox("List", &state.list_mode) && !state.list_mode) state.list.opened.reset();
    ImGui::PopStyleVar();

    ImGui::PopStyleVar();
    ImGui::SetCursorPosY(row_top + row_height);
}

std::vector<RequestOptions> build_requests(const AppState& state) {
    std::vector<RequestOptions> requests;
    for (std::string& target : expand_targets(state.url_text, state.all_on)) {
        RequestOptions options;
        options.url = std::move(target);
        options.use_tls = state.ssl_on;
        options.is_post = state.post_on;
        options.follow_redirects = state.redirect_on;
        options.record_trace = state.trace_on;
        requests.push_back(std::move(options));
    }
    return requests;
}

void start_request(AppState& state) {
    if (state.loading) return;
    state.loading = true;
    state.result_text = "Requesting...";
    ++state.result_replacements;
    state.shown.reset();
    state.result_cut = false;
    std::vector<RequestOptions> requests = build_requests(state);
    // The views draw from the trace whether or not the report shows it.
    state.trace_for_views_only = !state.trace_on;
    for (RequestOptions& request : requests) request.record_trace = true;
    RunningWorker worker = launch_worker(std::move(requests), state.http_client);
    state.result_receiver = std::move(worker.receiver);
    state.worker = std::move(worker.thread);
}

}  // namespace sondo
