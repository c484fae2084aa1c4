#pragma once

#include <optional>

#include "ui/gui_context.hpp"

namespace sondo {

// Where the window's outer top-left corner goes to centre it on its monitor:
// nothing when the outer rectangle or the monitor size is unknown, or when
// the monitor is 1 point or less either way. A window larger than its
// monitor gets a negative position.
std::optional<Point> centred_window_position(const WindowGeometry& geometry);

}  // namespace sondo
