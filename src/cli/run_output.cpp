#include "cli/run_output.hpp"

#include <algorithm>
#include <new>

#include "cli/build_info.hpp"
#include "cli/console_output.hpp"
#include "cli/output_file.hpp"
#include "cli/terminal.hpp"
#include "engine/masked_target.hpp"
#include "engine/targets.hpp"
#include "report/address_report.hpp"
#include "report/har_stream.hpp"
#include "report/json_document.hpp"
#include "report/text_report.hpp"
#include "report/trace_text.hpp"

namespace sondo {

std::string failure_text(std::string_view prefix, const InspectionOutcome& outcome) {
    return failure_text(prefix, outcome, outcome.result.error().message());
}

std::string failure_text(std::string_view prefix, const InspectionOutcome& outcome, std::string_view message) {
    std::string text(prefix);
    text += message;
    if (outcome.options.record_trace) {
        text += " (url: ";
        text += target_url(mask_target_password(outcome.options.url), outcome.options.use_tls);
        text += ')';
    }
    text += '\n';
    if (outcome.options.record_trace) text += format_trace(outcome.trace);
    return text;
}

bool write_report_text(const InspectionOutcome& outcome, NetworkText mode, std::string_view lead, const TextSink& put) {
    if (compares_addresses(outcome)) {
        put(lead);
        write_address_comparison(outcome, mode, put);
        return true;
    }
    bool started = false;
    std::string trace;
    std::string end;  // the last two bytes written: the gap before the trace depends on them
    try {
        if (outcome.options.record_trace && !outcome.trace.hops.empty()) trace = format_trace(outcome.trace);
        write_report(*outcome.result, mode, [&](std::string_view piece) {
            if (!started) {
                started = true;
                put(lead);
            }
            end += piece.substr(piece.size() - std::min<std::size_t>(piece.size(), 2));
            if (end.size() > 2) end.erase(0, end.size() - 2);
            put(piece);
        });
    } catch (const std::bad_alloc&) {
        // Once a piece is out it cannot be taken back.
        if (started) throw;
        return false;
    }
    if (!started) put(lead);
    if (!trace.empty()) {
        put(trace_section_gap(end));
        put(trace);
    }
    return true;
}

NetworkText stdout_text_mode() { return stdout_is_terminal() ? NetworkText::escaped : NetworkText::verbatim; }

OutputWritten write_json_output(const std::vector<InspectionOutcome>& outcomes,
                                const std::optional<std::string>& output_file, bool quiet) {
    OutputWritten output;
    if (!output_file) {
        output.any_too_large = !write_json_document(outcomes, write_stdout);
        write_stdout("\n");
        return output;
    }
    OutputFile file(*output_file);
    output.any_too_large = !write_json_document(outcomes, [&file](std::string_view piece) { file.write(piece); });
    if (auto closed = file.close(); !closed) {
        if (!quiet) write_stderr(closed.error() + "\n");
        output.written = false;
    }
    return output;
}

OutputWritten write_json_lines_output(const std::vector<InspectionOutcome>& outcomes,
                                      const std::optional<std::string>& output_file, bool quiet) {
    OutputWritten output;
    std::optional<OutputFile> file;
    if (output_file) file.emplace(*output_file);
    const TextSink put =
        file ? TextSink([&file](std::string_view piece) { file->write(piece); }) : TextSink(write_stdout);
    for (const InspectionOutcome& outcome : outcomes) {
        output.any_too_large = !write_json_line(outcome, put) || output.any_too_large;
        put("\n");
    }
    if (file) {
        if (auto closed = file->close(); !closed) {
            if (!quiet) write_stderr(closed.error() + "\n");
            output.written = false;
        }
    }
    return output;
}

OutputWritten write_har_output(const std::vector<InspectionOutcome>& outcomes,
                               const std::optional<std::string>& output_file, bool quiet) {
    OutputWritten output;
    std::optional<OutputFile> file;
    if (output_file) file.emplace(*output_file);
    const TextSink put =
        file ? TextSink([&file](std::string_view piece) { file->write(piece); }) : TextSink(write_stdout);
    HarStream har(put, build_info::version);
    for (const InspectionOutcome& outcome : outcomes) output.any_too_large = !har.take(outcome) || output.any_too_large;
    har.finish();
    if (!file) {
        write_stdout("\n");
        return output;
    }
    if (auto closed = file->close(); !closed) {
        if (!quiet) write_stderr(closed.error() + "\n");
        output.written = false;
    }
    return output;
}

bool finish_stdout(bool quiet) {
    if (auto flushed = flush_stdout(); !flushed) {
        if (!quiet) write_stderr(flushed.error() + "\n");
        return false;
    }
    return true;
}

int run_exit_status(const std::vector<InspectionOutcome>& outcomes, OutputWritten output, bool stdout_written,
                    bool fail_on_error) {
    if (!output.written || !stdout_written) return 1;
    const bool any_failed = output.any_too_large || std::ranges::any_of(outcomes, [](const InspectionOutcome& outcome) {
                                return !outcome.result.has_value() || any_address_failed(outcome);
                            });
    return fail_on_error && any_failed ? 1 : 0;
}

}  // namespace sondo
