/*
 * Builds the whole line before writing it, then flushes because std::abort need not flush open
 * streams.
 */
#include "cli/fatal_error.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace sondo {

void fail_fatally(std::string_view message, std::string_view detail) {
    std::string line(message);
    line += ": ";
    line += detail;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    std::abort();
}

}  // namespace sondo
