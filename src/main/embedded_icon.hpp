#pragma once

#include <cstdint>
#include <span>

namespace sondo::embedded {

// assets/sondo.ico, generated into the program at build time.
std::span<const std::uint8_t> window_icon();

}  // namespace sondo::embedded
