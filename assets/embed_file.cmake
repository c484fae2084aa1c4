# cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DFUNCTION=<name> -P embed_file.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" length)
math(EXPR size "${length} / 2")
# Sixteen bytes per line keeps the generated file readable and the compiler fast.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REPEAT "0x..," 16 line_pattern)  # CMake regexes have no {n} counts
string(REGEX REPLACE "(${line_pattern})" "\\1\n" bytes "${bytes}")
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${name} at build time; do not edit.
#include <cstdint>
#include <span>

namespace sondo::embedded {

namespace {
constexpr std::uint8_t bytes[${size}] = {
${bytes}};
}  // namespace

std::span<const std::uint8_t> ${FUNCTION}() { return bytes; }

}  // namespace sondo::embedded
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
