#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// The result area's text for a worker's message: the error text as it is, or
// the outcomes as above.
std::string compose_result_text(const WorkerMessage& message);

// A vertical scroll area filling the space left, holding one framed, editable
// monospace field bound to the text; the field grows downwards with its text.
// A new `replacements` count gives the field a new identity, dropping the
// edit state Dear ImGui keeps for an active field.
// `width` is the width the view takes; the height is what the panel has left.
void draw_result_view(std::string& result_text, std::uint64_t replacements, ImFont* monospace, float width);

}  // namespace sondo
