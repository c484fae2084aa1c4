#include "ui/result_views.hpp"

#include <algorithm>
#include <chrono>
#include <string_view>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "report/json_document.hpp"
#include "report/trace_fields.hpp"
#include "ui/large_body.hpp"
#include "ui/result_summary.hpp"
#include "ui/status_badge.hpp"
#include "web/mime_type.hpp"

namespace sondo {

namespace {

// The body view shows this much at first: its field walks the whole text on
// every frame.
constexpr std::size_t kBodyViewLimit = 256 * 1024;
constexpr ImU32 kWarningBackground = IM_COL32(255, 236, 179, 255);
constexpr ImU32 kWarningText = IM_COL32(102, 60, 0, 255);
constexpr ImU32 kRefusalText = IM_COL32(240, 90, 90, 255);  // readable on the dark card
constexpr ImU32 kMutedText = IM_COL32(110, 110, 110, 255);
constexpr ImU32 kCardBorder = IM_COL32(190, 190, 190, 255);
constexpr std::size_t kWarningLinesShown = 3;

void muted(const std::string& text) {
    ImGui::PushStyleColor(ImGuiCol_Text, kMutedText);
    ImGui::TextWrapped("%s", text.c_str());
    ImGui::PopStyleColor();
}

std::string hop_address(const HopTrace& hop) {
    if (hop.remote_address.empty()) return "";
    const bool v6 = hop.remote_address.find(':') != std::string::npos;
    return (v6 ? "[" + hop.remote_address + "]" : hop.remote_address) + ":" + std::to_string(hop.remote_port);
}

std::string_view connection_word(const HopTrace& hop) {
    if (!hop.new_connection) return "";
    return *hop.new_connection ? "new" : "reused";
}

void draw_hop_badge(const HopTrace& hop) {
    if (hop.status_code != 0) {
        draw_badge(std::to_string(hop.status_code), badge_colour(status_class_of(hop.status_code)));
    } else {
        draw_badge("failed", badge_colour(StatusClass::failure));
        if (hop.error && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", hop.error->c_str());
    }
}

// A text its column may cut; then it shows whole on hover.
void clipped_text(const std::string& text) {
    const float room = ImGui::GetContentRegionAvail().x;
    ImGui::TextUnformatted(text.c_str());
    if (ImGui::IsItemHovered() && ImGui::GetItemRectSize().x > room) ImGui::SetTooltip("%s", text.c_str());
}

void draw_legend() {
    const float box = ImGui::GetTextLineHeight() * 0.8F;
    for (const HopPhase phase : kHopPhases) {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const float dy = (ImGui::GetTextLineHeight() - box) * 0.5F;
        ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(at.x, at.y + dy), ImVec2(at.x + box, at.y + dy + box),
                                                  phase_colour(phase), 2.0F);
        ImGui::Dummy(ImVec2(box, ImGui::GetTextLineHeight()));
        ImGui::SameLine(0, 4);
        ImGui::TextUnformatted(phase_name(phase).data(), phase_name(phase).data() + phase_name(phase).size());
        ImGui::SameLine(0, 16);
    }
    ImGui::NewLine();
}

// One hop's bar in the current cell, on the shared scale; the segments as
// drawn go to `drawn`.
void draw_waterfall_cell(const HopTrace& hop, std::int64_t hop_start_us, std::int64_t total_us,
                         std::vector<WaterfallSegment>& drawn, float& bar_width) {
    const float available = ImGui::GetContentRegionAvail().x;
    const float label_room = ImGui::CalcTextSize("00000.0 ms").x + 6.0F;
    bar_width = std::max(available - label_room, 20.0F);
    const double scale = total_us > 0 ? bar_width / static_cast<double>(total_us) : 0.0;
    drawn = waterfall_segments(hop.timings, hop_start_us, scale);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float height = ImGui::GetTextLineHeight();
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const WaterfallSegment* hovered = nullptr;
    float end = static_cast<float>(static_cast<double>(hop_start_us) * scale);
    for (const WaterfallSegment& segment : drawn) {
        // A segment of a fraction of a point still shows as a sliver.
        const ImVec2 low(origin.x + segment.start, origin.y + 2);
        const ImVec2 high(origin.x + segment.start + std::max(segment.width, 1.0F), origin.y + height - 2);
        draw.AddRectFilled(low, high, phase_colour(segment.phase));
        if (mouse.x >= low.x && mouse.x < high.x && mouse.y >= origin.y && mouse.y < origin.y + height)
            hovered = &segment;
        end = segment.start + segment.width;
    }
    const std::string total = milliseconds_text(hop.timings.total_us);
    draw.AddText(ImVec2(origin.x + end + 4, origin.y), ImGui::GetColorU32(ImGuiCol_Text), total.c_str());
    ImGui::Dummy(ImVec2(available, height));
    if (hovered && ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows))
        ImGui::SetTooltip("%s: %s", phase_name(hovered->phase).data(), milliseconds_text(hovered->duration_us).c_str());
}

void draw_timing_view(ResultViewsState& views, const InspectionTrace& trace) {
    views.drawn_waterfall.assign(trace.hops.size(), {});
    if (trace.hops.empty()) {
        muted("No timings: nothing was sent.");
        return;
    }
    draw_legend();
    const WaterfallScale scale = waterfall_scale(trace.hops);
    constexpr ImGuiTableFlags kFlags = ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_RowBg |
                                       ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_PadOuterX;
    if (!ImGui::BeginTable("hops", 8, kFlags)) return;
    ImGui::TableSetupColumn("#");
    ImGui::TableSetupColumn("Status");
    ImGui::TableSetupColumn("Method");
    ImGui::TableSetupColumn("URL", ImGuiTableColumnFlags_WidthStretch, 1.0F);
    ImGui::TableSetupColumn("HTTP");
    ImGui::TableSetupColumn("Address");
    ImGui::TableSetupColumn("Connection");
    ImGui::TableSetupColumn("Waterfall", ImGuiTableColumnFlags_WidthStretch, 1.3F);
    ImGui::TableHeadersRow();
    for (std::size_t i = 0; i < trace.hops.size(); ++i) {
        const HopTrace& hop = trace.hops[i];
        ImGui::PushID(static_cast<int>(i));
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(std::to_string(i + 1).c_str());
        ImGui::TableNextColumn();
        draw_hop_badge(hop);
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(hop.method.c_str());
        ImGui::TableNextColumn();
        clipped_text(escape_bytes(hop.url));
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(hop.http_version.c_str());
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(hop_address(hop).c_str());
        ImGui::TableNextColumn();
        const std::string_view connection = connection_word(hop);
        ImGui::TextUnformatted(connection.data(), connection.data() + connection.size());
        ImGui::TableNextColumn();
        draw_waterfall_cell(hop, scale.hop_starts_us[i], scale.total_us, views.drawn_waterfall[i],
                            views.waterfall_width);
        ImGui::PopID();
    }
    ImGui::EndTable();
    muted("Total " + milliseconds_text(scale.total_us) + " over " + std::to_string(trace.hops.size()) +
          (trace.hops.size() == 1 ? " hop" : " hops"));
}

void draw_headers_table(const char* id, const std::vector<std::pair<std::string, std::string>>& headers,
                        std::string_view filter) {
    const std::vector<std::size_t> shown = shown_headers(headers, filter);
    constexpr ImGuiTableFlags kFlags =
        ImGuiTableFlags_BordersInner | ImGuiTableFlags_BordersOuter | ImGuiTableFlags_RowBg | ImGuiTableFlags_Resizable;
    if (ImGui::BeginTable(id, 2, kFlags)) {
        ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_WidthStretch, 0.3F);
        ImGui::TableSetupColumn("Value", ImGuiTableColumnFlags_WidthStretch, 0.7F);
        ImGui::TableHeadersRow();
        // Every occurrence in the order received: a repeated name shows each time.
        for (const std::size_t i : shown) {
            const auto& [name, value] = headers[i];
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(escape_bytes(name).c_str());
            ImGui::TableNextColumn();
            ImGui::TextWrapped("%s", escape_bytes(value).c_str());
        }
        ImGui::EndTable();
    }
    if (!filter.empty()) muted(std::to_string(shown.size()) + " of " + std::to_string(headers.size()) + " shown");
}

void draw_headers_view(ResultViewsState& views, const InspectionOutcome& outcome, const InspectionTrace& trace) {
    ImGui::SetNextItemWidth(std::min(320.0F, ImGui::GetContentRegionAvail().x));
    ImGui::InputTextWithHint("##header_filter", "Filter headers", &views.header_filter);
    if (trace.hops.empty()) {
        // No trace (a failure before any request): the record's own headers.
        if (!outcome.result) {
            muted("No headers: nothing was received.");
            return;
        }
        std::vector<std::pair<std::string, std::string>> headers(outcome.result->headers.begin(),
                                                                 outcome.result->headers.end());
        std::sort(headers.begin(), headers.end());
        draw_headers_table("headers", headers, views.header_filter);
        return;
    }
    for (std::size_t i = 0; i < trace.hops.size(); ++i) {
        const HopTrace& hop = trace.hops[i];
        ImGui::PushID(static_cast<int>(i));
        ImGui::Spacing();
        draw_hop_badge(hop);
        ImGui::SameLine();
        ImGui::TextUnformatted(
            ("Hop " + std::to_string(i + 1) + "  " + hop.method + " " + escape_bytes(hop.url)).c_str());
        if (hop.headers.empty()) {
            muted("No response headers.");
        } else {
            draw_headers_table("headers", hop.headers, views.header_filter);
        }
        if (!hop.trailers.empty()) {
            ImGui::TextUnformatted("Trailers");
            draw_headers_table("trailers", hop.trailers, views.header_filter);
        }
        ImGui::PopID();
    }
}

void card_row(const char* label, const std::string& value) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::PushStyleColor(ImGuiCol_Text, kMutedText);
    ImGui::TextUnformatted(label);
    ImGui::PopStyleColor();
    ImGui::TableNextColumn();
    ImGui::TextWrapped("%s", value.empty() ? "-" : value.c_str());
}

std::string utc_day(std::chrono::sys_seconds time) {
    const auto day = std::chrono::floor<std::chrono::days>(time);
    const std::chrono::year_month_day date(day);
    const std::chrono::hh_mm_ss clock(time - day);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02lld:%02lld UTC", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<long long>(clock.hours().count()), static_cast<long long>(clock.minutes().count()));
    return text;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) {
        if (!text.empty()) text += ", ";
        text += escape_bytes(part);
    }
    return text;
}

// The TLS of one hop as a framed card.
void draw_tls_card(std::size_t index, const HopTrace& hop, std::chrono::sys_seconds now) {
    const TlsSession& tls = *hop.tls;
    ImGui::PushID(static_cast<int>(index));
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    draw.ChannelsSplit(2);
    draw.ChannelsSetCurrent(1);
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const float padding = ImGui::GetStyle().FramePadding.x * 2;
    const float width = ImGui::GetContentRegionAvail().x;
    ImGui::Indent(padding);
    ImGui::Dummy(ImVec2(0, 2));
    ImGui::TextUnformatted(("Hop " + std::to_string(index + 1) + "  " + escape_bytes(hop.url)).c_str());
    if (tls.certificate && hop.certificate_shown_by == 0) {
        const CertificateExpiry expiry = certificate_expiry(tls.certificate->not_after, now);
        draw_badge(expiry_text(expiry), expiry_colour(expiry.level));
    }
    if (!tls.verify_error.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, kRefusalText);
        ImGui::TextWrapped("Refused: %s", escape_bytes(tls.verify_error).c_str());
        ImGui::PopStyleColor();
    }
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(6, 2));
    if (ImGui::BeginTable("card", 2, ImGuiTableFlags_SizingFixedFit, ImVec2(width - padding * 2, 0))) {
        ImGui::TableSetupColumn("label");
        ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch);
        if (tls.certificate && hop.certificate_shown_by == 0) {
            const ServerCertificate& certificate = *tls.certificate;
            card_row("Subject", escape_bytes(certificate.subject));
            card_row("Issuer", escape_bytes(certificate.issuer));
            card_row("Alternative names", joined(certificate.alt_names));
            card_row("Valid from", utc_day(certificate.not_before));
            card_row("Valid until", utc_day(certificate.not_after));
        } else if (hop.certificate_shown_by != 0) {
            card_row("Certificate", "as hop " + std::to_string(hop.certificate_shown_by) + " (same connection)");
        } else {
            card_row("Certificate", "none received");
        }
        card_row("Version", escape_bytes(tls.version));
        card_row("Cipher", escape_bytes(tls.cipher));
        card_row("ALPN", tls.alpn.empty() ? "none" : escape_bytes(tls.alpn));
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    ImGui::Dummy(ImVec2(0, 2));
    ImGui::Unindent(padding);
    const ImVec2 bottom(top.x + width, ImGui::GetCursorScreenPos().y);
    draw.ChannelsSetCurrent(0);
    draw.AddRectFilled(top, bottom, ImGui::GetColorU32(ImGuiCol_FrameBg), 6.0F);
    draw.AddRect(top, bottom, kCardBorder, 6.0F);
    draw.ChannelsMerge();
    ImGui::Spacing();
    ImGui::PopID();
}

void draw_tls_view(const InspectionOutcome& outcome, const InspectionTrace& trace) {
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    bool any = false;
    bool reason_shown = false;
    for (std::size_t i = 0; i < trace.hops.size(); ++i) {
        if (!trace.hops[i].tls) continue;
        draw_tls_card(i, trace.hops[i], now);
        any = true;
        reason_shown = reason_shown || !trace.hops[i].tls->verify_error.empty();
    }
    // The failure's own message when no card already gave the reason.
    if (!reason_shown && !outcome.result &&
        (outcome.result.error().kind == FailureKind::tls_handshake ||
         outcome.result.error().kind == FailureKind::certificate)) {
        ImGui::PushStyleColor(ImGuiCol_Text, kRefusalText);
        ImGui::TextWrapped("Handshake refused: %s", outcome.result.error().message().c_str());
        ImGui::PopStyleColor();
        any = true;
    }
    if (!any) muted("No TLS: every hop went over plain HTTP, or none got that far.");
}

void refresh_texts(ResultViewsState& views, const InspectionOutcome& outcome) {
    if (views.cached_for == &outcome && views.cached_whole == views.body_whole) return;
    if (views.cached_for != &outcome) views.json_text = json_document({outcome}) + "\n";
    views.cached_for = &outcome;
    views.cached_whole = views.body_whole;
    views.body_text.clear();
    if (outcome.result)
        views.body_text = views.body_whole ? outcome.result->body
                                           : std::string(cut_at_character(outcome.result->body, kBodyViewLimit));
}

// A read-only field over `text`, filling what the view has left.
void read_only_text(const char* id, std::string& text, ImFont* monospace) {
    ImGui::PushFont(monospace);
    ImGui::InputTextMultiline(id, text.data(), text.size() + 1, ImVec2(-1, -1), ImGuiInputTextFlags_ReadOnly);
    ImGui::PopFont();
}

void draw_body_view(ResultViewsState& views, const ShownBatch& batch, const InspectionOutcome& outcome,
                    ImFont* monospace) {
    if (!outcome.result) {
        muted("No body: " + outcome.result.error().message());
        return;
    }
    const std::string& body = outcome.result->body;
    const std::size_t index = static_cast<std::size_t>(&outcome - batch.outcomes.data());
    const std::size_t received = index < batch.received_body_sizes.size()
                                     ? std::max(batch.received_body_sizes[index], body.size())
                                     : body.size();
    const std::string charset = body_charset(*outcome.result);
    std::string facts = "Size " + size_text(received) + "  Charset " + (charset.empty() ? "not given" : charset);
    ImGui::TextUnformatted(facts.c_str());
    if (received > body.size()) muted("The history kept the first " + size_text(body.size()) + " of it.");
    if (!views.body_whole && body.size() > kBodyViewLimit) {
        ImGui::TextUnformatted(
            ("Showing the first " + size_text(kBodyViewLimit) + " of " + size_text(body.size()) + ".").c_str());
        ImGui::SameLine();
        if (ImGui::SmallButton("Show all")) views.body_whole = true;
    }
    refresh_texts(views, outcome);
    read_only_text("##body", views.body_text, monospace);
}

void draw_json_view(ResultViewsState& views, const InspectionOutcome& outcome, ImFont* monospace) {
    refresh_texts(views, outcome);
    if (ImGui::Button("Copy")) ImGui::SetClipboardText(views.json_text.c_str());
    read_only_text("##json", views.json_text, monospace);
}

void draw_warnings_strip(const std::vector<std::string>& lines, float width) {
    if (lines.empty()) return;
    const ImGuiStyle& style = ImGui::GetStyle();
    const std::size_t shown = std::min(lines.size(), kWarningLinesShown);
    const float height = static_cast<float>(shown) * ImGui::GetTextLineHeightWithSpacing() + style.WindowPadding.y;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, kWarningBackground);
    ImGui::PushStyleColor(ImGuiCol_Text, kWarningText);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 3));
    ImGui::BeginChild("warnings", ImVec2(width, height), false);
    for (const std::string& line : lines) ImGui::TextUnformatted(line.c_str());
    ImGui::EndChild();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(2);
}

}  // namespace

void select_view(ResultViewsState& views, int index) {
    if (index < 0 || index >= static_cast<int>(kResultViewNames.size())) return;
    views.selected = static_cast<ResultViewKind>(index);
    views.select_pending = true;
}

std::vector<std::string> warning_lines(const InspectionTrace& trace) {
    // A warning that several hops share (a certificate over one connection)
    // is one line naming them all, where it first came.
    std::vector<std::pair<std::string, std::vector<std::size_t>>> warnings;
    for (std::size_t i = 0; i < trace.hops.size(); ++i)
        for (const std::string& warning : trace.hops[i].warnings) {
            auto same =
                std::find_if(warnings.begin(), warnings.end(), [&](const auto& w) { return w.first == warning; });
            if (same == warnings.end()) same = warnings.insert(warnings.end(), {warning, {}});
            same->second.push_back(i + 1);
        }
    std::vector<std::string> lines;
    for (const auto& [warning, hops] : warnings) {
        if (trace.hops.size() == 1) {
            lines.push_back(warning);
            continue;
        }
        std::string line = hops.size() == 1 ? "Hop " : "Hops ";
        for (std::size_t k = 0; k < hops.size(); ++k) line += (k == 0 ? "" : ", ") + std::to_string(hops[k]);
        lines.push_back(line + ": " + warning);
    }
    return lines;
}

std::string body_charset(const InspectionResult& result) {
    const auto found = result.headers.find("content-type");
    if (found == result.headers.end()) return "";
    const auto type = parse_mime_type(found->second);
    if (!type) return "";
    const auto charset = type->parameter("charset");
    return charset ? escape_bytes(*charset) : "";
}

void draw_views_header(ResultViewsState& views, const ShownBatch& batch, float width) {
    if (views.outcome >= batch.outcomes.size()) views.outcome = 0;
    if (batch.outcomes.size() > 1) {
        // Which result the views are of.
        ImGui::SetNextItemWidth(std::min(width, 600.0F));
        const std::string current = outcome_url(batch.outcomes[views.outcome]);
        if (ImGui::BeginCombo("##outcome", current.c_str())) {
            for (std::size_t i = 0; i < batch.outcomes.size(); ++i) {
                ImGui::PushID(static_cast<int>(i));
                if (ImGui::Selectable(outcome_url(batch.outcomes[i]).c_str(), i == views.outcome)) views.outcome = i;
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
    }
    draw_warnings_strip(warning_lines(view_trace(batch, views.outcome)), width);
    // The bar's line spans its own area only, not the history column beside it.
    ImGui::BeginChild("view_tabs", ImVec2(width, ImGui::GetFrameHeightWithSpacing()), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    if (ImGui::BeginTabBar("views", ImGuiTabBarFlags_NoTooltip)) {
        for (std::size_t i = 0; i < kResultViewNames.size(); ++i) {
            const auto kind = static_cast<ResultViewKind>(i);
            const bool wanted = views.select_pending && views.selected == kind;
            if (ImGui::BeginTabItem(kResultViewNames[i], nullptr, wanted ? ImGuiTabItemFlags_SetSelected : 0)) {
                // A key's choice holds until its tab is the one drawn.
                if (!views.select_pending) {
                    views.selected = kind;
                } else if (wanted) {
                    views.select_pending = false;
                }
                ImGui::EndTabItem();
            }
        }
        ImGui::EndTabBar();
    }
    ImGui::EndChild();
}

void draw_selected_view(ResultViewsState& views, const ShownBatch& batch, ImFont* monospace, float width) {
    const InspectionOutcome& outcome = batch.outcomes[views.outcome];
    const InspectionTrace& trace = view_trace(batch, views.outcome);
    const bool text_view = views.selected == ResultViewKind::body || views.selected == ResultViewKind::json;
    ImGui::BeginChild("view", ImVec2(width, 0), false, text_view ? ImGuiWindowFlags_NoScrollbar : 0);
    switch (views.selected) {
        case ResultViewKind::report: break;
        case ResultViewKind::timing: draw_timing_view(views, trace); break;
        case ResultViewKind::headers: draw_headers_view(views, outcome, trace); break;
        case ResultViewKind::tls: draw_tls_view(outcome, trace); break;
        case ResultViewKind::body: draw_body_view(views, batch, outcome, monospace); break;
        case ResultViewKind::json: draw_json_view(views, outcome, monospace); break;
    }
    ImGui::EndChild();
}

}  // namespace sondo
