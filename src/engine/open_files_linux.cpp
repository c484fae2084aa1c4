/*
 * Reads and raises the process's descriptor limit through getrlimit and setrlimit.
 */
#include "engine/open_files.hpp"

#include <sys/resource.h>

namespace sondo {

void raise_open_file_limit() {
    rlimit limit{};
    // Nothing to do when the soft limit already equals the hard one.
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    (void)setrlimit(RLIMIT_NOFILE, &limit);
}

std::optional<std::size_t> open_file_limit() {
    rlimit limit{};
    // A failed query also reads as no limit.
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    return static_cast<std::size_t>(limit.rlim_cur);
}

}  // namespace sondo
