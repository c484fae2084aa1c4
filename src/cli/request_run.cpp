#include "cli/request_run.hpp"

#include <optional>
#include <string>
#include <utility>

#include "cli/console_output.hpp"
#include "cli/fatal_error.hpp"
#include "cli/output_file.hpp"
#include "cli/output_format.hpp"
#include "cli/request_list.hpp"
#include "cli/run_output.hpp"
#include "engine/inspection_loop.hpp"
#include "engine/too_large.hpp"

namespace sondo {

namespace {

// Reports on standard output each followed by "\n", or into the file joined by
// "\n" (standard output's text without its final line feed), so that the file
// holds every report and not only the last. Failure lines go out in outcome order.
OutputWritten write_text(const std::vector<InspectionOutcome>& outcomes, const Cli& values) {
    OutputWritten output;
    // With no report at all the file is neither created nor emptied.
    std::optional<OutputFile> file;
    const TextSink put = values.output ? TextSink([&](std::string_view piece) {
        if (!file) file.emplace(*values.output);
        file->write(piece);
    })
                                       : TextSink(write_stdout);
    const NetworkText mode = values.output ? NetworkText::verbatim : stdout_text_mode();
    bool any_report = false;
    for (const auto& outcome : outcomes) {
        if (!outcome.result) {
            if (!values.quiet) write_stderr(failure_text("Error: ", outcome));
            continue;
        }
        if (!values.output && values.quiet) continue;
        if (!write_report_text(outcome, mode, any_report && values.output ? "\n" : "", put)) {
            output.any_too_large = true;
            if (!values.quiet) write_stderr(failure_text("Error: ", outcome, body_too_large_message(*outcome.result)));
            continue;
        }
        if (!values.output) write_stdout("\n");
        any_report = true;
    }
    if (file) {
        if (auto closed = file->close(); !closed) {
            if (!values.quiet) write_stderr(closed.error() + "\n");
            output.written = false;
        }
    }
    return output;
}

}  // namespace

int run_requests(Cli values, const EngineSettings& settings) {
    if (values.urls.empty()) {
        write_stderr("No URL provided\n");
        return 2;
    }
    // A comparison has no page in an archive of hops.
    if (values.each_address && wants_har(values.format)) {
        write_stderr("--each-address has no HAR form: use -f text, json or jsonl\n");
        return 2;
    }
    auto ran = inspect_on_one_loop(request_run_source(values), 1, settings);
    if (!ran) fail_fatally(ran.error().what, ran.error().reason);
    const std::vector<InspectionOutcome>& outcomes = *ran;

    OutputWritten output;
    if (wants_json(values.format)) {
        output = write_json_output(outcomes, values.output, values.quiet);
    } else if (wants_json_lines(values.format)) {
        output = write_json_lines_output(outcomes, values.output, values.quiet);
    } else if (wants_har(values.format)) {
        output = write_har_output(outcomes, values.output, values.quiet);
    } else {
        output = write_text(outcomes, values);
    }
    const bool stdout_written = finish_stdout(values.quiet);
    return run_exit_status(outcomes, output, stdout_written, values.fail_on_error);
}

}  // namespace sondo
