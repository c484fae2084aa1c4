#include "cli/batch_run.hpp"

#include <string>
#include <utility>

#include "cli/batch_bound.hpp"
#include "cli/batch_input.hpp"
#include "cli/batch_output.hpp"
#include "cli/console_output.hpp"
#include "cli/inspection_loop.hpp"
#include "cli/open_files.hpp"
#include "cli/output_format.hpp"
#include "cli/progress_line.hpp"
#include "cli/request_list.hpp"
#include "cli/run_output.hpp"
#include "cli/terminal.hpp"
#include "http_client/fatal_error.hpp"
#include "http_client/log_channel.hpp"

namespace sondo {

namespace {

BatchForm form_of(const std::string& format) {
    if (wants_json(format)) return BatchForm::json;
    if (wants_json_lines(format)) return BatchForm::json_lines;
    return BatchForm::text;
}

}  // namespace

int run_batch(Batch batch, const EngineSettings& settings) {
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
    const std::size_t total = batch_request_count(*urls, batch.all);
    const BatchBound bound = bound_within_open_files(batch.concurrency, total, open_file_limit());
    if (bound.notice) {
        write_stderr(*bound.notice);
        static spdlog::logger& log = open_log_channel("run");
        log.warn("bound lowered from {} to {}: the open-file limit leaves too few descriptors", batch.concurrency,
                  bound.bound);
    }
    ProgressLine progress(total, !batch.no_progress && stderr_is_terminal());
    BatchOutput output(form_of(batch.format), batch.output, progress);
    auto ran = inspect_on_loops(batch_request_source(std::move(*urls), batch),
                                [&output](InspectionOutcome outcome) { return output.take(outcome); },
                                RunPlan{.bound = bound.bound, .threads = default_worker_threads()}, settings);
    if (!ran) fail_fatally("Failed to create runtime", ran.error());

    const bool output_written = output.finish();
    // A reader that has gone away (`| head`) ends the run quietly.
    const bool stdout_written = stdout_reader_gone() || finish_stdout(false);
    if (!output_written || !stdout_written) return 1;
    return batch.fail_on_error && output.any_failed() ? 1 : 0;
}

}  // namespace sondo
