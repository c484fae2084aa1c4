#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace sondo {

// The live line of a batch on a terminal: done/total, successes, failures,
// inspections per second and time left, redrawn in place with "\r" at most
// ten times a second. Not thread-safe: its caller serialises the calls.
class ProgressLine {
public:
    using Clock = std::chrono::steady_clock;

    // A disabled line writes nothing at all.
    ProgressLine(std::size_t total, bool enabled);

    // Counts one finished inspection and redraws when the last drawing is
    // old enough (or this was the last one).
    void record(bool success);

    // Takes the line off the screen before other text goes to standard
    // error; the next record draws it again.
    void clear();

    // The text of the line for these counts after `elapsed`.
    static std::string text(std::size_t done, std::size_t total, std::size_t failures, Clock::duration elapsed);

private:
    void draw(Clock::time_point now);

    std::size_t total_;
    bool enabled_;
    std::size_t done_ = 0;
    std::size_t failures_ = 0;
    Clock::time_point start_;
    Clock::time_point last_drawn_{};
    bool shown_ = false;
};

}  // namespace sondo
