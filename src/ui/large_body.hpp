#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "engine/inspection_result.hpp"
#include "ui/shown_batch.hpp"

namespace sondo {

// Bodies longer than this are shown cut: Dear ImGui's text field walks its
// whole text on every frame, and a field being edited holds it twice over.
inline constexpr std::size_t kShownBodyLimit = 1024 * 1024;

// The first `limit` bytes of `text` or fewer, ending before a UTF-8
// continuation byte so no character is split.
std::string_view cut_at_character(std::string_view text, std::size_t limit);

// The result with only its body's first bytes (as above); the whole body is
// never copied.
InspectionResult with_body_cut(const InspectionResult& result, std::size_t limit);

// The batch as the history keeps it once a newer one came: every body over
// kShownBodyLimit cut to it, with the size it had noted. The same batch when
// nothing needs cutting.
std::shared_ptr<const ShownBatch> kept_for_history(std::shared_ptr<const ShownBatch> batch);

}  // namespace sondo
