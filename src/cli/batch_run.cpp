#include "cli/batch_run.hpp"

#include <string>
#include <utility>

#include "cli/batch_bound.hpp"
#include "cli/batch_input.hpp"
#include "cli/console_output.hpp"
#include "cli/inspection_loop.hpp"
#include "cli/open_files.hpp"
#include "cli/output_format.hpp"
#include "cli/report.hpp"
#include "cli/request_list.hpp"
#include "cli/run_output.hpp"

namespace sondo {

namespace {

// Numbered blocks for the successes in outcome order, after every failure has
// gone to standard error. Standard output takes the blocks one at a time
// through one reused buffer (then a final "\n"), not one joined copy of them
// all; the file gets the joined text exactly. Returns false when the file
// could not be written.
bool write_text(const std::vector<InspectionOutcome>& outcomes, const Batch& batch) {
    for (const auto& outcome : outcomes) {
        if (!outcome.result) write_stderr("Request error: " + outcome.result.error() + "\n");
    }
    std::string text;
    std::size_t reports = 0;
    for (const auto& outcome : outcomes) {
        if (!outcome.result) continue;
        append_numbered_report(text, ++reports, *outcome.result);
        if (!batch.output) {
            write_stdout(text);
            text.clear();
        }
    }
    if (batch.output) return write_to_output_file(*batch.output, text, false);
    if (reports > 0) write_stdout("\n");
    return true;
}

}  // namespace

int run_batch(Batch batch) {
    // With no slot to run in, nothing would ever start.
    if (batch.concurrency == 0) {
        write_stderr("--concurrency must be at least 1\n");
        return 2;
    }
    auto input = read_batch_input(batch.file);
    if (!input) {
        write_stderr(input.error() + "\n");
        return 2;
    }
    for (const std::string& warning : input->warnings) write_stderr(warning + "\n");
    std::vector<std::string>* urls = &input->urls;
    if (urls->empty()) {
        write_stderr("No URLs provided for batch\n");
        return 2;
    }
    std::vector<RequestOptions> requests = batch_run_list(*urls, batch);
    urls->clear();
    const BatchBound bound = bound_within_open_files(batch.concurrency, requests.size(), open_file_limit());
    if (bound.notice) write_stderr(*bound.notice);
    const std::vector<InspectionOutcome> outcomes = inspect_on_one_loop(std::move(requests), bound.bound);

    const bool output_written =
        wants_json(batch.format) ? write_json_output(outcomes, batch.output, false) : write_text(outcomes, batch);
    const bool stdout_written = finish_stdout(false);
    return run_exit_status(outcomes, output_written && stdout_written, batch.fail_on_error);
}

}  // namespace sondo
