#include "cli/batch_output.hpp"

#include "cli/console_output.hpp"
#include "cli/json_document.hpp"
#include "cli/run_output.hpp"
#include "report/text_report.hpp"

namespace sondo {

BatchOutput::BatchOutput(BatchForm form, const std::optional<std::string>& file, ProgressLine& progress)
    : form_(form), progress_(progress) {
    if (file) file_.emplace(*file);
    text_mode_ = file_ ? NetworkText::verbatim : stdout_text_mode();
}

void BatchOutput::put(std::string_view text) {
    if (file_) {
        file_->write(text);
    } else {
        write_stdout(text);
    }
}

bool BatchOutput::take(const InspectionOutcome& outcome) {
    const bool success = outcome.result.has_value();
    any_failed_ = any_failed_ || !success;
    buffer_.clear();
    switch (form_) {
        case BatchForm::text:
            if (!success) {
                progress_.clear();
                write_stderr(failure_text("Request error: ", outcome));
                break;
            }
            append_numbered_block(buffer_, ++written_, report_text(outcome, text_mode_));
            put(buffer_);
            break;
        case BatchForm::json:
            buffer_ = written_++ == 0 ? "[\n" : ",\n";
            buffer_ += json_array_element(outcome);
            put(buffer_);
            break;
        case BatchForm::json_lines:
            buffer_ = json_line(outcome);
            buffer_ += '\n';
            put(buffer_);
            // A reader at the other end of a pipe sees each line when it is done.
            if (file_) {
                file_->flush();
            } else if (!flush_stdout()) {
                return false;
            }
            break;
    }
    progress_.record(success);
    return true;
}

bool BatchOutput::finish() {
    progress_.clear();
    switch (form_) {
        case BatchForm::text:
            if (!file_ && written_ > 0) put("\n");
            break;
        case BatchForm::json:
            put(written_ == 0 ? "[]" : "\n]");
            if (!file_) put("\n");
            break;
        case BatchForm::json_lines:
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
