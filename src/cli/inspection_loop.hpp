#pragma once

#include <cstddef>
#include <vector>

#include "cli/scheduler.hpp"

namespace sondo {

// Inspects every request of a command-line run with at most `bound` in
// flight: builds the run's shared client and one event loop, drives the loop
// on the calling thread until the last inspection has ended, and releases
// both before returning the outcomes (completion order).
std::vector<InspectionOutcome> inspect_on_one_loop(std::vector<RequestOptions> requests, std::size_t bound);

}  // namespace sondo
