#pragma once

// libcurl's multi interface on an asio::io_context: one driver per context,
// found through the awaiting coroutine's executor. libcurl tells the driver
// which sockets to watch and when to wake it; asio waits for both.

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

#include <asio/awaitable.hpp>
#include <asio/execution_context.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <curl/curl.h>

#include "http_client/curl_handles.hpp"

namespace sondo {

class CurlMultiDriver : public asio::execution_context::service {
public:
    static asio::execution_context::id id;

    explicit CurlMultiDriver(asio::io_context& context);
    ~CurlMultiDriver() override;

    // The driver of the io_context that runs the awaiting coroutine.
    static asio::awaitable<CurlMultiDriver*> of_current_executor();

    // Runs one fully set-up easy handle to its end and gives its result.
    // The handle is out of the multi handle again when this returns.
    asio::awaitable<CURLcode> perform(CURL* easy);

    // The loop's number in the process (1 for the first loop that sent
    // anything), by which the log tells the loops apart.
    unsigned loop_number() const { return loop_number_; }

private:
    struct SocketWatch;
    struct Waiter;

    void shutdown() override;

    static int on_socket(CURL* easy, curl_socket_t socket, int what, void* self, void* socket_data);
    static int on_timer(CURLM* multi, long timeout_ms, void* self);

    void schedule_timeout(long timeout_ms);
    void arm_timer(asio::steady_timer::time_point expiry);
    void on_deadline();
    void watch(curl_socket_t socket, int what);
    void unwatch(curl_socket_t socket);
    void arm(const std::shared_ptr<SocketWatch>& watch);
    void on_ready(const std::shared_ptr<SocketWatch>& watch, int direction, bool failed);
    void act(curl_socket_t socket, int event_mask);
    void collect_finished();

    asio::io_context& context_;
    CurlMulti multi_;
    asio::steady_timer timer_;
    // When libcurl wants its timeout action; nothing when it wants none.
    std::optional<asio::steady_timer::time_point> deadline_;
    bool timer_armed_ = false;            // timer_ has a live wait
    std::uint64_t timer_generation_ = 0;  // tells the live wait from replaced ones
    bool timeout_posted_ = false;         // an immediate timeout action is queued
    std::unordered_map<curl_socket_t, std::shared_ptr<SocketWatch>> sockets_;
    std::unordered_map<CURL*, Waiter*> waiters_;
    bool shut_down_ = false;
    unsigned loop_number_;
};

}  // namespace sondo
