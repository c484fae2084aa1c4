/*
 * Turns an inspection outcome into a small coloured label drawn with ImGui. The outcome is reduced
 * twice: to a class, which picks the colour, and to a short text, which is the status code or a
 * word for the failure. draw_status_badge joins the two and passes them to draw_badge, which knows
 * nothing of outcomes. No state is kept between calls, but drawing needs a current ImGui window.
 */
#include "ui/status_badge.hpp"

#include <algorithm>

#include <imgui.h>

namespace sondo {

namespace {

constexpr float kBadgeMinWidth = 48.0F;

}  // namespace

StatusClass status_class(const InspectionOutcome& outcome) {
    // Tested before the status code is read: a failed outcome holds an error in place of a result.
    if (!outcome.result) return StatusClass::failure;
    return status_class_of(outcome.result->status_code);
}

StatusClass status_class_of(std::uint16_t status_code) {
    // Integer division keeps the hundreds: 404 / 100 is 4, a client error, while 101 gives 1 and
    // falls to other.
    switch (status_code / 100) {
        case 2: return StatusClass::success;
        case 3: return StatusClass::redirect;
        case 4: return StatusClass::client_error;
        case 5: return StatusClass::server_error;
        default: return StatusClass::other;
    }
}

std::uint32_t badge_colour(StatusClass status) {
    switch (status) {
        case StatusClass::success: return IM_COL32(46, 160, 67, 255);
        case StatusClass::redirect: return IM_COL32(56, 110, 210, 255);
        case StatusClass::client_error: return IM_COL32(214, 150, 0, 255);
        case StatusClass::server_error: return IM_COL32(205, 50, 50, 255);
        case StatusClass::other:
        case StatusClass::failure: break;
    }
    return IM_COL32(120, 120, 120, 255);
}

std::string_view failure_word(FailureKind kind) {
    switch (kind) {
        case FailureKind::name_resolution: return "DNS";
        case FailureKind::connect_refused: return "refused";
        case FailureKind::connect_timed_out:
        case FailureKind::time_limit: return "timeout";
        case FailureKind::unreachable: return "unreachable";
        case FailureKind::tls_handshake: return "TLS";
        case FailureKind::certificate: return "certificate";
        case FailureKind::protocol: return "protocol";
        case FailureKind::connection_lost: return "closed";
        case FailureKind::too_large: return "too large";
        case FailureKind::redirect: return "redirects";
        case FailureKind::proxy: return "proxy";
        case FailureKind::url: return "URL";
        case FailureKind::local_io: return "local";
        case FailureKind::other: break;
    }
    return "failed";
}

std::string badge_text(const InspectionOutcome& outcome) {
    if (!outcome.result) return std::string(failure_word(outcome.result.error().kind));
    return std::to_string(outcome.result->status_code);
}

void draw_status_badge(const InspectionOutcome& outcome) {
    draw_badge(badge_text(outcome), badge_colour(status_class(outcome)));
}

void draw_badge(std::string_view text, std::uint32_t colour) {
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 text_size = ImGui::CalcTextSize(begin, end);
    // Text plus padding on both sides, but at least the minimum: with a padding of 4, a text 60
    // wide gives 68 and one 20 wide gives 48.
    const ImVec2 size(std::max(kBadgeMinWidth, text_size.x + style.FramePadding.x * 2), ImGui::GetTextLineHeight() + 2);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    // The rectangle goes in first, because a draw list paints in the order of its calls and would
    // otherwise cover the text.
    draw.AddRectFilled(at, ImVec2(at.x + size.x, at.y + size.y), colour, 4.0F);
    draw.AddText(ImVec2(at.x + (size.x - text_size.x) * 0.5F, at.y + 1), IM_COL32(255, 255, 255, 255), begin, end);
    // Draw list calls do not move the layout cursor; this reserves the badge's area so that the
    // next item does not land on it.
    ImGui::Dummy(size);
}

}  // namespace sondo
