/*
 * Turns finished inspections into one output stream in the chosen form, sending report bytes
 * through put to the output file or standard output. The constructor settles the destination, take
 * adds one outcome at a time, and finish closes what take opened. Both change written_ and the
 * stream without a lock, so callers must let only one of them run at a time.
 */
#include "cli/batch_output.hpp"

#include "cli/build_info.hpp"
#include "cli/console_output.hpp"
#include "cli/run_output.hpp"
#include "engine/too_large.hpp"
#include "report/address_report.hpp"
#include "report/json_document.hpp"
#include "report/text_report.hpp"

namespace sondo {

BatchOutput::BatchOutput(BatchForm form, const std::optional<std::string>& file, ProgressLine& progress, bool append)
    : form_(form), progress_(progress) {
    if (file) file_.emplace(*file, append);
    text_mode_ = file_ ? NetworkText::verbatim : stdout_text_mode();
    // The stream keeps a callback holding this, so the object must stay at its address while har_
    // lives.
    if (form_ == BatchForm::har)
        har_.emplace([this](std::string_view piece) { this->put(piece); }, build_info::version);
}

void BatchOutput::put(std::string_view text) {
    if (file_) {
        file_->write(text);
    } else {
        write_stdout(text);
    }
}

bool BatchOutput::take(const InspectionOutcome& outcome) {
    bool success = outcome.result.has_value();
    const TextSink put = [this](std::string_view piece) { this->put(piece); };
    switch (form_) {
        case BatchForm::text:
            if (success) {
                // Only written reports advance written_, so a failure uses up no number: success,
                // failure, success gives blocks 1 and 2.
                std::string lead = written_ > 0 ? "\n\n" : "";
                lead += report_block_header(written_ + 1);
                success = write_report_text(outcome, text_mode_, lead, put);
                if (success) ++written_;
            }
            // Not an else, because a result that exists can still fail while its report is
            // written, and that is told here too.
            if (!success) {
                progress_.clear();
                write_stderr(outcome.result
                                 ? failure_text("Request error: ", outcome, body_too_large_message(*outcome.result))
                                 : failure_text("Request error: ", outcome));
            }
            break;
        case BatchForm::json:
            put(written_++ == 0 ? "[\n" : ",\n");
            // The write stands left of && so that a failed outcome still gets its element.
            success = write_json_array_element(outcome, put) && success;
            break;
        case BatchForm::json_lines:
            success = write_json_line(outcome, put) && success;
            put("\n");
            break;
        case BatchForm::har: success = har_->take(outcome) && success; break;
    }
    any_failed_ = any_failed_ || !success || any_address_failed(outcome);
    if (form_ == BatchForm::json_lines) {
        // A reader at the other end of a pipe sees each line when it is done.
        if (file_) {
            file_->flush();
        } else if (!flush_stdout()) {
            return false;
        }
    }
    progress_.record(success);
    return true;
}

bool BatchOutput::finish() {
    if (finished_) return true;
    finished_ = true;
    progress_.clear();
    switch (form_) {
        case BatchForm::text:
            if (!file_ && written_ > 0) put("\n");
            break;
        case BatchForm::json:
            // The opening bracket comes with the first element, so an empty run needs both
            // brackets here.
            put(written_ == 0 ? "[]" : "\n]");
            if (!file_) put("\n");
            break;
        case BatchForm::json_lines: break;
        case BatchForm::har:
            har_->finish();
            if (!file_) put("\n");
            break;
    }
    if (!file_) return true;
    if (auto closed = file_->close(); !closed) {
        write_stderr(closed.error() + "\n");
        return false;
    }
    return true;
}

}  // namespace sondo
