#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "ui/list_run.hpp"
#include "ui/list_table.hpp"

namespace sondo {

struct AppState;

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

// Writes the run, in list order, as the console's JSON Lines; the note says
// how it went.
bool save_list(ListState& list, const std::string& path);

// Opens the views of the row at `index` (into rows).
void open_list_row(AppState& state, std::size_t index);

// The list mode's central area.
void draw_list_page(AppState& state, float width);

}  // namespace sondo
