#include "engine/batch_bound.hpp"

#include <algorithm>

namespace sondo {

namespace {

// What one inspection may hold at once: its connection (two through a proxy),
// a name server's UDP and TCP sockets, the routing socket, an echo service's
// connection.
constexpr std::size_t kFilesPerInspection = 6;
// The standard streams, the output file, the event loop and the libraries' own.
constexpr std::size_t kFilesKeptBack = 32;

}  // namespace

BatchBound bound_within_open_files(std::size_t requested, std::size_t requests, std::optional<std::size_t> open_files) {
    // Slots beyond the requests would stay empty.
    const std::size_t wanted = std::max<std::size_t>(std::min(requested, requests), 1);
    if (!open_files) return {wanted, std::nullopt};
    const std::size_t spare = *open_files > kFilesKeptBack ? *open_files - kFilesKeptBack : 0;
    const std::size_t fitting = std::max<std::size_t>(spare / kFilesPerInspection, 1);
    if (wanted <= fitting) return {wanted, std::nullopt};
    return {fitting, "Warning: concurrency lowered from " + std::to_string(requested) + " to " +
                         std::to_string(fitting) + " to stay within the limit of " + std::to_string(*open_files) +
                         " open files\n"};
}

}  // namespace sondo
