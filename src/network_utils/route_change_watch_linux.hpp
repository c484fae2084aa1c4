#pragma once

namespace sondo {

// A routing socket subscribed to the kernel's IPv4 route and address change
// notifications. The kernel queues a notification before the change returns
// to whoever made it, so a change made before `changed` is called is always
// reported by it.
class RouteChangeWatch {
public:
    RouteChangeWatch() = default;
    ~RouteChangeWatch();
    RouteChangeWatch(const RouteChangeWatch&) = delete;
    RouteChangeWatch& operator=(const RouteChangeWatch&) = delete;

    // True when a notification arrived since the last call (or the queue
    // overflowed, or this is the first call, or the socket cannot be opened):
    // the tables must be read again. Drains the queue without blocking.
    bool changed();

private:
    void close();

    int fd_ = -1;
};

}  // namespace sondo
