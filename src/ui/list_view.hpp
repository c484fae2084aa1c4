#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/list_run.hpp"
#include "ui/list_table.hpp"

namespace sondo {

struct AppState;

// What Save writes: the console's JSON Lines, or an HTTP Archive.
enum class ListSaveForm : std::uint8_t { json_lines, har };

// The list mode: pasted URLs, a bound, the run and its table.
struct ListState {
    std::string targets_text;
    int bound = 10;
    std::optional<RunningList> running;
    std::size_t total = 0;
    // In arrival order: each outcome as the console's batch has it without
    // --verbose, its trace beside it for the views.
    std::vector<InspectionOutcome> outcomes;
    std::vector<InspectionTrace> traces;
    std::vector<ListRow> rows;
    StatusCounts counts;
    std::string note;  // how the last run ended, or what Save did
    // The table: rows in the order of the sort, then those the filter keeps.
    std::string filter;
    ListColumn sort_column = ListColumn::position;
    bool sort_descending = false;
    std::vector<std::size_t> order;
    std::vector<std::size_t> shown_rows;
    bool order_stale = true;
    std::vector<float> histogram;
    std::int64_t slowest_us = 0;
    std::string save_path = "sondo-list.jsonl";
    ListSaveForm save_form = ListSaveForm::json_lines;
    // The row whose views are open in place of the table.
    std::optional<std::size_t> opened;
};

// Starts the pasted list with the form's switches; nothing when a run is on
// or no line holds a target.
void start_list(AppState& state);

// Stops the running list; what came so far stays in the table.
void cancel_list(AppState& state);

// Takes what the worker delivered since the last frame into the table.
void poll_list(AppState& state);

// Writes the run, in list order, as the console's JSON Lines or as the
// console's HTTP Archive (with the traces); the note says how it went.
bool save_list(ListState& list, const std::string& path, ListSaveForm form);

// The path with its extension made the form's when it has the other form's
// (".jsonl" and ".har"); any other path is left as the person typed it.
std::string path_for_form(std::string_view path, ListSaveForm form);

// Opens the views of the row at `index` (into rows).
void open_list_row(AppState& state, std::size_t index);

// The list mode's central area.
void draw_list_page(AppState& state, float width);

}  // namespace sondo
