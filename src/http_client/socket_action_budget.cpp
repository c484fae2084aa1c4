#include "http_client/socket_action_budget.hpp"

#include <atomic>

namespace sondo {

namespace {

// Each event loop runs on one thread, so each thread has one action at most
// (a nested one would be libcurl calling back into the driver).
thread_local SocketActionScope* current_action = nullptr;
// Numbered across threads: a pooled connection may be read by one loop's
// thread, then by another's, and must never find its old action's number.
std::atomic<std::uint64_t> actions_begun{0};

}  // namespace

SocketActionScope::SocketActionScope()
    : number_(actions_begun.fetch_add(1, std::memory_order_relaxed) + 1), outer_(current_action) {
    current_action = this;
}

SocketActionScope::~SocketActionScope() { current_action = outer_; }

bool reading_too_long(ConnectionReads& reads) {
    SocketActionScope* action = current_action;
    if (action == nullptr) return false;
    const auto now = std::chrono::steady_clock::now();
    if (reads.action != action->number_) {
        reads.action = action->number_;
        reads.since = now;
        return false;
    }
    return now - reads.since > kLongestReadInOneAction;
}

}  // namespace sondo
