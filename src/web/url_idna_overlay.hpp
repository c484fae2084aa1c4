#pragma once

#include <cstdint>
#include <span>

namespace sondo {

// A UTS #46 mapping newer than ICU's table: the code point becomes `mapped`
// (UTF-8; empty when it is ignored) before ICU processes the domain.
struct IdnaOverlayEntry {
    char32_t code_point;
    const char* mapped;
};

// Sorted by code point.
const std::span<const IdnaOverlayEntry> idna_overlay();

}  // namespace sondo
