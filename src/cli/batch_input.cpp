#include "cli/batch_input.hpp"

#include <array>
#include <cerrno>
#include <memory>
#include <new>

#include "cli/system_error_text.hpp"
#include "report/visible_text.hpp"
#include "web/unicode_text.hpp"

namespace sondo {

namespace {

// What Windows editors put before UTF-8 text; no URL starts with it.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

void BatchUrlCollector::feed(std::string_view chunk) {
    if (!past_start_) {
        // The mark may come split over pieces: hold its bytes until told.
        while (!chunk.empty() && mark_bytes_seen_ < kByteOrderMark.size() &&
               chunk.front() == kByteOrderMark[mark_bytes_seen_]) {
            ++mark_bytes_seen_;
            chunk.remove_prefix(1);
        }
        if (mark_bytes_seen_ < kByteOrderMark.size() && chunk.empty()) return;
        past_start_ = true;
        // A start of the mark that goes on otherwise was text.
        if (mark_bytes_seen_ < kByteOrderMark.size()) feed_lines(kByteOrderMark.substr(0, mark_bytes_seen_));
    }
    feed_lines(chunk);
}

void BatchUrlCollector::feed_lines(std::string_view chunk) {
    std::size_t start = 0;
    for (std::size_t lf = chunk.find('\n'); lf != std::string_view::npos; lf = chunk.find('\n', start)) {
        if (partial_.empty() && !partial_overlong_) {
            end_line(chunk.substr(start, lf - start));
        } else {
            append_partial(chunk.substr(start, lf - start));
            end_line(partial_);
            partial_.clear();
        }
        start = lf + 1;
    }
    append_partial(chunk.substr(start));
}

void BatchUrlCollector::append_partial(std::string_view piece) {
    if (partial_overlong_) return;
    if (partial_.size() + piece.size() > kLongestBatchLine) {
        partial_overlong_ = true;
        partial_ = std::string();  // the memory goes back at once
        return;
    }
    partial_.append(piece);
}

void BatchUrlCollector::end_line(std::string_view line) {
    ++lines_ended_;
    if (partial_overlong_ || line.size() > kLongestBatchLine) {
        partial_overlong_ = false;
        skip_line(SkippedBatchLine::Reason::too_long);
        return;
    }
    take_line(line);
}

std::vector<BatchUrl> BatchUrlCollector::finish() {
    if (!past_start_) {
        past_start_ = true;
        feed_lines(kByteOrderMark.substr(0, mark_bytes_seen_));
    }
    if (!partial_.empty() || partial_overlong_) end_line(partial_);
    partial_.clear();
    return std::move(urls_);
}

void BatchUrlCollector::skip_line(SkippedBatchLine::Reason reason) {
    if (skipped_lines_.size() < kMostNamedSkips) {
        skipped_lines_.push_back({lines_ended_, reason});
    } else {
        ++more_skipped_lines_;
    }
}

void BatchUrlCollector::take_line(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!is_valid_utf8(line)) {
        skip_line(SkippedBatchLine::Reason::not_utf8);
        return;
    }
    const std::string_view url = trim_white_space(line);
    if (!url.empty()) urls_.push_back({std::string(url), lines_ended_});
}

std::expected<BatchInput, std::string> read_batch_urls(std::FILE* input) {
    BatchUrlCollector collector;
    BatchInput read;
    try {
        std::array<char, 64 * 1024> buffer;
        for (;;) {
            const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), input);
            collector.feed(std::string_view(buffer.data(), got));
            if (got < buffer.size()) break;  // end of input, or a read error
        }
        if (std::ferror(input)) return std::unexpected("Failed to read file: " + system_error_text(errno));
        read.urls = collector.finish();
    } catch (const std::bad_alloc&) {
        // An endless input (`yes`, say) ends here rather than in an abort.
        return std::unexpected(std::string("The batch input does not fit in memory"));
    }
    for (const SkippedBatchLine& skipped : collector.skipped_lines()) {
        read.warnings.push_back(
            "Warning: line " + std::to_string(skipped.line) + " of the batch input " +
            (skipped.reason == SkippedBatchLine::Reason::too_long ? "is longer than 1 MiB" : "is not valid UTF-8") +
            " and was skipped");
    }
    if (const std::size_t more = collector.more_skipped_lines(); more > 0) {
        read.warnings.push_back("Warning: " + std::to_string(more) + " more line" + (more == 1 ? "" : "s") +
                                " of the batch input could not be read as URLs and " + (more == 1 ? "was" : "were") +
                                " skipped");
    }
    return read;
}

namespace {

// A message about a named input ends with the name, on one line: a path may
// hold any byte but NUL.
std::string naming(std::string message, const std::string& file) {
    message += ": ";
    append_visible(message, file, TextLayout::one_line);
    return message;
}

}  // namespace

std::expected<BatchInput, std::string> read_batch_input(const std::optional<std::string>& file) {
    // "-" is standard input, as for every Unix tool; a file of that name is "./-".
    if (!file || *file == "-") return read_batch_urls(stdin);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> input(std::fopen(file->c_str(), "rb"), &std::fclose);
    if (!input) {
        const int error_number = open_error_number(*file, errno);
        // What Linux says when reading the directory it opened.
        if (error_number == EISDIR)
            return std::unexpected(naming("Failed to read file: " + system_error_text(EISDIR), *file));
        return std::unexpected(naming("Failed to open file: " + system_error_text(error_number), *file));
    }
    auto read = read_batch_urls(input.get());
    if (!read) return std::unexpected(naming(std::move(read.error()), *file));
    return read;
}

}  // namespace sondo
