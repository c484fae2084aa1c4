/*
 * Leaves the streams alone and copies argv unchanged into strings.
 */
#include "main/console.hpp"

namespace sondo {

void attach_console() {}

std::vector<std::string> process_arguments(int argc, char** argv) { return {argv, argv + argc}; }

}  // namespace sondo
