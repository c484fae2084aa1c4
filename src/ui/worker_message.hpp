#pragma once

#include <string>
#include <variant>
#include <vector>

#include "http_client/inspection_result.hpp"

namespace sondo {

// The successful inspections of a batch, in request order; never empty.
struct WorkerResults {
    std::vector<InspectionResult> results;
};

// A text shown instead of results.
struct WorkerErrorText {
    std::string text;
};

// The one message a worker sends back for its batch.
using WorkerMessage = std::variant<WorkerResults, WorkerErrorText>;

inline constexpr const char* kAllRequestsFailed = "Error: All requests failed";

}  // namespace sondo
