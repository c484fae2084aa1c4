#pragma once

struct ImGuiIO;
struct ImFont;

namespace sondo {

// The window's fonts, all built from DejaVu faces embedded in the program.
struct TextStyles {
    ImFont* body = nullptr;       // DejaVu Sans 14: labels, switches, button
    ImFont* heading = nullptr;    // DejaVu Sans 18: the URL field
    ImFont* monospace = nullptr;  // DejaVu Sans Mono 12: the result area
    ImFont* small = nullptr;      // DejaVu Sans 11: the rights notice
};

// Adds the fonts to the context's atlas, once: an atlas that already holds them is
// left as it is and its fonts are returned. The body font becomes the default.
TextStyles install_text_styles(ImGuiIO& io);

}  // namespace sondo
