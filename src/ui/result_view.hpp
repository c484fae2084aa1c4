#pragma once

#include <cstdint>
#include <string>

#include "ui/worker_message.hpp"

struct ImFont;

namespace sondo {

// The result area's text for a worker's message: the error text as it is,
// one report alone, or numbered report blocks for two or more.
std::string compose_result_text(const WorkerMessage& message);

// A vertical scroll area filling the space left, holding one framed, editable
// monospace field bound to the text; the field grows downwards with its text.
// A new `replacements` count gives the field a new identity, dropping the
// edit state Dear ImGui keeps for an active field.
void draw_result_view(std::string& result_text, std::uint64_t replacements, ImFont* monospace);

}  // namespace sondo
