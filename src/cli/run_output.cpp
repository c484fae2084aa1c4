/*
 * Turns finished inspection outcomes into what the user sees: failure lines, text reports, JSON,
 * JSON lines or HAR. The three document writers go through write_output, which picks the file or
 * standard output and records in an OutputWritten whether the file closed well and whether the
 * results fitted. That struct says nothing of lost standard output, so finish_stdout has to run
 * after the last write, and run_exit_status takes its answer together with the struct and the
 * outcomes.
 */
#include "cli/run_output.hpp"

#include <algorithm>
#include <functional>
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

// Reads result.error(), so the outcome must hold an error; one that holds a result needs the
// overload with a message of its own.
std::string failure_text(std::string_view prefix, const InspectionOutcome& outcome) {
    return failure_text(prefix, outcome, outcome.result.error().message());
}

std::string failure_text(std::string_view prefix, const InspectionOutcome& outcome, std::string_view message) {
    std::string text(prefix);
    text += message;
    if (outcome.options.record_trace) {
        text += " (url: ";
        // The URL is built from the masked target, so a password given in it is not printed here.
        text += target_url(mask_target_password(outcome.options.url), outcome.options.use_tls);
        text += ')';
    }
    text += '\n';
    if (outcome.options.record_trace) text += format_trace(outcome.trace);
    return text;
}

bool write_report_text(const InspectionOutcome& outcome, NetworkText mode, std::string_view lead, const TextSink& put) {
    // A comparison of addresses has its own writer and ends here, so no trace section is appended
    // to it below.
    if (compares_addresses(outcome)) {
        put(lead);
        write_address_comparison(outcome, mode, put);
        return true;
    }
    bool started = false;
    std::string trace;
    std::string end;  // the last two bytes written: the gap before the trace depends on them
    try {
        // Formatted ahead of the report, so running out of memory here still leaves nothing
        // written and can end in false.
        if (outcome.options.record_trace && !outcome.trace.hops.empty()) trace = format_trace(outcome.trace);
        write_report(*outcome.result, mode, [&](std::string_view piece) {
            if (!started) {
                // Set before the lead goes out: a bad_alloc thrown while writing the lead is then
                // rethrown below and not reported as nothing written.
                started = true;
                put(lead);
            }
            // Keeps a two-byte tail across pieces of any size; the min stops the start offset from
            // wrapping below zero on an empty or one-byte piece. Pieces "ab\n" and "\n" leave
            // first "b\n", then "b\n\n" cut down to "\n\n".
            end += piece.substr(piece.size() - std::min<std::size_t>(piece.size(), 2));
            if (end.size() > 2) end.erase(0, end.size() - 2);
            put(piece);
        });
    } catch (const std::bad_alloc&) {
        // Once a piece is out it cannot be taken back.
        if (started) throw;
        return false;
    }
    // A report that produced no piece still gets its lead, so a trace never stands without its
    // header.
    if (!started) put(lead);
    if (!trace.empty()) {
        put(trace_section_gap(end));
        put(trace);
    }
    return true;
}

NetworkText stdout_text_mode() { return stdout_is_terminal() ? NetworkText::escaped : NetworkText::verbatim; }

namespace {

// A document to the file named, or to standard output followed by a line
// feed when `line_after` says so; `write` says whether every element fitted.
OutputWritten write_output(const std::optional<std::string>& output_file, bool quiet, bool line_after,
                           const std::function<bool(const TextSink&)>& write) {
    OutputWritten output;
    if (!output_file) {
        output.any_too_large = !write(TextSink(write_stdout));
        if (line_after) write_stdout("\n");
        return output;
    }
    OutputFile file(*output_file);
    output.any_too_large = !write([&file](std::string_view piece) { file.write(piece); });
    // Write errors are taken from close, once everything has been handed over. With `quiet` the
    // message is dropped, but `written` still turns false.
    if (auto closed = file.close(); !closed) {
        if (!quiet) write_stderr(closed.error() + "\n");
        output.written = false;
    }
    return output;
}

}  // namespace

OutputWritten write_json_output(const std::vector<InspectionOutcome>& outcomes,
                                const std::optional<std::string>& output_file, bool quiet) {
    return write_output(output_file, quiet, true,
                        [&outcomes](const TextSink& put) { return write_json_document(outcomes, put); });
}

OutputWritten write_json_lines_output(const std::vector<InspectionOutcome>& outcomes,
                                      const std::optional<std::string>& output_file, bool quiet) {
    return write_output(output_file, quiet, false, [&outcomes](const TextSink& put) {
        bool whole = true;
        for (const InspectionOutcome& outcome : outcomes) {
            // The call stands left of &&, so every outcome is written even after an earlier one
            // did not fit; the other order would skip the rest.
            whole = write_json_line(outcome, put) && whole;
            put("\n");
        }
        return whole;
    });
}

OutputWritten write_har_output(const std::vector<InspectionOutcome>& outcomes,
                               const std::optional<std::string>& output_file, bool quiet) {
    return write_output(output_file, quiet, true, [&outcomes](const TextSink& put) {
        HarStream har(put, build_info::version);
        bool whole = true;
        // As with JSON lines, take comes before && so that no outcome is skipped. finish follows
        // the last take.
        for (const InspectionOutcome& outcome : outcomes) whole = har.take(outcome) && whole;
        har.finish();
        return whole;
    });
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
    // An outcome can hold a result and still have an address that failed, so both are tested. One
    // such outcome gives 1 with fail_on_error and 0 without it.
    const bool any_failed = output.any_too_large || std::ranges::any_of(outcomes, [](const InspectionOutcome& outcome) {
                                return !outcome.result.has_value() || any_address_failed(outcome);
                            });
    return fail_on_error && any_failed ? 1 : 0;
}

}  // namespace sondo
