#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scheduler.hpp"
#include "report/text_sink.hpp"
#include "report/visible_text.hpp"

namespace sondo {

// A failed outcome's line for standard error: prefix + message + "\n";
// with --verbose (the options asked for a trace) the URL in parentheses
// after the message and the failure's trace below.
std::string failure_text(std::string_view prefix, const InspectionOutcome& outcome);
// The same with another message: a result whose output did not fit in memory.
std::string failure_text(std::string_view prefix, const InspectionOutcome& outcome, std::string_view message);

// A result's report, with --verbose followed by its trace section, handed to
// `put` in pieces, `lead` (a block header) just before the first. `mode` says
// whether control bytes from the network are escaped (for a terminal).
// Everything but the body is made before anything is written: when that
// fails for want of memory, nothing is written and the result fails alone
// (false; see body_too_large_message).
bool write_report_text(const InspectionOutcome& outcome, NetworkText mode, std::string_view lead, const TextSink& put);

// How text reports go to standard output: escaped on a terminal, as
// received into a pipe or a file.
NetworkText stdout_text_mode();

// What writing a run's output came to.
struct OutputWritten {
    bool written = true;         // false: the -o file could not be written
    bool any_too_large = false;  // a result was written as a failure for want of memory
};

// One JSON document of every outcome: on standard output followed by "\n", or
// into the -o file exactly.
OutputWritten write_json_output(const std::vector<InspectionOutcome>& outcomes,
                                const std::optional<std::string>& output_file, bool quiet);

// One compact JSON line per outcome, each followed by "\n", on standard
// output or into the -o file.
OutputWritten write_json_lines_output(const std::vector<InspectionOutcome>& outcomes,
                                      const std::optional<std::string>& output_file, bool quiet);

// One HTTP Archive of every outcome: on standard output followed by "\n", or
// into the -o file exactly.
OutputWritten write_har_output(const std::vector<InspectionOutcome>& outcomes,
                               const std::optional<std::string>& output_file, bool quiet);

// Flushes standard output at the end of a run. Returns false, with the reason
// on standard error unless `quiet`, when any of what went there was lost.
bool finish_stdout(bool quiet);

// 1 when output was lost (the -o file or standard output), whatever
// --fail-on-error says, or when --fail-on-error is set and an inspection
// failed (in its output too); otherwise 0.
int run_exit_status(const std::vector<InspectionOutcome>& outcomes, OutputWritten output, bool stdout_written,
                    bool fail_on_error);

}  // namespace sondo
