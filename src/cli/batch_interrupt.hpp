#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <thread>

#include <asio/io_context.hpp>
#include <asio/signal_set.hpp>
#include <asio/steady_timer.hpp>

namespace sondo {

// Ends a batch in good order when it is asked to stop: SIGINT, SIGTERM and
// SIGHUP (Ctrl+C and Ctrl+Break on Windows), and SIGPIPE too when standard
// output carries nothing of the run's own. From the first signal on no new
// request is to start (`requested`), the inspections in flight get `grace`
// to end, and then `stop_token` asks the loops to drop what is left. A second
// signal calls `end_now` with the exit status at once; it must not return.
// The signals are watched on a thread of its own from construction to
// destruction; the default handling comes back after.
class BatchInterrupt {
public:
    struct Handlers {
        std::function<void()> on_first;    // on the watching thread
        std::function<void(int)> end_now;  // on the watching thread; ends the process
    };

    BatchInterrupt(bool watch_broken_pipe, std::chrono::milliseconds grace, Handlers handlers);
    ~BatchInterrupt();
    BatchInterrupt(const BatchInterrupt&) = delete;
    BatchInterrupt& operator=(const BatchInterrupt&) = delete;

    bool requested() const { return signal_number_.load() != 0; }
    std::stop_token stop_token() const { return stop_.get_token(); }
    // Asked to stop at the first signal: nothing new is to start.
    std::stop_token first_signal_token() const { return first_.get_token(); }

    // 128 + the first signal's number (130 for SIGINT) once one came.
    std::optional<int> exit_status() const;

private:
    void wait_for_signal();

    std::chrono::milliseconds grace_;
    Handlers handlers_;
    std::atomic<int> signal_number_{0};
    std::stop_source stop_;
    std::stop_source first_;
    asio::io_context context_{1};
    asio::signal_set signals_{context_};
    asio::steady_timer grace_timer_{context_};
    std::thread watcher_;  // last: it goes first
};

}  // namespace sondo
