#include "http_client/curl_multi_driver.hpp"

#include <atomic>
#include <chrono>
#include <optional>
#include <typeinfo>
#include <utility>

#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "http_client/curl_handles.hpp"
#include "http_client/socket_action_budget.hpp"
#include "io/borrowed_socket.hpp"
#include "io/log_channel.hpp"

namespace sondo {

asio::execution_context::id CurlMultiDriver::id;

namespace {

constexpr int kRead = 1;
constexpr int kWrite = 2;

// Keeps this many idle connections per pool at most; no limit per host.
constexpr long kMaxCachedConnections = 256;

unsigned next_loop_number() {
    static std::atomic<unsigned> made{0};
    return ++made;
}

}  // namespace

// One socket libcurl asked to watch. libcurl owns it: the reactor only
// borrows it and gives it back before libcurl closes it.
struct CurlMultiDriver::SocketWatch {
    SocketWatch(asio::io_context& context, curl_socket_t fd) : descriptor(context.get_executor()), socket(fd) {}
    BorrowedSocket descriptor;
    curl_socket_t socket;
    int wanted = 0;
    int pending = 0;
    bool closed = false;
};

// The coroutine side of one transfer: the driver stores the result and
// cancels the timer the coroutine waits on.
struct CurlMultiDriver::Waiter {
    Waiter(CurlMultiDriver& driver, CURL* easy)
        : driver(&driver), easy(easy), signal(driver.context_, asio::steady_timer::time_point::max()) {}
    ~Waiter() {
        // A coroutine destroyed mid-transfer (its io_context went away) takes
        // its handle out of the multi handle.
        if (!result && driver != nullptr && !driver->shut_down_) {
            curl_multi_remove_handle(driver->multi_.get(), easy);
            driver->waiters_.erase(easy);
        }
    }
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;

    CurlMultiDriver* driver;
    CURL* easy;
    asio::steady_timer signal;
    std::optional<CURLcode> result;
};

CurlMultiDriver::CurlMultiDriver(asio::io_context& context)
    : asio::execution_context::service(context),
      context_(context),
      // Made first so that asio's reactor outlives every socket watched here.
      timer_(context_),
      loop_number_(next_loop_number()) {
    static spdlog::logger& log = open_log_channel("http");
    log.debug("loop {}: transfers start on this event loop", loop_number_);
    // Without a multi handle every transfer fails as it starts (see perform).
    auto multi = CurlMulti::create();
    if (!multi) return;
    multi_ = *std::move(multi);
    CURLM* handle = multi_.get();
    curl_multi_setopt(handle, CURLMOPT_SOCKETFUNCTION, &CurlMultiDriver::on_socket);
    curl_multi_setopt(handle, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(handle, CURLMOPT_TIMERFUNCTION, &CurlMultiDriver::on_timer);
    curl_multi_setopt(handle, CURLMOPT_TIMERDATA, this);
    curl_multi_setopt(handle, CURLMOPT_MAXCONNECTS, kMaxCachedConnections);
    curl_multi_setopt(handle, CURLMOPT_MAX_HOST_CONNECTIONS, 0L);
}

CurlMultiDriver::~CurlMultiDriver() { shutdown(); }

void CurlMultiDriver::shutdown() {
    if (shut_down_) return;
    shut_down_ = true;
    for (auto& [easy, waiter] : waiters_) {
        curl_multi_remove_handle(multi_.get(), easy);
        waiter->driver = nullptr;
    }
    waiters_.clear();
    for (auto& [socket, watch] : sockets_) {
        watch->closed = true;
        watch->descriptor.let_go();
    }
    sockets_.clear();
    timer_.cancel();
    multi_.reset();
}

asio::awaitable<CurlMultiDriver*> CurlMultiDriver::of_current_executor() {
    auto executor = co_await asio::this_coro::executor;
    using Plain = asio::io_context::executor_type;
    using Strand = asio::strand<Plain>;
    // Asio 1.22's target() casts without comparing types: compare them first.
    asio::io_context* context = nullptr;
    if (executor.target_type() == typeid(Plain)) {
        context = &executor.target<Plain>()->context();
    } else if (executor.target_type() == typeid(Strand)) {
        context = &executor.target<Strand>()->get_inner_executor().context();
    }
    if (context == nullptr) co_return nullptr;
    co_return &asio::use_service<CurlMultiDriver>(*context);
}

asio::awaitable<CURLcode> CurlMultiDriver::perform(CURL* easy) {
    Waiter waiter(*this, easy);
    if (multi_.get() == nullptr) {
        waiter.result = CURLE_FAILED_INIT;
        co_return *waiter.result;
    }
    if (CURLMcode added = curl_multi_add_handle(multi_.get(), easy); added != CURLM_OK) {
        waiter.result = added == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT;
        co_return *waiter.result;
    }
    waiters_[easy] = &waiter;
    // libcurl has asked for a timer through on_timer; the loop does the rest.
    while (!waiter.result) {
        asio::error_code ignored;
        co_await waiter.signal.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    }
    co_return *waiter.result;
}

int CurlMultiDriver::on_socket(CURL*, curl_socket_t socket, int what, void* self, void*) {
    auto* driver = static_cast<CurlMultiDriver*>(self);
    if (what == CURL_POLL_REMOVE) {
        driver->unwatch(socket);
    } else {
        driver->watch(socket, what);
    }
    return 0;
}

int CurlMultiDriver::on_timer(CURLM*, long timeout_ms, void* self) {
    static_cast<CurlMultiDriver*>(self)->schedule_timeout(timeout_ms);
    return 0;
}

// libcurl moves its deadline many times per transfer. Setting the timer is a
// system call, so a timer that already wakes the loop no later than needed is
// left as it is, and "at once" is a posted action rather than a timer.
void CurlMultiDriver::schedule_timeout(long timeout_ms) {
    if (timeout_ms < 0) {
        deadline_.reset();
        if (timer_armed_) {
            timer_armed_ = false;
            timer_.cancel();  // a pending wait would keep the loop running
        }
        return;
    }
    const auto now = asio::steady_timer::clock_type::now();
    deadline_ = now + std::chrono::milliseconds(timeout_ms);
    if (timeout_ms == 0) {
        if (!timeout_posted_) {
            timeout_posted_ = true;
            asio::post(context_, [this] {
                timeout_posted_ = false;
                on_deadline();
            });
        }
        return;
    }
    if (timer_armed_ && timer_.expiry() <= *deadline_) return;  // on_deadline waits on
    arm_timer(*deadline_);
}

void CurlMultiDriver::arm_timer(asio::steady_timer::time_point expiry) {
    timer_.expires_at(expiry);
    timer_armed_ = true;
    const std::uint64_t generation = ++timer_generation_;
    timer_.async_wait([this, generation](const asio::error_code& error) {
        // A replaced wait may have expired before it could be cancelled.
        if (error || shut_down_ || generation != timer_generation_) return;
        timer_armed_ = false;
        on_deadline();
    });
}

void CurlMultiDriver::on_deadline() {
    if (shut_down_ || !deadline_) return;
    if (asio::steady_timer::clock_type::now() < *deadline_) {
        if (!timer_armed_) arm_timer(*deadline_);
        return;
    }
    deadline_.reset();
    act(CURL_SOCKET_TIMEOUT, 0);
    // libcurl names its next deadline while acting, except when the one it
    // named has not quite passed by its own clock (it rounds down to whole
    // milliseconds), and except when the last transfer ended inside this
    // timeout action: acting on a timeout makes it forget what it last
    // named, so it never says "none". Both times it is asked; a timer left
    // armed for a finished transfer would hold the loop until it expires.
    long next_ms = -1;
    if (!deadline_ && !shut_down_ && curl_multi_timeout(multi_.get(), &next_ms) == CURLM_OK) {
        schedule_timeout(next_ms);
    }
}

void CurlMultiDriver::watch(curl_socket_t socket, int what) {
    auto& watch = sockets_[socket];
    if (!watch) {
        watch = std::make_shared<SocketWatch>(context_, socket);
        if (!watch->descriptor.assign(static_cast<NativeSocket>(socket))) {
            // Cannot happen for a fresh socket; libcurl's own time limit ends
            // the transfer should it ever do.
            sockets_.erase(socket);
            return;
        }
    }
    watch->wanted = (what & CURL_POLL_IN ? kRead : 0) | (what & CURL_POLL_OUT ? kWrite : 0);
    arm(watch);
}

void CurlMultiDriver::unwatch(curl_socket_t socket) {
    auto found = sockets_.find(socket);
    if (found == sockets_.end()) return;
    found->second->closed = true;
    // Cancels the waits (their handlers see `closed`) and leaves the
    // descriptor open for libcurl to close.
    found->second->descriptor.let_go();
    sockets_.erase(found);
}

void CurlMultiDriver::arm(const std::shared_ptr<SocketWatch>& watch) {
    for (int direction : {kRead, kWrite}) {
        if ((watch->wanted & direction) == 0 || (watch->pending & direction) != 0) continue;
        watch->pending |= direction;
        // asio waits for edges; libcurl may have left data unread, so a
        // socket that is ready already is handled without waiting. One
        // thread runs the context, so no edge falls between this check and
        // the wait.
        const SocketDirection wait = direction == kRead ? SocketDirection::read : SocketDirection::write;
        if (BorrowedSocket::ready_now(static_cast<NativeSocket>(watch->socket), wait)) {
            asio::post(context_, [this, watch, direction] { on_ready(watch, direction, false); });
            continue;
        }
        watch->descriptor.async_wait(wait, [this, watch, direction](const asio::error_code& error) {
            if (error == asio::error::operation_aborted) {
                watch->pending &= ~direction;
                return;
            }
            on_ready(watch, direction, static_cast<bool>(error));
        });
    }
}

void CurlMultiDriver::on_ready(const std::shared_ptr<SocketWatch>& watch, int direction, bool failed) {
    watch->pending &= ~direction;
    if (watch->closed || shut_down_ || (watch->wanted & direction) == 0) return;
    int mask = direction == kRead ? CURL_CSELECT_IN : CURL_CSELECT_OUT;
    if (failed) mask |= CURL_CSELECT_ERR;
    act(watch->socket, mask);
    if (!watch->closed && !shut_down_) arm(watch);
}

void CurlMultiDriver::act(curl_socket_t socket, int event_mask) {
    int running = 0;
    {
        const SocketActionScope action;
        curl_multi_socket_action(multi_.get(), socket, event_mask, &running);
    }
    collect_finished();
}

void CurlMultiDriver::collect_finished() {
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURL* easy = message->easy_handle;
        CURLcode code = message->data.result;
        curl_multi_remove_handle(multi_.get(), easy);
        auto found = waiters_.find(easy);
        if (found == waiters_.end()) continue;
        Waiter* waiter = found->second;
        waiters_.erase(found);
        waiter->result = code;
        waiter->signal.cancel();
    }
}

}  // namespace sondo
