/*
 * Counts finished inspections and draws the tally on standard error. record updates the counts and
 * decides whether to draw, draw replaces the line with what text formats, and clear removes it
 * only if it is showing.
 */
#include "cli/progress_line.hpp"

#include <cinttypes>
#include <cstdio>
#include <string_view>

namespace sondo {

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

// Back to the start of the line and blank it to its end.
constexpr std::string_view kClear = "\r\x1b[K";

void put(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

}  // namespace

ProgressLine::ProgressLine(std::size_t total, bool enabled) : total_(total), enabled_(enabled), start_(Clock::now()) {}

std::string ProgressLine::text(std::size_t done, std::size_t total, std::size_t failures, Clock::duration elapsed) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
    char line[160];
    int length = std::snprintf(line, sizeof line, "%zu/%zu done, %zu ok, %zu failed, %.0f/s", done, total,
                               done - failures, failures, rate);
    // The time left needs a nonzero rate to divide by, and done below total keeps the unsigned
    // subtraction from wrapping. With 30 of 100 done in 10 s and 2 failures the rate is 3/s, 70 /
    // 3 + 0.5 truncates to 23, and the line ends in "3/s, 0:23 left".
    if (rate > 0 && done < total && length > 0 && static_cast<std::size_t>(length) < sizeof line) {
        const auto left = static_cast<std::uint64_t>(static_cast<double>(total - done) / rate + 0.5);
        std::snprintf(line + length, sizeof line - static_cast<std::size_t>(length), ", %" PRIu64 ":%02" PRIu64 " left",
                      left / 60, left % 60);
    }
    return line;
}

void ProgressLine::record(bool success) {
    if (!enabled_) return;
    ++done_;
    if (!success) ++failures_;
    const auto now = Clock::now();
    // The last inspection draws whatever the interval, so the final counts are not left out.
    if (now - last_drawn_ >= kRedrawInterval || done_ == total_) draw(now);
}

void ProgressLine::clear() {
    if (!enabled_ || !shown_) return;
    put(kClear);
    std::fflush(stderr);
    shown_ = false;
}

void ProgressLine::draw(Clock::time_point now) {
    const std::string line = std::string(kClear) + text(done_, total_, failures_, now - start_);
    put(line);
    std::fflush(stderr);
    last_drawn_ = now;
    shown_ = true;
}

}  // namespace sondo
