/*
 * Halves the room the window leaves on its monitor: widths of 1920 and 800 give x = 560.
 */
#include "ui/window_centring.hpp"

namespace sondo {

std::optional<Point> centred_window_position(const WindowGeometry& geometry) {
    if (!geometry.outer_rect || !geometry.monitor_size) return std::nullopt;
    const Extent monitor = *geometry.monitor_size;
    // Negated comparisons also turn away a NaN, which compares false with everything.
    if (!(monitor.width > 1.0F) || !(monitor.height > 1.0F)) return std::nullopt;
    const Extent window = geometry.outer_rect->size;
    return Point{(monitor.width - window.width) * 0.5F, (monitor.height - window.height) * 0.5F};
}

}  // namespace sondo
