#pragma once

#include <cstdio>
#include <expected>
#include <string>
#include <string_view>

namespace sondo {

// The -o file written piece by piece as a run goes: created (or emptied) at
// once, closed by `close`. A failure is kept, not thrown: `close` gives it as
// a whole line for standard error, naming the file and the system's reason,
// without the final line feed.
class OutputFile {
public:
    // `append`: what the file holds stays and the run's text goes after it.
    explicit OutputFile(const std::string& path, bool append = false);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(std::string_view text);
    // Pushes what was written so far to the system (for line-by-line forms).
    void flush();
    std::expected<void, std::string> close();

private:
    std::string path_;
    std::FILE* file_ = nullptr;
    int create_error_ = 0;
    int write_error_ = 0;
};

}  // namespace sondo
