#include "ui/text_styles.hpp"

#include <cstdio>
#include <cstring>
#include <span>

#include <imgui.h>

#include "ui/embedded_fonts.hpp"

namespace sondo {

namespace {

// Latin, Greek, Cyrillic, punctuation, currency, arrows and box drawing: what
// reports and headers usually hold. ImGui keeps a pointer, so it stays static.
constexpr ImWchar kGlyphRanges[] = {
    0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x052F, 0x1E00, 0x1EFF, 0x2000, 0x206F, 0x20A0, 0x20CF,
    0x2100, 0x218F, 0x2190, 0x21FF, 0x2500, 0x259F, 0x25A0, 0x25FF, 0xFFFD, 0xFFFD, 0,
};

ImFont* find_font(const ImFontAtlas& atlas, const char* name) {
    for (ImFont* font : atlas.Fonts)
        if (font->ConfigData && std::strcmp(font->ConfigData->Name, name) == 0) return font;
    return nullptr;
}

ImFont* add_font(ImFontAtlas& atlas, std::span<const std::uint8_t> data, float size, const char* name) {
    if (ImFont* existing = find_font(atlas, name)) return existing;
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;  // the bytes live in the program image
    std::snprintf(config.Name, sizeof config.Name, "%s", name);
    // ImGui reads the data only; the cast is its API's, not a write.
    return atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(data.data()), static_cast<int>(data.size()), size,
                                      &config, kGlyphRanges);
}

}  // namespace

TextStyles install_text_styles(ImGuiIO& io) {
    ImFontAtlas& atlas = *io.Fonts;
    TextStyles styles;
    styles.body = add_font(atlas, embedded::dejavu_sans(), 14.0F, "DejaVu Sans 14");
    styles.heading = add_font(atlas, embedded::dejavu_sans(), 18.0F, "DejaVu Sans 18");
    styles.monospace = add_font(atlas, embedded::dejavu_sans_mono(), 12.0F, "DejaVu Sans Mono 12");
    styles.small = add_font(atlas, embedded::dejavu_sans(), 11.0F, "DejaVu Sans 11");
    io.FontDefault = styles.body;
    return styles;
}

}  // namespace sondo
