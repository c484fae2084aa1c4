/*
 * Turns a first stop signal into a wind-down with a time limit and a second into an immediate end.
 * The signal handler and the grace timer share one watcher thread, so they never overlap. Other
 * threads see only the atomic signal number and the stop tokens.
 */
#include "cli/batch_interrupt.hpp"

#include <csignal>
#include <system_error>
#include <utility>

namespace sondo {

BatchInterrupt::BatchInterrupt(bool watch_broken_pipe, std::chrono::milliseconds grace, Handlers handlers)
    : grace_(grace), handlers_(std::move(handlers)) {
    signals_.add(SIGINT);
    signals_.add(SIGTERM);
#ifdef SIGHUP
    signals_.add(SIGHUP);
#endif
#ifdef SIGBREAK
    signals_.add(SIGBREAK);
#endif
#ifdef SIGPIPE
    if (watch_broken_pipe) signals_.add(SIGPIPE);
#else
    (void)watch_broken_pipe;
#endif
    // Armed before the thread starts, since run() returns at once when nothing is pending.
    wait_for_signal();
    watcher_ = std::thread([this] { context_.run(); });
}

BatchInterrupt::~BatchInterrupt() {
    context_.stop();
    watcher_.join();
}

std::optional<int> BatchInterrupt::exit_status() const {
    const int number = signal_number_.load();
    if (number == 0) return std::nullopt;
    return 128 + number;
}

void BatchInterrupt::wait_for_signal() {
    signals_.async_wait([this](const std::error_code& error, int number) {
        if (error) return;  // cancelled: the run is over
        int expected = 0;
        // Succeeds only from 0, so the first number stays: SIGINT then SIGTERM passes 143 to
        // end_now, while exit_status() still gives 130.
        if (!signal_number_.compare_exchange_strong(expected, number)) {
            // Asked twice: the user will not wait any longer.
            handlers_.end_now(128 + number);
            return;
        }
        first_.request_stop();
        if (handlers_.on_first) handlers_.on_first();
        grace_timer_.expires_after(grace_);
        grace_timer_.async_wait([this](const std::error_code& timer_error) {
            if (!timer_error) stop_.request_stop();
        });
        wait_for_signal();
    });
}

}  // namespace sondo
