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
    // The traces the window collected for its views where the report shows
    // none (Trace not ticked), one per outcome; empty when each outcome's own
    // trace is the one to show.
    std::vector<InspectionTrace> view_traces{};
};

// The trace the views show for the batch's `index`-th outcome.
inline const InspectionTrace& view_trace(const ShownBatch& batch, std::size_t index) {
    return index < batch.view_traces.size() ? batch.view_traces[index] : batch.outcomes[index].trace;
}

}  // namespace sondo
