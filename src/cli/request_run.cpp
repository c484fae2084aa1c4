#include "cli/request_run.hpp"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "cli/console_output.hpp"
#include "cli/inspection_loop.hpp"
#include "cli/json_document.hpp"
#include "cli/output_file.hpp"
#include "cli/output_format.hpp"
#include "cli/report.hpp"
#include "cli/request_list.hpp"

namespace sondo {

namespace {

// Returns false when the output file could not be written.
bool write_json(const std::vector<InspectionOutcome>& outcomes, const Cli& values) {
    const auto document = json_document(outcomes);
    if (!document) {
        write_stderr("Failed to serialize JSON: " + document.error() + "\n");
        return true;
    }
    if (!values.output) {
        write_stdout(*document + "\n");
        return true;
    }
    if (auto written = write_output_file(*values.output, *document); !written) {
        if (!values.quiet) write_stderr(written.error() + "\n");
        return false;
    }
    return true;
}

// Reports on standard output each followed by "\n", or into the file joined by
// "\n" (standard output's text without its final line feed), so that the file
// holds every report and not only the last. Failure lines go out in outcome order.
bool write_text(const std::vector<InspectionOutcome>& outcomes, const Cli& values) {
    std::string file_text;
    bool any_report = false;
    for (const auto& outcome : outcomes) {
        if (!outcome.result) {
            if (!values.quiet) write_stderr("Error: " + outcome.result.error() + "\n");
            continue;
        }
        const std::string report = format_report(*outcome.result);
        if (values.output) {
            if (any_report) file_text += '\n';
            file_text += report;
        } else if (!values.quiet) {
            write_stdout(report + "\n");
        }
        any_report = true;
    }
    // With no report at all the file is neither created nor emptied.
    if (!values.output || !any_report) return true;
    if (auto written = write_output_file(*values.output, file_text); !written) {
        if (!values.quiet) write_stderr(written.error() + "\n");
        return false;
    }
    return true;
}

}  // namespace

int run_requests(Cli values) {
    if (values.urls.empty()) {
        write_stderr("No URL provided\n");
        return 2;
    }
    std::vector<RequestOptions> requests = request_run_list(values);
    const std::vector<InspectionOutcome> outcomes = inspect_on_one_loop(std::move(requests), 1);

    const bool any_failed = std::ranges::any_of(
        outcomes, [](const InspectionOutcome& outcome) { return !outcome.result.has_value(); });
    const bool output_written =
        wants_json(values.format) ? write_json(outcomes, values) : write_text(outcomes, values);
    std::fflush(stdout);

    // A lost output file is a failure of the run, whatever --fail-on-error says.
    if (!output_written) return 1;
    return values.fail_on_error && any_failed ? 1 : 0;
}

}  // namespace sondo
