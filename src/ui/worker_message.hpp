#pragma once

#include <string>
#include <variant>
#include <vector>

#include "engine/scheduler.hpp"

namespace sondo {

// Every inspection of a batch, in request order, each with its result or its
// failure message; never empty. The console's own record, so the window can
// write the console's JSON document from it.
struct WorkerResults {
    std::vector<InspectionOutcome> outcomes;
};

// A text shown instead of results.
struct WorkerErrorText {
    std::string text;
};

// The one message a worker sends back for its batch.
using WorkerMessage = std::variant<WorkerResults, WorkerErrorText>;

inline constexpr const char* kAllRequestsFailed = "Error: All requests failed";

}  // namespace sondo
