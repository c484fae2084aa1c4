#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/shown_batch.hpp"
#include "ui/view_geometry.hpp"

struct ImFont;

namespace sondo {

// The views of one result, in tab order; Ctrl+1 to Ctrl+6 pick them.
enum class ResultViewKind : std::uint8_t { report, timing, headers, tls, body, json };
inline constexpr std::array<const char*, 6> kResultViewNames{"Report", "Timing", "Headers", "TLS", "Body", "JSON"};

// What the views keep from frame to frame (and across resizes).
struct ResultViewsState {
    ResultViewKind selected = ResultViewKind::report;
    bool select_pending = false;  // `selected` was set by a key: the tab bar follows
    std::size_t outcome = 0;      // which outcome of the batch the views show
    std::string header_filter;
    bool body_whole = false;  // "Show all" in the body view
    // The waterfall as last drawn, one list per hop, x from the bar's left
    // end: what the frame tests compare with the trace.
    std::vector<std::vector<WaterfallSegment>> drawn_waterfall;
    float waterfall_width = 0;
    // The JSON and body texts are made once per outcome shown, not per frame.
    const InspectionOutcome* cached_for = nullptr;
    bool cached_whole = false;
    std::string json_text;
    std::string body_text;
};

// Sets the view by its position (0 for Report); others are ignored.
void select_view(ResultViewsState& views, int index);

// "Hop 2: certificate expires in 12 days" for every warning of the trace.
std::vector<std::string> warning_lines(const InspectionTrace& trace);

// The charset of the response (from its Content-Type), or empty.
std::string body_charset(const InspectionResult& result);

// The strip of warnings, the tab bar and the selected view of the batch's
// chosen outcome. `draw_report` draws the Report view (the text area).
template <class DrawReport>
void draw_result_views(ResultViewsState& views, const ShownBatch& batch, ImFont* monospace, float width,
                       DrawReport draw_report);

// The parts draw_result_views puts together.
void draw_views_header(ResultViewsState& views, const ShownBatch& batch, float width);
void draw_selected_view(ResultViewsState& views, const ShownBatch& batch, ImFont* monospace, float width);

template <class DrawReport>
void draw_result_views(ResultViewsState& views, const ShownBatch& batch, ImFont* monospace, float width,
                       DrawReport draw_report) {
    draw_views_header(views, batch, width);
    if (views.selected == ResultViewKind::report) {
        draw_report();
    } else {
        draw_selected_view(views, batch, monospace, width);
    }
}

}  // namespace sondo
