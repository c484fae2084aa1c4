#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "ui/gui_context.hpp"
#include "ui/inspection_history.hpp"
#include "ui/list_view.hpp"
#include "ui/locked_client.hpp"
#include "ui/message_channel.hpp"
#include "ui/result_view.hpp"
#include "ui/result_views.hpp"
#include "ui/text_styles.hpp"
#include "ui/worker_message.hpp"

struct ImGuiIO;

namespace sondo {

// The host the URL field starts with: the project's own web site.
inline constexpr const char* kDefaultUrlText = "sondo.dev";

// The whole state of the window; only the GUI thread touches it.
struct AppState final : App {
    std::string url_text = kDefaultUrlText;
    std::string previous_url_text = kDefaultUrlText;
    bool ssl_on = true;
    bool post_on = false;
    bool redirect_on = false;
    bool all_on = false;
    bool trace_on = false;  // each report followed by the way it went
    // The running batch collects its trace for the views only: the report
    // and JSON leave it out, as without Trace.
    bool trace_for_views_only = false;
    bool loading = false;
    std::string result_text;
    // Counts the times the program replaced result_text; the result field
    // starts afresh then, so an edit buffer the user left open cannot write
    // the old text back over the new one.
    std::uint64_t result_replacements = 0;
    ResultTextLayout result_layout;
    // result_text has a body of `shown` cut; "Show all" puts the whole in.
    bool result_cut = false;
    std::optional<Receiver<WorkerMessage>> result_receiver;
    // The batch whose summary rows are shown above result_text; none while a
    // batch runs or after an error text.
    std::shared_ptr<const ShownBatch> shown;
    InspectionHistory history;
    ResultViewsState views;
    // "List": the central area holds the pasted list and its table.
    bool list_mode = false;
    ListState list;
    // Ctrl+L: the URL field takes the keyboard when the form is drawn next.
    bool focus_url_pending = false;
    std::shared_ptr<LockedHttpClient> http_client;
    // The batch's thread; destroyed before the client and the rest, it stops
    // the batch and is joined, so no worker outlives the window.
    std::jthread worker;
    bool center_pending = true;
    TextStyles text_styles;

    // Centre once, take the worker's message, keep redrawing while loading,
    // then the top, bottom and central panels.
    void update_frame(GuiContext& context) override;
};

// The window's application: installs the embedded fonts on the context (once)
// and starts idle with the client handle the entry built.
std::unique_ptr<AppState> create_app_state(ImGuiIO& io, std::shared_ptr<LockedHttpClient> http_client);

// Takes the worker's message when it has arrived: the result text, the end of
// loading, the channel dropped; a batch goes into the history and is shown.
void poll_worker(AppState& state);

inline constexpr const char* kRequestCancelled = "Request cancelled";

// Stops the running batch (Cancel, Escape); the result area says so.
void cancel_request(AppState& state);

// Moves each outcome's trace to the batch's view_traces, leaving the
// outcomes as a run without a trace has them.
void set_trace_aside(ShownBatch& batch);

// Shows a batch again: its summary rows and its text (any edit is dropped),
// large bodies cut.
void show_batch(AppState& state, std::shared_ptr<const ShownBatch> batch);

// Shows the shown batch's bodies whole; slow for a large one, at the user's word.
void show_all(AppState& state);

}  // namespace sondo
