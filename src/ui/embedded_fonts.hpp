#pragma once

#include <cstdint>
#include <span>

// Generated at build time from Debian's fonts-dejavu-core.
namespace sondo::embedded {

std::span<const std::uint8_t> dejavu_sans();
std::span<const std::uint8_t> dejavu_sans_mono();

}  // namespace sondo::embedded
