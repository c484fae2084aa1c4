#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "ui/shown_batch.hpp"

namespace sondo {

// Where an outcome ended: the final URL of a response, or the requested URL
// (scheme put back, password masked) of a failure.
std::string outcome_url(const InspectionOutcome& outcome);

// "512 B", "1.5 KiB", "2.0 MiB".
std::string size_text(std::size_t bytes);

// "850 µs", "12.3 ms", "1.25 s".
std::string elapsed_text(std::chrono::microseconds elapsed);

// What follows the badge and the URL: "HTTP/1.1  12.3 ms  1.5 KiB" for a
// response, the time it took for a failure that got that far.
std::string outcome_details(const InspectionOutcome& outcome);

// What "Copy JSON" puts on the clipboard: the document the console writes
// for the same outcomes with --format json, final line feed included.
std::string batch_json(const ShownBatch& batch);

// One row per outcome: status badge, URL and what else tells at a glance
// (outcome_details).
void draw_result_summary(const ShownBatch& batch);

}  // namespace sondo
