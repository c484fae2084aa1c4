#pragma once

#include <cstddef>
#include <cstdio>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sondo {

// Turns batch input, fed in pieces of any size, into its URL list: lines end
// at LF (one CR before it dropped), a line that is not valid UTF-8 is skipped,
// Unicode white space is stripped from both ends and empty lines left out.
// A line longer than kLongestBatchLine is skipped without being kept, so an
// endless line costs no memory.
class BatchUrlCollector {
public:
    static constexpr std::size_t kLongestBatchLine = std::size_t{1} << 20;

    void feed(std::string_view chunk);
    // Takes a last line without a line feed, then hands over the list.
    std::vector<std::string> finish();
    // The numbers (from 1) of the lines skipped for their length.
    const std::vector<std::size_t>& overlong_lines() const { return overlong_lines_; }

private:
    void append_partial(std::string_view piece);
    void end_line(std::string_view line);
    void take_line(std::string_view line);

    std::string partial_;  // the unfinished line so far
    bool partial_overlong_ = false;
    std::size_t lines_ended_ = 0;
    std::vector<std::string> urls_;
    std::vector<std::size_t> overlong_lines_;
};

struct BatchInput {
    std::vector<std::string> urls;
    // One "Warning: ..." line (without its line feed) per skipped long line.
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
