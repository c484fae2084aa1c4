/*
 * Turns pasted lines into requests, runs them on a worker and shows the outcomes as a sortable,
 * filterable table that can be saved. start_list launches the run, poll_list has to be called
 * repeatedly to take in what arrived and notice the end, and cancel_list stops it early. Outcomes,
 * traces and rows are parallel vectors under one index, which the order, the shown rows and the
 * opened row refer to. Whatever changes the rows, sort or filter sets order_stale, and draw_table
 * then sorts and filters before it draws.
 */
#include "ui/list_view.hpp"

#include <algorithm>
#include <cfloat>
#include <fstream>
#include <utility>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "engine/batch_bound.hpp"
#include "engine/open_files.hpp"
#include "report/har_stream.hpp"
#include "report/json_document.hpp"
#include "ui/app_state.hpp"
#include "ui/program_version.hpp"
#include "ui/result_summary.hpp"
#include "ui/status_badge.hpp"
#include "ui/url_field.hpp"

namespace sondo {

namespace {

// Upper end of "at once", enforced both when the field is drawn and when a run starts.
constexpr int kBoundLimit = 1000;
constexpr std::size_t kHistogramBins = 24;
constexpr float kTargetsHeight = 96.0F;
constexpr float kHistogramHeight = 48.0F;
constexpr float kSaveFormWidth = 100.0F;
// Names and extensions are both indexed by the value of ListSaveForm, so the two arrays must keep
// the enum's order.
constexpr const char* kSaveFormNames[] = {"JSON Lines", "HAR"};
constexpr std::string_view kSaveFormExtensions[] = {".jsonl", ".har"};

// The one way into the table: each call adds one element to traces, rows and outcomes, so an index
// means the same outcome in all three. They stand in order of arrival, not of the pasted list.
void take(ListState& list, InspectionOutcome outcome) {
    // The table and Save show the console's batch; the trace is for the views.
    InspectionTrace& trace = list.traces.emplace_back(std::move(outcome.trace));
    // The old trace has been moved from, so the two values list_row needs are copied back from its
    // new place.
    outcome.trace = InspectionTrace{.http_version = trace.http_version, .elapsed = trace.elapsed};
    outcome.options.record_trace = false;
    list.rows.push_back(list_row(outcome));
    list.counts.add(list.rows.back().status);
    // Has to come before the outcome is pushed: the size is still the new outcome's index.
    list.order.push_back(list.outcomes.size());
    list.outcomes.push_back(std::move(outcome));
    list.order_stale = true;
}

void draw_counts(const StatusCounts& counts) {
    const std::pair<const char*, std::size_t> classes[] = {
        {"2xx", counts.success},      {"3xx", counts.redirect}, {"4xx", counts.client_error},
        {"5xx", counts.server_error}, {"other", counts.other},  {"failed", counts.failure},
    };
    // Paired with `classes` by position; a change to one array's order needs the same change in
    // the other.
    const StatusClass kinds[] = {StatusClass::success,      StatusClass::redirect, StatusClass::client_error,
                                 StatusClass::server_error, StatusClass::other,    StatusClass::failure};
    for (std::size_t i = 0; i < std::size(classes); ++i) {
        draw_badge(classes[i].first, badge_colour(kinds[i]));
        ImGui::SameLine(0, 4);
        ImGui::TextUnformatted(std::to_string(classes[i].second).c_str());
        ImGui::SameLine(0, 14);
    }
    // Ends the line that the last SameLine left open.
    ImGui::NewLine();
}

// A cell's text; one too wide for its column shows whole on hover.
void cell_text(const std::string& text) {
    // Measured before the text is drawn, because drawing moves the cursor and with it the room
    // left.
    const float room = ImGui::GetContentRegionAvail().x;
    ImGui::TextUnformatted(text.c_str());
    // The text goes through "%s" because a URL may hold percent signs, which a format string would
    // interpret.
    if (ImGui::IsItemHovered() && ImGui::GetItemRectSize().x > room) ImGui::SetTooltip("%s", text.c_str());
}

// Declares the columns, takes over a changed sort, refreshes the order if it is stale, then draws
// the rows in sight. The refresh must come before the clipper, which needs the final number of
// shown rows.
void draw_table(AppState& state, ListState& list) {
    constexpr ImGuiTableFlags kFlags = ImGuiTableFlags_Sortable | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersOuter |
                                       ImGuiTableFlags_BordersV | ImGuiTableFlags_ScrollY | ImGuiTableFlags_Resizable |
                                       ImGuiTableFlags_SizingFixedFit;
    // When BeginTable returns false, EndTable must not be called; a stale order then waits for a
    // frame that draws the table.
    if (!ImGui::BeginTable("list_table", static_cast<int>(kListColumnNames.size()), kFlags)) return;
    ImGui::TableSetupScrollFreeze(0, 1);
    for (std::size_t i = 0; i < kListColumnNames.size(); ++i) {
        const auto column = static_cast<ListColumn>(i);
        ImGuiTableColumnFlags flags = ImGuiTableColumnFlags_WidthFixed;
        // Wide enough for the widest value the column can hold, as only the
        // rows in sight are ever measured.
        float width = 0;
        switch (column) {
            case ListColumn::position: width = ImGui::CalcTextSize("00000").x; break;
            case ListColumn::badge: width = ImGui::CalcTextSize("certificate").x + 10; break;
            case ListColumn::http_version: width = ImGui::CalcTextSize("HTTP/1.1").x; break;
            case ListColumn::time: width = ImGui::CalcTextSize("000.0 ms").x; break;
            case ListColumn::size: width = ImGui::CalcTextSize("000.0 KiB").x; break;
            case ListColumn::failure: width = ImGui::CalcTextSize("certificate").x; break;
            case ListColumn::url:
            case ListColumn::final_url:
                // For a stretched column the width is a weight, not a length: 1.0 each lets the
                // two URL columns share the remaining room equally.
                flags = ImGuiTableColumnFlags_WidthStretch;
                width = 1.0F;
                break;
        }
        if (column == ListColumn::position) flags |= ImGuiTableColumnFlags_DefaultSort;
        // The column's index is its user id, which the sort specs below turn back into a
        // ListColumn.
        ImGui::TableSetupColumn(kListColumnNames[i], flags, width, static_cast<ImGuiID>(i));
    }
    ImGui::TableHeadersRow();
    if (ImGuiTableSortSpecs* specs = ImGui::TableGetSortSpecs(); specs && specs->SpecsDirty) {
        if (specs->SpecsCount > 0) {
            list.sort_column = static_cast<ListColumn>(specs->Specs[0].ColumnUserID);
            list.sort_descending = specs->Specs[0].SortDirection == ImGuiSortDirection_Descending;
        }
        // Dear ImGui leaves the flag for the caller to clear; left set, it would cause a new sort
        // on every frame.
        specs->SpecsDirty = false;
        list.order_stale = true;
    }
    if (list.order_stale) {
        // Sort first, then filter: shown_rows copies the indices that pass in the sorted order.
        // However many outcomes came in since the last draw, they cost one sort together.
        sort_rows(list.order, list.rows, list.sort_column, list.sort_descending);
        list.shown_rows = filtered_rows(list.rows, list.order, list.filter);
        list.order_stale = false;
    }
    // Only the rows in sight are drawn, so a long list costs no more a frame.
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(list.shown_rows.size()));
    // A click is only noted here and acted on after EndTable, so opening a row never happens
    // halfway through the table.
    std::optional<std::size_t> clicked;
    while (clipper.Step()) {
        for (int n = clipper.DisplayStart; n < clipper.DisplayEnd; ++n) {
            const std::size_t index = list.shown_rows[static_cast<std::size_t>(n)];
            const ListRow& row = list.rows[index];
            // The id comes from the index, not the line, so a row keeps it when sorting or
            // filtering moves it.
            ImGui::PushID(static_cast<int>(index));
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            const std::string position = std::to_string(row.position);
            if (ImGui::Selectable(position.c_str(), list.opened == index, ImGuiSelectableFlags_SpanAllColumns))
                clicked = index;
            ImGui::TableNextColumn();
            draw_badge(row.badge, badge_colour(row.status));
            ImGui::TableNextColumn();
            cell_text(row.url);
            ImGui::TableNextColumn();
            cell_text(row.final_url);
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(row.http_version.c_str());
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(row.time_text.c_str());
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(row.size_text.c_str());
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(row.failure.c_str());
            ImGui::PopID();
        }
    }
    ImGui::EndTable();
    if (clicked) open_list_row(state, *clicked);
}

}  // namespace

void start_list(AppState& state) {
    ListState& list = state.list;
    // No second list starts beside a running one, nor while a single batch is loading.
    if (list.running || state.loading) return;
    std::vector<RequestOptions> requests;
    for (const std::string& line : list_targets(list.targets_text)) {
        NormalizedUrlText normalized = normalize_url_text(line);
        RequestOptions options;
        options.url = std::move(normalized.text);
        // Where the line itself settles TLS, that wins; otherwise the window's SSL switch decides.
        options.use_tls = normalized.ssl_on.value_or(state.ssl_on);
        options.is_post = state.post_on;
        options.follow_redirects = state.redirect_on;
        options.record_trace = true;  // for the views; the table and Save leave it out
        requests.push_back(std::move(options));
    }
    // Returns before anything is replaced, so the previous table stays on screen with the note.
    if (requests.empty()) {
        list.note = "No URLs: paste one per line.";
        return;
    }
    list.bound = std::clamp(list.bound, 1, kBoundLimit);
    // As the console's batch: no more at once than the open files allow; the
    // field shows the bound the run keeps.
    const BatchBound fitting =
        bound_within_open_files(static_cast<std::size_t>(list.bound), requests.size(), open_file_limit());
    std::string lowered;
    if (fitting.notice) {
        // Drops trailing newlines only: for "low\n" the last other character is at 2, so 3
        // characters stay. A text of newlines alone gives npos + 1, which is 0, and so an empty
        // note.
        lowered = fitting.notice->substr(0, fitting.notice->find_last_not_of('\n') + 1);
        list.bound = static_cast<int>(fitting.bound);
    }
    // A new run starts a new table; the text, bound, filter, sort and path stay.
    ListState fresh;
    fresh.targets_text = std::move(list.targets_text);
    fresh.bound = list.bound;
    fresh.filter = std::move(list.filter);
    fresh.sort_column = list.sort_column;
    fresh.sort_descending = list.sort_descending;
    fresh.save_path = std::move(list.save_path);
    fresh.save_form = list.save_form;
    // Replacing the whole state at once empties rows, traces, outcomes and order together, so no
    // index into the old table is left in them.
    list = std::move(fresh);
    list.total = requests.size();
    list.outcomes.reserve(list.total);
    list.rows.reserve(list.total);
    list.note = std::move(lowered);
    // Comes last because it moves the requests away; the total had to be read from them before.
    list.running = launch_list(std::move(requests), fitting.bound, state.http_client->settings);
}

void cancel_list(AppState& state) {
    ListState& list = state.list;
    if (!list.running) return;
    // A share of its own keeps the mailbox alive past the reset, which destroys the list's handle
    // on it.
    std::shared_ptr<ListMailbox> mailbox = list.running->mailbox;
    list.running.reset();  // stops the run and waits for its thread
    // The thread has been joined, so nothing more can arrive: this takes in what came after the
    // last poll.
    for (InspectionOutcome& outcome : take_arrived(*mailbox).outcomes) take(list, std::move(outcome));
    list.note = "Cancelled after " + std::to_string(list.rows.size()) + " of " + std::to_string(list.total) + ".";
}

void poll_list(AppState& state) {
    ListState& list = state.list;
    if (!list.running) return;
    ListDelivery delivery = take_arrived(*list.running->mailbox);
    for (InspectionOutcome& outcome : delivery.outcomes) take(list, std::move(outcome));
    // Rebuilt from all rows, since a new slowest time changes the range of every bin; frames
    // without arrivals skip it.
    if (!delivery.outcomes.empty()) list.histogram = latency_histogram(list.rows, kHistogramBins, list.slowest_us);
    if (delivery.finished) {
        // Joins the worker, which has nothing left to do once it has set finished. The delivery is
        // a separate object and stays valid.
        list.running.reset();
        std::string ended = delivery.error ? *delivery.error : "Done: " + std::to_string(list.rows.size()) + " URLs.";
        // A lowered bound stays said beside how the run ended.
        list.note = list.note.empty() ? std::move(ended) : std::move(ended) + " " + list.note;
    }
}

bool save_list(ListState& list, const std::string& path, ListSaveForm form) {
    // A saved file follows the pasted list, not the order of arrival or the table's sort and
    // filter, so it needs an index vector of its own.
    std::vector<std::size_t> in_order(list.outcomes.size());
    for (std::size_t i = 0; i < in_order.size(); ++i) in_order[i] = i;
    sort_rows(in_order, list.rows, ListColumn::position, false);
    // An existing file is emptied on opening, and binary mode keeps "\n" as one byte on every
    // platform.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        list.note = "Could not save to " + path + ".";
        return false;
    }
    const TextSink put = [&file](std::string_view piece) {
        // A failed write is not noticed here; the stream remembers it until the check after close.
        file.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    };
    bool whole = true;
    if (form == ListSaveForm::har) {
        HarStream har(put, kProgramVersion);
        for (const std::size_t i : in_order) {
            // The archive is made from the trace the table keeps aside.
            std::swap(list.outcomes[i].trace, list.traces[i]);
            // take stands left of && so that it still runs for later outcomes once `whole` is
            // false.
            whole = har.take(list.outcomes[i]) && whole;
            // The swap must be undone, or the table's outcome would keep the full trace and
            // list.traces the short one. Swapping avoids copying the trace.
            std::swap(list.outcomes[i].trace, list.traces[i]);
        }
        har.finish();
        put("\n");
    } else {
        for (const std::size_t i : in_order) {
            write_json_line(list.outcomes[i], put);
            put("\n");
        }
    }
    // Closing writes out what is still buffered, so the check has to follow it to catch a failure
    // in that last part too.
    file.close();
    if (!file) {
        list.note = "Could not save to " + path + ".";
        return false;
    }
    const std::string count = std::to_string(in_order.size());
    list.note = form == ListSaveForm::har ? "Saved " + count + " pages as HAR to " + path + "."
                                          : "Saved " + count + " lines to " + path + ".";
    if (!whole) list.note += " Bodies too large for memory were left out.";
    return true;
}

std::string path_for_form(std::string_view path, ListSaveForm form) {
    const std::string_view wanted = kSaveFormExtensions[static_cast<std::size_t>(form)];
    for (const std::string_view extension : kSaveFormExtensions) {
        // With HAR chosen, "run.jsonl" becomes "run.har", while "run.har" and "run.txt" stay. A
        // path that is nothing but an extension has no name before it and stays too.
        if (extension != wanted && path.size() > extension.size() && path.ends_with(extension))
            return std::string(path.substr(0, path.size() - extension.size())).append(wanted);
    }
    return std::string(path);
}

void open_list_row(AppState& state, std::size_t index) {
    ListState& list = state.list;
    if (index >= list.outcomes.size()) return;
    list.opened = index;
    // The batch holds copies of the outcome and its trace, so what is shown survives a new run
    // that replaces the list.
    auto batch = std::make_shared<ShownBatch>(ShownBatch{"", {list.outcomes[index]}, {}, {list.traces[index]}});
    show_batch(state, std::move(batch));
}

// Draws the input and its controls, then progress and note, and below them, once there are rows,
// counts, filter, histogram and table. The buttons act on state.list in place, so what is drawn
// after a click already shows its effect.
void draw_list_page(AppState& state, float width) {
    ListState& list = state.list;
    const ImGuiStyle& style = ImGui::GetStyle();
    const float side = 230.0F;
    ImGui::PushFont(state.text_styles.monospace);
    ImGui::InputTextMultiline("##targets", &list.targets_text,
                              ImVec2(std::max(width - side - style.ItemSpacing.x, 200.0F), kTargetsHeight));
    ImGui::PopFont();
    // Refers to the field just drawn, so no other item may come between them. The hint is painted
    // where the field's text would start and goes when the field becomes active.
    if (list.targets_text.empty() && !ImGui::IsItemActive()) {
        const ImVec2 at = ImGui::GetItemRectMin();
        ImGui::GetWindowDrawList()->AddText(ImVec2(at.x + style.FramePadding.x, at.y + style.FramePadding.y),
                                            ImGui::GetColorU32(ImGuiCol_TextDisabled), "Paste URLs here, one per line");
    }
    ImGui::SameLine();
    ImGui::BeginGroup();
    // In screen coordinates, like the item rectangle it is subtracted from below, which gives an
    // offset within the group. The form picker starts at least 230 - 60 - 100 = 70 in, and further
    // right when the buttons need the room.
    const float group_left = ImGui::GetCursorScreenPos().x;
    ImGui::SetNextItemWidth(100);
    ImGui::InputInt("at once", &list.bound);
    // A typed 0 becomes 1 and 5000 becomes 1000, before Run list can read it.
    list.bound = std::clamp(list.bound, 1, kBoundLimit);
    ImGui::BeginDisabled(list.running.has_value());
    if (ImGui::Button("Run list")) start_list(state);
    ImGui::EndDisabled();
    if (list.running) {
        ImGui::SameLine();
        if (ImGui::Button("Cancel")) cancel_list(state);
    }
    // The form Save writes, above the path it ends; a pick makes the path's
    // extension match.
    ImGui::SameLine(std::max(ImGui::GetItemRectMax().x - group_left + style.ItemSpacing.x, side - 60 - kSaveFormWidth));
    ImGui::SetNextItemWidth(kSaveFormWidth);
    // Combo works on an int, so the enum goes through a local and is written back only on a pick.
    int form = static_cast<int>(list.save_form);
    if (ImGui::Combo("##save_form", &form, kSaveFormNames, static_cast<int>(std::size(kSaveFormNames)))) {
        list.save_form = static_cast<ListSaveForm>(form);
        list.save_path = path_for_form(list.save_path, list.save_form);
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("What Save... writes");
    ImGui::SetNextItemWidth(side - 60);
    // A path typed with a form's extension picks that form.
    if (ImGui::InputText("##save_path", &list.save_path)) {
        for (std::size_t i = 0; i < std::size(kSaveFormExtensions); ++i) {
            const std::string_view extension = kSaveFormExtensions[i];
            if (list.save_path.size() > extension.size() && list.save_path.ends_with(extension))
                list.save_form = static_cast<ListSaveForm>(i);
        }
    }
    ImGui::SameLine();
    // Saving needs an outcome and no running list; after a cancel, what had arrived can be saved.
    ImGui::BeginDisabled(list.outcomes.empty() || list.running.has_value());
    if (ImGui::Button("Save...")) save_list(list, list.save_path, list.save_form);
    ImGui::EndDisabled();
    ImGui::EndGroup();

    // The total is set when a run starts, and the check also keeps the division below from being
    // by zero.
    if (list.total > 0) {
        const float done = static_cast<float>(list.rows.size()) / static_cast<float>(list.total);
        const std::string overlay = std::to_string(list.rows.size()) + " / " + std::to_string(list.total);
        ImGui::ProgressBar(done, ImVec2(width, 0), overlay.c_str());
    }
    if (!list.note.empty()) ImGui::TextUnformatted(list.note.c_str());
    if (list.rows.empty()) return;

    // The counts by status class, and the latency histogram beside them.
    ImGui::BeginGroup();
    draw_counts(list.counts);
    ImGui::SetNextItemWidth(std::min(320.0F, width * 0.35F));
    // draw_table at the end of this function applies the new filter within the same frame.
    if (ImGui::InputTextWithHint("##list_filter", "Filter rows", &list.filter)) list.order_stale = true;
    ImGui::EndGroup();
    ImGui::SameLine();
    const std::string overlay = "latency, 0 to " + elapsed_text(std::chrono::microseconds(list.slowest_us));
    // Read after SameLine, so it is the room left to the right of the counts and filter.
    const float plot_width = ImGui::GetContentRegionAvail().x;
    // The slowest time is 0 when only failures have arrived, as they are left out of the
    // histogram.
    if (list.slowest_us <= 0) {
        ImGui::TextDisabled("No response yet: no latencies to show.");
    } else if (plot_width > 60)
        ImGui::PlotHistogram("##latency", list.histogram.data(), static_cast<int>(list.histogram.size()), 0,
                             overlay.c_str(), 0.0F, FLT_MAX, ImVec2(plot_width, kHistogramHeight));
    draw_table(state, list);
}

}  // namespace sondo
