#pragma once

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
class BatchUrlCollector {
public:
    void feed(std::string_view chunk);
    // Takes a last line without a line feed, then hands over the list.
    std::vector<std::string> finish();

private:
    void take_line(std::string_view line);

    std::string partial_;  // the unfinished line so far
    std::vector<std::string> urls_;
};

// Reads `input` to its end. A read error ends the list where it happened.
std::vector<std::string> read_batch_urls(std::FILE* input);

// Reads the URLs of `file`, or of standard input when absent or "-". The error is
// the system's description of why the file cannot be opened, with its code:
// "No such file or directory (os error 2)".
std::expected<std::vector<std::string>, std::string> read_batch_input(
    const std::optional<std::string>& file);

}  // namespace sondo
