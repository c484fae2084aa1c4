#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/gui_context.hpp"

struct ImGuiIO;

namespace sondo {

struct WindowIcon {
    std::vector<std::uint8_t> rgba;  // rows top to bottom
    int width = 0;
    int height = 0;
};

struct WindowSettings {
    std::string title;
    Extent inner_size;
    Extent min_inner_size;
    WindowIcon icon;
};

// Called once, when the window and its OpenGL context exist.
using AppCreator = std::function<std::unique_ptr<App>(ImGuiIO&)>;

// Opens a GLFW window with an OpenGL 3 context and Dear ImGui on it, and runs
// its event loop on the calling thread until the window closes. Frames run on
// input, and continuously while the app asks for repaints. The error is a
// printable message: no display, no OpenGL context, and the like.
std::expected<void, std::string> run_native_window(const WindowSettings& settings, const AppCreator& create_app);

}  // namespace sondo
