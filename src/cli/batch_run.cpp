#include "cli/batch_run.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "cli/batch_input.hpp"
#include "cli/batch_interrupt.hpp"
#include "cli/batch_output.hpp"
#include "cli/batch_resume.hpp"
#include "cli/batch_summary.hpp"
#include "cli/console_output.hpp"
#include "cli/fatal_error.hpp"
#include "cli/output_file.hpp"
#include "cli/output_format.hpp"
#include "cli/progress_line.hpp"
#include "cli/request_list.hpp"
#include "cli/run_output.hpp"
#include "cli/terminal.hpp"
#include "engine/batch_bound.hpp"
#include "engine/inspection_loop.hpp"
#include "engine/masked_target.hpp"
#include "engine/open_files.hpp"
#include "engine/targets.hpp"
#include "io/log_channel.hpp"
#include "report/visible_text.hpp"

namespace sondo {

namespace {

// How long the inspections in flight may go on after a signal.
constexpr std::chrono::seconds kInterruptGrace{2};
// A write of one result that takes longer is stuck (a reader that stopped
// reading); a second signal then ends the run without waiting for it.
constexpr std::chrono::seconds kLongestWriteWait{1};
constexpr const char* kInterruptNotice =
    "Interrupted: no new requests; waiting up to 2 s for those in flight (interrupt again to stop now)\n";

BatchForm form_of(const std::string& format) {
    if (wants_json(format)) return BatchForm::json;
    if (wants_json_lines(format)) return BatchForm::json_lines;
    if (wants_har(format)) return BatchForm::har;
    return BatchForm::text;
}

// What a signal does to the output. The first takes the progress line off
// and says what happens next. A second lets the result being written end,
// closes the form and ends the process; the lock is kept, so nothing more is
// written before the end.
// Waits up to kLongestWriteWait for the writer's lock by trying it: the timed
// lock of libstdc++ 12 (pthread_mutex_clocklock) is one ThreadSanitizer cannot
// see, so it would take the unlock that follows for a fault.
bool lock_within_write_wait(std::mutex& writing) {
    const auto deadline = std::chrono::steady_clock::now() + kLongestWriteWait;
    while (!writing.try_lock()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// What a batch says about itself at its end: the summary on standard error
// (on a terminal, or with --summary) and as JSON into --summary-json's file.
// False when that file could not be written.
bool write_summary(const Batch& batch, BatchSummary& summary, bool interrupted) {
    summary.finish(BatchSummary::Clock::now());
    if (interrupted) summary.set_interrupted();
    if (batch.summary || stderr_is_terminal()) write_stderr(summary.text());
    if (!batch.summary_json) return true;
    OutputFile file(*batch.summary_json);
    file.write(summary.json());
    if (auto closed = file.close(); !closed) {
        write_stderr(closed.error() + "\n");
        return false;
    }
    return true;
}

// With --verbose, each retry of an outcome: what the attempt came to and the
// wait before the next.
std::string retry_lines(const InspectionOutcome& outcome) {
    std::string lines;
    const std::string url = target_url(mask_target_password(outcome.options.url), outcome.options.use_tls);
    for (std::size_t i = 0; i < outcome.retries.size(); ++i) {
        const RetryNote& note = outcome.retries[i];
        std::string line = "Retry " + std::to_string(i + 1) + " of ";
        append_visible(line, url, TextLayout::one_line);
        line += " after " + readable_duration(note.wait) + ": ";
        append_visible(line, note.reason, TextLayout::one_line);
        lines += line + "\n";
    }
    return lines;
}

BatchInterrupt::Handlers signal_handlers(std::mutex& writing, ProgressLine& progress, BatchOutput& output,
                                         const Batch& batch, BatchSummary& summary) {
    return {
        .on_first =
            [&] {
                if (!lock_within_write_wait(writing)) {
                    std::fputs(kInterruptNotice, stderr);  // a stuck writer has the rest
                    return;
                }
                const std::lock_guard lock(writing, std::adopt_lock);
                progress.clear();
                write_stderr(kInterruptNotice);
            },
        .end_now =
            [&](int status) {
                if (lock_within_write_wait(writing)) {
                    output.finish();
                    (void)flush_stdout();
                    (void)write_summary(batch, summary, true);
                }
                std::_Exit(status);
            },
    };
}

// The polite and resumable options that cannot work as given, as a whole
// message.
std::optional<std::string> refused_polite_options(const Batch& batch) {
    if (batch.per_host && *batch.per_host == 0) return "--per-host must be at least 1\n";
    if (!batch.resume) return std::nullopt;
    const bool same_file = batch.output && (*batch.output == *batch.resume || [&] {
                               std::error_code error;
                               return std::filesystem::equivalent(*batch.output, *batch.resume, error);
                           }());
    if (form_of(batch.format) != BatchForm::json_lines || !same_file) {
        return "--resume " + *batch.resume + " needs -f jsonl and -o " + *batch.resume +
               ": a run goes on in the JSON Lines file it wrote\n";
    }
    return std::nullopt;
}

}  // namespace

int run_batch(Batch batch, const EngineSettings& settings) {
    // With no slot to run in, nothing would ever start.
    if (batch.concurrency == 0) {
        write_stderr("--concurrency must be at least 1\n");
        return 2;
    }
    // A comparison has no page in an archive of hops.
    if (batch.each_address && wants_har(batch.format)) {
        write_stderr("--each-address has no HAR form: use -f text, json or jsonl\n");
        return 2;
    }
    auto input = read_batch_input(batch.file);
    if (!input) {
        write_stderr(input.error() + "\n");
        return 2;
    }
    for (const std::string& warning : input->warnings) write_stderr(warning + "\n");
    std::vector<BatchUrl>* urls = &input->urls;
    if (urls->empty()) {
        write_stderr("No URLs provided for batch\n");
        return 2;
    }
    if (auto refused = refused_polite_options(batch)) {
        write_stderr(*refused);
        return 2;
    }
    // A resumed run leaves out what the file already holds.
    std::optional<ResumePoint> resumed;
    if (batch.resume) {
        auto point = read_resume_point(*batch.resume, *urls, batch.all);
        auto dropped = point ? drop_partial_line(*batch.resume, *point) : std::unexpected(point.error());
        if (!dropped) {
            write_stderr(dropped.error() + "\n");
            return 2;
        }
        resumed = *std::move(point);
    }
    const std::size_t total = batch_request_count(*urls, batch.all) - (resumed ? resumed->count() : 0);
    const BatchBound bound = bound_within_open_files(batch.concurrency, total, open_file_limit());
    if (bound.notice) {
        write_stderr(*bound.notice);
        static spdlog::logger& log = open_log_channel("run");
        log.warn("bound lowered from {} to {}: the open-file limit leaves too few descriptors", batch.concurrency,
                 bound.bound);
    }
    ProgressLine progress(total, !batch.no_progress && stderr_is_terminal());
    BatchOutput output(form_of(batch.format), batch.output, progress, resumed.has_value());
    BatchSummary summary(total, BatchSummary::Clock::now());
    if (resumed) summary.set_resumed(resumed->count());
    // Outcomes are written on this thread, and a second signal finishes the
    // output from the watching thread: one writer at a time, never mid-element.
    std::mutex writing;
    std::optional<BatchInterrupt> interrupt;
    try {
        interrupt.emplace(batch.output.has_value(), kInterruptGrace,
                          signal_handlers(writing, progress, output, batch, summary));
    } catch (const std::system_error& e) {
        fail_fatally("Failed to create runtime", e.what());
    }
    RequestSource urls_source = batch_request_source(std::move(*urls), batch);
    if (resumed) urls_source = skip_done(std::move(urls_source), *resumed);
    // Once asked to stop, nothing new starts.
    RequestSource source = [&interrupt, urls_source = std::move(urls_source)]() -> std::optional<PlannedRequest> {
        if (interrupt->requested()) return std::nullopt;
        return urls_source();
    };
    auto ran = inspect_on_loops(
        std::move(source),
        [&](InspectionOutcome outcome) {
            const std::scoped_lock lock(writing);
            summary.record(outcome);
            if (batch.verbose && !outcome.retries.empty()) {
                progress.clear();
                write_stderr(retry_lines(outcome));
            }
            return output.take(outcome);
        },
        RunPlan{.bound = bound.bound,
                .threads = default_worker_threads(),
                .stop = interrupt->stop_token(),
                .limits = {.rate = batch.rate, .per_host = batch.per_host},
                .retry = {.retries = batch.retry},
                .no_new_starts = interrupt->first_signal_token()},
        settings);
    if (!ran) fail_fatally(ran.error().what, ran.error().reason);

    bool output_written = false;
    {
        const std::scoped_lock lock(writing);
        output_written = output.finish();
        output_written = write_summary(batch, summary, interrupt->exit_status().has_value()) && output_written;
    }
    // A reader that has gone away (`| head`) ends the run quietly.
    const bool stdout_written = stdout_reader_gone() || finish_stdout(false);
    if (const auto status = interrupt->exit_status()) return *status;
    if (!output_written || !stdout_written) return 1;
    const bool any_failed = output.any_failed() || (resumed && resumed->failures() > 0);
    return batch.fail_on_error && any_failed ? 1 : 0;
}

}  // namespace sondo
