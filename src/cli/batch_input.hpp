#pragma once

#include <cstddef>
#include <cstdio>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sondo {

// One URL of a batch and the number of the input line it came from (from 1).
struct BatchUrl {
    std::string text;
    std::size_t line = 0;
    bool operator==(const BatchUrl&) const = default;
};

// A line of batch input left out, and why; said once on standard error.
struct SkippedBatchLine {
    enum class Reason { too_long, not_utf8 };
    std::size_t line = 0;
    Reason reason = Reason::too_long;
    bool operator==(const SkippedBatchLine&) const = default;
};

// Turns batch input, fed in pieces of any size, into its URL list: a UTF-8
// byte-order mark at the very start is dropped, lines end at LF (one CR
// before it dropped), a line that is not valid UTF-8 is skipped, Unicode
// white space is stripped from both ends and empty lines left out. A line
// longer than kLongestBatchLine is skipped without being kept, so an endless
// line costs no memory. Every line counts, kept or not.
class BatchUrlCollector {
public:
    static constexpr std::size_t kLongestBatchLine = std::size_t{1} << 20;
    // Skipped lines named one by one; the rest are only counted, so that a
    // binary file given by mistake neither floods standard error nor fills
    // memory.
    static constexpr std::size_t kMostNamedSkips = 20;

    void feed(std::string_view chunk);
    // Takes a last line without a line feed, then hands over the list.
    std::vector<BatchUrl> finish();
    // The first lines skipped for their length or their bytes, in input order.
    const std::vector<SkippedBatchLine>& skipped_lines() const { return skipped_lines_; }
    // How many more were skipped.
    std::size_t more_skipped_lines() const { return more_skipped_lines_; }

private:
    void feed_lines(std::string_view chunk);
    void append_partial(std::string_view piece);
    void end_line(std::string_view line);
    void take_line(std::string_view line);
    void skip_line(SkippedBatchLine::Reason reason);

    std::size_t mark_bytes_seen_ = 0;  // of a byte-order mark at the start
    bool past_start_ = false;          // the start has been told from a mark
    std::string partial_;              // the unfinished line so far
    bool partial_overlong_ = false;
    std::size_t lines_ended_ = 0;
    std::vector<BatchUrl> urls_;
    std::vector<SkippedBatchLine> skipped_lines_;
    std::size_t more_skipped_lines_ = 0;
};

struct BatchInput {
    std::vector<BatchUrl> urls;
    // One "Warning: ..." line (without its line feed) per skipped line.
    std::vector<std::string> warnings;
};

// Reads `input` to its end. The error is the whole message for a read error
// or an input too large for memory.
std::expected<BatchInput, std::string> read_batch_urls(std::FILE* input);

// Reads the URLs of `file`, or of standard input when absent or "-". The error is the
// whole message, naming the file: "Failed to open file: No such file or directory
// (os error 2): urls.txt", "Failed to read file: Is a directory (os error 21): /".
std::expected<BatchInput, std::string> read_batch_input(const std::optional<std::string>& file);

}  // namespace sondo
