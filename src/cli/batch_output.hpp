#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "cli/output_file.hpp"
#include "cli/progress_line.hpp"
#include "engine/scheduler.hpp"
#include "report/har_stream.hpp"
#include "report/visible_text.hpp"

namespace sondo {

enum class BatchForm { text, json, json_lines, har };

// Writes a batch's outcomes as they complete and keeps none of them: numbered
// text blocks (failures on standard error at once), the JSON array one
// element at a time (the same bytes as the whole document), or JSON Lines,
// one flushed line per outcome, or the HTTP Archive's entries (its pages at
// the end). To standard output, or to the -o file.
class BatchOutput {
public:
    // `append`: the file keeps what it holds (a resumed run).
    BatchOutput(BatchForm form, const std::optional<std::string>& file, ProgressLine& progress, bool append = false);

    // Writes one outcome. False once standard output cannot take more.
    bool take(const InspectionOutcome& outcome);

    // Closes the form (final line feed, the array's bracket) and the file.
    // False, with the reason on standard error, when the file could not be
    // written. Once only: a later call does nothing and says true.
    bool finish();

    bool any_failed() const { return any_failed_; }

private:
    void put(std::string_view text);

    BatchForm form_;
    std::optional<OutputFile> file_;
    ProgressLine& progress_;
    NetworkText text_mode_ = NetworkText::verbatim;
    std::size_t written_ = 0;  // text blocks or JSON elements so far
    bool any_failed_ = false;
    bool finished_ = false;
    std::optional<HarStream> har_;
};

}  // namespace sondo
