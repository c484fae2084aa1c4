#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/scheduler.hpp"
#include "report/visible_text.hpp"

namespace sondo {

// A failed outcome's line for standard error: prefix + message + "\n";
// with --verbose (the options asked for a trace) the URL in parentheses
// after the message and the failure's trace below.
std::string failure_text(std::string_view prefix, const InspectionOutcome& outcome);

// A result's report, with --verbose followed by its trace section. `mode`
// says whether control bytes from the network are escaped (for a terminal).
std::string report_text(const InspectionOutcome& outcome, NetworkText mode);

// How text reports go to standard output: escaped on a terminal, as
// received into a pipe or a file.
NetworkText stdout_text_mode();

// Writes `text` into the -o file; a failure goes to standard error unless
// `quiet`. Returns false when the file could not be written.
bool write_to_output_file(const std::string& path, std::string_view text, bool quiet);

// One JSON document of every outcome: on standard output followed by "\n", or
// into the -o file exactly. Returns false when the file could not be written.
bool write_json_output(const std::vector<InspectionOutcome>& outcomes, const std::optional<std::string>& output_file,
                       bool quiet);

// Flushes standard output at the end of a run. Returns false, with the reason
// on standard error unless `quiet`, when any of what went there was lost.
bool finish_stdout(bool quiet);

// 1 when output was lost (the -o file or standard output), whatever
// --fail-on-error says, or when --fail-on-error is set and an inspection
// failed; otherwise 0.
int run_exit_status(const std::vector<InspectionOutcome>& outcomes, bool output_written, bool fail_on_error);

}  // namespace sondo
