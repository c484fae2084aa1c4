#pragma once

#include <optional>

namespace sondo {

struct Point {
    float x = 0;
    float y = 0;
};

struct Extent {
    float width = 0;
    float height = 0;
};

struct Rect {
    Point min;
    Extent size;
};

// What the window system knows about the window, in points; either may be
// unknown on a given frame.
struct WindowGeometry {
    std::optional<Rect> outer_rect;  // frame and title bar included
    std::optional<Extent> monitor_size;
};

// The window as a frame sees it: its geometry and the commands a frame may
// send. Dear ImGui's own context is the current one while a frame runs.
class GuiContext {
public:
    virtual ~GuiContext() = default;
    virtual WindowGeometry window_geometry() const = 0;
    // Moves the window so that its outer top-left corner lands at the point.
    virtual void move_window(Point outer_top_left) = 0;
    // Asks for another frame right after this one, input or not.
    virtual void request_repaint() = 0;
};

// An application the native window runs: one call per frame.
class App {
public:
    virtual ~App() = default;
    virtual void update_frame(GuiContext& context) = 0;
};

}  // namespace sondo
