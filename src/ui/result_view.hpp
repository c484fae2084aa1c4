#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "ui/shown_batch.hpp"
#include "ui/worker_message.hpp"

struct ImFont;

namespace sondo {

// The target with its scheme put back and its password masked.
std::string masked_requested_url(const InspectionOutcome& outcome);

// "Request failed for http://user:***@host/: <message>": one failed
// inspection as the result area lists it, the password masked.
std::string failure_line(const InspectionOutcome& outcome);

// The reports of the successful outcomes (one alone, or numbered blocks for
// two or more; "Error: All requests failed" for none), then one failure line
// per failed outcome, in request order. An outcome that asked for its trace
// has the console's --verbose section after its report or failure line.
std::string compose_outcomes_text(const std::vector<InspectionOutcome>& outcomes);

// A batch's text as the result area shows it.
struct BatchText {
    std::string text;
    bool cut = false;  // a body was cut at the limit; a larger limit shows more
};

// The text of compose_outcomes_text, with each body over `body_limit` bytes
// cut there and followed by a line saying so; a body the history cut (see
// ShownBatch) has the line too, saying the rest is gone.
BatchText compose_batch_text(const ShownBatch& batch, std::size_t body_limit);

// The result area's text for a worker's message: the error text as it is, or
// the outcomes as above.
std::string compose_result_text(const WorkerMessage& message);

// The extent of the result text in monospace cells, worked out again only
// when the text changed: a new `replacements` count, another size, or an edit
// made in the field.
struct ResultTextLayout {
    std::uint64_t replacements = std::numeric_limits<std::uint64_t>::max();
    std::size_t size = 0;
    std::size_t lines = 1;
    std::size_t columns = 0;     // of the widest line
    std::uint64_t measures = 0;  // how often the text was walked
};

// A vertical scroll area filling the space left, holding one framed, editable
// monospace field bound to the text; the field grows downwards with its text.
// A new `replacements` count gives the field a new identity, dropping the
// edit state Dear ImGui keeps for an active field.
// `width` is the width the view takes; the height is what the panel has left.
void draw_result_view(std::string& result_text, std::uint64_t replacements, ResultTextLayout& layout, ImFont* monospace,
                      float width);

}  // namespace sondo
