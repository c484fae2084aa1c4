#include "cli/request_run.hpp"

#include <string>
#include <utility>

#include "cli/console_output.hpp"
#include "cli/inspection_loop.hpp"
#include "cli/output_format.hpp"
#include "cli/request_list.hpp"
#include "cli/run_output.hpp"

namespace sondo {

namespace {

// Reports on standard output each followed by "\n", or into the file joined by
// "\n" (standard output's text without its final line feed), so that the file
// holds every report and not only the last. Failure lines go out in outcome order.
bool write_text(const std::vector<InspectionOutcome>& outcomes, const Cli& values) {
    std::string file_text;
    bool any_report = false;
    const NetworkText mode = values.output ? NetworkText::verbatim : stdout_text_mode();
    for (const auto& outcome : outcomes) {
        if (!outcome.result) {
            if (!values.quiet) write_stderr(failure_text("Error: ", outcome));
            continue;
        }
        const std::string report = report_text(outcome, mode);
        if (values.output) {
            if (any_report) file_text += '\n';
            file_text += report;
        } else if (!values.quiet) {
            write_stdout(report);
            write_stdout("\n");  // not report + "\n": no second copy of a large body
        }
        any_report = true;
    }
    // With no report at all the file is neither created nor emptied.
    if (!values.output || !any_report) return true;
    return write_to_output_file(*values.output, file_text, values.quiet);
}

}  // namespace

int run_requests(Cli values, const EngineSettings& settings) {
    if (values.urls.empty()) {
        write_stderr("No URL provided\n");
        return 2;
    }
    std::vector<RequestOptions> requests = request_run_list(values);
    const std::vector<InspectionOutcome> outcomes = inspect_on_one_loop(std::move(requests), 1, settings);

    const bool output_written = wants_json(values.format) ? write_json_output(outcomes, values.output, values.quiet)
                                                          : write_text(outcomes, values);
    const bool stdout_written = finish_stdout(values.quiet);
    return run_exit_status(outcomes, output_written && stdout_written, values.fail_on_error);
}

}  // namespace sondo
