#include "cli/run_output.hpp"

#include <algorithm>

#include "cli/console_output.hpp"
#include "cli/json_document.hpp"
#include "cli/masked_target.hpp"
#include "cli/output_file.hpp"
#include "cli/terminal.hpp"
#include "http_client/targets.hpp"
#include "report/text_report.hpp"
#include "report/trace_text.hpp"

namespace sondo {

std::string failure_text(std::string_view prefix, const InspectionOutcome& outcome) {
    std::string text(prefix);
    text += outcome.result.error();
    if (outcome.options.record_trace) {
        text += " (url: ";
        text += target_url(mask_target_password(outcome.options.url), outcome.options.use_tls);
        text += ')';
    }
    text += '\n';
    if (outcome.options.record_trace) text += format_trace(outcome.trace);
    return text;
}

std::string report_text(const InspectionOutcome& outcome, NetworkText mode) {
    std::string text = format_report(*outcome.result, mode);
    if (outcome.options.record_trace) append_trace_section(text, outcome.trace);
    return text;
}

NetworkText stdout_text_mode() { return stdout_is_terminal() ? NetworkText::escaped : NetworkText::verbatim; }

bool write_to_output_file(const std::string& path, std::string_view text, bool quiet) {
    if (auto written = write_output_file(path, text); !written) {
        if (!quiet) write_stderr(written.error() + "\n");
        return false;
    }
    return true;
}

bool write_json_output(const std::vector<InspectionOutcome>& outcomes, const std::optional<std::string>& output_file,
                       bool quiet) {
    const std::string document = json_document(outcomes);
    if (!output_file) {
        write_stdout(document);
        write_stdout("\n");
        return true;
    }
    return write_to_output_file(*output_file, document, quiet);
}

bool finish_stdout(bool quiet) {
    if (auto flushed = flush_stdout(); !flushed) {
        if (!quiet) write_stderr(flushed.error() + "\n");
        return false;
    }
    return true;
}

int run_exit_status(const std::vector<InspectionOutcome>& outcomes, bool output_written, bool fail_on_error) {
    if (!output_written) return 1;
    const bool any_failed = std::ranges::any_of(
        outcomes, [](const InspectionOutcome& outcome) { return !outcome.result.has_value(); });
    return fail_on_error && any_failed ? 1 : 0;
}

}  // namespace sondo
