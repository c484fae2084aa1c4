#include "cli/batch_input.hpp"

#include <array>
#include <cerrno>
#include <memory>

#include "cli/system_error_text.hpp"
#include "web/unicode_text.hpp"

namespace sondo {

void BatchUrlCollector::feed(std::string_view chunk) {
    std::size_t start = 0;
    for (std::size_t lf = chunk.find('\n'); lf != std::string_view::npos;
         lf = chunk.find('\n', start)) {
        if (partial_.empty()) {
            take_line(chunk.substr(start, lf - start));
        } else {
            partial_.append(chunk.substr(start, lf - start));
            take_line(partial_);
            partial_.clear();
        }
        start = lf + 1;
    }
    partial_.append(chunk.substr(start));
}

std::vector<std::string> BatchUrlCollector::finish() {
    if (!partial_.empty()) take_line(partial_);
    partial_.clear();
    return std::move(urls_);
}

void BatchUrlCollector::take_line(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!is_valid_utf8(line)) return;
    // A byte-order mark is not white space: it stays part of the first URL.
    const std::string_view url = trim_white_space(line);
    if (!url.empty()) urls_.emplace_back(url);
}

std::vector<std::string> read_batch_urls(std::FILE* input) {
    BatchUrlCollector collector;
    std::array<char, 64 * 1024> buffer;
    for (;;) {
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), input);
        collector.feed(std::string_view(buffer.data(), got));
        if (got < buffer.size()) break;  // end of input, or a read error: stop either way
    }
    return collector.finish();
}

std::expected<std::vector<std::string>, std::string> read_batch_input(
    const std::optional<std::string>& file) {
    // "-" is standard input, as for every Unix tool; a file of that name is "./-".
    if (!file || *file == "-") return read_batch_urls(stdin);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> input(std::fopen(file->c_str(), "rb"),
                                                          &std::fclose);
    if (!input) return std::unexpected(system_error_text(errno));
    return read_batch_urls(input.get());
}

}  // namespace sondo
