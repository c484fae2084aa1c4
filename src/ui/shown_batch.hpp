#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/scheduler.hpp"

namespace sondo {

// One finished batch of the window: the time of day it ended ("14:05:09")
// and every outcome in request order. Shared, never changed, between the
// history and the result area that shows it.
struct ShownBatch {
    std::string time;
    std::vector<InspectionOutcome> outcomes;
    // Empty while every body is whole; once the history cut large bodies,
    // the size each outcome's body had when it came (0 for a failure).
    std::vector<std::size_t> received_body_sizes;
};

}  // namespace sondo
